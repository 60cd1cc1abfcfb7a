/*
 * Reads textures from the package or a plain file and builds Direct3D textures from them.
 * CollectImage pulls the image bytes out of one of three record layouts into one shared scratch
 * buffer. ReadFromStream asks D3DX for the image info, picks the kind, and CreateFromImage builds
 * a 2D, cube or volume texture from the same buffer. Blank 2D textures can be created, locked at
 * level 0, encoded to DDS and saved. WeTextureManager owns the textures it holds in a hash table
 * keyed by lower-cased asset name or a generated "auto-" name. It deletes them on release or in
 * bulk, sparing fixed ones unless forced, and clears any default pointer that named a deleted
 * texture.
 */
#include "WeTexture.h"

#include "WeFileStream.h"
#include "WeRenderDevice.h"
#include "WeScript.h"
#include "WeTimer.h"
#include "WeVirtualFileSystem.h"
#include "d3dx/D3dxTextureFile.h"

#include <cstdio>
#include <vector>

namespace
{

// The image bytes of the record being read; one buffer for every load.
std::vector<uint8_t>& Scratch()
{
    // Each load overwrites what the previous load left here; ReadFromStream reads it straight
    // after CollectImage fills it.
    static std::vector<uint8_t> scratch;
    return scratch;
}

bool ReadInto(WeFileStream& stream, int64_t count, int64_t available)
{
    // A negative count or one larger than the bytes left fails before any allocation. For example,
    // 5000 requested with 4096 available returns false.
    if (count < 0 || count > available)
        return false;
    Scratch().resize(size_t(count));
    // Succeeds only when every requested byte was read.
    return stream.Read(Scratch().data(), count) == count;
}

float Reciprocal(int32_t value)
{
    // A zero size gives 0 rather than infinity, so 2D textures with depth 0 get invDepth 0.
    return value != 0 ? 1.0f / float(value) : 0.0f;
}

} // namespace

WeTexture::~WeTexture()
{
    // Scripts may hold it; whoever frees it, their objects of it fail from now on.
    WeScriptRegistry::EndLifeEverywhere(this);
    ReleaseTexture();
}

void WeTexture::ReleaseTexture()
{
    if (texture)
        texture->Release();
    // Nulling the pointer lets ReleaseTexture be called again before every new load or create.
    texture = nullptr;
}

void WeTexture::SetSizes(int32_t w, int32_t h, int32_t d)
{
    width = w;
    height = h;
    depth = d;
    // For example, width 256 gives invWidth 0.00390625.
    invWidth = Reciprocal(w);
    invHeight = Reciprocal(h);
    invDepth = Reciprocal(d);
}

bool WeTexture::LoadFromFileSystem(WeVirtualFileSystem* fileSystem, const WeString& assetName,
                                   bool fromPackage)
{
    // The name is set even when the load fails.
    name = assetName;
    if (fromPackage)
    {
        if (!fileSystem || !fileSystem->Open(assetName, WeAssetType::Texture))
            return false;
        const bool read = ReadFromStream(fileSystem->GetStream(), fileSystem->GetFileSize());
        // The package entry is closed whether or not the read succeeded.
        fileSystem->Close();
        return read;
    }
    WeFileStream file;
    if (!file.Open(assetName))
        return false;
    return ReadFromStream(file, file.GetFileSize());
}

bool WeTexture::CollectImage(WeFileStream& stream, int64_t available)
{
    // Fewer than 4 bytes cannot hold the leading int that chooses the layout.
    if (available < 4)
        return false;
    const int32_t first = stream.ReadInt();
    if (first == recordMagic)
        return available >= 8 && ReadInto(stream, stream.ReadInt(), available - 8);
    if (first == ddsMagic)
        return stream.Seek(-4, SEEK_CUR) && ReadInto(stream, available, available);
    // The older header record: only its image bytes are kept.
    int64_t imageSize = first, version = 0;
    // A negative leading int means a version number follows. For example, -2048 gives an image
    // size of 2048 and then reads the version. A positive int is the size itself, with version 0.
    if (first < 0)
    {
        imageSize = -int64_t(first);
        version = stream.ReadInt();
    }
    // Versions below 3 store the image first, followed by a string that is read and thrown away.
    if (version < 3)
    {
        if (!ReadInto(stream, imageSize, available))
            return false;
        WeString dropped;
        stream.ReadString(dropped);
    }
    // Kind, one field, two more before version 4, one, the row size, one; then the later ones.
    const int fields = 5 + (version < 4 ? 2 : 0) + (version >= 1 && version <= 4 ? 1 : 0) +
                       (version >= 2 && version <= 5 ? 2 : 0);
    for (int i = 0; i < fields; ++i)
        stream.ReadInt();
    if (version >= 3 && version <= 5)
        stream.ReadBool();
    // Versions 3 and up store the image after the header fields, so it is read only now.
    return version < 3 || ReadInto(stream, imageSize, available);
}

bool WeTexture::ReadFromStream(WeFileStream& stream, int64_t available)
{
    // The old texture goes first, so a failed read leaves the object with no Direct3D texture.
    ReleaseTexture();
    if (!CollectImage(stream, available))
        return false;
    const std::vector<uint8_t>& bytes = Scratch();
    d3dx::ImageInfo info;
    if (d3d9::Failed(d3dx::D3DXGetImageInfoFromFileInMemory(bytes.data(), uint32_t(bytes.size()), &info)))
        return false;
    format = info.format;
    usage = 0;
    pool = d3d9::D3DPOOL_MANAGED;
    // Any resource type other than a 2D or cube texture is treated as a volume.
    kind = info.resourceType == d3dx::D3DRTYPE_TEXTURE       ? WeTextureKind::Plain2D
           : info.resourceType == d3dx::D3DRTYPE_CUBETEXTURE ? WeTextureKind::Cube
                                                             : WeTextureKind::Volume;
    if (!renderDevice.device || !CreateFromImage(bytes, info))
        return false;
    // Sizes are updated only after the Direct3D texture was made.
    SetSizes(int32_t(info.width), int32_t(info.height), int32_t(info.depth));
    return true;
}

bool WeTexture::CreateFromImage(const std::vector<uint8_t>& bytes, const d3dx::ImageInfo& info)
{
    d3d9::Device* device = renderDevice.device;
    const auto size = uint32_t(bytes.size());
    // Starting from a failure code makes a non-square cube map, or a kind of None, return false.
    d3d9::HRESULT result = d3d9::D3DERR_INVALIDCALL;
    if (kind == WeTextureKind::Plain2D)
    {
        d3d9::Texture* made = nullptr;
        result = d3dx::D3DXCreateTextureFromFileInMemory(device, bytes.data(), size, &made);
        texture = made;
    }
    else if (kind == WeTextureKind::Cube && info.width == info.height)
    {
        d3d9::CubeTexture* made = nullptr;
        result = d3dx::D3DXCreateCubeTextureFromFileInMemory(device, bytes.data(), size, &made);
        texture = made;
    }
    else if (kind == WeTextureKind::Volume)
    {
        d3d9::VolumeTexture* made = nullptr;
        result = d3dx::D3DXCreateVolumeTextureFromFileInMemory(device, bytes.data(), size, &made);
        texture = made;
    }
    return !d3d9::Failed(result);
}

bool WeTexture::Create(int32_t w, int32_t h, d3d9::Format textureFormat, uint32_t textureUsage,
                       d3d9::Pool texturePool, uint32_t levels)
{
    ReleaseTexture();
    format = textureFormat;
    usage = textureUsage;
    pool = texturePool;
    kind = WeTextureKind::Plain2D;
    // Format, usage, pool and sizes are stored before the checks below, so they remain even if
    // creation fails.
    SetSizes(w, h, 0);
    d3d9::Texture* made = nullptr;
    if (!renderDevice.device || w <= 0 || h <= 0 ||
        d3d9::Failed(renderDevice.device->CreateTexture(uint32_t(w), uint32_t(h), levels, usage, format, pool,
                                                        &made, nullptr)))
        return false;
    texture = made;
    return true;
}

bool WeTexture::Lock(void** bits, int32_t* size, int32_t* pitch)
{
    d3d9::Texture* plain = GetTexture2D();
    d3d9::LockedRect locked;
    // Textures created with usage flags are locked with DISCARD, which gives up the old contents.
    if (!plain || d3d9::Failed(plain->LockRect(0, &locked, nullptr, usage != 0 ? d3d9::D3DLOCK_DISCARD : 0)))
        return false;
    const bool blocks = format >= d3d9::D3DFMT_DXT1 && format <= d3d9::D3DFMT_DXT5;
    *bits = locked.bits;
    *pitch = blocks ? locked.pitch / 4 : locked.pitch;
    *size = height * *pitch;
    return true;
}

void WeTexture::Unlock()
{
    // Only a 2D texture is unlocked, matching Lock.
    if (d3d9::Texture* plain = GetTexture2D())
        plain->UnlockRect(0);
}

bool WeTexture::Encode(std::vector<uint8_t>& bytes) const
{
    return !d3d9::Failed(d3dx::D3DXSaveTextureToFileInMemory(bytes, GetTexture2D()));
}

bool WeTexture::Save(WeFileStream& stream, bool withMagic)
{
    std::vector<uint8_t> bytes;
    if (!Encode(bytes))
        return false;
    // With the magic and byte count in front, the output matches the record layout that
    // CollectImage reads first. Without them it is a bare DDS file, found by its own magic.
    if (withMagic && !(stream.WriteInt(recordMagic) && stream.WriteInt(int32_t(bytes.size()))))
        return false;
    return stream.Write(bytes.data(), int64_t(bytes.size()));
}

WeTextureManager::~WeTextureManager()
{
    // Forced, so fixed textures are deleted too.
    FreeAll(true);
}

WeTexture* WeTextureManager::Load(const WeString& assetName)
{
    if (assetName.GetLength() == 0)
        return nullptr;
    // Lower-casing the key makes names that differ only in case share one texture.
    const WeString key = assetName.ToLower();
    WeTexture* found = nullptr;
    if (table.Find(key, found))
    {
        // A cached texture requested during fixed loading becomes fixed; SetFixed never clears the
        // flag.
        found->SetFixed(WeIsFixedLoading());
        return found;
    }
    auto* texture = new WeTexture;
    WeVirtualFileSystem* fileSystem = WeVirtualFileSystem::GetFileSystem();
    if (!texture->LoadFromFileSystem(fileSystem, assetName, true))
    {
        // A failed load is deleted and not cached, so the next request tries the file again.
        delete texture;
        return nullptr;
    }
    texture->SetFixed(WeIsFixedLoading());
    texture->stamp = fileSystem->GetFileTime(assetName, WeAssetType::Texture);
    table.Insert(key, texture);
    return texture;
}

void WeTextureManager::Register(WeTexture* texture)
{
    char key[32];
    // For example, "auto-" plus the 8 hex digits of the low half of the address. The 16-digit form
    // still fits the 32-byte buffer.
    std::snprintf(key, sizeof key, "auto-%08X", unsigned(reinterpret_cast<uintptr_t>(texture) & 0xFFFFFFFFu));
    // The low 32 bits of two addresses can meet on 64-bit systems; the full address decides then.
    WeTexture* other = nullptr;
    if (table.Find(key, other))
        std::snprintf(key, sizeof key, "auto-%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(texture)));
    table.Insert(key, texture);
}

WeTexture* WeTextureManager::CreateTexture(int32_t width, int32_t height, d3d9::Format format, uint32_t usage,
                                           d3d9::Pool pool, uint32_t levels, bool registerIt)
{
    auto* texture = new WeTexture;
    // On failure nothing is kept or registered.
    if (!texture->Create(width, height, format, usage, pool, levels))
    {
        delete texture;
        return nullptr;
    }
    if (registerIt)
        Register(texture);
    // The fixed flag is applied whether or not the table owns the texture.
    texture->SetFixed(WeIsFixedLoading());
    return texture;
}

WeTexture* WeTextureManager::CreateEmptyTexture(bool registerIt)
{
    // No Direct3D texture is made; it stays of kind None until it is loaded or created.
    auto* texture = new WeTexture;
    if (registerIt)
        Register(texture);
    return texture;
}

void WeTextureManager::ForgetDefault(const WeTexture* texture)
{
    // Each default that points at this texture is cleared, so none is left pointing at deleted
    // memory.
    for (WeTexture** slot : {&black, &white, &normal, &outlineRamp})
        if (*slot == texture)
            *slot = nullptr;
}

void WeTextureManager::Release(WeTexture* texture, bool force)
{
    // Without force, fixed textures stay. With an empty table nothing is looked up.
    if (!texture || table.GetCount() == 0 || (texture->fixed && !force))
        return;
    // Only a texture found in the table is deleted; an unregistered one is left to its owner.
    if (table.RemoveValue(texture))
    {
        ForgetDefault(texture);
        delete texture;
    }
}

void WeTextureManager::FreeAll(bool force)
{
    for (table.Reset(); !table.IsEnd();)
    {
        WeTexture* texture = table.GetValue();
        // Next is called only when an entry is kept; after a removal the loop reads the value at
        // the cursor again.
        if (!force && texture->fixed)
        {
            table.Next();
            continue;
        }
        table.RemoveValue(texture);
        ForgetDefault(texture);
        delete texture;
    }
}

bool WeTextureManager::LoadDefaults()
{
    // Inside this bracket, each default becomes fixed and survives FreeAll(false).
    WeBeginFixedLoading();
    black = Load("Config.Assets.DefaultBlack");
    white = Load("Config.Assets.DefaultWhite");
    normal = Load("Config.Assets.DefaultNormal");
    outlineRamp = Load("Config.Assets.DefaultOutlineRamp");
    WeEndFixedLoading();
    // The normal-map default is not required for success.
    return black && white && outlineRamp;
}
