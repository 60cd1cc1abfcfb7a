// The render device's start, loss, reset and shut-down as they reach the shader manager, the
// canvas and the fonts, on the recording back end with effects written into a loose-file
// package.
#include "RenderDeviceFixture.h"
#include "WeCamera.h"
#include "WeCanvas.h"
#include "WeFileSystem.h"
#include "WeFont.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "core/TempFolder.h"

#include <memory>
#include <string>

using namespace d3d9;

namespace
{

// Minimal shared-parameter effect that Start needs. WriteAll stores it as
// Shaders.Special.SharedHandles, and tests that need other shared parameters write that asset
// again with their own list.
const char* const sharedEffect = "parameter shared matrix ViewProj\nparameter shared float FogStart\n";

// An effect whose pixel code carries a mark, so the log shows which file its shader came from.
std::string MarkedEffect(const std::string& mark)
{
    // The mark ends a line comment in the fragment code, so ShaderCodeHas can search for "// " +
    // mark + "\n". The newline keeps "// wave\n" from matching the low variant, whose source holds
    // "// wave low\n".
    return "parameter float4 Tint = 1 1 1 1\ntechnique Tech\npass P0\nfragment\nuniform vec4 Tint;\n"
           "void main() { o_color = Tint; } // " +
           mark + "\nend\n";
}

// Value that OnResetDevice writes and the loss test looks for. The call log shows it in decimal,
// so the test builds the expected entry with std::to_string.
constexpr uint32_t resetMarker = 0x5EED;
constexpr RenderState markerState = RenderState(60); // a state the engine never sets

// A renderer that looks at the managers when the road reaches it, and leaves a mark in the
// device log when it is reset.
class WatchingRenderer : public WeBaseRenderer
{
public:
    // Runs when the loss reaches the renderers and records what the managers have already done.
    // Each flag is true only if the wave shader's effect, or the watched target, was already gone
    // by then. Both stay false when the shader is missing or no target was set.
    void OnLostDevice() override
    {
        WeShader* wave = shaders.Load("Shaders.Test.Wave");
        variantDroppedFirst = wave && !wave->effect;
        targetReleasedFirst = target && !target->created;
    }
    // Leaves markerState set to resetMarker in the call log, so the test can place the renderers'
    // reset after the font, shader and target recreation. The null check skips this when there is
    // no device.
    void OnResetDevice() override
    {
        if (renderDevice.device)
            renderDevice.device->SetRenderState(markerState, resetMarker);
    }

    // Set by the test after Create2D; while it is null, targetReleasedFirst stays false.
    WeRenderTarget* target = nullptr;
    bool variantDroppedFirst = false;
    bool targetReleasedFirst = false;
};

// Fixture that writes effects into a temporary loose-file folder and points the shader manager at
// it. It also gives helpers that read back what the recording device received.
class DeviceEffects : public RecordingRenderDevice
{
protected:
    // The base setup runs first. The 800 x 600 size is what the camera test expects for ResWidth
    // and ResHeight, and for EdgeWidth, where 2 / 800 gives 0.0025.
    void SetUp() override
    {
        RecordingRenderDevice::SetUp();
        engine.settings.width = 800;
        engine.settings.height = 600;
        files = std::make_unique<WeFileSystem>(folder.path.c_str());
        shaders.fileSystem = files.get();
    }
    // Fonts, textures and canvas texts are emptied before the base tear-down. The shader manager's
    // pointer is cleared because `files`, which it points into, is destroyed with the fixture.
    void TearDown() override
    {
        canvas.texts.Clear();
        fonts.FreeAll();
        textures.FreeAll(true);
        RecordingRenderDevice::TearDown();
        shaders.fileSystem = nullptr;
    }
    // ASSERT_TRUE returns only from this helper on failure, so the calling test keeps running with
    // the asset unwritten.
    void Write(const char* assetName, const std::string& text)
    {
        ASSERT_TRUE(files->OpenWrite(assetName, WeAssetType::Effect, true));
        ASSERT_TRUE(files->GetStream().Write(text.data(), int64_t(text.size())));
        ASSERT_TRUE(files->CloseWrite());
    }
    // Writes the shared effect, the canvas effect, the colour-only default and the wave effect
    // with its _Low variant. Each gets its own mark, so the pixel shader shows which file it came
    // from.
    void WriteAll()
    {
        Write("Shaders.Special.SharedHandles", sharedEffect);
        Write("Shaders.Special.2D", MarkedEffect("canvas"));
        Write("Shaders.Default.ColorOnly", MarkedEffect("colour"));
        Write("Shaders.Test.Wave", MarkedEffect("wave"));
        Write("Shaders.Test.Wave_Low", MarkedEffect("wave low"));
    }
    // The pixel shader of the effect's first pass, as the device gets it.
    const PixelShader* PixelShaderOf(WeShader* shader)
    {
        // A null shader or a shader without an effect gives nullptr, which ShaderCodeHas treats as
        // no match.
        if (!shader || !shader->effect)
            return nullptr;
        shader->Begin(7);
        shader->BeginPass(0);
        // Read between BeginPass and EndPass, while the pass has its shader bound on the device.
        const PixelShader* pixel = Device().GetPixelShader();
        shader->EndPass();
        shader->End();
        return pixel;
    }
    bool ShaderCodeHas(WeShader* shader, const std::string& mark)
    {
        const PixelShader* pixel = PixelShaderOf(shader);
        return pixel && pixel->Source().find("// " + mark + "\n") != std::string::npos;
    }
    // Up to four floats of a shared parameter (zeros past its size), as the shared-parameter
    // effect holds them.
    static WeColor Shared(const char* parameterName)
    {
        // Requires Start to have loaded the shared effect, since sharedShader is dereferenced
        // unchecked. A failed read is reported with the parameter's name but does not stop the
        // test.
        WeColor values;
        d3dx::Effect* effect = shaders.sharedShader->effect;
        EXPECT_EQ(effect->GetFloatArray(effect->GetParameterByName(nullptr, parameterName), &values.r, 4),
                  D3D_OK)
            << parameterName;
        return values;
    }
    // Returns the index of the first logged call that begins with prefix and ends with suffix, or
    // -1 if there is none. The size check keeps compare inside the string. For example,
    // "CreateTexture 32 16 1 1 " with " 0" finds the render target's texture.
    int IndexWhere(const std::string& prefix, const std::string& suffix) const
    {
        for (size_t i = 0; i < Calls().size(); ++i)
        {
            const std::string& call = Calls()[i];
            if (call.rfind(prefix, 0) == 0 && call.size() >= suffix.size() &&
                call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0)
                return int(i);
        }
        return -1;
    }

    TempFolder folder;
    std::unique_ptr<WeFileSystem> files;
};

// Only the shared, canvas, colour-only and wave effects exist, so the billboard default is missing
// and Start must still succeed.
TEST_F(DeviceEffects, StartLoadsTheSharedEffectThenTheCanvasEffectThenTheDefaults)
{
    WriteAll();
    ASSERT_TRUE(Start()) << engine.lastError.GetData();
    ASSERT_NE(shaders.sharedShader, nullptr);
    EXPECT_NE(shaders.SharedHandle(3), nullptr) << shaders.SharedName(3) << " is looked up";
    ASSERT_NE(canvas.effect, nullptr);
    EXPECT_EQ(canvas.effect, shaders.Load("Shaders.Special.2D"));
    ASSERT_NE(shaders.colorOnlyShader, nullptr);
    EXPECT_TRUE(ShaderCodeHas(canvas.effect, "canvas"));
    EXPECT_TRUE(ShaderCodeHas(shaders.colorOnlyShader, "colour"));
    // Takes the lower pixel-shader id that the recording device assigned as the one made earlier.
    EXPECT_LT(PixelShaderOf(canvas.effect)->Id(), PixelShaderOf(shaders.colorOnlyShader)->Id())
        << "the canvas loads its effect before the default shaders";
    EXPECT_EQ(shaders.billboardShader, nullptr) << "defaults other than colour-only may be missing";
}

// The ambient colour is stored unchanged, and the shared parameter gets either that colour or,
// with greyAmbient set, a grey with alpha 1.
TEST_F(DeviceEffects, AmbientAndOutlineColoursReachTheSharedParameters)
{
    WriteAll();
    Write("Shaders.Special.SharedHandles",
          "parameter shared float4 AmbientColor\nparameter shared float4 OutlineColor\n");
    ASSERT_TRUE(Start()) << engine.lastError.GetData();
    renderDevice.SetAmbientColor({0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_FLOAT_EQ(Shared("AmbientColor").g, 0.2f);
    EXPECT_FLOAT_EQ(Shared("AmbientColor").a, 0.4f);
    renderDevice.greyAmbient = true;
    renderDevice.SetAmbientColor({0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_FLOAT_EQ(Shared("AmbientColor").r, 0.7f) << "grey ambient uploads grey";
    EXPECT_FLOAT_EQ(Shared("AmbientColor").a, 1.0f);
    EXPECT_FLOAT_EQ(renderDevice.ambientColor.r, 0.1f) << "the colour itself is kept";
    renderDevice.greyAmbient = false;
    renderDevice.SetOutlineColor({0.5f, 0.25f, 0.125f, 1.0f});
    EXPECT_FLOAT_EQ(Shared("OutlineColor").g, 0.25f);
}

// Sets the device values and the global timer, and checks what SetCamera uploads. The timer is
// restored straight after SetCamera because it is global and later tests read it.
TEST_F(DeviceEffects, TheCameraSetsTheTransformsAndTheViewsSharedValues)
{
    WriteAll();
    Write("Shaders.Special.SharedHandles",
          "parameter shared float ElapsedTime\nparameter shared float4 AmbientColor\n"
          "parameter shared float BloomScale\nparameter shared float ResWidth\nparameter shared float "
          "ResHeight\n"
          "parameter shared float EdgeWidth\nparameter shared float EdgeHeight\n"
          "parameter shared float DepthTimesFactor\nparameter shared float RefractionStrength\n"
          "parameter shared float RefractionSpeed\n");
    ASSERT_TRUE(Start()) << engine.lastError.GetData();
    const float savedTime = timer.absoluteTimeFloat;
    timer.absoluteTimeFloat = 12.5f;
    renderDevice.ambientColor = {0.25f, 0.5f, 0.75f, 1.0f};
    renderDevice.bloomScale = 2.0f;
    renderDevice.outlines = true;
    renderDevice.edgeSize = 2.0f;
    renderDevice.depthTimesFactor = 3.0f;
    renderDevice.refraction = false;
    renderDevice.EnableStencil();
    WeCamera camera;
    camera.position = {1, 2, 3};
    camera.Update();
    renderDevice.SetCamera(&camera);
    timer.absoluteTimeFloat = savedTime;
    // SetCamera turns off the stencil that EnableStencil switched on just before.
    EXPECT_FALSE(renderDevice.stencilOn);
    Matrix view, projection;
    ASSERT_EQ(Device().GetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(Device().GetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    EXPECT_FLOAT_EQ(view.m[3][0], camera.view.m[3][0]);
    // With the camera at z = 3, the view translation along z is -3.
    EXPECT_FLOAT_EQ(view.m[3][2], -3.0f);
    EXPECT_FLOAT_EQ(projection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(Shared("ElapsedTime").r, 12.5f);
    EXPECT_FLOAT_EQ(Shared("AmbientColor").r, 0.25f);
    EXPECT_FLOAT_EQ(Shared("BloomScale").r, 2.0f);
    EXPECT_FLOAT_EQ(Shared("ResWidth").r, 800.0f);
    EXPECT_FLOAT_EQ(Shared("ResHeight").r, 600.0f);
    // Edge sizes are edgeSize divided by the screen size: 2 / 800 = 0.0025 wide and 2 / 600 high.
    EXPECT_FLOAT_EQ(Shared("EdgeWidth").r, 2.0f / 800.0f);
    EXPECT_FLOAT_EQ(Shared("EdgeHeight").r, 2.0f / 600.0f);
    EXPECT_FLOAT_EQ(Shared("DepthTimesFactor").r, 3.0f);
    EXPECT_FLOAT_EQ(Shared("RefractionStrength").r, 0.0f) << "refraction off leaves its values";
    renderDevice.refraction = true;
    renderDevice.refractionStrength = 3.0f;
    renderDevice.refractionSpeed = 0.5f;
    renderDevice.SetCamera(&camera);
    // Refraction strength is divided by the screen height: 3 / 600 = 0.005. With refraction off,
    // the first SetCamera left it at 0.
    EXPECT_FLOAT_EQ(Shared("RefractionStrength").r, 3.0f / 600.0f);
    EXPECT_FLOAT_EQ(Shared("RefractionSpeed").r, 0.5f);
}

// Fog reaches the shared parameters only when the effects compute it. At shader level 1 FogStart
// stays 0; at level 2 it is uploaded.
TEST_F(DeviceEffects, FogGoesToTheEffectsWhenTheyComputeIt)
{
    WriteAll();
    Write("Shaders.Special.SharedHandles",
          "parameter shared float FogStart\nparameter shared float FogInvEnd\n"
          "parameter shared float FogMax\nparameter shared float3 FogColor\n");
    ASSERT_TRUE(Start()) << engine.lastError.GetData();
    renderDevice.pixelShader3 = true;
    renderDevice.shaderLevel = 1;
    renderDevice.SetFog(true, WeColor{0.5f, 0.5f, 0.5f, 1.0f}, 10.0f, 20.0f, 0.0f, 0.75f);
    renderDevice.EnableFog();
    EXPECT_FLOAT_EQ(Shared("FogStart").r, 0.0f) << "shader level 1 fogs through the fixed function";
    renderDevice.shaderLevel = 2;
    renderDevice.EnableFog();
    EXPECT_FLOAT_EQ(Shared("FogStart").r, 10.0f);
    // Start 10 and end 20 give FogInvEnd = 1 / (20 - 10) = 0.1.
    EXPECT_FLOAT_EQ(Shared("FogInvEnd").r, 0.1f);
    EXPECT_FLOAT_EQ(Shared("FogMax").r, 0.75f);
    EXPECT_FLOAT_EQ(Shared("FogColor").r, 0.5f);
    // shaderLevel is restored because the render device persists beyond this test.
    renderDevice.shaderLevel = 1;
}

// First, with no shared effect, Start fails with the shader message and releases the device and
// the Direct3D object completely. Second, a shared effect, a colour-only effect that is not GLSL
// and an injected CreatePixelShader failure make Init fail the same way and leave the canvas
// without an effect.
TEST_F(DeviceEffects, StartFailsWithTheShaderMessageWithoutSharedOrColourOnlyEffect)
{
    Write("Shaders.Default.ColorOnly", MarkedEffect("colour"));
    EXPECT_FALSE(Start());
    EXPECT_STREQ(engine.lastError.GetData(), "Not enough video memory to load shaders!");
    EXPECT_FALSE(renderDevice.created);
    EXPECT_EQ(renderDevice.device, nullptr);
    EXPECT_FALSE(shaders.initialised) << "nothing made on the released device stays cached";
    EXPECT_EQ(direct3D->Release(), 0u);
    direct3D = nullptr;
    engine.lastError = "";
    Write("Shaders.Special.SharedHandles", sharedEffect);
    Write("Shaders.Default.ColorOnly", "technique Tech\npass P0\nfragment\nthis is not GLSL\nend\n");
    direct3D = CreateRecordingDirect3D(setup);
    direct3D->InjectFailure("CreatePixelShader", D3DERR_INVALIDCALL);
    renderDevice.direct3D = direct3D;
    EXPECT_FALSE(
        renderDevice.Init(nullptr, nullptr, "", 0, 0, 0, 0, false, WeDisplayMode::Windowed, 2, true));
    EXPECT_STREQ(engine.lastError.GetData(), "Not enough video memory to load shaders!")
        << "a colour-only effect whose shader cannot be made";
    EXPECT_EQ(canvas.effect, nullptr);
}

// A shader level of 1 loads the wave's _Low variant before the loss. Raising it to 2 before the
// reset makes the reset load the plain file. This shows that effects with variants are rebuilt,
// while the canvas effect, which has none, keeps its effect.
TEST_F(DeviceEffects, LossAndResetReachFontsShadersTargetsAndRenderersInOrder)
{
    WriteAll();
    WatchingRenderer watcher;
    ASSERT_TRUE(Start()) << engine.lastError.GetData();
    renderDevice.shaderLevel = 1; // the "_Low" variant
    WeShader* wave = shaders.Load("Shaders.Test.Wave");
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(wave->hasLowVariant);
    EXPECT_TRUE(ShaderCodeHas(wave, "wave low"));
    const d3dx::D3DXHANDLE tint = wave->effect->GetParameterByName(nullptr, "Tint");
    ASSERT_NE(tint, nullptr);
    ASSERT_NE(fonts.GetFont("Arial:16")->texture, nullptr);
    watcher.target = renderTargetManager.Create2D(32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0);
    ASSERT_NE(watcher.target, nullptr);

    Device().SimulateDeviceLoss();
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Lost);
    Device().ClearCallLog();
    renderDevice.shaderLevel = 2; // the reset chooses the plain effect now
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Usable);
    EXPECT_TRUE(watcher.variantDroppedFirst) << "shaders give up their effects before the renderers";
    EXPECT_TRUE(watcher.targetReleasedFirst);

    // Fonts are rasterised again, then the shader comes back, then the targets, then renderers.
    const int font = IndexWhere("CreateTexture ", " 0 21 1");
    const int shader = IndexOfCall("CreatePixelShader");
    const int target = IndexWhere("CreateTexture 32 16 1 1 ", " 0");
    const int renderer =
        IndexOfCall("SetRenderState " + std::to_string(markerState) + " " + std::to_string(resetMarker));
    ASSERT_GE(font, 0);
    EXPECT_LT(font, shader);
    EXPECT_LT(shader, target);
    EXPECT_LT(target, renderer);

    // The effect is a new one from the other file; the handle cached before the loss still works.
    ASSERT_NE(wave->effect, nullptr);
    EXPECT_TRUE(ShaderCodeHas(wave, "wave"));
    const float red[4] = {1, 0, 0, 1};
    // A Tint handle taken from the _Low effect before the loss still sets the new effect's
    // parameter. BeginPass then uploads the four floats 1 0 0 1.
    ASSERT_EQ(wave->effect->SetFloatArray(tint, red, 4), D3D_OK);
    Device().ClearCallLog();
    wave->Begin(7);
    wave->BeginPass(0);
    EXPECT_GE(IndexOfCall("SetShaderConstantF Tint 4"), 0);
    EXPECT_EQ(Device().State().constants[ShaderConstantId("Tint")].values, std::vector<float>({1, 0, 0, 1}));
    wave->EndPass();
    wave->End();
    EXPECT_NE(canvas.effect->effect, nullptr) << "an effect without variants stays through the reset";
}

// Shutdown drops the canvas effect, every font and every shader. Drawing afterwards draws no runs
// and does not fail. A fresh Direct3D object and Start then give the canvas a pixel shader made on
// the new device, and one run is drawn.
TEST_F(DeviceEffects, ShutdownTakesTheCanvasEffectAndTheFonts)
{
    WriteAll();
    ASSERT_TRUE(Start());
    fonts.GetFont("Arial:16");
    ASSERT_EQ(fonts.GetCount(), 1);
    renderDevice.Shutdown();
    EXPECT_EQ(canvas.effect, nullptr);
    EXPECT_EQ(fonts.GetCount(), 0);
    EXPECT_FALSE(shaders.initialised) << "no effect outlives the device it was made on";
    EXPECT_EQ(shaders.GetCount(), 0);
    canvas.BeginFrame();
    canvas.DrawRectangle(0, 0, 4, 4, 0xFFFFFFFFu, nullptr, BLENDMODE_NORMAL);
    canvas.Flush(); // nothing to draw with, and nothing breaks
    EXPECT_EQ(canvas.RunsDrawn(), 0);

    // A second device starts with effects of its own.
    direct3D->Release();
    direct3D = nullptr;
    ASSERT_TRUE(Start());
    ASSERT_NE(canvas.effect, nullptr);
    const PixelShader* pixel = PixelShaderOf(canvas.effect);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(&pixel->GetDevice(), &Device());
    canvas.BeginFrame();
    canvas.DrawRectangle(0, 0, 4, 4, 0xFFFFFFFFu, nullptr, BLENDMODE_NORMAL);
    canvas.Flush();
    EXPECT_EQ(canvas.RunsDrawn(), 1);
}

} // namespace
