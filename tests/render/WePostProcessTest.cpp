// Post-processing on the recording back end with the shipped effects: the chain each set of
// capabilities and settings builds, captures that cannot be made, when the chain is active,
// the composite's technique, where every pass draws and what it reads, and the shadow blur.
#include "WePostProcess.h"
#include "RenderDeviceFixture.h"
#include "WeTimer.h"
#include "d3d9/RecordingBackend.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace d3d9;

namespace
{

// One case's device capabilities and effect settings, which Rebuild copies onto renderDevice
// before building the chain. By default all three capabilities are present and every effect is
// off. The case tables name these members with designated initializers, which must follow
// declaration order, so reordering the fields breaks those tables.
struct Settings
{
    // g16 and a16 go into floatTargetG16R16F and floatTargetA16B16G16R16F, the two float
    // render-target formats the chain may ask for.
    bool pixelShader3 = true, g16 = true, a16 = true;
    // In the case tables, bloom 1 builds the plain Bloom shader and 2 builds HDR, and motion 2
    // builds the per-pixel motion blur.
    int32_t bloom = 0, motion = 0;
    bool refraction = false, focus = false;
    // Levels 1 to 4 choose which shadow blur shader is built and at what size its pair of targets
    // is made.
    int32_t shadows = 0;
};

// What one draw wrote into and read from.
struct Routed
{
    // Render target 0 when the draw was issued.
    const Surface* target;
    // The texture bound to stage 0, which a pass reads its input from.
    const BaseTexture* source;
    uint32_t minFilter; // of the first stage
};

// Fixture that saves the global render settings a test may change, rebuilds the post-processing
// chain from a Settings case, and records the target and source of each draw the recording back
// end receives.
class PostProcessTest : public RecordingRenderDevice
{
protected:
    void SetUp() override
    {
        RecordingRenderDevice::SetUp();
        // The settings are saved before Start so that TearDown can put back what the device began
        // with, whatever a test changes.
        saved = {renderDevice.motionBlurMode, renderDevice.bloomMode, renderDevice.refraction,
                 renderDevice.depthOfField,   renderDevice.filmGrain, renderDevice.shadows};
        ASSERT_TRUE(Start()) << engine.lastError.GetData();
        // Film grain alone makes the composite change the image, so it starts off; tests that want
        // grain turn it on themselves.
        renderDevice.filmGrain = false;
    }
    void TearDown() override
    {
        renderDevice.motionBlurMode = saved.motion;
        renderDevice.bloomMode = saved.bloom;
        renderDevice.refraction = saved.refraction;
        renderDevice.depthOfField = saved.focus;
        renderDevice.filmGrain = saved.grain;
        renderDevice.shadows = saved.shadows;
        // Brightness and contrast are not saved; they go back to zero, which leaves the composite
        // with nothing to apply.
        renderDevice.brightness = renderDevice.contrast = 0.0f;
        RecordingRenderDevice::TearDown();
    }
    void Rebuild(const Settings& s)
    {
        // The old chain is released before the settings change so that Build makes a fresh chain
        // from the new settings only.
        postProcess.Release();
        renderDevice.pixelShader3 = s.pixelShader3;
        renderDevice.floatTargetG16R16F = s.g16;
        renderDevice.floatTargetA16B16G16R16F = s.a16;
        renderDevice.bloomMode = s.bloom;
        renderDevice.motionBlurMode = s.motion;
        renderDevice.refraction = s.refraction;
        renderDevice.depthOfField = s.focus;
        renderDevice.shadows = s.shadows;
        postProcess.Build();
        // All bits set counts as colour, so bloom's read-back finds an image and its add pass is
        // drawn. BloomAddsNothingWhereItsImageIsBlack fills these targets again afterwards with
        // its own value.
        LightReducedImages(0xFFFFFFFFu);
    }
    // Every pixel of the reduced targets, which the recording back end never draws: bloom adds
    // its image only where it has colour.
    static void LightReducedImages(uint32_t pixel)
    {
        // halfB is filled as well. Targets that the settings did not create, or that a test
        // destroyed, are null and are skipped.
        for (const WeRenderTarget* target :
             {postProcess.halfA, postProcess.halfB, postProcess.quarterA, postProcess.quarterB})
            if (target)
                Fill(target->surfaces[0], pixel);
    }
    // Shader names in the order of postProcess.effects, so comparing them with a case checks the
    // run order as well as the contents. An effect without a shader shows as "(none)".
    static std::vector<std::string> Chain()
    {
        std::vector<std::string> names;
        for (const WePostProcessEffect* effect : postProcess.effects)
            names.push_back(effect->shader ? effect->shader->name.GetData() : "(none)");
        return names;
    }
    // Every draw of the post-processing run.
    std::vector<Routed> RunRouted()
    {
        std::vector<Routed> draws;
        auto& backend = static_cast<RecordingBackend&>(Device().GetBackend());
        // The hook captures draws by reference and is cleared after Render, so no later draw can
        // write into the vector once it has gone out of scope.
        backend.onDraw = [&](const DeviceState& state) {
            draws.push_back(
                {state.renderTargets[0], state.textures[0], state.samplerStates[0][D3DSAMP_MINFILTER]});
        };
        postProcess.Render();
        backend.onDraw = nullptr;
        return draws;
    }
    // Every pixel of a 32-bit surface's memory.
    static void Fill(Surface* surface, uint32_t pixel)
    {
        std::vector<uint8_t>& memory = surface->Memory();
        // Writes whole 4-byte pixels only. A tail shorter than four bytes is left as it was; for
        // 10 bytes, pixels go in at 0 and 4 and bytes 8 and 9 stay unchanged.
        for (size_t i = 0; i + 4 <= memory.size(); i += 4)
            std::memcpy(memory.data() + i, &pixel, 4);
    }
    static uint32_t FirstPixel(Surface* surface)
    {
        uint32_t pixel = 0;
        // Precondition: the surface's memory holds at least four bytes.
        std::memcpy(&pixel, surface->Memory().data(), 4);
        return pixel;
    }
    Surface* BackBuffer()
    {
        Surface* back = nullptr;
        // GetBackBuffer hands back a reference that is released at once. The pointer is used only
        // for comparisons and fills while the device still holds the back buffer.
        Device().GetBackBuffer(0, 0, 0, &back);
        back->Release();
        return back;
    }

    struct
    {
        int32_t motion, bloom;
        bool refraction, focus, grain;
        int32_t shadows;
    } saved{};
};

TEST_F(PostProcessTest, TheChainFollowsTheCapabilitiesAndSettings)
{
    struct Case
    {
        const char* what;
        Settings settings;
        std::vector<std::string> chain;
        Format capture;
    };
    // A case with no float A16B16G16R16F target and bloom 1 gets an empty chain but still gets a
    // plain capture. Only bloom 2 makes the capture a float target.
    const Case cases[] = {
        {"bloom", {.bloom = 1}, {"Shaders.PostProcess.Bloom"}, D3DFMT_A8R8G8B8},
        {"bloom without float targets", {.a16 = false, .bloom = 1}, {}, D3DFMT_A8R8G8B8},
        {"high dynamic range", {.bloom = 2}, {"Shaders.PostProcess.HDR"}, D3DFMT_A16B16G16R16F},
        {"per-pixel motion blur", {.motion = 2}, {"Shaders.PostProcess.PixelMotionBlur"}, D3DFMT_A8R8G8B8},
        {"per-pixel blur without G16R16F",
         {.g16 = false, .a16 = false, .motion = 2},
         {"Shaders.PostProcess.RadialBlur"},
         D3DFMT_A8R8G8B8},
        {"depth of field without shader model 3",
         {.pixelShader3 = false, .focus = true},
         {},
         D3DFMT_A8R8G8B8},
        {"depth of field without room for depth beside the motion",
         {.a16 = false, .focus = true},
         {},
         D3DFMT_A8R8G8B8},
        {"everything, in run order",
         {.bloom = 2, .motion = 2, .refraction = true, .focus = true},
         {"Shaders.PostProcess.HDR", "Shaders.PostProcess.PixelMotionBlur", "Shaders.PostProcess.Refraction",
          "Shaders.PostProcess.DoF"},
         D3DFMT_A16B16G16R16F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rebuild(c.settings);
        EXPECT_EQ(Chain(), c.chain);
        ASSERT_NE(postProcess.captureTarget, nullptr);
        EXPECT_EQ(postProcess.captureTarget->format, c.capture);
        // The luminance effect exists exactly when the capture is a float target, i.e. only with
        // working HDR.
        EXPECT_EQ(postProcess.luminanceEffect != nullptr, c.capture == D3DFMT_A16B16G16R16F);
        // Depth of field is expected only with shader model 3 and an A16B16G16R16F target. Without
        // either, its case expects an empty chain.
        const bool focus = c.settings.focus && c.settings.pixelShader3 && c.settings.a16;
        // A velocity target is needed by per-pixel motion blur when G16R16F is available, or by
        // depth of field. In "per-pixel blur without G16R16F", motion is 2 but g16 is false, so no
        // velocity target is made and the chain holds RadialBlur.
        const bool velocity = (c.settings.motion == 2 && c.settings.g16) || focus;
        ASSERT_EQ(postProcess.velocityTarget != nullptr, velocity);
        if (velocity)
        {
            EXPECT_EQ(postProcess.velocityTarget->format, focus ? D3DFMT_A16B16G16R16F : D3DFMT_G16R16F)
                << "depth in blue beside the motion";
        }
        // The full-size pair is made only when at least one effect is in the chain.
        EXPECT_EQ(postProcess.fullA != nullptr, !c.chain.empty());
    }
}

TEST_F(PostProcessTest, AFloatCaptureThatCannotBeMadeFallsBackToPlainColour)
{
    // The failure count is WePostProcess::createTries, enough to use up the float capture's
    // attempts. The test then expects a plain capture to be made.
    direct3D->InjectFailure("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, WePostProcess::createTries);
    Rebuild({.bloom = 2});
    ASSERT_NE(postProcess.captureTarget, nullptr);
    EXPECT_EQ(postProcess.captureTarget->format, D3DFMT_A8R8G8B8);
    // With the float capture gone, HDR is switched off, and its tone mapping and luminance pass go
    // with it.
    EXPECT_FALSE(postProcess.highDynamicRange);
    EXPECT_EQ(Chain(), std::vector<std::string>{}) << "no tone mapping of a plain capture";
    EXPECT_EQ(postProcess.luminanceEffect, nullptr);
}

TEST_F(PostProcessTest, WithoutACaptureTheChainIsInactiveAndDrawsNothing)
{
    direct3D->InjectFailure("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    Rebuild({.bloom = 1});
    // Grain would make the chain active if it had a capture, so the inactive result shows that a
    // missing capture decides it.
    renderDevice.filmGrain = true;
    EXPECT_EQ(postProcess.captureTarget, nullptr);
    EXPECT_FALSE(postProcess.IsActive());
    Surface* back = BackBuffer();
    postProcess.BeginCapture();
    // Without a capture, BeginCapture leaves the back buffer bound, so the scene draws straight
    // onto the screen.
    EXPECT_EQ(Device().State().renderTargets[0], back);
    EXPECT_TRUE(RunRouted().empty());
}

TEST_F(PostProcessTest, ActiveWhenSomethingChangesTheImage)
{
    struct Case
    {
        Settings settings;
        float brightness, contrast;
        bool grain;
        bool active;
    };
    // Cases, in order: nothing changes the image; bloom; brightness; negative contrast, which also
    // counts; grain; and bloom without A16B16G16R16F, whose chain is empty and so inactive.
    const Case cases[] = {
        {{}, 0.0f, 0.0f, false, false}, {{.bloom = 1}, 0.0f, 0.0f, false, true},
        {{}, 0.1f, 0.0f, false, true},  {{}, 0.0f, -0.2f, false, true},
        {{}, 0.0f, 0.0f, true, true},   {{.a16 = false, .bloom = 1}, 0.0f, 0.0f, false, false},
    };
    for (const Case& c : cases)
    {
        Rebuild(c.settings);
        renderDevice.brightness = c.brightness;
        renderDevice.contrast = c.contrast;
        renderDevice.filmGrain = c.grain;
        EXPECT_EQ(postProcess.IsActive(), c.active) << c.brightness << " " << c.contrast << " " << c.grain;
    }
}

TEST_F(PostProcessTest, TheCompositeTechniqueNamesWhatItApplies)
{
    ASSERT_NE(postProcess.grainTexture, nullptr) << "the film grain material has its texture";
    struct Case
    {
        bool grain;
        float brightness;
        float flash;
        float monochrome;
        const char* technique;
    };
    // Each feature adds one digit, in ascending order: 0 for brightness, 1 for a flash alpha, 2
    // for monochrome below 1, and 3 for grain. With all four, Tech gets 0, 1, 2 and 3 and becomes
    // Tech0123.
    const Case cases[] = {{false, 0.0f, 0.0f, 1.0f, "Tech"},  {true, 0.0f, 0.0f, 1.0f, "Tech3"},
                          {true, 0.1f, 0.0f, 1.0f, "Tech03"}, {false, 0.1f, 0.5f, 1.0f, "Tech01"},
                          {false, 0.0f, 0.0f, 0.5f, "Tech2"}, {true, 0.1f, 0.5f, 0.5f, "Tech0123"}};
    // An empty chain makes the composite the only draw, and it goes straight onto the back buffer.
    Rebuild({});
    for (const Case& c : cases)
    {
        renderDevice.filmGrain = c.grain;
        renderDevice.brightness = c.brightness;
        postProcess.flashColor[3] = c.flash;
        postProcess.monochrome = c.monochrome;
        const std::vector<Routed> draws = RunRouted();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].target, BackBuffer());
        EXPECT_EQ(postProcess.compositeShader->effect->GetCurrentTechnique(), d3dx::HandleOf(c.technique))
            << c.technique;
    }
    // TearDown does not restore the flash alpha or monochrome, so they are set back here.
    postProcess.flashColor[3] = 0.0f;
    postProcess.monochrome = 1.0f;
}

TEST_F(PostProcessTest, AWholeScreenRectangleCompositesLikeNone)
{
    Rebuild({.bloom = 1});
    // Renders once with the given rectangle, then reads the composite's position (three floats)
    // and scale (three floats) into one vector of six.
    auto screen = [](bool on, const int32_t* rect)
    {
        postProcess.SetScreenRect(on, rect);
        postProcess.Render();
        std::vector<float> values(6);
        const d3dx::Effect& effect = *postProcess.compositeShader->effect;
        effect.GetFloatArray(postProcess.screenPosHandle, values.data(), 3);
        effect.GetFloatArray(postProcess.screenScaleHandle, values.data() + 3, 3);
        return values;
    };
    const int32_t whole[4] = {0, 0, engine.settings.width, engine.settings.height};
    EXPECT_EQ(screen(true, whole), screen(false, nullptr));
    const int32_t rightHalf[4] = {engine.settings.width / 2, 0, engine.settings.width,
                                  engine.settings.height};
    // For the right half, the x position is (W/2)/W = 0.5 and the x scale is (W - W/2)/W = 0.5.
    // The y values are unchanged, and the third components stay 0 and 1, as for the whole screen.
    EXPECT_EQ(screen(true, rightHalf), (std::vector<float>{0.5f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f}));
}

// Bloom draws its bright pass at half size, blurs at quarter size and adds up at full size;
// without the reduced targets every pass draws into the full pair. Either way each pass reads
// exactly what the pass before it drew, and the composite reads the last.
TEST_F(PostProcessTest, EveryPassReadsWhatThePassBeforeDrew)
{
    // Without a change for the composite, bloom alone would drop the composite, leaving four draws
    // instead of five.
    renderDevice.brightness = 0.1f; // a composite that changes the image
    for (bool reduced : {true, false})
    {
        SCOPED_TRACE(reduced ? "reduced targets" : "full targets only");
        Rebuild({.bloom = 1});
        // Destroying these targets and nulling their pointers makes the chain fall back to the
        // full pair; halfB is kept.
        if (!reduced)
            for (WeRenderTarget** target : {&postProcess.halfA, &postProcess.quarterA, &postProcess.quarterB})
            {
                renderTargetManager.Destroy(*target);
                *target = nullptr;
            }
        const WeRenderTarget* half = postProcess.halfA;
        const std::vector<Routed> draws = RunRouted();
        ASSERT_EQ(draws.size(), 5u) << "four bloom passes and the composite";
        EXPECT_EQ(draws[0].source, postProcess.captureTarget->texture);
        // In the full-targets case half is null, so the && yields false and matches reduced.
        EXPECT_EQ(half && draws[0].target == half->surfaces[0], reduced);
        for (size_t i = 1; i < draws.size(); ++i)
        {
            EXPECT_NE(draws[i].target, draws[i - 1].target) << "pass " << i;
            // Container gives the texture that owns the surface drawn into, which the next pass
            // must bind as its source.
            EXPECT_EQ(draws[i].source, draws[i - 1].target->Container()) << "pass " << i;
        }
        // The fourth pass, which adds up, draws at full width in both layouts.
        EXPECT_EQ(draws[3].target->GetDesc().width, uint32_t(engine.settings.width));
        EXPECT_EQ(draws[4].target, BackBuffer());
    }
}

// The bloom's images lie square to the screen: its reads stay bilinear with anisotropic filtering
// on, which would cost the software rasteriser more than twice as much for the same pixels.
TEST_F(PostProcessTest, BloomReadsAreNeverAnisotropic)
{
    const int32_t anisotropy = renderDevice.maxAnisotropy;
    // Set before Rebuild so that the chain is built with anisotropy on.
    renderDevice.maxAnisotropy = 4;
    Rebuild({.bloom = 1});
    const std::vector<Routed> draws = RunRouted();
    // Restored before the assertions, so an ASSERT that ends the test early cannot leave the
    // setting changed.
    renderDevice.maxAnisotropy = anisotropy;
    // Four draws, because TearDown left brightness at zero and bloom alone drops the composite.
    ASSERT_EQ(draws.size(), 4u);
    for (const Routed& draw : draws)
        EXPECT_EQ(draw.minFilter, uint32_t(D3DTEXF_LINEAR));
}

// A composite that would only copy the image onto the whole target is left out: the chain's last
// pass draws there itself, unless that pass draws through the refraction mask; bloom's last pass
// adds onto the capture, which is then copied there.
TEST_F(PostProcessTest, TheLastPassDrawsOnScreenWhenTheCompositeWouldOnlyCopy)
{
    struct Case
    {
        const char* what;
        Settings settings;
        float brightness;
        bool subRectangle;
        size_t draws; // the chain's and the composite's
        bool copied;  // the last pass drew onto the capture, copied onto the target
    };
    const Case cases[] = {
        {"bloom alone", {.bloom = 1}, 0.0f, false, 4, true},
        {"bloom with brightness", {.bloom = 1}, 0.1f, false, 5, false},
        {"bloom into a rectangle", {.bloom = 1}, 0.0f, true, 5, false},
        {"refraction last", {.refraction = true}, 0.0f, false, 3, false}, // the masked copy, the pass, the
                                                                          // composite
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        renderDevice.brightness = c.brightness;
        Rebuild(c.settings);
        // With subRectangle false, SetScreenRect is given the rectangle but told it is off.
        const int32_t half[4] = {0, 0, engine.settings.width / 2, engine.settings.height};
        postProcess.SetScreenRect(c.subRectangle, half);
        Surface* capture = postProcess.captureTarget->surfaces[0];
        Fill(capture, 0xFF306090u);
        // The recording back end draws no pixels, so with the back buffer zeroed, only a copy from
        // the capture can put the capture's colour into its first pixel.
        Fill(BackBuffer(), 0u);
        const std::vector<Routed> draws = RunRouted();
        // Cleared before the assertions so that a failed ASSERT leaves no rectangle for the next
        // case.
        postProcess.SetScreenRect(false, nullptr);
        ASSERT_EQ(draws.size(), c.draws);
        // In "bloom alone" the four draws end on the capture, and the copy onto the back buffer is
        // not among the recorded draws.
        EXPECT_EQ(draws.back().target, c.copied ? capture : BackBuffer());
        EXPECT_EQ(FirstPixel(BackBuffer()) == 0xFF306090u, c.copied);
        EXPECT_TRUE(c.copied || draws.back().source == draws[draws.size() - 2].target->Container())
            << "drawn on screen, the last pass reads what the pass before it drew";
    }
}

// When bloom's image would only be added onto the capture and copied onto the whole target, the
// scene is drawn on the target itself: a half-size copy of it stands for bloom's first pass,
// which only makes that copy, and the last pass adds onto it. Anything else the composite does,
// a rectangle, or no half-size target keeps the capture.
TEST_F(PostProcessTest, ASceneDrawnOnScreenIsCopiedAtHalfSizeForTheFirstPass)
{
    struct Case
    {
        const char* what;
        float brightness;
        bool subRectangle, halfTarget;
        bool onScreen;
    };
    const Case cases[] = {
        {"bloom alone", 0.0f, false, true, true},
        {"bloom with brightness", 0.1f, false, true, false},
        {"bloom into a rectangle", 0.0f, true, true, false},
        {"no half-size target", 0.0f, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        renderDevice.brightness = c.brightness;
        Rebuild({.bloom = 1});
        // Only halfA goes, which is enough to keep the scene on the capture.
        if (!c.halfTarget)
        {
            renderTargetManager.Destroy(postProcess.halfA);
            postProcess.halfA = nullptr;
        }
        const WeRenderTarget* half = postProcess.halfA;
        const int32_t left[4] = {0, 0, engine.settings.width / 2, engine.settings.height};
        postProcess.SetScreenRect(c.subRectangle, left);
        // BeginCapture chooses where the scene goes, and the fill stands in for drawing it into
        // whatever is bound.
        postProcess.BeginCapture();
        Surface* drawnInto = Device().State().renderTargets[0];
        Fill(drawnInto, 0xFF306090u); // the scene
        postProcess.EndCapture();
        const std::vector<Routed> draws = RunRouted();
        postProcess.SetScreenRect(false, nullptr);
        EXPECT_EQ(drawnInto == BackBuffer(), c.onScreen);
        EXPECT_EQ(drawnInto == postProcess.captureTarget->surfaces[0], !c.onScreen);
        ASSERT_FALSE(draws.empty());
        if (c.onScreen)
        {
            // The bright pass is replaced by the half-size copy, which is not a draw, so only the
            // two blur passes and the add remain.
            ASSERT_EQ(draws.size(), 3u) << "across, down and the add";
            EXPECT_EQ(draws[0].source, half->texture);
            // The half-size target holds the scene's colour, which shows the copy was made from
            // what was drawn on screen.
            EXPECT_EQ(FirstPixel(half->surfaces[0]), 0xFF306090u);
            EXPECT_EQ(draws.back().target, BackBuffer()) << "added onto the scene";
        }
        else
        {
            EXPECT_EQ(draws[0].source, postProcess.captureTarget->texture);
        }
        // The on-screen choice is cleared after Render and holds for this frame only.
        EXPECT_FALSE(postProcess.capturedOnScreen) << "for this frame only";
    }
}

// Bloom's image is read back before it is added: where it has no colour, nothing is drawn, on
// screen or onto the capture.
TEST_F(PostProcessTest, BloomAddsNothingWhereItsImageIsBlack)
{
    struct Case
    {
        const char* what;
        float brightness; // a composite keeps the capture
        uint32_t image;
        size_t draws;
        bool added;
    };
    const Case cases[] = {
        {"on screen, black", 0.0f, 0xFF000000u, 2, false},
        {"on screen, lit", 0.0f, 0x00000100u, 3, true},
        {"onto the capture, black", 0.1f, 0xFF000000u, 4, false},
        {"onto the capture, lit", 0.1f, 0x00000100u, 5, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        renderDevice.brightness = c.brightness;
        Rebuild({.bloom = 1});
        // Replaces Rebuild's all-ones fill, so what bloom reads back is this case's value.
        LightReducedImages(c.image);
        postProcess.BeginCapture();
        postProcess.EndCapture();
        const std::vector<Routed> draws = RunRouted();
        EXPECT_EQ(draws.size(), c.draws);
        // With brightness zero, bloom adds straight onto the back buffer; otherwise it adds onto
        // the capture, which the composite reads.
        const Surface* addedInto =
            c.brightness == 0.0f ? BackBuffer() : postProcess.captureTarget->surfaces[0];
        // In each pair of cases the counts differ by exactly the add pass; the black image drops
        // that one draw and nothing else.
        EXPECT_EQ(
            std::count_if(draws.begin(), draws.end(), [&](const Routed& d) { return d.target == addedInto; }),
            c.added ? 1 : 0);
    }
}

// A multisampled target takes no copy: bloom's image, added onto the capture's resolved texture,
// reaches it through the composite.
TEST_F(PostProcessTest, AMultisampledTargetGetsTheBloomThroughTheComposite)
{
    Rebuild({.bloom = 1});
    Surface* multisampled = nullptr;
    // A 4-sample target the size of the screen, bound in place of the back buffer so the chain
    // draws its result into it.
    ASSERT_EQ(Device().CreateRenderTarget(uint32_t(engine.settings.width), uint32_t(engine.settings.height),
                                          D3DFMT_A8R8G8B8, MultisampleType(4), 0, false, &multisampled,
                                          nullptr),
              D3D_OK);
    // The current target is saved and restored after the run so that later tests find the back
    // buffer bound.
    Surface* back = renderDevice.GetRenderTarget();
    Device().SetRenderTarget(0, multisampled);
    const std::vector<Routed> draws = RunRouted();
    renderDevice.RestoreRenderTarget(back);
    ASSERT_EQ(draws.size(), 5u);
    // Even with brightness zero there are five draws: the last bloom pass adds onto the capture,
    // and the composite carries that onto the multisampled target.
    EXPECT_EQ(draws[3].target, postProcess.captureTarget->surfaces[0]);
    EXPECT_EQ(draws[4].target, multisampled);
    EXPECT_EQ(draws[4].source, postProcess.captureTarget->texture);
    // Releases the reference that CreateRenderTarget returned.
    multisampled->Release();
}

TEST_F(PostProcessTest, ShadowBlurUsesThePairOfItsLevel)
{
    struct Case
    {
        int32_t level;
        const char* effect;
        int32_t divisor;
    };
    // Level 1 blurs at a quarter of the screen width, levels 2 and 3 at half, and level 4 at full
    // width. At a width of 1280, level 1 makes targets 320 wide.
    const Case cases[] = {{1, "Shaders.PostProcess.ShadowBlur_3", 4},
                          {2, "Shaders.PostProcess.ShadowBlur_5", 2},
                          {3, "Shaders.PostProcess.ShadowBlur_7", 2},
                          {4, "Shaders.PostProcess.ShadowBlur_13", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.effect);
        Rebuild({.shadows = c.level});
        ASSERT_NE(postProcess.shadowBlurEffect, nullptr);
        EXPECT_EQ(std::string(postProcess.shadowBlurEffect->shader->name.GetData()), c.effect);
        WeRenderTarget *first = nullptr, *second = nullptr;
        postProcess.GetShadowTargets(&first, &second);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->width, uint32_t(engine.settings.width / c.divisor));
        // The shadow term that the first blur pass must read.
        const BaseTexture* term = postProcess.GetShadowTarget()->texture;
        std::vector<Routed> draws;
        auto& backend = static_cast<RecordingBackend&>(Device().GetBackend());
        backend.onDraw = [&](const DeviceState& state) {
            draws.push_back(
                {state.renderTargets[0], state.textures[0], state.samplerStates[0][D3DSAMP_MINFILTER]});
        };
        postProcess.BlurShadows();
        backend.onDraw = nullptr;
        // One pass blurs across into one target of the pair, and the second reads it and blurs
        // down.
        ASSERT_EQ(draws.size(), 2u) << "across, then down";
        EXPECT_EQ(draws[0].source, term);
        EXPECT_EQ(draws[1].source, draws[0].target->Container());
        WeRenderTarget* blurred = nullptr;
        // Only the first of the pair is asked for; it holds the blurred result.
        postProcess.GetShadowTargets(&blurred, nullptr);
        EXPECT_EQ(blurred->surfaces[0], draws[1].target) << "the result is the first of the pair";
    }
}

TEST_F(PostProcessTest, AResetBuildsTheChainForTheNewSettings)
{
    Rebuild({.bloom = 1});
    const int32_t targets = renderTargetManager.GetCount();
    // Changed before the loss, so that the reset builds the chain with bloom off.
    renderDevice.bloomMode = 0;
    Device().SimulateDeviceLoss();
    // The first check reports the loss, and the second, after the reset, finds the device usable
    // again.
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Lost);
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Usable);
    EXPECT_TRUE(postProcess.built);
    EXPECT_TRUE(postProcess.effects.IsEmpty());
    // Fewer targets after the reset shows that the bloom targets were released rather than kept.
    EXPECT_LT(renderTargetManager.GetCount(), targets) << "the bloom targets went with the loss";
    EXPECT_NE(postProcess.captureTarget, nullptr);
}

} // namespace
