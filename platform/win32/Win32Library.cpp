/*
 * Stands in for LoadLibraryA and GetProcAddress over dlopen and dlsym. Names in builtIns never
 * reach the loader: their handle is the address of their table entry, and symbols are looked up in
 * that entry's export list. WithholdLibrary makes a built-in entry fail to load.
 */
#include "win32/Win32Library.h"

#include "physx/PhysXSdk.h"

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <strings.h>

namespace win32
{

namespace
{

// Libraries the program carries itself; a handle to one is the address of its entry here.
struct BuiltInLibrary
{
    const char* fileName;
    // Returns the name and function pairs that GetProcAddress searches.
    std::span<const physx::LibraryExport> (*exports)();
    bool withheld;
};

// The address of each element serves as its handle.
BuiltInLibrary builtIns[] = {
    {"PhysXLoader.dll", physx::LoaderLibraryExports, false},
    {"NxCooking.dll", physx::CookingLibraryExports, false},
};

// Kept per thread. A built-in load clears it, but a successful dlopen leaves the earlier text.
thread_local std::string lastLoadError;

BuiltInLibrary* FindBuiltIn(const char* fileName)
{
    // The whole name must match, ignoring case: "physxloader.dll" matches, but a path ending in it
    // goes to dlopen.
    for (BuiltInLibrary& library : builtIns)
        if (strcasecmp(library.fileName, fileName) == 0)
            return &library;
    return nullptr;
}

BuiltInLibrary* AsBuiltIn(HMODULE library)
{
    // Matches by pointer identity only.
    for (BuiltInLibrary& builtIn : builtIns)
        if (library == &builtIn)
            return &builtIn;
    return nullptr;
}

} // namespace

HMODULE LoadLibraryA(const char* fileName)
{
    // A null name fails without setting an error text.
    if (!fileName)
        return nullptr;
    if (BuiltInLibrary* library = FindBuiltIn(fileName))
    {
        lastLoadError = library->withheld ? std::string(fileName) + ": withheld" : std::string();
        return library->withheld ? nullptr : library;
    }
    // RTLD_NOW resolves every symbol here, so unresolved symbols fail the load instead of a later
    // call, and RTLD_LOCAL keeps the library's symbols out of the global scope.
    HMODULE library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        lastLoadError = dlerror();
    return library;
}

void FreeLibrary(HMODULE library)
{
    if (library && !AsBuiltIn(library))
        dlclose(library);
}

const char* GetLibraryErrorText()
{
    return lastLoadError.c_str();
}

FARPROC GetProcAddress(HMODULE library, const char* name)
{
    if (!library || !name)
        return nullptr;
    if (const BuiltInLibrary* builtIn = AsBuiltIn(library))
    {
        // Names are compared case-sensitively.
        for (const physx::LibraryExport& entry : builtIn->exports())
            if (std::strcmp(entry.name, name) == 0)
                return reinterpret_cast<FARPROC>(entry.proc);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(dlsym(library, name));
}

void WithholdLibrary(const char* fileName, bool withheld)
{
    // Names that are not built in are ignored.
    if (BuiltInLibrary* library = FindBuiltIn(fileName))
        library->withheld = withheld;
}

void* GetLibraryProc(const char* file, const char* name)
{
    // The library is never freed, so the function stays valid.
    HMODULE library = LoadLibraryA(file);
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}

} // namespace win32
