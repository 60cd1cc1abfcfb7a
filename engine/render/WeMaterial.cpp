/*
 * Loads materials from package records of many layouts, resolves their shader and textures,
 * animates their texture transform and binds their textures to sampler stages. A load runs Load,
 * then ReadRecord, then the current or older layout reader chosen by version, then LoadShader,
 * LoadTextures and ApplyFixUps. The order matters because texture loading consults the shader and
 * the fix-ups consult both. WeMaterialManager keeps the loaded materials in a hash table and the
 * default pointers. Its release respects the fixed flag unless forced.
 */
#include "WeMaterial.h"

#include "WeFileStream.h"
#include "WeRandom.h"
#include "WeRecordReader.h"
#include "WeRenderDevice.h"
#include "WeResourceTable.h"
#include "WeShader.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "WeVirtualFileSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

using d3dx::Matrix;

namespace
{

// Shaders that once had an animated twin now draw both.
const char* FoldedShaderName(const WeString& shaderName)
{
    // Left column is the stored name, right column the name loaded instead; with no match the
    // caller keeps the stored name.
    static const char* const folds[][2] = {
        {"Shaders.Default.DefaultAnim", "Shaders.Default.Default"},
        {"Shaders.Default.WaterAnim", "Shaders.Default.Water"},
        {"Shaders.Default.CelAnim", "Shaders.Default.Cel"},
        {"Shaders.Default.NewParticleSystem", "Shaders.Default.ParticleSystem"},
    };
    for (const auto& fold : folds)
        if (shaderName == fold[0])
            return fold[1];
    return nullptr;
}

WeTextureKind RequiredKind(int32_t slot)
{
    // Slot 4 must hold a cube texture and slot 5 a volume texture; every other slot a plain 2D
    // one. ApplyFixUps drops any texture whose kind differs.
    return slot == 4 ? WeTextureKind::Cube : slot == 5 ? WeTextureKind::Volume : WeTextureKind::Plain2D;
}

d3d9::BaseTexture* DeviceTexture(const WeTexture* texture)
{
    return texture ? texture->texture : nullptr;
}

// The cache is indexed by stage, so it must cover every stage bound (up to 15). With a null cache
// every call reaches the device.
void Bind(uint32_t stage, d3d9::BaseTexture* texture, d3d9::BaseTexture** cache)
{
    if (cache && cache[stage] == texture)
        return;
    renderDevice.device->SetTexture(stage, texture);
    if (cache)
        cache[stage] = texture;
}

void BindSlot(uint32_t stage, const WeTexture* texture, const WeTexture* fallback, d3d9::BaseTexture** cache)
{
    // An empty slot uses the fallback; a null fallback unbinds the stage.
    Bind(stage, DeviceTexture(texture ? texture : fallback), cache);
}

// A sprite-sheet cell: scale (cellWidth, cellHeight), the cell's corner as translation.
Matrix Cell(int32_t frame, int32_t columns, float cellWidth, float cellHeight)
{
    Matrix cell;
    cell.m[0][0] = cellWidth;
    cell.m[1][1] = cellHeight;
    cell.m[3][0] = float(frame % columns) * cellWidth;
    // Example: frame 5 with 4 columns and 0.25 x 0.5 cells gives column 1, row 1 and a corner of
    // (0.25, 0.5). `columns` must be positive; callers clamp it to at least 1.
    cell.m[3][1] = float(frame / columns) * cellHeight;
    return cell;
}

} // namespace

WeMaterial::WeMaterial()
{
    Reset();
}

WeMaterial::~WeMaterial()
{
    // Only clears the pointers; no texture is released here.
    std::fill(std::begin(textures), std::end(textures), nullptr);
}

void WeMaterial::Reset()
{
    // -1 is never a valid frame, so the first random-frame update always draws a new frame.
    animFrame = -1;
    animRandomFrame = 0;
    fixed = false;
    textureMatrix = Matrix{};
    pass = WeMaterialPass::Solid;
    srcBlend = 5;
    destBlend = 6;
    textureAnimation = 0;
    std::fill(std::begin(animParams), std::end(animParams), 0.0f);
    lighting = true;
    bumpIntensity = 2.5f;
    staticBumpVector[0] = 15.0f;
    staticBumpVector[1] = 15.0f;
    staticBumpVector[2] = 10.0f;
    staticBumpIntensity = 0.0f;
    specularPow = 0.0f;
    alphaReference = 0;
    materialStrength = 1.0f;
    envStrength = 0.0f;
    glowAmount = 0.0f;
    wireframe = false;
    name = "";
    refractive = false;
    noiseSpeed = waveSpeed = noiseScale = noiseIntensity = 0.0f;
    furStrength = 1.0f;
    ownFog = fogEnabled = false;
    fogStart = 0.0f;
    fogEnd = 1000.0f;
    fogMin = 0.0f;
    fogMax = 1.0f;
    twoSided = false;
    splat = false;
    std::fill(std::begin(splatUVScales), std::end(splatUVScales), 1.0f);
    reflective = false;
    std::fill(std::begin(textures), std::end(textures), nullptr);
    for (WeString& textureName : textureNames)
        textureName = "";
    // Same fallback LoadShader uses when a shader is missing.
    shader = shaders.colorOnlyShader;
    std::fill(std::begin(color), std::end(color), 1.0f);
    priority = 0;
    version = 0;
}

bool WeMaterial::Load(WeVirtualFileSystem* fileSystem, const WeString& assetName)
{
    if (!fileSystem || !fileSystem->Open(assetName, WeAssetType::Material))
    {
        // Unlike Reset, a failed open leaves the shader null; other fields keep their earlier
        // values.
        shader = nullptr;
        std::fill(std::begin(textures), std::end(textures), nullptr);
        name = "";
        return false;
    }
    WeRecordReader reader(fileSystem->GetStream(), fileSystem->GetFileSize());
    const bool read = ReadRecord(reader);
    fileSystem->Close();
    // The asset name is kept only when the record was read whole.
    name = read ? assetName : WeString();
    return read;
}

bool WeMaterial::ReadRecord(WeRecordReader& reader)
{
    // Records below version 10 have no version word; ReadOlderLayout steps back over it.
    version = reader.ReadInt();
    WeString shaderName;
    bool water = false;
    if (version >= 24)
        ReadCurrentLayout(reader, shaderName, water);
    else
        ReadOlderLayout(reader, shaderName);
    // Checked after all fields are read. A short record skips shader and texture loading, but the
    // fields read before the end stay overwritten.
    if (!reader.Ok())
        return false;
    // A solid pass is always fully opaque, whatever alpha the record stored.
    if (pass == WeMaterialPass::Solid)
        color[3] = 1.0f;
    // The water flag, present only in versions 24 to 27, overrides the stored shader name.
    LoadShader(water ? WeString("Shaders.Default.Water") : shaderName);
    LoadTextures();
    ApplyFixUps();
    return true;
}

void WeMaterial::ReadTextureNames(WeRecordReader& reader, int32_t kept, int32_t dropped)
{
    // Slots from `kept` onward keep whatever names they held before.
    for (int32_t slot = 0; slot < kept; ++slot)
        reader.ReadString(textureNames[slot]);
    WeString unused;
    // Dropped names are still read so the following fields stay aligned.
    for (int32_t i = 0; i < dropped; ++i)
        reader.ReadString(unused);
}

// Versions below 24; a first word below 10 is no version but the record's first field.
void WeMaterial::ReadOlderLayout(WeRecordReader& reader, WeString& shaderName)
{
    // Re-reads the first word as the pass; for example a first word of 2 gives version 2 and pass
    // Alpha.
    if (version < 10)
        reader.StepBack(4);
    pass = WeMaterialPass(reader.ReadInt());
    if (version >= 20)
    {
        srcBlend = reader.ReadInt();
        destBlend = reader.ReadInt();
    }
    reflective = reader.ReadInt() == 1;
    if (version >= 11)
        lighting = reader.ReadBool();
    if (version >= 13)
    {
        // Values read and discarded here (and below) only keep the reader aligned.
        reader.ReadBool();
        refractive = reader.ReadBool();
    }
    if (version >= 15)
        twoSided = reader.ReadBool();
    reader.ReadString(shaderName);
    // Before version 22 a record holds 16 names, of which only the first 5 are kept.
    ReadTextureNames(reader, 5, version >= 22 ? 0 : 11);
    textureAnimation = reader.ReadInt();
    reader.ReadFloats(animParams, 5);
    materialStrength = reader.ReadFloat();
    envStrength = reader.ReadFloat();
    // Only version 23 stores glow in this layout.
    if (version == 23)
        glowAmount = reader.ReadFloat();
    if (version < 20)
        reader.Skip(8);
    reader.ReadFloats(color, 4);
    if (version >= 12)
    {
        bumpIntensity = reader.ReadFloat();
        specularPow = reader.ReadFloat();
    }
    if (version >= 14)
        alphaReference = reader.ReadInt();
    if (version >= 16 && version <= 18)
        reader.ReadBool();
    if (version >= 17)
        priority = reader.ReadInt();
    if (version == 18)
        reader.ReadBool();
}

void WeMaterial::ReadCurrentLayout(WeRecordReader& reader, WeString& shaderName, bool& water)
{
    pass = WeMaterialPass(reader.ReadInt());
    srcBlend = reader.ReadInt();
    destBlend = reader.ReadInt();
    reflective = reader.ReadInt() == 1;
    lighting = reader.ReadBool();
    reader.ReadBool();
    refractive = reader.ReadBool();
    twoSided = reader.ReadBool();
    reader.ReadString(shaderName);
    // Versions 24 to 28 store 6 names, 29 to 33 store 7, and 34 onward all 16.
    ReadTextureNames(reader, version < 29 ? 6 : version < 34 ? 7 : 16, 0);
    textureAnimation = reader.ReadInt();
    reader.ReadFloats(animParams, 5);
    materialStrength = reader.ReadFloat();
    envStrength = reader.ReadFloat();
    glowAmount = reader.ReadFloat();
    reader.ReadFloats(color, 4);
    bumpIntensity = reader.ReadFloat();
    if (version >= 25)
        reader.ReadFloats(staticBumpVector, 3);
    if (version >= 26)
        staticBumpIntensity = reader.ReadFloat();
    specularPow = reader.ReadFloat();
    alphaReference = reader.ReadInt();
    if (version >= 27)
        wireframe = reader.ReadBool();
    const int32_t storedPriority = reader.ReadInt();
    // The word is always present, but its value is used only from version 30; older records get 0.
    priority = version >= 30 ? storedPriority : 0;
    // Short-circuit: the water bool is read only for versions up to 27, the only ones that store
    // it.
    water = version <= 27 && reader.ReadBool();
    noiseSpeed = reader.ReadFloat();
    waveSpeed = reader.ReadFloat();
    noiseScale = reader.ReadFloat();
    noiseIntensity = reader.ReadFloat();
    if (version >= 32)
        furStrength = reader.ReadFloat();
    if (version >= 31)
    {
        ownFog = reader.ReadBool();
        fogEnabled = reader.ReadBool();
        fogStart = reader.ReadFloat();
        fogEnd = reader.ReadFloat();
        fogMin = reader.ReadFloat();
        fogMax = reader.ReadFloat();
    }
    if (version >= 34)
    {
        splat = reader.ReadBool();
        reader.ReadFloats(splatUVScales, 9);
    }
}

void WeMaterial::LoadShader(const WeString& shaderName)
{
    const char* folded = FoldedShaderName(shaderName);
    // An unknown shader name falls back to the colour-only shader, as in Reset.
    shader = shaders.Load(folded ? WeString(folded) : shaderName);
    if (!shader)
        shader = shaders.colorOnlyShader;
}

void WeMaterial::LoadTextures()
{
    for (int32_t slot = 0; slot < slotCount; ++slot)
    {
        textures[slot] = nullptr;
        // A single space marks an empty slot and is cleared. Otherwise a texture loads only where
        // the shader supports the slot, or in every named slot when there is no shader.
        if (textureNames[slot] == " ")
            textureNames[slot] = "";
        else if (!textureNames[slot].IsEmpty() && (!shader || shader->supportsTexture[slot]))
            textures[slot] = ::textures.Load(textureNames[slot]);
    }
}

void WeMaterial::ClearSlot(int32_t slot)
{
    textures[slot] = nullptr;
    textureNames[slot] = "";
}

// Older content marked unused slots with the default 1x1 textures, and its glow map stood for
// a constant glow.
void WeMaterial::ApplyFixUps()
{
    // Default 1x1 placeholders in the bump and specular slots are cleared, so ApplyTextures binds
    // its own fallbacks.
    if (textureNames[1].Find(".DefaultNormalMapBlue1x1") >= 0)
        ClearSlot(1);
    if (textureNames[2].Find(".DefaultBlack1x1") >= 0)
        ClearSlot(2);
    // Example: a version-30 record with the gray default glow map gets glow 0 here, then 0.5
    // below.
    if (version < 33 && !textureNames[3].IsEmpty())
        glowAmount = 0.0f;
    // Older particle-system materials without a glow map get full glow.
    if (version < 36 && textureNames[3].IsEmpty() && shader && shader == shaders.particleSystemShader)
        glowAmount = 1.0f;
    // A reference, so ClearSlot empties it too; the else-if chain reads it only before that.
    const WeString& glowMap = textureNames[3];
    if (glowMap.Find(".DefaultBlack1x1") >= 0)
        ClearSlot(3);
    else if (glowMap.Find(".DefaultGray1x1") >= 0)
    {
        ClearSlot(3);
        glowAmount += 0.5f;
    }
    else if (glowMap.Find(".DefaultWhite") >= 0)
    {
        ClearSlot(3);
        glowAmount += 1.0f;
    }
    for (int32_t slot = 0; slot < slotCount; ++slot)
        if (textures[slot] && textures[slot]->kind != RequiredKind(slot))
            textures[slot] = nullptr;
}

void WeMaterial::CopyTo(WeMaterial& other) const
{
    // Member-wise copy: the shader pointer is copied, no shader is reloaded.
    std::tie(other.pass, other.srcBlend, other.destBlend, other.textureAnimation, other.lighting,
             other.bumpIntensity, other.staticBumpIntensity, other.specularPow, other.alphaReference,
             other.materialStrength, other.envStrength, other.glowAmount, other.refractive, other.twoSided,
             other.reflective, other.shader, other.priority, other.ownFog, other.fogEnabled, other.fogStart,
             other.fogEnd, other.fogMin, other.fogMax, other.splat) =
        std::tie(pass, srcBlend, destBlend, textureAnimation, lighting, bumpIntensity, staticBumpIntensity,
                 specularPow, alphaReference, materialStrength, envStrength, glowAmount, refractive, twoSided,
                 reflective, shader, priority, ownFog, fogEnabled, fogStart, fogEnd, fogMin, fogMax, splat);
    std::copy(std::begin(animParams), std::end(animParams), other.animParams);
    std::copy(std::begin(staticBumpVector), std::end(staticBumpVector), other.staticBumpVector);
    std::copy(std::begin(color), std::end(color), other.color);
    std::copy(std::begin(splatUVScales), std::end(splatUVScales), other.splatUVScales);
    std::copy(std::begin(textureNames), std::end(textureNames), other.textureNames);
    // Texture pointers are shared with the other material, not reloaded.
    std::copy(std::begin(textures), std::end(textures), other.textures);
}

void WeMaterial::SetFixed(bool flag)
{
    // A false flag never clears fixed.
    if (!flag)
        return;
    fixed = true;
    // Textures are fixed too, so an unforced release of another material keeps them.
    for (WeTexture* texture : textures)
        if (texture)
            texture->SetFixed(true);
}

void WeMaterial::UpdateTextureAnimation(float time)
{
    // `p` aliases animParams, so the write to animParams[4] below is seen through it.
    const float* p = animParams;
    switch (textureAnimation)
    {
    case 1:
        // Scrolling at p[0], p[1] per second; for example p[0] = 0.5 at time 2 shifts by 1.
        textureMatrix = d3dx::D3DXMatrixTranslation(p[0] * time, p[1] * time, 0.0f);
        break;
    case 2:
        // Rotation about (p[1], p[2]) at p[0] turns per second: move that point to the origin,
        // rotate, move back.
        textureMatrix = d3dx::D3DXMatrixMultiply(
            d3dx::D3DXMatrixMultiply(
                d3dx::D3DXMatrixTranslation(-p[1], -p[2], 0.0f),
                d3dx::D3DXMatrixRotationZ(p[0] * time * 2.0f * std::numbers::pi_v<float>)),
            d3dx::D3DXMatrixTranslation(p[1], p[2], 0.0f));
        break;
    case 3:
        // Leaves the previous matrix, which is still handed to the effects below.
        break;
    case 4:
    case 7:
    {
        // Sprite sheet: p[0], p[1] are the cell size, p[2] the frame count, p[3] the frames per
        // second. The current time is stored in animParams[4].
        animParams[4] = time;
        const int32_t frames = WeSaturatingInt(p[2]);
        // A zero or negative frame count would make the modulo below divide by zero.
        if (frames <= 0)
        {
            textureMatrix = Matrix{};
            break;
        }
        // Example: p[3] = 10 at time 1.3 gives frame 13 % 8 = 5 with 8 frames.
        int32_t frame = WeSaturatingInt(p[3] * time) % frames;
        if (textureAnimation == 7)
        {
            if (frame != animFrame)
            {
                animFrame = frame;
                // A new random frame is drawn each time the timed frame changes. With draws below
                // 32768 it lands in 0 to frames - 1.
                animRandomFrame = int32_t(int64_t(WeRand()) * frames / 32768);
            }
            frame = animRandomFrame;
        }
        // Columns are 1 / cell width, at least 1; 0.25 gives 4.
        textureMatrix = Cell(frame, std::max(WeSaturatingInt(1.0f / p[0]), 1), p[0], p[1]);
        break;
    }
    case 5:
    {
        // A draw of 0 would divide by zero: it counts as 1.
        const int32_t r = std::max((WeRand() * 1000) >> 15, 1);
        // Jitters both axes by p[0] / r, with r from 1 upward.
        textureMatrix = d3dx::D3DXMatrixTranslation(p[0] / float(r), p[0] / float(r), 0.0f);
        break;
    }
    case 6:
    {
        // Pulsing scale: with p[0] = 1 and p[1] = 0, s is 1.5 at time 0 and -0.5 at time 2.
        const float s = std::fabs(p[0] - p[1]) * std::cos(time * std::numbers::pi_v<float> * 0.5f) +
                        std::fabs(p[1] - p[0]) * 0.5f;
        // Column 3 is left as it was; row 3's translation is zeroed.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                textureMatrix.m[row][column] = row == column ? s : 0.0f;
        break;
    }
    case 8:
        // Scale by p[2], p[3] plus scrolling at p[0], p[1] per second.
        textureMatrix = d3dx::D3DXMatrixScaling(p[2], p[3], 1.0f);
        textureMatrix.m[3][0] = p[0] * time;
        textureMatrix.m[3][1] = p[1] * time;
        break;
    case 9:
    {
        // Grid of p[0] columns by p[1] rows at p[4] frames per second, scrolling by p[2], p[3] per
        // second.
        const int32_t columns = std::max(WeSaturatingInt(p[0]), 1);
        const int32_t rows = std::max(WeSaturatingInt(p[1]), 1);
        const int32_t frame = WeSaturatingInt(p[4] * time);
        textureMatrix = d3dx::D3DXMatrixScaling(1.0f / float(columns), 1.0f / float(rows), 1.0f);
        // The column comes from frame % columns and the row from frame % rows.
        textureMatrix.m[3][0] = float(frame % columns) / float(columns) + p[2] * time;
        textureMatrix.m[3][1] = float(frame % rows) / float(rows) + p[3] * time;
        break;
    }
    default:
        textureMatrix = Matrix{};
        break;
    }
    // Every call updates the effects' shared matrix, even when the animation left it unchanged.
    shaders.SetTextureAnimation(textureMatrix);
}

void WeMaterial::ApplyTextures(int32_t flags, d3d9::BaseTexture** cache, uint32_t firstStage) const
{
    const WeTexture* black = ::textures.black;
    const WeTexture* normal = ::textures.normal;
    // Slot 0 goes to `firstStage`; every other slot binds to the stage of its own number.
    BindSlot(firstStage, textures[0], black, cache);
    if (flags & bumpFlag)
        BindSlot(1, textures[1], normal, cache);
    if (flags & specularFlag)
        BindSlot(2, textures[2], black, cache);
    BindSlot(3, textures[3], black, cache);
    // With reflection quality 1 or a non-reflective material the slot's own cube is bound. A
    // reflective material binds the manager's reflection cube from quality 2, and binds nothing
    // below quality 1.
    if ((flags & environmentFlag) || (shader && shader->supportsFeature[4]))
    {
        const int32_t quality = renderDevice.reflectionQuality;
        if (quality == 1 || !reflective)
            BindSlot(4, textures[4], nullptr, cache);
        else if (quality >= 2)
            Bind(4, materialManager.reflectionCube, cache);
    }
    // Slots 5 and 6 are bound together when the shader supports either.
    if (shader && (shader->supportsTexture[5] || shader->supportsTexture[6]))
    {
        BindSlot(5, textures[5], nullptr, cache);
        BindSlot(6, textures[6], nullptr, cache);
    }
    if (flags & splatFlag)
        for (uint32_t stage = 10; stage < 16; ++stage)
            BindSlot(stage, textures[stage], stage < 13 ? black : normal, cache);
}

WeMaterialManager::~WeMaterialManager()
{
    // Forced, so fixed materials are deleted too.
    FreeAll(true);
}

WeVirtualFileSystem* WeMaterialManager::CurrentFileSystem() const
{
    return fileSystem ? fileSystem : WeVirtualFileSystem::GetFileSystem();
}

WeMaterial* WeMaterialManager::Load(const WeString& assetName)
{
    return WeLoadByName(
        table, assetName,
        [&](WeMaterial& material) { return material.Load(CurrentFileSystem(), assetName); });
}

bool WeMaterialManager::LoadDefaults()
{
    // Loaded between the fixed-loading calls; only the default material decides the result.
    WeBeginFixedLoading();
    defaultMaterial = Load("Config.Assets.Default");
    selection = Load("Config.Assets.Selection");
    defaultParticle = Load("Config.Assets.DefaultParticle");
    WeEndFixedLoading();
    return defaultMaterial != nullptr;
}

void WeMaterialManager::ForgetDefault(const WeMaterial* material)
{
    // Any default pointer naming the deleted material is cleared so none is left pointing at it.
    for (WeMaterial** slot : {&defaultMaterial, &selection, &defaultParticle, &debug})
        if (*slot == material)
            *slot = nullptr;
}

bool WeMaterialManager::Release(WeMaterial* material, bool forced)
{
    if (table.GetCount() == 0 || !material)
        return false;
    // A fixed material stays in the table; only its pointers to non-fixed textures are dropped.
    if (material->fixed && !forced)
    {
        for (WeTexture*& texture : material->textures)
            if (texture && !texture->fixed)
                texture = nullptr;
        return false;
    }
    // True is returned even when the material was not found in the table.
    if (table.RemoveValue(material))
    {
        ForgetDefault(material);
        delete material;
    }
    return true;
}

void WeMaterialManager::FreeAll(bool forced)
{
    // The cursor advances only when Release keeps the entry; after a removal the current entry is
    // read again without Next.
    for (table.Reset(); !table.IsEnd();)
        if (!Release(table.GetValue(), forced))
            table.Next();
}
