/*
 * Holds the run loop and the crash handling behind WeApplication. Run names a dump file after the
 * local time and installs a filter that writes a minidump and then shows the crash text. It then
 * repeats passes that make COM and the Direct3D object, start the application through Init, run
 * frames while the window runs, and tear everything down. The dump name and crash text live in
 * fixed buffers that the filter and its callback read later, so Run fills both before it installs
 * the handler.
 */
#include "WeApplication.h"

#include "WeAppWindow.h"
#include "WeEngine.h"
#include "WeEngineParts.h"
#include "dbghelp/DbgHelp.h"
#include "win32/Win32Cursor.h"
#include "win32/Win32Exception.h"
#include "win32/Win32Heap.h"
#include "win32/Win32MessageBox.h"
#include "win32/Win32Time.h"
#include "win32/Win32Window.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Set by Run before its first pass; read by the crash message for its caption and by the engine
// update.
WeApplication* application = nullptr;

namespace
{

// WeFormat writes at most this many bytes, terminator included, so every buffer handed to it must
// be at least this large, as dumpName is.
constexpr size_t kFormatBufferSize = 256;
constexpr size_t kCrashTextSize = 1024;

char dumpName[kFormatBufferSize] = "Application";
char crashText[kCrashTextSize] = "";

// The crash handler's state.
const char* handlerDumpName = "Application";
void (*handlerCallback)() = nullptr;
// Reset by each install and set by the first filter call that reaches the callback.
std::atomic<bool> callbackRan{false};

} // namespace

void WeFormat(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, kFormatBufferSize, format, arguments);
    va_end(arguments);
}

void WeFormatDumpName(char* buffer, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second)
{
    char stamp[100];
    // Each %.Nd field is zero-padded to at least N digits, so a month of 3 prints as 03 and a
    // minute of 7 as 07.
    std::snprintf(stamp, sizeof(stamp), "%.4d-%.2d-%.2d-%.2d-%.2d-%.2d", year, month, day, hour, minute,
                  second);
    WeFormat(buffer, "crash-%s.dmp", stamp);
}

const char* WeGetDumpName()
{
    return dumpName;
}
const char* WeGetCrashText()
{
    return crashText;
}

void WeInstallCrashDumpHandler(const char* name, void (*callback)())
{
    // handlerDumpName keeps the pointer, not a copy, so the caller's buffer must outlive the
    // handler; Run passes the static dumpName.
    handlerDumpName = name ? name : "Application";
    handlerCallback = callback;
    callbackRan = false;
    dbghelp::WarmUp();
    win32::SetUnhandledExceptionFilter([](win32::EXCEPTION_POINTERS* pointers)
                                       { return WeCrashDumpFilter(pointers); });
}

int32_t WeCrashDumpFilter(void* exceptionPointers)
{
    // With no file there is no dump, so the fault goes on to the next filter and the callback
    // never runs.
    const dbghelp::HANDLE file = dbghelp::CreateDumpFile(handlerDumpName);
    if (file == dbghelp::INVALID_HANDLE_VALUE)
        return win32::EXCEPTION_CONTINUE_SEARCH;
    const dbghelp::MINIDUMP_EXCEPTION_INFORMATION exception{
        win32::GetCurrentThreadId(), static_cast<win32::EXCEPTION_POINTERS*>(exceptionPointers), false};
    const bool written = dbghelp::MiniDumpWriteDump(static_cast<int32_t>(win32::GetCurrentProcessId()), file,
                                                    dbghelp::MiniDumpWithDataSegs, &exception);
    dbghelp::CloseDumpFile(file);
    // The callback runs only after a dump was written.
    if (!written)
        return win32::EXCEPTION_CONTINUE_SEARCH;
    // The callback is not safe to run twice: a fault inside it must not start it again.
    if (handlerCallback && !callbackRan.exchange(true))
        handlerCallback();
    return win32::EXCEPTION_EXECUTE_HANDLER;
}

void WeShowCrashMessage()
{
    // Shutdown returns at once when the engine already shut down, so this is harmless after a
    // normal end.
    engine.Shutdown();
    if (engine.window)
        engine.window->Hide();
    // Raises the cursor's display counter, undoing the engine's hidden cursor so the message box
    // can be used.
    win32::ShowCursor(true);
    win32::MessageBoxA(nullptr, crashText, application ? application->GetName() : "Application",
                       win32::MB_OK);
}

void WeApplication::Frame()
{
    // Yields 1 ms per frame while another program is in the foreground; the update and render
    // still run.
    if (!win32::IsAppInForeground())
        win32::Sleep(1);
    engine.Update();
    engine.Render();
}

void WeKeepHeapMapped()
{
    win32::KeepHeapMapped();
}

bool WeApplication::Run(const char* newCommandLine)
{
    WeKeepHeapMapped();
    commandLine = newCommandLine;
    win32::SYSTEMTIME now{};
    win32::GetLocalTime(&now);
    // Computed once per Run, so every pass of the loop below shares one dump name.
    WeFormatDumpName(dumpName, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::snprintf(
        crashText, sizeof(crashText), "%s",
        "Abnormal program termination!\nPlease, send generated crash-DATETIME.dmp file to application "
        "developers.");
    WeInstallCrashDumpHandler(dumpName, WeShowCrashMessage);
    application = this;
    WeEngineParts& parts = engine.GetParts();
    bool quit = true;
    bool started = false;
    // quit and started are reset each pass: a pass whose Direct3D object cannot be made leaves
    // quit true and ends the loop.
    do
    {
        quit = true;
        started = false;
        parts.FillRandomTable();
        parts.InitializeCom();
        if (parts.CreateDirect3D())
        {
            parts.LoadLanguages();
            started = Init();
            OnActivate();
            // Frames run only after a successful Init and while the window exists, is alive and no
            // Alt+F4 was seen.
            while (started && engine.window && engine.window->IsRunning())
                Frame();
            quit = Exit();
        }
        else
            engine.lastError = "Error: Invalid DirectX version";
        // Runs on every pass, even one whose Direct3D object failed and where Init never ran.
        OnDeactivate();
        engine.Shutdown();
        parts.ReleaseDirect3D();
        parts.UninitializeCom();
    } while (!quit && !quitRequested);
    // Only the last pass decides the result; an earlier successful pass does not count.
    return started;
}
