// The render device on the recording back end: creation, the frame, caches, fog, scissor,
// display modes and the loss and reset road.
#include "RenderDeviceFixture.h"
#include "WeAppWindow.h"
#include "WeCanvas.h"
#include "WeInput.h"
#include "WeShader.h"
#include "WeSubsystemParts.h"
#include "WeTexture.h"

#include "WeScreenQuad.h"

#include <cstring>
#include <utility>

using namespace d3d9;

namespace
{

TEST_F(RecordingRenderDevice, InitMakesAndBindsThePlainDepthStencilAndSetsStates)
{
    ASSERT_TRUE(Start()) << engine.lastError.GetData();
    EXPECT_TRUE(renderDevice.created);
    ASSERT_NE(renderDevice.depthStencil, nullptr);
    // With no multisampling requested, only the plain depth-stencil surface exists.
    EXPECT_EQ(renderDevice.depthStencilMultisample, nullptr);
    // The settings' 64 by 32 gives an aspect of 2.
    EXPECT_FLOAT_EQ(renderDevice.Aspect(), 2.0f);
    EXPECT_EQ(renderDevice.BackBufferWidth(), 64);
    EXPECT_EQ(renderDevice.BackBufferHeight(), 32);
    // The depth-stencil surface is bound before the state calls, and the stencil state comes
    // before the blend state, which comes before the last state checked. The stencil and blend
    // numbers are the ones EnableStencil and SetAlphaBlend send in StencilIsCached and
    // AlphaTestAndBlend.
    const int bind =
        IndexOfCall("SetDepthStencilSurface #" + std::to_string(renderDevice.depthStencil->Id()));
    const int stencil = IndexOfCall("SetRenderState 52 0");
    const int blend = IndexOfCall("SetRenderState 27 0");
    const int depth = IndexOfCall("SetRenderState 7 1");
    EXPECT_GE(bind, 0);
    EXPECT_LT(bind, stencil);
    EXPECT_LT(stencil, blend);
    EXPECT_LT(blend, depth);
    EXPECT_GE(IndexOfCall("SetRenderState 161 0"), 0) << "no multisampling, no antialiasing";
    EXPECT_TRUE(Device().Parameters().windowed);
    EXPECT_EQ(Device().BehaviorFlags(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    EXPECT_TRUE(renderDevice.pixelShader3);
    EXPECT_TRUE(renderDevice.floatTargetA16B16G16R16F);
    EXPECT_TRUE(renderDevice.floatTargetMultisample);
    // A second Init on a device that is already created returns true.
    EXPECT_TRUE(renderDevice.Init(nullptr, nullptr, "", 0, 0, 0, 0, false, WeDisplayMode::Windowed, 2, true))
        << "already created";
}

// The device started and its mode changed through the program's table of parts, which passes
// each size on to input.
TEST_F(RecordingRenderDevice, AGivenSizeHoldsUntilTheDeviceIsMadeOrItsModeChangesAndInputHasEach)
{
    // Reads the size that input was last given, to compare with the device's size.
    const auto inputSize = [] { return std::pair(input.backBufferWidth, input.backBufferHeight); };
    // Before any device exists, a given size already sets the width and the aspect: 300 / 100 is
    // 3.
    WeSetBackBufferSize(300, 100);
    EXPECT_EQ(renderDevice.BackBufferWidth(), 300);
    EXPECT_FLOAT_EQ(renderDevice.Aspect(), 3.0f);
    EXPECT_EQ(inputSize(), std::pair(300, 100));
    MakeDirect3D();
    // Creating the device through the parts table replaces the given size with the settings' size
    // and passes that on to input.
    ASSERT_TRUE(WeGetSubsystemParts().InitRenderDevice(WeAppWindow(), "", engine.settings))
        << "the settings' 64 x 32";
    EXPECT_EQ(renderDevice.BackBufferWidth(), 64);
    EXPECT_EQ(renderDevice.BackBufferHeight(), 32);
    EXPECT_FLOAT_EQ(renderDevice.Aspect(), 2.0f);
    EXPECT_EQ(inputSize(), std::pair(64, 32));
    engine.settings.width = 96;
    EXPECT_EQ(renderDevice.BackBufferWidth(), 64) << "settings change nothing until the mode changes";
    // The size is given again before the change. Afterwards the width comes from the settings (96)
    // but the aspect keeps the given 300 / 100, while input gets 96 by 32, its height still taken
    // from the settings.
    WeSetBackBufferSize(300, 100);
    ASSERT_TRUE(WeGetSubsystemParts().ChangeDisplayMode());
    EXPECT_EQ(renderDevice.BackBufferWidth(), 96);
    EXPECT_FLOAT_EQ(renderDevice.Aspect(), 3.0f);
    EXPECT_EQ(inputSize(), std::pair(96, 32));
}

TEST_F(RecordingRenderDevice, PresentationFollowsTheEngineSettings)
{
    engine.settings.displayMode = WeDisplayMode::FullScreen;
    engine.settings.verticalSync = true;
    ASSERT_TRUE(Start());
    const PresentParameters& p = Device().Parameters();
    EXPECT_FALSE(p.windowed);
    EXPECT_EQ(p.backBufferWidth, 64u);
    EXPECT_EQ(p.backBufferHeight, 32u);
    EXPECT_EQ(p.backBufferFormat, D3DFMT_X8R8G8B8);
    // With vertical sync on, the default presentation interval is expected.
    EXPECT_EQ(p.presentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // No automatic depth-stencil surface is expected, since the render device makes its own; the
    // format field still names D24S8.
    EXPECT_FALSE(p.enableAutoDepthStencil);
    EXPECT_EQ(p.autoDepthStencilFormat, D3DFMT_D24S8);
}

TEST_F(RecordingRenderDevice, APerfHudAdapterIsTakenWithTheReferenceDevice)
{
    // Two adapters name PerfHUD; the test expects the first of them, index 2, taken with the
    // reference device type.
    setup.descriptions = {"Plain adapter", "Other", "NVIDIA PerfHUD", "Another PerfHUD"};
    ASSERT_TRUE(Start());
    EXPECT_EQ(Device().Adapter(), 2u);
    EXPECT_EQ(Device().Type(), D3DDEVTYPE_REF);
}

TEST_F(RecordingRenderDevice, SoftwareVertexProcessingIsTheSecondTry)
{
    direct3D = CreateRecordingDirect3D(setup);
    renderDevice.direct3D = direct3D;
    // Only the first CreateDevice fails, so the retry must be the one that succeeds, with software
    // vertex processing.
    direct3D->InjectFailure("CreateDevice", D3DERR_NOTAVAILABLE, 1);
    ASSERT_TRUE(
        renderDevice.Init(nullptr, nullptr, "", 0, 0, 0, 0, false, WeDisplayMode::Windowed, 2, false));
    EXPECT_EQ(Device().BehaviorFlags(), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
}

// One Init step to fail, and the exact error text Init must leave behind for it.
struct InitFailure
{
    const char* call;
    const char* message;
};

class InitFailures : public RecordingRenderDevice, public ::testing::WithParamInterface<InitFailure>
{
};

TEST_P(InitFailures, LeaveTheirTextAndReleaseWhatWasMade)
{
    direct3D = CreateRecordingDirect3D(setup);
    renderDevice.direct3D = direct3D;
    direct3D->InjectFailure(GetParam().call, D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(
        renderDevice.Init(nullptr, nullptr, "", 0, 0, 0, 0, false, WeDisplayMode::Windowed, 2, true));
    EXPECT_STREQ(engine.lastError.GetData(), GetParam().message);
    // After a failed step, nothing of the device, its depth-stencil surface, its textures or its
    // shaders may remain, and TearDown's release check covers the Direct3D object.
    EXPECT_FALSE(renderDevice.created);
    EXPECT_EQ(renderDevice.device, nullptr);
    EXPECT_EQ(renderDevice.depthStencil, nullptr);
    EXPECT_EQ(textures.GetCount(), 0) << "no texture of the released device stays";
    EXPECT_FALSE(shaders.initialised);
}

TEST_F(RecordingRenderDevice, StartLoadsTheFixedDefaultTexturesBeforeTheShaders)
{
    ASSERT_TRUE(Start());
    for (WeTexture* texture : {textures.black, textures.white, textures.normal, textures.outlineRamp})
    {
        ASSERT_NE(texture, nullptr);
        // Each of the four default textures exists after Start and is marked fixed.
        EXPECT_TRUE(texture->fixed);
    }
    // Loading by a lower-case name returns the same white texture.
    EXPECT_EQ(textures.Load("config.assets.defaultwhite"), textures.white);
    // Creating the 4 x 4 DXT1 texture has to come before creating the first pixel shader, so the
    // default textures load before the shaders.
    EXPECT_LT(IndexOfCall("CreateTexture 4 4 1 0 " + std::to_string(D3DFMT_DXT1) + " 1"),
              IndexOfCall("CreatePixelShader"));
    // An untextured canvas quad samples the white texture.
    canvas.BeginFrame();
    canvas.DrawRectangle(0, 0, 4, 4, 0xFF336699u, nullptr, BLENDMODE_NORMAL);
    canvas.Flush();
    // With no texture given, the canvas binds the white texture at stage 7.
    EXPECT_GE(IndexOfCall("SetTexture 7 #" + std::to_string(textures.white->texture->Id())), 0);
}

// One case for each step of Init, each paired with the text expected in engine.lastError.
INSTANTIATE_TEST_SUITE_P(
    EachStep, InitFailures,
    ::testing::Values(InitFailure{"CreateDevice", "Error: Cannot create DirectX device - error #8876086A"},
                      InitFailure{"CheckDeviceFormat", "Error: No support for D24S8 Stencil Format"},
                      InitFailure{"CreateDepthStencilSurface", "Error: Cannot create Depth-Stencil surface"},
                      InitFailure{"CreateTexture", "Not enough video memory to load textures!"},
                      InitFailure{"CreatePixelShader", "Not enough video memory to load shaders!"}));

TEST_F(RecordingRenderDevice, AnAdapterWithoutPixelShader2Fails)
{
    // Version 1.4 is below the pixel shader 2.0 that Init requires.
    setup.pixelShaderVersion = PixelShaderVersion(1, 4);
    EXPECT_FALSE(Start());
    EXPECT_STREQ(engine.lastError.GetData(), "Error: No Pixel Shader 2.0 support");
}

TEST_F(RecordingRenderDevice, PixelShader2OnlyLeavesTheFloatTargetsOff)
{
    // Exactly 2.0 lets the device start but leaves the shader 3 flag and the float target flags
    // off.
    setup.pixelShaderVersion = PixelShaderVersion(2, 0);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(renderDevice.pixelShader3);
    EXPECT_FALSE(renderDevice.floatTargetG16R16F);
    EXPECT_FALSE(renderDevice.floatTargetMultisample);
}

TEST_F(RecordingRenderDevice, AcceptedMultisamplingMakesTheMultisampledDepthStencil)
{
    engine.settings.multisampleType = 4;
    ASSERT_TRUE(Start());
    ASSERT_NE(renderDevice.depthStencilMultisample, nullptr);
    EXPECT_EQ(renderDevice.depthStencilMultisample->GetDesc().multiSampleType, MultisampleType(4));
    EXPECT_EQ(Device().State().depthStencil, renderDevice.depthStencilMultisample);
    EXPECT_EQ(Device().Parameters().multiSampleType, MultisampleType(4));
    uint32_t antialias = 0;
    Device().GetRenderState(D3DRS_MULTISAMPLEANTIALIAS, &antialias);
    // Antialiasing is switched on together with the multisampled surface.
    EXPECT_EQ(antialias, 1u);
}

TEST_F(RecordingRenderDevice, AQualityAtTheReportedCountIsRefused)
{
    engine.settings.multisampleType = 4;
    // Quality levels run from 0 to one less than the reported count, so 1 is out of range and both
    // multisample settings fall back to 0.
    engine.settings.multisampleQuality = 1; // the adapter reports one quality level
    ASSERT_TRUE(Start());
    EXPECT_EQ(engine.settings.multisampleType, 0);
    EXPECT_EQ(engine.settings.multisampleQuality, 0);
    EXPECT_EQ(renderDevice.depthStencilMultisample, nullptr);
    EXPECT_EQ(Device().Parameters().multiSampleType, D3DMULTISAMPLE_NONE);
}

TEST_F(RecordingRenderDevice, UnavailableMultisamplingIsDroppedToNone)
{
    // The adapter offers at most 2 samples, so a request for 4 falls back to none.
    setup.maxSamples = 2;
    engine.settings.multisampleType = 4;
    ASSERT_TRUE(Start());
    EXPECT_EQ(engine.settings.multisampleType, 0);
}

TEST_F(RecordingRenderDevice, DisplayModesHoldEachLargeEnoughSizeOnce)
{
    ASSERT_TRUE(Start());
    std::vector<std::pair<int, int>> sizes;
    for (const WeDisplayModeSize& mode : renderDevice.displayModes)
        sizes.emplace_back(mode.width, mode.height);
    // 640 x 400 is left out, and 800 x 600 and 1024 x 768, each listed at two refresh rates,
    // appear only once.
    const std::vector<std::pair<int, int>> expected{{640, 480}, {800, 600}, {1024, 768}};
    EXPECT_EQ(sizes, expected);
    renderDevice.EnumerateDisplayModes();
    // Enumerating again gives 3, not 6.
    EXPECT_EQ(renderDevice.displayModes.GetCount(), 3) << "a second walk starts from an empty list";
}

TEST_F(RecordingRenderDevice, FrameClearsRendersAndPresentsInOrder)
{
    ASSERT_TRUE(Start());
    Device().ClearCallLog();
    engine.DrawFrame();
    const std::vector<std::string>& calls = Calls();
    // Thirteen calls: the antialiasing state, eight texture stages unbound, then a scene with one
    // clear. The logging application's Render makes no device call, so EndScene follows the clear
    // directly.
    ASSERT_GE(calls.size(), 13u);
    EXPECT_EQ(calls[0], "SetRenderState 161 0");
    for (int stage = 0; stage < 8; ++stage)
        EXPECT_EQ(calls[1 + stage], "SetTexture " + std::to_string(stage) + " null");
    EXPECT_EQ(calls[9], "BeginScene");
    EXPECT_EQ(calls[10], "Clear 7 0 1 0");
    EXPECT_EQ(calls[11], "EndScene");
    EXPECT_EQ(calls[12], "Present");
    EXPECT_EQ(log.Count("app Render"), 1);
}

TEST_F(RecordingRenderDevice, NothingIsDrawnWhileLostOrNotReady)
{
    ASSERT_TRUE(Start());
    Device().ClearCallLog();
    // A device that is not ready, and later a lost device, each skip the frame, so neither Present
    // nor the application's Render happens.
    renderDevice.ready = false;
    engine.DrawFrame();
    renderDevice.ready = true;
    Device().SimulateDeviceLoss();
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Lost);
    engine.DrawFrame();
    EXPECT_EQ(CountCalls("Present"), 0);
    EXPECT_EQ(log.Count("app Render"), 0);
}

TEST_F(RecordingRenderDevice, CachedSamplerStatesAreSetOnce)
{
    ASSERT_TRUE(Start());
    Device().ClearCallLog();
    renderDevice.SetSamplerState(2, 1, 1);
    const size_t first = Calls().size();
    // Stage 2 with filter mode 1 and address mode 1: its first use sends three filter states and
    // three address states.
    EXPECT_EQ(first, 6u) << "three filters and three address modes";
    // The same arguments again send nothing.
    renderDevice.SetSamplerState(2, 1, 1);
    EXPECT_EQ(Calls().size(), first);
    uint32_t value = 0;
    Device().GetSamplerState(2, D3DSAMP_ADDRESSV, &value);
    // Address mode 1 gives clamp.
    EXPECT_EQ(value, uint32_t(D3DTADDRESS_CLAMP));
}

TEST_F(RecordingRenderDevice, ADirectDeviceCallLeavesTheSamplerCache)
{
    ASSERT_TRUE(Start());
    renderDevice.SetSamplerState(0, 1, 0);
    // Setting the state on the device directly goes around the render device's cache.
    Device().SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Device().ClearCallLog();
    // The cache still holds the earlier values, so the same request is skipped and the device
    // keeps the linear filter.
    renderDevice.SetSamplerState(0, 1, 0);
    EXPECT_TRUE(Calls().empty()) << "the cache still believes the filter is point";
    uint32_t value = 0;
    Device().GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, uint32_t(D3DTEXF_LINEAR));
}

TEST_F(RecordingRenderDevice, SamplerModesMapToTheirStates)
{
    ASSERT_TRUE(Start());
    auto state = [&](uint32_t stage, SamplerState which)
    {
        uint32_t value = 0;
        Device().GetSamplerState(stage, which, &value);
        return value;
    };
    // With anisotropy 4, filter mode 3 becomes anisotropic and address mode 3 becomes border.
    renderDevice.maxAnisotropy = 4;
    renderDevice.SetSamplerState(1, 3, 3);
    EXPECT_EQ(state(1, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(state(1, D3DSAMP_MAXANISOTROPY), 4u);
    EXPECT_EQ(state(1, D3DSAMP_ADDRESSW), uint32_t(D3DTADDRESS_BORDER));
    EXPECT_GE(IndexOfCall("SetSamplerState 1 4 0"), 0) << "border colour 0";
    // With anisotropy 0, filter mode 3 falls back to linear, and address mode 2 gives wrap.
    renderDevice.maxAnisotropy = 0;
    renderDevice.SetSamplerState(2, 3, 2);
    EXPECT_EQ(state(2, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(state(2, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_WRAP));
    // Filter mode 2 gives point minification with linear magnification.
    renderDevice.SetSamplerState(3, 2, 0);
    EXPECT_EQ(state(3, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(state(3, D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(state(3, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_WRAP)) << "address mode 0 leaves the default";
    // A filter mode other than those above gives linear minification.
    renderDevice.SetSamplerState(4, 7, 0);
    EXPECT_EQ(state(4, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_LINEAR));
}

TEST_F(RecordingRenderDevice, AfterAResetEverySamplerCacheMatchesTheDevice)
{
    ASSERT_TRUE(Start());
    renderDevice.maxAnisotropy = 0;
    // Every stage is set before the loss. After the reset, a cache that still held the old values
    // would skip these calls and leave the device's defaults in place.
    for (uint32_t stage = 0; stage < maxSamplers; ++stage)
        renderDevice.SetSamplerState(stage, 3, 1);
    Device().SimulateDeviceLoss();
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Lost);
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Usable);
    for (uint32_t stage = 0; stage < maxSamplers; ++stage)
    {
        renderDevice.SetSamplerState(stage, 3, 1);
        uint32_t min = 0, address = 0;
        Device().GetSamplerState(stage, D3DSAMP_MINFILTER, &min);
        Device().GetSamplerState(stage, D3DSAMP_ADDRESSU, &address);
        EXPECT_EQ(min, uint32_t(D3DTEXF_LINEAR)) << "stage " << stage;
        EXPECT_EQ(address, uint32_t(D3DTADDRESS_CLAMP)) << "stage " << stage;
    }
}

TEST_F(RecordingRenderDevice, StencilIsCached)
{
    ASSERT_TRUE(Start());
    Device().ClearCallLog();
    // Repeating an enable or a disable sends its state only once.
    renderDevice.EnableStencil();
    renderDevice.EnableStencil();
    renderDevice.DisableStencil();
    renderDevice.DisableStencil();
    const std::vector<std::string> expected{"SetRenderState 52 1", "SetRenderState 52 0"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(RecordingRenderDevice, AlphaTestAndBlend)
{
    ASSERT_TRUE(Start());
    Device().ClearCallLog();
    // 128 switches the alpha test on with that reference and a comparison function, and 0 switches
    // it off with a single call.
    renderDevice.SetAlphaTest(128);
    renderDevice.SetAlphaTest(0);
    renderDevice.SetAlphaBlend(true, false);
    const std::vector<std::string> expected{"SetRenderState 15 1", "SetRenderState 24 128",
                                            "SetRenderState 25 7", "SetRenderState 15 0",
                                            "SetRenderState 27 1"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(RecordingRenderDevice, DepthStencilChoiceNeedsTheMultisampledSurface)
{
    ASSERT_TRUE(Start());
    Device().ClearCallLog();
    // Without multisampling the plain surface is already bound and there is no multisampled one to
    // switch to, so neither call reaches the device.
    renderDevice.UsePlainDepthStencil();
    renderDevice.UseMultisampleDepthStencil();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RecordingRenderDevice, FogColourChannelsAreClampedAndRounded)
{
    ASSERT_TRUE(Start());
    // The colour becomes 0xFFFF8000: red 1.2 clamps to FF, green 0.5 rounds to 80, blue -1 clamps
    // to 00 and alpha 1 gives FF.
    renderDevice.SetFog(true, WeColor{1.2f, 0.5f, -1.0f, 1.0f}, 10.0f, 100.0f, 0.0f, 1.0f);
    Device().ClearCallLog();
    renderDevice.EnableFog();
    uint32_t color = 0, enabled = 0, mode = 0, end = 0;
    Device().GetRenderState(D3DRS_FOGCOLOR, &color);
    Device().GetRenderState(D3DRS_FOGENABLE, &enabled);
    Device().GetRenderState(D3DRS_FOGTABLEMODE, &mode);
    Device().GetRenderState(D3DRS_FOGEND, &end);
    EXPECT_EQ(color, 0xFFFF8000u);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(mode, uint32_t(D3DFOG_LINEAR));
    float endValue = 0.0f;
    // The fog end is a float held in the 32-bit render state, so its bits are copied back into a
    // float.
    std::memcpy(&endValue, &end, 4);
    EXPECT_FLOAT_EQ(endValue, 100.0f);
}

TEST_F(RecordingRenderDevice, FogIsOnlyAppliedWhileSwitchedAndConfigured)
{
    ASSERT_TRUE(Start());
    renderDevice.SetFog(false, WeColor{}, 1.0f, 2.0f, 0.0f, 1.0f);
    // With the switch off, enabling leaves fog inactive.
    renderDevice.EnableFog();
    EXPECT_FALSE(renderDevice.fogActive) << "enabling takes the scene's wish";
    renderDevice.SetFog(true, WeColor{}, 1.0f, 2.0f, 0.0f, 1.0f);
    renderDevice.DisableFog();
    EXPECT_FALSE(renderDevice.fogActive);
    // Starts at 1 so the read has to show the 0 that DisableFog sent.
    uint32_t enabled = 1;
    Device().GetRenderState(D3DRS_FOGENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
}

TEST_F(RecordingRenderDevice, StoreAndRestoreFogKeepTheColourOut)
{
    ASSERT_TRUE(Start());
    renderDevice.SetFog(true, WeColor{1, 0, 0, 1}, 5.0f, 50.0f, 0.1f, 0.9f);
    renderDevice.EnableFog();
    renderDevice.StoreFog();
    renderDevice.SetFog(false, WeColor{0, 1, 0, 1}, 1.0f, 2.0f, 0.0f, 0.5f);
    renderDevice.DisableFog();
    renderDevice.RestoreFog();
    // After RestoreFog, the switch, the configured and active flags and the ranges are back, but
    // the green colour set in between remains.
    EXPECT_TRUE(renderDevice.fogSwitch);
    EXPECT_TRUE(renderDevice.fogConfigured);
    EXPECT_TRUE(renderDevice.fogActive);
    EXPECT_FLOAT_EQ(renderDevice.fogStart, 5.0f);
    EXPECT_FLOAT_EQ(renderDevice.fogMax, 0.9f);
    EXPECT_FLOAT_EQ(renderDevice.fogColor.g, 1.0f) << "the colour is not saved";
    uint32_t enabled = 0;
    Device().GetRenderState(D3DRS_FOGENABLE, &enabled);
    EXPECT_EQ(enabled, 1u);
}

TEST_F(RecordingRenderDevice, ShaderFogLeavesTheFixedFunctionFogAlone)
{
    ASSERT_TRUE(Start());
    // At shader level 2, enabling fog leaves the device's fog states untouched; the level is set
    // back to the fixture's 1 afterwards.
    renderDevice.shaderLevel = 2;
    renderDevice.SetFog(true, WeColor{}, 1.0f, 2.0f, 0.0f, 1.0f);
    Device().ClearCallLog();
    renderDevice.EnableFog();
    EXPECT_TRUE(Calls().empty());
    renderDevice.shaderLevel = 1;
}

TEST_F(RecordingRenderDevice, ScissorIsClampedIntoTheBackBuffer)
{
    ASSERT_TRUE(Start());
    // Left -5 clamps to 0, right 200 clamps to 63 (the last column), and a bottom of 2, above the
    // top of 4, becomes 4.
    renderDevice.SetScissor(true, Rect{-5, 4, 200, 2});
    bool enabled = false;
    Rect rect;
    renderDevice.GetScissor(&enabled, &rect);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 63);
    EXPECT_EQ(rect.top, 4);
    EXPECT_EQ(rect.bottom, 4) << "a bottom above the top becomes the top";
    // A right edge left of the left edge becomes the left edge, 30.
    renderDevice.SetScissor(true, Rect{30, 0, 10, 10});
    renderDevice.GetScissor(&enabled, &rect);
    EXPECT_EQ(rect.right, 30);
    renderDevice.SetScissor(false, Rect{});
    // Filled in beforehand to show that GetScissor leaves the rectangle untouched while the
    // scissor test is off.
    rect = Rect{1, 2, 3, 4};
    renderDevice.GetScissor(&enabled, &rect);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(rect.left, 1) << "the rectangle is only read while the test is on";
}

TEST_F(RecordingRenderDevice, ClearWithNothingChosenDoesNothing)
{
    ASSERT_TRUE(Start());
    Device().ClearCallLog();
    // With neither colour, depth nor stencil chosen, no Clear call is made.
    WeRenderDevice::Clear(false, WeColor{}, false, 1.0f, false, 0);
    EXPECT_TRUE(Calls().empty());
    // With colour and stencil chosen, the flags come to 5, leaving depth out. Full-alpha blue
    // packs to 0xFF0000FF, which is 4278190335, and the stencil value is 3.
    WeRenderDevice::Clear(true, WeColor{0, 0, 1, 1}, false, 1.0f, true, 3);
    EXPECT_EQ(Calls().back(), "Clear 5 4278190335 1 3");
}

TEST_F(RecordingRenderDevice, RenderTargetSwapKeepsTheReference)
{
    ASSERT_TRUE(Start());
    WeRenderTarget* target = renderTargetManager.Create2D(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0);
    ASSERT_NE(target, nullptr);
    Surface* saved = renderDevice.GetRenderTarget();
    ASSERT_NE(saved, nullptr);
    // GetRenderTarget adds a reference on top of the device's own, giving 2.
    EXPECT_EQ(saved->RefCount(), 2u);
    renderDevice.SetRenderTarget(0, target);
    EXPECT_EQ(Device().State().renderTargets[0], target->surfaces[0]);
    renderDevice.RestoreRenderTarget(saved);
    EXPECT_EQ(Device().State().renderTargets[0], saved);
    // Restoring rebinds the back buffer and drops the reference GetRenderTarget took, bringing the
    // count back to 1.
    EXPECT_EQ(saved->RefCount(), 1u);
}

TEST_F(RecordingRenderDevice, ScreenshotOfAnUncreatedDeviceFails)
{
    // Without Start there is no device to read from, so saving fails.
    EXPECT_FALSE(renderDevice.SaveScreenshot("never.bmp"));
}

} // namespace
