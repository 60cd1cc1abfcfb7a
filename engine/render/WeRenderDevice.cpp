/*
 * Owns the Direct3D 9 device and the state around it: creation with its fallbacks and capability
 * checks, two depth-stencil surfaces, the lost-and-reset cycle, shutdown, and setters that cache
 * sampler, stencil and scissor state. Init must succeed before the frame calls. Each frame,
 * CheckDevice says whether rendering may go on, BeginFrame opens and clears the scene, and
 * EndFrame presents it. On loss, OnLostDevice releases what is bound to the device, and
 * OnResetDevice rebuilds the same set after Reset. Fog, ambient and camera values kept here go
 * either to shared shader parameters or to fixed-function states.
 */
#include "WeRenderDevice.h"

#include "WeAppWindow.h"
#include "WeApplication.h"
#include "WeCamera.h"
#include "WeCanvas.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModel.h"
#include "WeMovieTextureRenderer.h"
#include "WePostProcess.h"
#include "WeRenderTarget.h"
#include "WeSceneRenderer.h"
#include "WeShader.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "d3dx/D3dxImage.h"
#include "win32/Win32Window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Render states take a float as its raw 32 bits, e.g. 1.0f becomes 0x3F800000; memcpy copies the
// bits without aliasing the types.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

WeRenderDevice::WeRenderDevice() = default;

WeRenderDevice::~WeRenderDevice()
{
    ReleaseDepthStencils();
    if (device)
        device->Release();
}

// Stores the message, tears down whatever Init built so far and always returns false, so callers
// can return its result directly. Device objects are released only when created was already set.
bool WeRenderDevice::Fail(const char* message)
{
    engine.lastError = message;
    if (created)
    {
        ReleaseDeviceObjects();
        created = false;
    }
    ReleaseDepthStencils();
    if (device)
    {
        device->Release();
        device = nullptr;
    }
    return false;
}

void WeRenderDevice::ReleaseDeviceObjects()
{
    canvas.Shutdown();
    // Normally the engine's shut-down has freed these already; a start that failed, or a device
    // shut down on its own, would otherwise leave textures and effects on a device that is gone,
    // and the next start would find them in the caches. Meshes point at materials, materials at
    // both: they go first.
    modelManager.FreeAll();
    meshManager.FreeAll(true);
    materialManager.FreeAll(true);
    shaders.FreeAll();
    textures.FreeAll(true);
}

void WeRenderDevice::BuildPresentParameters(bool windowed)
{
    WeEngineSettings& settings = engine.settings;
    // Falls back to no multisampling when the colour or the depth format rejects the type, or when
    // the quality is not below both level counts: quality 2 with 2 colour levels is dropped. The
    // fallback is written back into the settings, so later calls see it too.
    if (settings.multisampleType > 0)
    {
        uint32_t colorLevels = 0, depthLevels = 0;
        const auto type = d3d9::MultisampleType(settings.multisampleType);
        const bool colorOk = !d3d9::Failed(direct3D->CheckDeviceMultiSampleType(
            0, d3d9::D3DDEVTYPE_HAL, backBufferFormat, windowed, type, &colorLevels));
        const bool depthOk = !d3d9::Failed(direct3D->CheckDeviceMultiSampleType(
            0, d3d9::D3DDEVTYPE_HAL, depthFormat, windowed, type, &depthLevels));
        const auto quality = uint32_t(settings.multisampleQuality);
        if (!colorOk || !depthOk || quality >= colorLevels || quality >= depthLevels)
        {
            settings.multisampleType = 0;
            settings.multisampleQuality = 0;
        }
    }
    // Starts from a zeroed structure so unset fields are zero; the automatic depth buffer stays
    // off because CreateDepthStencils makes the surfaces itself.
    presentParameters = d3d9::PresentParameters{};
    presentParameters.backBufferWidth = uint32_t(backBufferWidth);
    presentParameters.backBufferHeight = uint32_t(backBufferHeight);
    presentParameters.backBufferFormat = backBufferFormat;
    presentParameters.backBufferCount = 1;
    presentParameters.multiSampleType = d3d9::MultisampleType(settings.multisampleType);
    presentParameters.multiSampleQuality = uint32_t(settings.multisampleQuality);
    presentParameters.swapEffect = d3d9::D3DSWAPEFFECT_DISCARD;
    presentParameters.deviceWindow = window;
    presentParameters.windowed = windowed;
    presentParameters.enableAutoDepthStencil = false;
    presentParameters.autoDepthStencilFormat = depthFormat;
    presentParameters.presentationInterval =
        settings.verticalSync ? d3d9::D3DPRESENT_INTERVAL_DEFAULT : d3d9::D3DPRESENT_INTERVAL_IMMEDIATE;
}

bool WeRenderDevice::CreateDevice(uint32_t adapter, d3d9::DeviceType type, bool multithreaded)
{
    // Hardware vertex processing is tried first, then software; each attempt gets a fresh copy of
    // the parameters since the call may write into them. The error text carries only the second
    // attempt's code.
    const uint32_t threading = multithreaded ? d3d9::D3DCREATE_MULTITHREADED : 0;
    d3d9::PresentParameters parameters = presentParameters;
    if (!d3d9::Failed(direct3D->CreateDevice(adapter, type, window,
                                             d3d9::D3DCREATE_HARDWARE_VERTEXPROCESSING | threading,
                                             &parameters, &device)))
        return true;
    parameters = presentParameters;
    const d3d9::HRESULT second = direct3D->CreateDevice(
        adapter, type, window, d3d9::D3DCREATE_SOFTWARE_VERTEXPROCESSING | threading, &parameters, &device);
    if (!d3d9::Failed(second))
        return true;
    char message[80];
    std::snprintf(message, sizeof message, "Error: Cannot create DirectX device - error #%08X",
                  uint32_t(second));
    engine.lastError = message;
    return false;
}

void WeRenderDevice::CreateDepthStencils(d3d9::MultisampleType type, uint32_t quality, bool always)
{
    const uint32_t width = presentParameters.backBufferWidth;
    const uint32_t height = presentParameters.backBufferHeight;
    // The plain surface is always requested; the multisampled one only when multisampling is in
    // use or always is set. A failed creation leaves its pointer null, which Init checks for the
    // plain surface and BindDepthStencil uses to choose.
    if (d3d9::Failed(device->CreateDepthStencilSurface(width, height, depthFormat, d3d9::D3DMULTISAMPLE_NONE,
                                                       0, false, &depthStencil, nullptr)))
        depthStencil = nullptr;
    if ((always || type != d3d9::D3DMULTISAMPLE_NONE) &&
        d3d9::Failed(device->CreateDepthStencilSurface(width, height, depthFormat, type, quality, false,
                                                       &depthStencilMultisample, nullptr)))
        depthStencilMultisample = nullptr;
}

void WeRenderDevice::BindDepthStencil()
{
    // Binds the multisampled surface with antialiasing on when it exists, else the plain one with
    // it off.
    const bool multisampled = depthStencilMultisample != nullptr;
    device->SetDepthStencilSurface(multisampled ? depthStencilMultisample : depthStencil);
    device->SetRenderState(d3d9::D3DRS_MULTISAMPLEANTIALIAS, multisampled);
}

void WeRenderDevice::ReleaseDepthStencils()
{
    // Each pointer is nulled after release, so repeated calls release nothing twice.
    for (d3d9::Surface** surface : {&depthStencil, &depthStencilMultisample})
    {
        if (*surface)
        {
            (*surface)->Release();
            *surface = nullptr;
        }
    }
}

// A reset returns every sampler of the device to its defaults, so every cache entry is cleared,
// not only those of the first eight stages.
void WeRenderDevice::ClearCaches()
{
    // The stencil flag and sampler caches are reset to match the device. Zeroed entries never
    // equal a filter or address value that SetSamplerState sends, so its next call for each stage
    // reaches the device.
    device->SetRenderState(d3d9::D3DRS_STENCILENABLE, 0);
    stencilOn = false;
    std::memset(samplerFilters, 0, sizeof samplerFilters);
    std::memset(samplerAddress, 0, sizeof samplerAddress);
    device->SetRenderState(d3d9::D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(d3d9::D3DRS_ZENABLE, d3d9::D3DZB_TRUE);
}

bool WeRenderDevice::Init(void*, d3d9::WindowHandle newWindow, const WeString&, int32_t, int32_t, int32_t,
                          int32_t, bool, WeDisplayMode displayMode, int32_t newReflectionQuality,
                          bool multithreaded)
{
    // A second call after success does nothing; without a Direct3D object Init fails at once.
    if (created)
        return true;
    if (!direct3D)
        return Fail("Error: Cannot create DirectX device - error #8876086C");
    window = newWindow;
    SetBackBufferSize(engine.settings.width, engine.settings.height);
    BuildPresentParameters(displayMode != WeDisplayMode::FullScreen);

    uint32_t adapter = 0;
    d3d9::DeviceType type = d3d9::D3DDEVTYPE_HAL;
    // An adapter whose description contains the marker string is used with the reference device
    // type; otherwise adapter 0 with hardware.
    for (uint32_t i = 0; i < direct3D->GetAdapterCount(); ++i)
    {
        d3d9::AdapterIdentifier identifier;
        if (!d3d9::Failed(direct3D->GetAdapterIdentifier(i, 0, &identifier)) &&
            std::strstr(identifier.description, "PerfHUD"))
        {
            adapter = i;
            type = d3d9::D3DDEVTYPE_REF;
            break;
        }
    }
    if (!CreateDevice(adapter, type, multithreaded))
        return false;
    EnumerateDisplayModes();

    d3d9::Caps caps;
    device->GetDeviceCaps(&caps);
    // Depth format support and the plain surface are checked before anything else depends on them;
    // each failure releases the device through Fail.
    if (d3d9::Failed(direct3D->CheckDeviceFormat(adapter, type, backBufferFormat, d3d9::D3DUSAGE_DEPTHSTENCIL,
                                                 d3d9::D3DRTYPE_SURFACE, depthFormat)))
        return Fail("Error: No support for D24S8 Stencil Format");
    CreateDepthStencils(presentParameters.multiSampleType, presentParameters.multiSampleQuality, false);
    if (!depthStencil)
        return Fail("Error: Cannot create Depth-Stencil surface");
    BindDepthStencil();

    // Pixel shader 2.0 is required. Each float-target flag builds on the one before: two-channel
    // 16-bit targets need shader model 3, four-channel ones also need a matching depth format, and
    // multisampled ones also need at least one non-maskable quality level.
    pixelShader3 = caps.pixelShaderVersion >= d3d9::PixelShaderVersion(3, 0);
    if (caps.pixelShaderVersion < d3d9::PixelShaderVersion(2, 0))
        return Fail("Error: No Pixel Shader 2.0 support");
    floatTargetG16R16F = pixelShader3 && !d3d9::Failed(direct3D->CheckDeviceFormat(
                                             adapter, type, backBufferFormat, d3d9::D3DUSAGE_RENDERTARGET,
                                             d3d9::D3DRTYPE_TEXTURE, d3d9::D3DFMT_G16R16F));
    floatTargetA16B16G16R16F =
        floatTargetG16R16F &&
        !d3d9::Failed(direct3D->CheckDeviceFormat(adapter, type, backBufferFormat,
                                                  d3d9::D3DUSAGE_RENDERTARGET, d3d9::D3DRTYPE_TEXTURE,
                                                  d3d9::D3DFMT_A16B16G16R16F)) &&
        !d3d9::Failed(direct3D->CheckDepthStencilMatch(adapter, type, backBufferFormat,
                                                       d3d9::D3DFMT_A16B16G16R16F, depthFormat));
    uint32_t levels = 0;
    floatTargetMultisample = floatTargetA16B16G16R16F &&
                             !d3d9::Failed(direct3D->CheckDeviceMultiSampleType(
                                 adapter, type, d3d9::D3DFMT_A16B16G16R16F, presentParameters.windowed,
                                 d3d9::D3DMULTISAMPLE_NONMASKABLE, &levels)) &&
                             levels > 0;

    // created is set before the managers load, so a failure from here on also frees what they
    // loaded.
    created = true;
    lost = false; // a device lost when the previous run-loop pass ended is gone with it
    wasReset = false;
    renderersShutDown = false;
    ClearCaches();

    // Loads follow the references between resources: textures and shaders before materials,
    // materials before meshes, and all of them before the renderers initialise.
    if (!textures.LoadDefaults())
        return Fail("Not enough video memory to load textures!");
    if (!shaders.Init())
        return Fail("Not enough video memory to load shaders!");
    canvas.Init();
    if (!shaders.LoadDefaultShaders())
        return Fail("Not enough video memory to load shaders!");
    if (!materialManager.LoadDefaults())
        return Fail("Not enough video memory to load materials!");
    if (!meshManager.LoadDefaults())
        return Fail("Not enough video memory to load meshes!");

    reflectionQuality = newReflectionQuality;
    for (WeBaseRenderer* renderer : Renderers())
        renderer->Init();
    // The reflections take their level from the quality, twice (the second call only stores it).
    reflectionRenderer.InitLevel(reflectionQuality);
    reflectionRenderer.SetLevel(reflectionQuality);
    postProcess.Build();
    return true;
}

bool WeRenderDevice::BeginFrame()
{
    // BeginScene runs only when this returns true, and EndFrame ends the scene, so the two pair up
    // only after a true return.
    if (!created || !ready || lost)
        return false;
    // Antialiasing follows the current setting, and stages 0 to 7 are unbound so no texture from
    // the last frame stays bound. The clear is to transparent black, depth 1 and stencil 0.
    device->SetRenderState(d3d9::D3DRS_MULTISAMPLEANTIALIAS,
                           depthStencilMultisample && engine.settings.multisampleType >= 1);
    for (uint32_t stage = 0; stage < 8; ++stage)
        device->SetTexture(stage, nullptr);
    device->BeginScene();
    Clear(true, WeColor{0.0f, 0.0f, 0.0f, 0.0f}, true, 1.0f, true, 0);
    return true;
}

void WeRenderDevice::EndFrame()
{
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

WeDeviceState WeRenderDevice::CheckDevice()
{
    // wasReset is true only after the call that performed a reset, so callers can rebuild once; an
    // uncreated device counts as usable.
    wasReset = false;
    if (!created)
        return WeDeviceState::Usable;
    // Lost means wait and try again later, a driver error means failed, and not-reset falls
    // through to the reset below; any other result counts as usable.
    switch (device->TestCooperativeLevel())
    {
    case d3d9::D3DERR_DEVICELOST:
        lost = true;
        return WeDeviceState::Lost;
    case d3d9::D3DERR_DRIVERINTERNALERROR:
        return WeDeviceState::Failed;
    case d3d9::D3DERR_DEVICENOTRESET:
        break;
    default:
        return WeDeviceState::Usable;
    }
    // Device-bound resources are released before Reset, and the parameters are copied because
    // Reset may write into them. A Reset that reports loss again leaves lost set for a later try.
    OnLostDevice();
    d3d9::PresentParameters parameters = presentParameters;
    const d3d9::HRESULT result = device->Reset(&parameters);
    if (result == d3d9::D3D_OK)
    {
        OnResetDevice();
        lost = false;
        wasReset = true;
        return WeDeviceState::Usable;
    }
    if (result == d3d9::D3DERR_DEVICELOST)
    {
        lost = true;
        return WeDeviceState::Lost;
    }
    return WeDeviceState::Failed;
}

void WeRenderDevice::OnLostDevice()
{
    lost = true;
    if (application)
        application->OnDeactivate();
    // The depth stencil is unbound before its surfaces are released; then the canvas, shaders,
    // render targets, post process, every renderer and the movie textures let go of their device
    // resources.
    device->SetDepthStencilSurface(nullptr);
    ReleaseDepthStencils();
    canvas.OnLostDevice();
    shaders.OnLostDevice();
    renderTargetManager.OnLostDevice();
    postProcess.Release();
    for (WeBaseRenderer* renderer : Renderers())
        renderer->OnLostDevice();
    ForEachMovieTexture(&WeMovieTextureRenderer::OnLostDevice);
}

void WeRenderDevice::OnResetDevice()
{
    if (application)
        application->OnActivate();
    // On reset the multisampled surface is requested even without multisampling, sized from
    // presentParameters.
    CreateDepthStencils(d3d9::MultisampleType(engine.settings.multisampleType),
                        uint32_t(engine.settings.multisampleQuality), true);
    BindDepthStencil();
    device->SetRenderState(d3d9::D3DRS_LIGHTING, 0);
    // Reset returns device states to their defaults, so lighting is turned off and the caches
    // cleared before the managers set states again.
    ClearCaches();
    canvas.OnResetDevice();
    shaders.OnResetDevice();
    renderTargetManager.OnResetDevice();
    postProcess.Build();
    for (WeBaseRenderer* renderer : Renderers())
        renderer->OnResetDevice();
    ForEachMovieTexture(&WeMovieTextureRenderer::OnResetDevice);
}

void WeRenderDevice::ForEachMovieTexture(void (WeMovieTextureRenderer::*operation)())
{
    // The lock is held for the whole walk, so the movie list cannot change under it; without a
    // list there is nothing to do.
    std::lock_guard lock(movieLock);
    if (!movieTextures)
        return;
    for (WeMovieTextureRenderer* movie : *movieTextures)
        (movie->*operation)();
}

void WeRenderDevice::MoveWindowForMode() const
{
    const WeEngineSettings& settings = engine.settings;
    // Full screen or no window moves nothing. Otherwise the window is centred: screen width 1920
    // with outer width 1296 puts it at x 312.
    if (settings.displayMode == WeDisplayMode::FullScreen || !engine.window || !engine.window->handle)
        return;
    using win32::GetSystemMetrics;
    int32_t clientWidth = backBufferWidth, clientHeight = backBufferHeight;
    WeFitClientToScreen(settings.windowStyle, clientWidth, clientHeight);
    const WeWindowFrame frame = WeGetWindowFrame(settings.windowStyle, clientWidth, clientHeight);
    win32::MoveWindow(engine.window->handle, (GetSystemMetrics(win32::SM_CXSCREEN) - frame.outerWidth) / 2,
                      (GetSystemMetrics(win32::SM_CYSCREEN) - frame.outerHeight) / 2, frame.outerWidth,
                      frame.outerHeight, true);
}

bool WeRenderDevice::ChangeDisplayMode()
{
    if (!created)
        return false;
    // Resources are released before Reset with the new size and mode; a failed Reset returns false
    // with the device still marked lost.
    OnLostDevice();
    SetBackBufferSize(engine.settings.width, engine.settings.height);
    MoveWindowForMode();
    BuildPresentParameters(engine.settings.displayMode != WeDisplayMode::FullScreen);
    if (d3d9::Failed(device->Reset(&presentParameters)))
        return false;
    OnResetDevice();
    lost = false;
    wasReset = true;
    return true;
}

void WeRenderDevice::SetBackBufferSize(int32_t width, int32_t height)
{
    backBufferWidth = width;
    backBufferHeight = height;
    // Aspect is width over height, e.g. 1280 by 720 gives about 1.78.
    aspect = float(width) / float(height);
}

void WeRenderDevice::Shutdown()
{
    if (!created)
        return;
    // Renderers shut down in the reverse of their Init order; renderersShutDown keeps this from
    // running again until the next Init clears it.
    if (!renderersShutDown)
    {
        std::vector<WeBaseRenderer*> renderers;
        for (WeBaseRenderer* renderer : Renderers())
            renderers.push_back(renderer);
        for (auto renderer = renderers.rbegin(); renderer != renderers.rend(); ++renderer)
            (*renderer)->Shutdown();
        renderersShutDown = true;
    }
    // Movies are closed first, then the list is dropped under the lock so other users find it
    // gone.
    ForEachMovieTexture(&WeMovieTextureRenderer::Close);
    {
        std::lock_guard lock(movieLock);
        movieTextures.reset();
    }
    postProcess.Shutdown();
    ReleaseDeviceObjects();
    // Render targets never outlive the device they were made on: those still listed keep their
    // parameters and are made again by the next device's reset road.
    renderTargetManager.OnLostDevice();
    // The depth stencil is unbound before its surfaces and the device are released.
    device->SetDepthStencilSurface(nullptr);
    ReleaseDepthStencils();
    device->Release();
    device = nullptr;
    created = false;
}

void WeRenderDevice::EnumerateDisplayModes()
{
    displayModes.Clear();
    if (!direct3D)
        return;
    // Only adapter 0 is listed. Modes under 640 by 480 are skipped, and a size is compared only
    // with the last kept one, so only adjacent duplicates are dropped.
    const uint32_t count = direct3D->GetAdapterModeCount(0, backBufferFormat);
    for (uint32_t i = 0; i < count; ++i)
    {
        d3d9::DisplayMode mode;
        if (d3d9::Failed(direct3D->EnumAdapterModes(0, backBufferFormat, i, &mode)) || mode.width < 640 ||
            mode.height < 480)
            continue;
        const WeDisplayModeSize size{int32_t(mode.width), int32_t(mode.height)};
        if (displayModes.IsEmpty() || displayModes.Last().width != size.width ||
            displayModes.Last().height != size.height)
            displayModes.PushBack(size);
    }
}

bool WeRenderDevice::SaveScreenshot(const char* fileName)
{
    // GetRenderTarget hands back a referenced surface, which is released here after being saved as
    // a bitmap.
    d3d9::Surface* surface = GetRenderTarget();
    if (!surface)
        return false;
    const bool saved =
        !d3d9::Failed(d3dx::D3DXSaveSurfaceToFileA(fileName, d3dx::D3DXIFF_BMP, surface, nullptr, nullptr));
    surface->Release();
    return saved;
}

// Fog

void WeRenderDevice::SetFog(bool enabled, const WeColor& color, float start, float end, float min, float max)
{
    // SetFog sets the active flag straight from enabled, without looking at fogSwitch, and applies
    // nothing until ApplyFog runs; RestoreFog is where both flags are combined.
    fogConfigured = fogActive = enabled;
    fogColor = color;
    fogStart = start;
    fogEnd = end;
    fogMin = min;
    fogMax = max;
}

void WeRenderDevice::ApplyFog()
{
    // With shader model 3 and a shader level other than 1, the values go to the shared shader
    // parameters even when fog is inactive; otherwise linear table fog is set on the device.
    if (pixelShader3 && shaderLevel != 1)
    {
        // The effects compute the fog themselves; fixed-function fog stays as it is.
        shaders.SetFog(&fogColor.r, fogStart, fogEnd, fogMin, fogMax);
        return;
    }
    if (!device)
        return;
    device->SetRenderState(d3d9::D3DRS_FOGENABLE, fogActive);
    if (fogActive)
    {
        device->SetRenderState(d3d9::D3DRS_FOGTABLEMODE, d3d9::D3DFOG_LINEAR);
        device->SetRenderState(d3d9::D3DRS_FOGSTART, FloatBits(fogStart));
        device->SetRenderState(d3d9::D3DRS_FOGEND, FloatBits(fogEnd));
        device->SetRenderState(d3d9::D3DRS_FOGCOLOR, fogColor.ToArgb());
    }
}

void WeRenderDevice::EnableFog()
{
    fogSwitch = true;
    // Turning fog on brings back only what SetFog configured; with no fog configured it stays off.
    fogActive = fogConfigured;
    ApplyFog();
}

void WeRenderDevice::DisableFog()
{
    fogSwitch = false;
    fogActive = false;
    ApplyFog();
}

void WeRenderDevice::StoreFog()
{
    savedFog = SavedFog{fogSwitch, fogConfigured, fogStart, fogEnd, fogMin, fogMax};
}

void WeRenderDevice::RestoreFog()
{
    fogSwitch = savedFog.fogSwitch;
    fogConfigured = savedFog.configured;
    fogStart = savedFog.start;
    fogEnd = savedFog.end;
    fogMin = savedFog.min;
    fogMax = savedFog.max;
    // Fog is active again only if both the saved switch and the saved configuration allow it.
    fogActive = fogSwitch && fogConfigured;
    ApplyFog();
}

void WeRenderDevice::SetAmbientColor(const WeColor& color)
{
    ambientColor = color;
    const WeColor grey{0.7f, 0.7f, 0.7f, 1.0f};
    // greyAmbient overrides only the value sent to the shaders; the stored colour stays, so the
    // next call after clearing the flag restores it.
    const WeColor& shown = greyAmbient ? grey : ambientColor;
    shaders.SetShared(WeShaderManager::ambientColor, &shown.r, 4);
}

void WeRenderDevice::SetOutlineColor(const WeColor& color)
{
    outlineColor = color;
    shaders.SetShared(WeShaderManager::outlineColor, &outlineColor.r, 4);
}

void WeRenderDevice::SetCamera(const WeCamera* camera)
{
    if (!created || !camera)
        return;
    DisableStencil();
    device->SetTransform(d3d9::D3DTS_PROJECTION, &camera->projection);
    device->SetTransform(d3d9::D3DTS_VIEW, &camera->view);
    if (!shaders.sharedShader)
        return;
    auto set = [](WeShaderManager::SharedParameter parameter, float value)
    { shaders.SetShared(parameter, &value, 1); };
    set(WeShaderManager::elapsedTime, timer.absoluteTimeFloat);
    SetAmbientColor(ambientColor);
    SetOutlineColor(outlineColor);
    // Read from configuration once, on the first call, then multiplied into the bloom scale on
    // every call.
    static const float globalBloomScale = WeConfig::GetFloat("engine.PostProcess.GlobalBloomScale", 1.0f);
    set(WeShaderManager::bloomScale, bloomScale * globalBloomScale);
    // Edge and refraction values are divided by the back-buffer size to make them fractions of the
    // screen: edgeSize 2 at width 1280 gives 0.0015625.
    const auto width = float(presentParameters.backBufferWidth);
    const auto height = float(presentParameters.backBufferHeight);
    set(WeShaderManager::resWidth, width);
    set(WeShaderManager::resHeight, height);
    if (outlines)
    {
        set(WeShaderManager::edgeWidth, edgeSize / width);
        set(WeShaderManager::edgeHeight, edgeSize / height);
        set(WeShaderManager::normalTimesFactor, normalTimesFactor);
        set(WeShaderManager::depthTimesFactor, depthTimesFactor);
        set(WeShaderManager::borderDetectionFactor, borderDetectionFactor);
    }
    if (refraction)
    {
        set(WeShaderManager::refractionStrength, refractionStrength / height);
        set(WeShaderManager::refractionSpeed, refractionSpeed);
    }
}

// State operations

void WeRenderDevice::SetRenderState(d3d9::RenderState state, uint32_t value)
{
    device->SetRenderState(state, value);
}

void WeRenderDevice::SetRenderTarget(uint32_t index, const WeRenderTarget* target)
{
    // A null target unbinds that index; otherwise the target's first surface is bound.
    device->SetRenderTarget(index, target ? target->surfaces[0] : nullptr);
}

d3d9::Surface* WeRenderDevice::GetRenderTarget()
{
    d3d9::Surface* surface = nullptr;
    // The caller owns the returned reference and must release it, as RestoreRenderTarget and
    // SaveScreenshot do.
    if (!device || d3d9::Failed(device->GetRenderTarget(0, &surface)))
        return nullptr;
    return surface;
}

void WeRenderDevice::RestoreRenderTarget(d3d9::Surface* surface)
{
    // Rebinds a surface taken by GetRenderTarget and drops the reference that call added.
    if (!surface)
        return;
    device->SetRenderTarget(0, surface);
    surface->Release();
}

void WeRenderDevice::SetRawTexture(uint32_t stage, d3d9::BaseTexture* texture)
{
    device->SetTexture(stage, texture);
}

void WeRenderDevice::SetSamplerValue(uint32_t stage, d3d9::SamplerState state, int32_t value, int32_t& cache)
{
    // Calls the device only when the cached value differs, then records the new value.
    if (cache != value)
    {
        device->SetSamplerState(stage, state, uint32_t(value));
        cache = value;
    }
}

void WeRenderDevice::SetSamplerState(uint32_t stage, int32_t filterMode, int32_t addressMode)
{
    // Stages at or above maxSamplers are ignored. Filter 0 leaves the filters alone; 1 is point
    // for all three, 2 point only for minification, 3 anisotropic minification when maxAnisotropy
    // is at least 1, and anything else is linear.
    if (stage >= d3d9::maxSamplers)
        return;
    int32_t* filters = samplerFilters[stage];
    if (filterMode != 0)
    {
        int32_t min = d3d9::D3DTEXF_LINEAR;
        int32_t mag = d3d9::D3DTEXF_LINEAR;
        int32_t mip = d3d9::D3DTEXF_LINEAR;
        if (filterMode == 1)
            min = mag = mip = d3d9::D3DTEXF_POINT;
        else if (filterMode == 2)
            min = d3d9::D3DTEXF_POINT;
        else if (filterMode == 3 && maxAnisotropy >= 1)
            min = d3d9::D3DTEXF_ANISOTROPIC;
        SetSamplerValue(stage, d3d9::D3DSAMP_MAGFILTER, mag, filters[1]);
        SetSamplerValue(stage, d3d9::D3DSAMP_MIPFILTER, mip, filters[2]);
        // Max anisotropy is sent only when minification switches to anisotropic, checked before
        // the cache below records the new filter.
        if (filters[0] != min && min == d3d9::D3DTEXF_ANISOTROPIC)
            device->SetSamplerState(stage, d3d9::D3DSAMP_MAXANISOTROPY, uint32_t(maxAnisotropy));
        SetSamplerValue(stage, d3d9::D3DSAMP_MINFILTER, min, filters[0]);
    }
    // Address 0 leaves addressing alone; 1 clamps, 3 uses a border of colour 0, any other value
    // wraps, on all three axes.
    if (addressMode == 0)
        return;
    const int32_t address = addressMode == 1   ? d3d9::D3DTADDRESS_CLAMP
                            : addressMode == 3 ? d3d9::D3DTADDRESS_BORDER
                                               : d3d9::D3DTADDRESS_WRAP;
    if (samplerAddress[stage] != address)
    {
        device->SetSamplerState(stage, d3d9::D3DSAMP_ADDRESSU, uint32_t(address));
        device->SetSamplerState(stage, d3d9::D3DSAMP_ADDRESSV, uint32_t(address));
        device->SetSamplerState(stage, d3d9::D3DSAMP_ADDRESSW, uint32_t(address));
        if (address == d3d9::D3DTADDRESS_BORDER)
            device->SetSamplerState(stage, d3d9::D3DSAMP_BORDERCOLOR, 0);
        samplerAddress[stage] = address;
    }
}

void WeRenderDevice::SetAlphaTest(int32_t reference)
{
    // A positive reference passes pixels whose alpha is at least that value; zero or below
    // disables the test.
    if (reference > 0)
    {
        device->SetRenderState(d3d9::D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(d3d9::D3DRS_ALPHAREF, uint32_t(reference));
        device->SetRenderState(d3d9::D3DRS_ALPHAFUNC, d3d9::D3DCMP_GREATEREQUAL);
    }
    else
    {
        device->SetRenderState(d3d9::D3DRS_ALPHATESTENABLE, 0);
    }
}

void WeRenderDevice::SetAlphaBlend(bool enable, bool)
{
    // The second argument is not used.
    device->SetRenderState(d3d9::D3DRS_ALPHABLENDENABLE, enable);
}

void WeRenderDevice::EnableStencil()
{
    // stencilOn mirrors the device only while ClearCaches runs after each reset and init.
    if (!stencilOn)
    {
        device->SetRenderState(d3d9::D3DRS_STENCILENABLE, 1);
        stencilOn = true;
    }
}

void WeRenderDevice::DisableStencil()
{
    if (stencilOn)
    {
        device->SetRenderState(d3d9::D3DRS_STENCILENABLE, 0);
        stencilOn = false;
    }
}

void WeRenderDevice::UsePlainDepthStencil()
{
    // Both depth-stencil switches do nothing without a multisampled surface, leaving the plain one
    // bound.
    if (depthStencilMultisample)
    {
        device->SetDepthStencilSurface(depthStencil);
        device->SetRenderState(d3d9::D3DRS_MULTISAMPLEANTIALIAS, 0);
    }
}

void WeRenderDevice::UseMultisampleDepthStencil()
{
    if (depthStencilMultisample)
    {
        device->SetDepthStencilSurface(depthStencilMultisample);
        device->SetRenderState(d3d9::D3DRS_MULTISAMPLEANTIALIAS, 1);
    }
}

void WeRenderDevice::Clear(bool target, const WeColor& color, bool depth, float z, bool stencil,
                           uint32_t stencilValue)
{
    // Only the requested parts are cleared; with none requested, or without a device, nothing
    // happens.
    const uint32_t flags = (target ? d3d9::D3DCLEAR_TARGET : 0) | (depth ? d3d9::D3DCLEAR_ZBUFFER : 0) |
                           (stencil ? d3d9::D3DCLEAR_STENCIL : 0);
    if (flags != 0 && renderDevice.device)
        renderDevice.device->Clear(0, nullptr, flags, color.ToArgb(), z, stencilValue);
}

void WeRenderDevice::SetScissor(bool enable, const d3d9::Rect& rect)
{
    if (!enable)
    {
        device->SetRenderState(d3d9::D3DRS_SCISSORTESTENABLE, 0);
        scissorOn = false;
        return;
    }
    // Clamped into the back buffer, with right and bottom kept no smaller than left and top: at
    // width 800, left -10 and right 900 become 0 and 799.
    const int32_t width = backBufferWidth;
    const int32_t height = backBufferHeight;
    d3d9::Rect clamped;
    clamped.left = std::clamp(rect.left, 0, width - 1);
    clamped.right = std::clamp(rect.right, clamped.left, width - 1);
    clamped.top = std::clamp(rect.top, 0, height - 1);
    clamped.bottom = std::clamp(rect.bottom, clamped.top, height - 1);
    scissorRect = clamped;
    device->SetScissorRect(&scissorRect);
    device->SetRenderState(d3d9::D3DRS_SCISSORTESTENABLE, 1);
    scissorOn = true;
}

void WeRenderDevice::GetScissor(bool* enabled, d3d9::Rect* rect) const
{
    // Reads the state back from the device instead of scissorOn; rect is written only when the
    // test is on.
    uint32_t on = 0;
    device->GetRenderState(d3d9::D3DRS_SCISSORTESTENABLE, &on);
    *enabled = on != 0;
    if (on)
        device->GetScissorRect(rect);
}
