/*
 * Implements a Direct3D 9-style API over swappable back ends: a GL back end drawing into a real
 * window, or a recording back end that needs no video. Direct3D keeps the adapter setup
 * (descriptions, sorted modes, sample limit) and answers capability queries. CreateDevice builds a
 * Device, and Open makes the back buffer, opens the back end and sets the default state. Device
 * checks each call, keeps the pipeline in a DeviceState that Clear and the draw calls pass to the
 * back end, and, when recording, logs each call as a text line. Failures can be injected per call
 * name, and a device-loss cycle can be simulated for Reset testing.
 */
#include "d3d9/D3d9Device.h"

#include "d3d9/D3d9Backend.h"
#include "d3d9/GlBackend.h"
#include "d3d9/RecordingBackend.h"
#include "win32/Win32Window.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <tuple>

namespace d3d9
{

namespace
{

// Sorts by width, then height, then refresh rate, and drops exact repeats of those three, so
// enumeration indices run in ascending order; format is not compared. Example: {800x600@60,
// 640x480@60, 800x600@60} becomes {640x480@60, 800x600@60}.
std::vector<DisplayMode> SortedModes(std::vector<DisplayMode> modes)
{
    std::sort(
        modes.begin(), modes.end(),
        [](const DisplayMode& a, const DisplayMode& b)
        { return std::tie(a.width, a.height, a.refreshRate) < std::tie(b.width, b.height, b.refreshRate); });
    // std::unique only removes neighbours that compare equal, which is why the sort comes first.
    modes.erase(std::unique(modes.begin(), modes.end(),
                            [](const DisplayMode& a, const DisplayMode& b) {
                                return a.width == b.width && a.height == b.height &&
                                       a.refreshRate == b.refreshRate;
                            }),
                modes.end());
    return modes;
}

// Lists the modes of display 0 only, each reported as X8R8G8B8; a mode whose query fails is
// skipped, and a negative count (an SDL error) gives an empty list.
std::vector<DisplayMode> SdlModes()
{
    std::vector<DisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
        {
            modes.push_back(
                {uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate), D3DFMT_X8R8G8B8});
        }
    }
    return modes;
}

// The color formats accepted for render targets; CheckDeviceFormat, CheckDepthStencilMatch and the
// create calls with render-target usage all test against this list.
bool RenderTargetFormat(Format format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_R5G6B5:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
        return true;
    default:
        return false;
    }
}

// Texture formats are the render-target list plus A8, L8, A1R5G5B5, A4R4G4B4 and the block
// formats.
bool TextureFormat(Format format)
{
    return RenderTargetFormat(format) || format == D3DFMT_A8 || format == D3DFMT_L8 ||
           format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 || IsBlockFormat(format);
}

// Levels from the given size down to 1.
uint32_t ChainLength(uint32_t largest)
{
    // Counts halvings until the size reaches zero. Example: 256 gives 9 (256 down to 1), 5 gives 3
    // (5, 2, 1), and 0 or 1 gives 1.
    uint32_t levels = 1;
    while ((largest >> levels) != 0)
        ++levels;
    return levels;
}

// Vertices (or indices) a primitive count needs. Example: a strip of 4 triangles needs 6, a list
// of 4 needs 12. An unknown type gives 0, which Draw rejects when it lands in vertexCount.
uint32_t VertexCount(PrimitiveType type, uint32_t primitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    }
    return 0;
}

// Doubles print in %g form, e.g. 0.5 as "0.5"; Clear casts its float depth to double so this
// overload is picked.
void Append(std::string& line, double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    line += buffer;
}
void Append(std::string& line, const std::string& text)
{
    line += text;
}
// A resource shows as "#" and its id, or "null", so log lines stay the same between runs with the
// same creation order.
void Append(std::string& line, const Resource* resource)
{
    line += resource ? "#" + std::to_string(resource->Id()) : std::string("null");
}
// Any pointer is logged through the Resource overload, so it only compiles for pointers to
// Resource types; every other value, enums already cast to uint32_t included, goes through
// std::to_string.
template <typename T> void Append(std::string& line, T value)
{
    if constexpr (std::is_pointer_v<T>)
        Append(line, static_cast<const Resource*>(value));
    else
        line += std::to_string(value);
}

// Two-way table of shader constant names: ids maps a name to its id, names maps an id back to the
// key stored in the map. Map keys keep their address across inserts and nothing is ever erased, so
// those pointers stay valid.
struct ConstantNames
{
    std::mutex lock;
    std::map<std::string, uint32_t> ids;
    std::vector<const std::string*> names;
};

// A function-local static, built on first use and shared by every device in the process.
ConstantNames& Constants()
{
    static ConstantNames constants;
    return constants;
}

} // namespace

// The first request for a name takes the next index, so ids are dense from 0 in order of first
// sight. Example: "a" gives 0, "b" gives 1, "a" again gives 0.
uint32_t ShaderConstantId(const std::string& name)
{
    ConstantNames& constants = Constants();
    std::lock_guard<std::mutex> guard(constants.lock);
    const auto [entry, added] = constants.ids.emplace(name, uint32_t(constants.names.size()));
    if (added)
        constants.names.push_back(&entry->first);
    return entry->second;
}

// An id never handed out gives an empty string. The returned reference outlives the lock because
// map keys never move or go away.
const std::string& ShaderConstantName(uint32_t id)
{
    static const std::string unknown;
    ConstantNames& constants = Constants();
    std::lock_guard<std::mutex> guard(constants.lock);
    return id < constants.names.size() ? *constants.names[id] : unknown;
}

// Direct3D

Direct3D::Direct3D(bool recording, const AdapterSetup& adapter) : recording(recording), setup(adapter)
{
    // A recording instance takes the caller's modes, a real one asks SDL; both are sorted and
    // deduplicated.
    setup.modes = SortedModes(recording ? setup.modes : SdlModes());
}

Direct3D::~Direct3D() = default;

// The window layer starts SDL's video subsystem (or waits for the start begun on a thread) and
// keeps it up for the rest of the process: stopping it would unload the GL driver under the
// windows that outlive this object.
Direct3D* Direct3DCreate9(uint32_t sdkVersion)
{
    // A wrong SDK version or a failed video start gives nullptr, as Direct3DCreate9 does.
    if (sdkVersion != D3D_SDK_VERSION || !win32::EnsureVideo())
        return nullptr;
    // A single adapter; maxSamples bounds the sample counts that CheckDeviceMultiSampleType
    // accepts.
    AdapterSetup setup;
    setup.descriptions = {"OpenGL 3.3 core"};
    setup.maxSamples = 4;
    return new Direct3D(false, setup);
}

// Needs no video subsystem; the caller's setup is used as given, apart from the mode sort in the
// constructor.
Direct3D* CreateRecordingDirect3D(const AdapterSetup& setup)
{
    return new Direct3D(true, setup);
}

// Deletes itself when the count reaches zero; a returned 0 means the object is gone and must not
// be used.
uint32_t Direct3D::Release()
{
    const uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

uint32_t Direct3D::GetAdapterCount() const
{
    return uint32_t(setup.descriptions.size());
}

// The flags argument is ignored. The struct is zeroed first so unset fields read as zero, and
// snprintf cuts a description that is too long for its field.
HRESULT Direct3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* identifier) const
{
    if (adapter >= GetAdapterCount() || !identifier)
        return D3DERR_INVALIDCALL;
    *identifier = {};
    std::snprintf(identifier->driver, sizeof identifier->driver, "%s", recording ? "recording" : "OpenGL");
    std::snprintf(identifier->description, sizeof identifier->description, "%s",
                  setup.descriptions[adapter].c_str());
    return D3D_OK;
}

uint32_t Direct3D::GetAdapterModeCount(uint32_t adapter, Format format) const
{
    // Modes exist only for X8R8G8B8; any other format or a bad adapter gives 0, which also makes
    // EnumAdapterModes fail.
    return adapter < GetAdapterCount() && format == D3DFMT_X8R8G8B8 ? uint32_t(setup.modes.size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(uint32_t adapter, Format format, uint32_t mode,
                                   DisplayMode* displayMode) const
{
    // Checking against the same count rejects a bad adapter, a wrong format and an index past the
    // end in one test.
    if (mode >= GetAdapterModeCount(adapter, format) || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = setup.modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(uint32_t adapter, DeviceType, Format adapterFormat, uint32_t usage,
                                    ResourceType resourceType, Format checkFormat) const
{
    // An injected failure wins before any argument check; const_cast is needed because taking a
    // failure counts down its uses.
    if (HRESULT injected = const_cast<Direct3D*>(this)->TakeFailure("CheckDeviceFormat"); Failed(injected))
        return injected;
    if (adapter >= GetAdapterCount() || adapterFormat != D3DFMT_X8R8G8B8)
        return D3DERR_INVALIDCALL;
    // Depth-stencil usage is tested first and only suits surfaces of a depth format; render-target
    // usage uses the narrower list. Example: A8 is fine for a plain texture but NOTAVAILABLE with
    // render-target usage.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && IsDepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
        return RenderTargetFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return TextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(uint32_t adapter, DeviceType, Format adapterFormat,
                                         Format renderTargetFormat, Format depthStencilFormat) const
{
    if (adapter >= GetAdapterCount() || adapterFormat != D3DFMT_X8R8G8B8)
        return D3DERR_INVALIDCALL;
    // Any listed color format pairs with any depth format; sizes and bit depths are not matched.
    return RenderTargetFormat(renderTargetFormat) && IsDepthFormat(depthStencilFormat) ? D3D_OK
                                                                                       : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(uint32_t adapter, DeviceType, Format format, bool,
                                             MultisampleType type, uint32_t* qualityLevels) const
{
    if (HRESULT injected = const_cast<Direct3D*>(this)->TakeFailure("CheckDeviceMultiSampleType");
        Failed(injected))
        return injected;
    if (adapter >= GetAdapterCount() || (!RenderTargetFormat(format) && !IsDepthFormat(format)))
        return D3DERR_INVALIDCALL;
    // The multisample type value is taken as the sample count. With maxSamples 4, type 4 is
    // available and type 8 is not; one quality level is reported when available.
    const bool available = type == D3DMULTISAMPLE_NONE || type == D3DMULTISAMPLE_NONMASKABLE ||
                           (uint32_t(type) >= 2 && uint32_t(type) <= setup.maxSamples);
    if (qualityLevels)
        *qualityLevels = available ? 1 : 0;
    return available ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Only these fields are written; the rest of the caller's Caps keeps whatever it held.
HRESULT Direct3D::GetDeviceCaps(uint32_t adapter, DeviceType, Caps* caps) const
{
    if (adapter >= GetAdapterCount() || !caps)
        return D3DERR_INVALIDCALL;
    caps->pixelShaderVersion = setup.pixelShaderVersion;
    caps->vertexShaderVersion = 0xFFFE0300u;
    caps->maxTextureWidth = caps->maxTextureHeight = 4096;
    caps->maxAnisotropy = 16;
    caps->numSimultaneousRTs = maxRenderTargets;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(uint32_t adapter, DeviceType type, WindowHandle focusWindow,
                               uint32_t behaviorFlags, PresentParameters* parameters, Device** device)
{
    // *device is cleared only after the argument checks, so an injected or open failure always
    // leaves it null.
    if (adapter >= GetAdapterCount() || !parameters || !device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (HRESULT injected = TakeFailure("CreateDevice"); Failed(injected))
        return injected;
    // A real device with no device window draws into the focus window; the GL back end is built on
    // that handle.
    if (!recording && !parameters->deviceWindow)
        parameters->deviceWindow = focusWindow;
    std::unique_ptr<Backend> backend;
    if (recording)
        backend = std::make_unique<RecordingBackend>();
    else
        backend = std::make_unique<GlBackend>(parameters->deviceWindow);
    auto made = std::make_unique<Device>(*this, std::move(backend), adapter, type, behaviorFlags);
    // On failure the unique_ptr destroys the device, whose destructor releases the Direct3D
    // reference taken in its constructor.
    if (HRESULT opened = made->Open(*parameters); Failed(opened))
        return opened;
    *device = made.release();
    return D3D_OK;
}

void Direct3D::InjectFailure(const std::string& call, HRESULT result, int times)
{
    // Replaces any earlier entry for the call. A positive count fails that many calls; zero or
    // negative fails every call until replaced.
    failures[call] = Failure{result, times};
}

HRESULT Direct3D::TakeFailure(const std::string& call)
{
    auto found = failures.find(call);
    if (found == failures.end())
        return D3D_OK;
    const HRESULT result = found->second.result;
    // Example: times 2 fails two calls, the second drops the entry, and the third returns D3D_OK;
    // an entry with times 0 or less is never dropped.
    if (found->second.times > 0 && --found->second.times == 0)
        failures.erase(found);
    return result;
}

Rect PresentedRect(int32_t windowWidth, int32_t windowHeight, int32_t bufferWidth, int32_t bufferHeight)
{
    // Any size of zero or less shows the whole window, with negative window sizes clamped to 0.
    if (windowWidth <= 0 || windowHeight <= 0 || bufferWidth <= 0 || bufferHeight <= 0)
        return {0, 0, std::max(windowWidth, 0), std::max(windowHeight, 0)};
    // One side fills the window, the other follows to the nearest pixel; of the two that fit, the
    // larger. A window of a picture's size is thus all picture: fitting a window to the picture
    // leaves it no bar.
    const int64_t w = windowWidth, h = windowHeight;
    // Rounds window width times buffer height over buffer width to the nearest pixel: adding half
    // the divisor before dividing rounds halves up, and 64-bit math keeps the products from
    // overflowing. Example: window 800x600, buffer 640x480 gives 600.
    const int64_t heightAtWidth = (2 * w * bufferHeight + bufferWidth) / (2 * int64_t(bufferWidth));
    const int64_t widthAtHeight = (2 * h * bufferWidth + bufferHeight) / (2 * int64_t(bufferHeight));
    // Fit by width when that height fits and either the other fit does not or it covers at least
    // as much area. Example: window 1000x600, buffer 640x480: height 750 does not fit, so width
    // 800 at height 600 is used.
    const bool byWidth = heightAtWidth <= h && (widthAtHeight > w || heightAtWidth * w >= widthAtHeight * h);
    const int64_t width = byWidth ? w : widthAtHeight, height = byWidth ? heightAtWidth : h;
    // Centres the picture; an odd leftover puts the extra pixel on the right or bottom. The
    // 1000x600 example gives {100, 0, 900, 600}.
    const int32_t left = int32_t((w - width) / 2), top = int32_t((h - height) / 2);
    return {left, top, left + int32_t(width), top + int32_t(height)};
}

// Device

Device::Device(Direct3D& owner, std::unique_ptr<Backend> made, uint32_t adapter, DeviceType type,
               uint32_t behaviorFlags)
    : direct3D(owner), backend(std::move(made)), adapter(adapter), type(type), behaviorFlags(behaviorFlags)
{
    // Each device holds a reference on its Direct3D, given back in the destructor, so the Direct3D
    // outlives every device. Only recording instances log calls.
    direct3D.AddRef();
    logging = direct3D.Recording();
}

Device::~Device()
{
    // Resources still registered are detached so they stop pointing at this device; the Direct3D
    // is released last, since that may delete it.
    backBuffer.reset();
    for (const Resource* resource : resources)
        const_cast<Resource*>(resource)->Detach();
    resources.clear();
    backend.reset();
    direct3D.Release();
}

// Copies the parameters and swaps in a new back buffer of the requested size and multisampling,
// its format fixed at X8R8G8B8. The old back buffer is destroyed before the new one is made.
void Device::TakeParameters(const PresentParameters& given)
{
    parameters = given;
    backBuffer.reset();
    SurfaceDesc desc;
    desc.format = D3DFMT_X8R8G8B8;
    desc.usage = D3DUSAGE_RENDERTARGET;
    desc.multiSampleType = given.multiSampleType;
    desc.multiSampleQuality = given.multiSampleQuality;
    desc.width = given.backBufferWidth;
    desc.height = given.backBufferHeight;
    backBuffer = std::make_unique<Surface>(*this, SurfaceKind::backBuffer, desc, nullptr, 0,
                                           D3DCUBEMAP_FACE_POSITIVE_X);
    // Before the back end looks at the window's size: full screen changes it.
    if (!direct3D.Recording() && given.deviceWindow)
        win32::SetFullScreen(given.deviceWindow, !given.windowed);
}

// The back end opens against the new back buffer before ResetState points render target 0 at it;
// on failure the state is left alone and CreateDevice discards the device.
HRESULT Device::Open(const PresentParameters& given)
{
    TakeParameters(given);
    const HRESULT opened = backend->Open(parameters, *backBuffer);
    if (Failed(opened))
        return opened;
    ResetState();
    return D3D_OK;
}

uint32_t Device::Release()
{
    const uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

// Ids are handed out in registration order and the list is not checked for repeats.
uint32_t Device::Register(const Resource& resource)
{
    resources.push_back(&resource);
    return nextId++;
}

void Device::Unregister(const Resource& resource)
{
    // Besides leaving the list, every state slot that points at the resource is cleared, so later
    // clears and draws never see a dead pointer.
    resources.erase(std::remove(resources.begin(), resources.end(), &resource), resources.end());
    for (BaseTexture*& texture : state.textures)
        if (texture == &resource)
            texture = nullptr;
    for (Surface*& target : state.renderTargets)
        if (target == &resource)
            target = nullptr;
    // Render target 0 must never be empty, so it falls back to the back buffer unless the back
    // buffer itself is going away.
    if (state.renderTargets[0] == nullptr && backBuffer && &resource != backBuffer.get())
        state.renderTargets[0] = backBuffer.get();
    if (state.depthStencil == &resource)
        state.depthStencil = nullptr;
    if (state.stream == &resource)
        state.stream = nullptr;
    if (state.declaration == &resource)
    {
        // The layout came from this declaration, so it is cleared too; Draw then refuses until a
        // new FVF or declaration is set.
        state.declaration = nullptr;
        state.layout.clear();
    }
    if (state.indices == &resource)
        state.indices = nullptr;
    if (state.vertexShader == &resource)
        state.vertexShader = nullptr;
    if (state.pixelShader == &resource)
        state.pixelShader = nullptr;
}

// Decides whether a live resource makes Reset fail. The back buffer blocks only when someone
// beyond the device holds it, as after GetBackBuffer without Release. A texture level is covered
// by its texture; anything else blocks when it sits in the DEFAULT pool.
bool Device::BlocksReset(const Resource& resource) const
{
    if (&resource == backBuffer.get())
        return resource.RefCount() > 1;
    const auto* surface = dynamic_cast<const Surface*>(&resource);
    if (surface && surface->Kind() == SurfaceKind::textureLevel)
        return false; // counted through its texture
    return resource.GetPool() == D3DPOOL_DEFAULT;
}

uint32_t Device::LiveDefaultResources() const
{
    // Reset refuses with INVALIDCALL while this is nonzero.
    return uint32_t(std::count_if(
        resources.begin(), resources.end(),
        [this](const Resource* resource) { return BlocksReset(*resource); }));
}

template <typename... Values> void Device::Record(const char* call, const Values&... values)
{
    if (!logging)
        return;
    // Builds "name arg arg ...": the fold puts a space before each value. Example:
    // Record("SetRenderState", 7u, 1u) logs "SetRenderState 7 1". Nothing is built when not
    // logging.
    std::string line = call;
    ((line += ' ', Append(line, values)), ...);
    log.push_back(std::move(line));
}

void Device::ResetState()
{
    // Starts from a value-initialized state, then sets the non-zero defaults; depth testing is on
    // only with an auto depth-stencil.
    state = DeviceState{};
    uint32_t* rs = state.renderStates;
    rs[D3DRS_ZENABLE] = parameters.enableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = 0x3F800000u; // 1.0f
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = D3DCOLORWRITEENABLE_ALL;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    // Every sampler wraps on all three axes with point filtering, no mip filter and anisotropy 1.
    for (auto& sampler : state.samplerStates)
    {
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (uint32_t stage = 0; stage < maxStages; ++stage)
    {
        // Stage 0 modulates color and passes the first alpha argument; every later stage is
        // disabled.
        state.stageStates[stage][D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        state.stageStates[stage][D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    }
    // Must run after TakeParameters has made the back buffer, which is dereferenced here.
    state.renderTargets[0] = backBuffer.get();
    SetWholeTarget(*backBuffer);
}

// Example: a 1024x768 surface gives viewport {0, 0, 1024, 768, 0, 1} and scissor {0, 0, 1024,
// 768}.
void Device::SetWholeTarget(const Surface& surface)
{
    const SurfaceDesc desc = surface.GetDesc();
    state.viewport = Viewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
    state.scissor = Rect{0, 0, int32_t(desc.width), int32_t(desc.height)};
}

HRESULT Device::TestCooperativeLevel()
{
    Record("TestCooperativeLevel");
    // An injected failure returns before the loss cycle moves on.
    if (HRESULT injected = direct3D.TakeFailure("TestCooperativeLevel"); Failed(injected))
        return injected;
    switch (cooperation)
    {
    case Cooperation::ok:
        return D3D_OK;
    case Cooperation::lost:
        // After a simulated loss the first call reports DEVICELOST, later calls report
        // DEVICENOTRESET until a Reset succeeds.
        if (!lostReported)
        {
            lostReported = true;
            return D3DERR_DEVICELOST;
        }
        cooperation = Cooperation::notReset;
        return D3DERR_DEVICENOTRESET;
    case Cooperation::notReset:
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

// Starts the loss cycle that TestCooperativeLevel, Reset and Present all follow.
void Device::SimulateDeviceLoss()
{
    cooperation = Cooperation::lost;
    lostReported = false;
}

HRESULT Device::Reset(PresentParameters* given)
{
    // Logged before the null check, with zeros in place of missing parameters.
    Record("Reset", given ? given->backBufferWidth : 0, given ? given->backBufferHeight : 0,
           given ? uint32_t(given->multiSampleType) : 0);
    if (!given)
        return D3DERR_INVALIDCALL;
    // Reset is refused until the loss has been reported once, and this refusal neither uses up an
    // injected failure nor changes the cycle.
    if (cooperation == Cooperation::lost && !lostReported)
        return D3DERR_DEVICELOST;
    HRESULT result = direct3D.TakeFailure("Reset");
    // An injected failure is checked first; otherwise any resource that BlocksReset counts makes
    // the reset fail.
    if (!Failed(result) && LiveDefaultResources() > 0)
        result = D3DERR_INVALIDCALL;
    if (!Failed(result))
    {
        // The state is cleared before TakeParameters destroys the old back buffer, which render
        // target 0 still pointed at.
        state = DeviceState{};
        TakeParameters(*given);
        result = backend->Reset(parameters, *backBuffer);
        // Runs even when the back end reset fails, so the state points at the new back buffer
        // either way.
        ResetState();
    }
    if (Failed(result))
    {
        // Any failure, even from a working device, leaves it needing a reset; lostReported is set
        // so the next TestCooperativeLevel moves straight on toward DEVICENOTRESET.
        cooperation = result == D3DERR_DEVICELOST ? Cooperation::lost : Cooperation::notReset;
        lostReported = true;
        return result;
    }
    cooperation = Cooperation::ok;
    return D3D_OK;
}

HRESULT Device::Present(const Rect*, const Rect*, WindowHandle, const void*)
{
    Record("Present");
    // The rectangles, window override and dirty region are ignored; a device that is lost or
    // awaits reset returns DEVICELOST.
    if (cooperation != Cooperation::ok)
        return D3DERR_DEVICELOST;
    return backend->Present(*backBuffer);
}

HRESULT Device::BeginScene()
{
    Record("BeginScene");
    // Only a flag: nested BeginScene or a stray EndScene fails, and no draw call checks it.
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    Record("EndScene");
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(Caps* caps) const
{
    // Always asks about adapter 0 with a HAL type, whatever this device was created with.
    return direct3D.GetDeviceCaps(0, D3DDEVTYPE_HAL, caps);
}

// Takes ownership of a freshly made resource. On an injected failure, or when the back end cannot
// make its storage (reported as OUTOFVIDEOMEMORY), the resource is released and *out is set to
// null.
template <typename T> HRESULT Device::Created(T* resource, T** out, const char* call)
{
    HRESULT result = direct3D.TakeFailure(call);
    if (!Failed(result) && !backend->CreateStorage(*resource))
        result = D3DERR_OUTOFVIDEOMEMORY;
    if (Failed(result))
    {
        resource->Release();
        *out = nullptr;
        return result;
    }
    *out = resource;
    return D3D_OK;
}

HRESULT Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                              Pool pool, Texture** texture, void*)
{
    Record("CreateTexture", width, height, levels, usage, uint32_t(format), uint32_t(pool));
    // A render-target texture needs the DEFAULT pool and a render-target format.
    if (!texture || width == 0 || height == 0 || !TextureFormat(format) ||
        ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !RenderTargetFormat(format))))
        return D3DERR_INVALIDCALL;
    // Dynamic textures are also checked under "CreateDynamicTexture", before the general
    // "CreateTexture" check in Created, so either name can make the call fail.
    if (HRESULT refused = usage & D3DUSAGE_DYNAMIC ? direct3D.TakeFailure("CreateDynamicTexture") : D3D_OK;
        Failed(refused))
        return refused;
    // Zero levels means the full chain. Example: 256x64 gives 9 levels.
    if (levels == 0)
        levels = ChainLength(std::max(width, height));
    return Created(new Texture(*this, width, height, levels, usage, format, pool), texture, "CreateTexture");
}

HRESULT Device::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                  CubeTexture** texture, void*)
{
    Record("CreateCubeTexture", edge, levels, usage, uint32_t(format), uint32_t(pool));
    if (!texture || edge == 0 || !TextureFormat(format) ||
        ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !RenderTargetFormat(format))))
        return D3DERR_INVALIDCALL;
    // Same rules as CreateTexture apart from the dynamic-texture check; zero levels takes the
    // chain of the edge length.
    if (levels == 0)
        levels = ChainLength(edge);
    return Created(new CubeTexture(*this, edge, levels, usage, format, pool), texture, "CreateCubeTexture");
}

HRESULT Device::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                    uint32_t usage, Format format, Pool pool, VolumeTexture** texture, void*)
{
    Record("CreateVolumeTexture", width, height, depth, levels, usage, uint32_t(format), uint32_t(pool));
    // The chain is worked out before the checks from the largest side. Example: 16x8x4 gives 5, so
    // asking for 6 levels fails; block formats and render-target usage are refused.
    const uint32_t chain = ChainLength(std::max({width, height, depth}));
    if (!texture || width == 0 || height == 0 || depth == 0 || !TextureFormat(format) ||
        IsBlockFormat(format) || (usage & D3DUSAGE_RENDERTARGET) || levels > chain)
        return D3DERR_INVALIDCALL;
    levels = levels == 0 ? chain : levels;
    return Created(new VolumeTexture(*this, width, height, depth, levels, usage, format, pool), texture,
                   "CreateVolumeTexture");
}

HRESULT Device::CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                   MultisampleType multiSample, uint32_t quality, bool, Surface** surface,
                                   void*)
{
    Record("CreateRenderTarget", width, height, uint32_t(format), uint32_t(multiSample), quality);
    // Always in the DEFAULT pool; the lockable flag is ignored and the sample type is not checked
    // against the caps.
    if (!surface || width == 0 || height == 0 || !RenderTargetFormat(format))
        return D3DERR_INVALIDCALL;
    SurfaceDesc desc{format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, quality, width, height};
    return Created(
        new Surface(*this, SurfaceKind::renderTarget, desc, nullptr, 0, D3DCUBEMAP_FACE_POSITIVE_X), surface,
        "CreateRenderTarget");
}

HRESULT Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                          MultisampleType multiSample, uint32_t quality, bool,
                                          Surface** surface, void*)
{
    Record("CreateDepthStencilSurface", width, height, uint32_t(format), uint32_t(multiSample), quality);
    // Only depth formats are accepted; the discard flag is ignored.
    if (!surface || width == 0 || height == 0 || !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    SurfaceDesc desc{format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality, width, height};
    return Created(
        new Surface(*this, SurfaceKind::depthStencil, desc, nullptr, 0, D3DCUBEMAP_FACE_POSITIVE_X), surface,
        "CreateDepthStencilSurface");
}

HRESULT Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                   VertexBuffer** buffer, void*)
{
    Record("CreateVertexBuffer", length, usage, fvf, uint32_t(pool));
    // The FVF is stored with the buffer unchecked; only the length has to be nonzero.
    if (!buffer || length == 0)
        return D3DERR_INVALIDCALL;
    return Created(new VertexBuffer(*this, length, usage, fvf, pool), buffer, "CreateVertexBuffer");
}

HRESULT Device::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                  IndexBuffer** buffer, void*)
{
    Record("CreateIndexBuffer", length, usage, uint32_t(format), uint32_t(pool));
    // Only 16-bit and 32-bit index formats are accepted.
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    return Created(new IndexBuffer(*this, length, usage, format, pool), buffer, "CreateIndexBuffer");
}

// Logged by name only, without the code. Code the back end cannot build counts as INVALIDCALL,
// unlike OUTOFVIDEOMEMORY for resources, and the shader is released.
template <typename T> HRESULT Device::CreateShader(const char* code, T** shader, const char* call)
{
    Record(call);
    if (!code || !shader)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    HRESULT result = direct3D.TakeFailure(call);
    if (Failed(result))
        return result;
    T* made = new T(*this, code);
    if (!backend->CreateStorage(*made))
    {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    *shader = made;
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const char* code, VertexShader** shader)
{
    return CreateShader(code, shader, "CreateVertexShader");
}

HRESULT Device::CreatePixelShader(const char* code, PixelShader** shader)
{
    return CreateShader(code, shader, "CreatePixelShader");
}

// No reference is taken; Unregister clears the binding when the shader goes away. A null pointer
// unbinds.
HRESULT Device::SetVertexShader(VertexShader* shader)
{
    Record("SetVertexShader", shader);
    state.vertexShader = shader;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(PixelShader* shader)
{
    Record("SetPixelShader", shader);
    state.pixelShader = shader;
    return D3D_OK;
}

HRESULT Device::SetShaderConstantF(uint32_t constant, const float* values, uint32_t count)
{
    // The constant is an id from ShaderConstantId; the name is looked up only when logging, which
    // keeps the table lock off the path otherwise.
    if (logging)
        Record("SetShaderConstantF", ShaderConstantName(constant), count);
    if (!values && count > 0)
        return D3DERR_INVALIDCALL;
    // The table grows to reach the id, so ids need not arrive in order.
    if (constant >= state.constants.size())
        state.constants.resize(size_t(constant) + 1);
    ShaderConstant& target = state.constants[constant];
    // The same values again leave the constant as the back end last took it.
    if (target.stamp != 0 && std::equal(values, values + count, target.values.begin(), target.values.end()))
        return D3D_OK;
    // Each real change gets a new, ever-growing stamp; stamp 0 means never set, so the first set
    // always counts even with no values. The four-iterator std::equal also compares lengths, so
    // {1, 2} and {1, 2, 3} differ.
    target.values.assign(values, values + count);
    target.stamp = ++constantStamp;
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t, Surface** surface)
{
    if (swapChain != 0 || index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    // The caller gets a reference it must Release; until then BlocksReset counts the back buffer
    // and Reset fails.
    backBuffer->AddRef();
    *surface = backBuffer.get();
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(uint32_t index, Surface* surface)
{
    Record("SetRenderTarget", index, surface);
    // Slot 0 cannot be emptied, later slots can with null; a bound surface needs render-target
    // usage. No reference is taken.
    if (index >= maxRenderTargets || (index == 0 && !surface) ||
        (surface && !(surface->GetDesc().usage & D3DUSAGE_RENDERTARGET)))
        return D3DERR_INVALIDCALL;
    state.renderTargets[index] = surface;
    // Binding slot 0 resets the viewport and scissor to the whole new target.
    if (index == 0)
        SetWholeTarget(*surface);
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(uint32_t index, Surface** surface)
{
    if (index >= maxRenderTargets || !surface)
        return D3DERR_INVALIDCALL;
    *surface = state.renderTargets[index];
    // An empty slot gives NOTFOUND with *surface null; otherwise the caller gets a reference to
    // Release.
    if (!*surface)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(Surface* surface)
{
    Record("SetDepthStencilSurface", surface);
    // Only depth-stencil surfaces are accepted; null unbinds.
    if (surface && surface->Kind() != SurfaceKind::depthStencil)
        return D3DERR_INVALIDCALL;
    state.depthStencil = surface;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(Surface** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = state.depthStencil;
    if (!*surface)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(uint32_t stage, BaseTexture* texture)
{
    Record("SetTexture", stage, texture);
    // The stage index is bounded by the sampler count, not the texture-stage count.
    if (stage >= maxSamplers)
        return D3DERR_INVALIDCALL;
    state.textures[stage] = texture;
    return D3D_OK;
}

HRESULT Device::SetRenderState(RenderState which, uint32_t value)
{
    Record("SetRenderState", uint32_t(which), value);
    // Out-of-range states are refused after being logged.
    if (which >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    state.renderStates[which] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(RenderState which, uint32_t* value) const
{
    if (which >= D3DRS_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = state.renderStates[which];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(uint32_t sampler, SamplerState which, uint32_t value)
{
    Record("SetSamplerState", sampler, uint32_t(which), value);
    // Both the sampler index and the state are range-checked; ResetState sets the defaults these
    // overwrite.
    if (sampler >= maxSamplers || which >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    state.samplerStates[sampler][which] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(uint32_t sampler, SamplerState which, uint32_t* value) const
{
    if (sampler >= maxSamplers || which >= D3DSAMP_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = state.samplerStates[sampler][which];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(uint32_t stage, TextureStageState which, uint32_t value)
{
    Record("SetTextureStageState", stage, uint32_t(which), value);
    // Stage states are bounded by maxStages, unlike SetTexture.
    if (stage >= maxStages || which >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    state.stageStates[stage][which] = value;
    return D3D_OK;
}

HRESULT Device::SetTransform(TransformState which, const Matrix* matrix)
{
    Record("SetTransform", uint32_t(which));
    if (!matrix)
        return D3DERR_INVALIDCALL;
    // Only world, view and projection are kept, as copies; any other transform is logged and
    // refused.
    switch (which)
    {
    case D3DTS_WORLD:
        state.world = *matrix;
        return D3D_OK;
    case D3DTS_VIEW:
        state.view = *matrix;
        return D3D_OK;
    case D3DTS_PROJECTION:
        state.projection = *matrix;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::GetTransform(TransformState which, Matrix* matrix) const
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (which)
    {
    case D3DTS_WORLD:
        *matrix = state.world;
        return D3D_OK;
    case D3DTS_VIEW:
        *matrix = state.view;
        return D3D_OK;
    case D3DTS_PROJECTION:
        *matrix = state.projection;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::SetViewport(const Viewport* viewport)
{
    Record("SetViewport", viewport ? viewport->x : 0, viewport ? viewport->y : 0,
           viewport ? viewport->width : 0, viewport ? viewport->height : 0);
    if (!viewport)
        return D3DERR_INVALIDCALL;
    // Checked against render target 0's size. Example: on an 800x600 target, x 100 with width 700
    // fits and width 701 fails. The depth range is not checked.
    const SurfaceDesc target = state.renderTargets[0]->GetDesc();
    if (viewport->width == 0 || viewport->height == 0 || viewport->x + viewport->width > target.width ||
        viewport->y + viewport->height > target.height)
        return D3DERR_INVALIDCALL;
    state.viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(Viewport* viewport) const
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state.viewport;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const Rect* rect)
{
    Record("SetScissorRect", rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0,
           rect ? rect->bottom : 0);
    if (!rect)
        return D3DERR_INVALIDCALL;
    // Stored as given, with no bounds check.
    state.scissor = *rect;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(Rect* rect) const
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    *rect = state.scissor;
    return D3D_OK;
}

HRESULT Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, D3DCOLOR color, float z,
                      uint32_t stencil)
{
    Record("Clear", flags, color, double(z), stencil);
    // Only whole-target clears: any rectangle list fails, flags must be nonzero, and depth or
    // stencil parts need a bound depth-stencil surface.
    const bool depthParts = flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (count != 0 || rects || flags == 0 || (depthParts && !state.depthStencil))
        return D3DERR_INVALIDCALL;
    backend->Clear(state, flags, color, z, stencil);
    return D3D_OK;
}

namespace
{

// The rectangle, or the whole surface without one; false when it leaves the surface or is empty.
bool SurfaceRect(const Surface& surface, const Rect* given, Rect& rect)
{
    const SurfaceDesc desc = surface.GetDesc();
    rect = given ? *given : Rect{0, 0, int32_t(desc.width), int32_t(desc.height)};
    // Example: on a 256x256 surface {0, 0, 257, 10} fails, as does any rectangle with left equal
    // to right.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           rect.right <= int32_t(desc.width) && rect.bottom <= int32_t(desc.height);
}

// Back buffer, render targets and render-target texture levels; depth-stencil surfaces and plain
// texture levels are not color targets.
bool IsColorTarget(const Surface& surface)
{
    return surface.Kind() == SurfaceKind::backBuffer || surface.Kind() == SurfaceKind::renderTarget ||
           (surface.Kind() == SurfaceKind::textureLevel && (surface.GetDesc().usage & D3DUSAGE_RENDERTARGET));
}

} // namespace

HRESULT Device::StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                            TextureFilter filter)
{
    Record("StretchRect", source, dest, uint32_t(filter));
    Rect from, to;
    // Only the destination must be single-sampled, so a multisampled source can be resolved; a
    // surface cannot copy onto itself. The two rectangles may differ in size.
    if (!source || !dest || source == dest || !IsColorTarget(*source) || !IsColorTarget(*dest) ||
        dest->GetDesc().multiSampleType != D3DMULTISAMPLE_NONE || !SurfaceRect(*source, sourceRect, from) ||
        !SurfaceRect(*dest, destRect, to))
        return D3DERR_INVALIDCALL;
    // Any filter from LINEAR up asks for linear filtering, anything lower for point.
    backend->Copy(*source, from, *dest, to, filter >= D3DTEXF_LINEAR);
    return D3D_OK;
}

HRESULT Device::SetFVF(uint32_t fvf)
{
    // An FVF and a declaration exclude each other: each setter clears the other, and the layout
    // comes from whichever was set last.
    Record("SetFVF", fvf);
    state.fvf = fvf;
    state.declaration = nullptr;
    state.layout = FvfElements(fvf);
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration)
{
    Record("CreateVertexDeclaration");
    // The elements are checked and copied; no injected failure or back end storage is involved,
    // unlike the other create calls.
    std::vector<VertexElement> kept;
    if (!declaration || !DeclarationElements(elements, kept))
        return D3DERR_INVALIDCALL;
    *declaration = new VertexDeclaration(*this, std::move(kept));
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(VertexDeclaration* declaration)
{
    Record("SetVertexDeclaration", declaration);
    state.fvf = 0;
    state.declaration = declaration;
    // A null declaration leaves an empty layout, so Draw refuses until one is set.
    state.layout = declaration ? declaration->Elements() : std::vector<VertexElement>{};
    return D3D_OK;
}

HRESULT Device::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    Record("SetStreamSource", stream, buffer, offset, stride);
    // Only stream 0 exists; a null buffer unbinds, and a zero stride is caught when drawing.
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    state.stream = buffer;
    state.streamOffset = offset;
    state.streamStride = stride;
    return D3D_OK;
}

HRESULT Device::SetInstances(const float* data, uint32_t vectors, uint32_t count)
{
    Record("SetInstances", vectors, count);
    // Instancing needs 1 to maxInstanceVectors vectors per instance; null data or a zero count
    // turns it off.
    if (data && count > 0 && (vectors == 0 || vectors > maxInstanceVectors))
        return D3DERR_INVALIDCALL;
    const bool on = data && count > 0;
    // The pointer is stored, not copied, so the caller's array must stay valid for as long as it
    // is bound.
    state.instances = on ? data : nullptr;
    state.instanceVectors = on ? vectors : 0;
    state.instanceCount = on ? count : 0;
    return D3D_OK;
}

HRESULT Device::SetIndices(IndexBuffer* buffer)
{
    Record("SetIndices", buffer);
    state.indices = buffer;
    return D3D_OK;
}

HRESULT Device::Draw(const DrawCall& call)
{
    // The last check every draw path shares: nonzero vertices and a layout from an FVF or
    // declaration.
    if (call.vertexCount == 0 || state.layout.empty())
        return D3DERR_INVALIDCALL;
    backend->Draw(state, call);
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    Record("DrawPrimitive", uint32_t(type), startVertex, primitiveCount);
    DrawCall call;
    call.type = type;
    call.startVertex = startVertex;
    call.vertexCount = VertexCount(type, primitiveCount);
    // Checked in 64-bit: offset plus (start plus count) times stride must fit the buffer. Example:
    // stride 32, start 10, 2 listed triangles means 6 vertices, so 16 x 32 = 512 bytes are needed.
    if (!state.stream || state.streamStride == 0 ||
        uint64_t(state.streamOffset) + (uint64_t(startVertex) + call.vertexCount) * state.streamStride >
            state.stream->Length())
        return D3DERR_INVALIDCALL;
    return Draw(call);
}

HRESULT Device::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t, uint32_t numVertices,
                                     uint32_t startIndex, uint32_t primitiveCount)
{
    // The minimum index is ignored and the vertex range is not checked against the stream; only
    // DrawIndexedPrimitive passes instancing to the back end.
    Record("DrawIndexedPrimitive", uint32_t(type), baseVertex, startIndex, primitiveCount);
    DrawCall call;
    call.type = type;
    call.baseVertex = baseVertex;
    call.startIndex = startIndex;
    call.indexCount = VertexCount(type, primitiveCount);
    call.vertexCount = numVertices;
    call.instanced = state.instances != nullptr;
    const uint32_t indexSize = state.indices && state.indices->GetFormat() == D3DFMT_INDEX32 ? 4 : 2;
    // Example: 16-bit indices, start 3, 4 listed triangles means 12 indices, so 15 x 2 = 30 bytes
    // are needed.
    if (!state.stream || !state.indices || state.streamStride == 0 ||
        (uint64_t(startIndex) + call.indexCount) * indexSize > state.indices->Length())
        return D3DERR_INVALIDCALL;
    return Draw(call);
}

HRESULT Device::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                uint32_t stride)
{
    Record("DrawPrimitiveUP", uint32_t(type), primitiveCount, stride);
    if (!vertices || stride == 0)
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.type = type;
    call.vertexCount = VertexCount(type, primitiveCount);
    call.userVertices = static_cast<const uint8_t*>(vertices);
    call.userStride = stride;
    call.userVertexCount = call.vertexCount;
    const HRESULT result = Draw(call);
    // Whatever the result, the stream binding is dropped afterwards, so a later DrawPrimitive
    // needs a fresh SetStreamSource.
    state.stream = nullptr;
    state.streamOffset = state.streamStride = 0;
    return result;
}

HRESULT Device::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                       uint32_t primitiveCount, const void* indexData, Format indexFormat,
                                       const void* vertices, uint32_t stride)
{
    Record("DrawIndexedPrimitiveUP", uint32_t(type), minIndex, numVertices, primitiveCount, stride);
    if (!vertices || !indexData || stride == 0 || numVertices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.type = type;
    call.indexCount = VertexCount(type, primitiveCount);
    call.vertexCount = numVertices;
    call.userVertices = static_cast<const uint8_t*>(vertices);
    call.userStride = stride;
    // Vertices are reachable from 0 to minIndex plus numVertices. Example: minIndex 4 and 8
    // vertices make 12 readable from the caller's memory.
    call.userVertexCount = minIndex + numVertices;
    call.userIndices = static_cast<const uint8_t*>(indexData);
    call.userIndices32 = indexFormat == D3DFMT_INDEX32;
    const HRESULT result = Draw(call);
    // Both the stream and index bindings are dropped afterwards, even when the draw failed.
    state.stream = nullptr;
    state.streamOffset = state.streamStride = 0;
    state.indices = nullptr;
    return result;
}

} // namespace d3d9
