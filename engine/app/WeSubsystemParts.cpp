/*
 * Forwards each hook of the engine's parts table to one of the program's global managers and
 * devices, so the engine drives start-up, the frame and shutdown through the table alone. The
 * engine decides the order in which the hooks are called; a hook only fixes the order of its own
 * steps, such as freeing fonts before textures. After every change to the render device's back
 * buffer, the new size is passed on to input.
 */
#include "WeSubsystemParts.h"

#include "WeAppWindow.h"
#include "WeApplication.h"
#include "WeAudioDevice.h"
#include "WeCanvas.h"
#include "WeDebugRenderer.h"
#include "WeEngine.h"
#include "WeFont.h"
#include "WeInput.h"
#include "WeLocalization.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModel.h"
#include "WePhaseStack.h"
#include "WeRandom.h"
#include "WeRenderDevice.h"
#include "WeRenderTarget.h"
#include "WeShader.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "WeUIMain.h"
#include "com/Com.h"
#include "physics/WePhysics.h"

namespace
{

// The real subsystems.
class WeSubsystemParts final : public WeEngineParts
{
public:
    // Calls the overload without arguments, not the seeded one defined in WeRandom.cpp.
    void FillRandomTable() override { WeFillRandomTable(); }
    void InitializeCom() override { com::CoInitialize(nullptr); }
    bool CreateDirect3D() override
    {
        // The Direct3D object is kept on the render device, where ReleaseDirect3D later finds it;
        // a null result is reported as a failed start.
        renderDevice.direct3D = d3d9::Direct3DCreate9(d3d9::D3D_SDK_VERSION);
        return renderDevice.direct3D != nullptr;
    }
    void LoadLanguages() override { localization.LoadAll(); }
    void ReleaseDirect3D() override
    {
        // Releases only an object that exists and then clears the pointer, so a second call, or a
        // call after a failed create, does nothing.
        if (renderDevice.direct3D)
            renderDevice.direct3D->Release();
        renderDevice.direct3D = nullptr;
    }
    void UninitializeCom() override { com::CoUninitialize(); }

    void StartTimer() override { timer.Start(); }
    void BeginAudio() override { audioDevice.BeginOpen(); }
    bool InitRenderDevice(const WeAppWindow& window, const WeString& deviceText,
                          const WeEngineSettings& settings) override
    {
        const bool started = renderDevice.Init(
            window.instance, win32::GetSdlWindow(window.handle), deviceText, settings.width, settings.height,
            settings.multisampleType, settings.multisampleQuality, settings.verticalSync,
            settings.displayMode, settings.reflectionQuality, settings.multithreaded);
        // Runs whether or not the start succeeded, so input always holds the size the device
        // reports after the attempt.
        WePassBackBufferSizeToInput();
        return started;
    }
    bool InitAudio() override { return audioDevice.Init(); }
    bool InitInput() override { return input.Init(win32::GetModuleHandleA(nullptr), true); }
    bool InitPhysics(const WeEngineSettings& settings) override
    {
        return physics.Init(settings.gravity, settings.physicsFlag);
    }
    void InitUI() override { uiMain.Init(); }
    // Only asks the font manager for this font; the returned font is not kept here.
    void LoadScreenshotFont() override { fonts.GetFont("Arial:14"); }

    WeDeviceState CheckDevice() override { return renderDevice.CheckDevice(); }
    void BeginInputFrame() override { input.BeginFrame(); }
    void PollInput() override { input.Poll(); }
    bool UseScreenshotClick() override { return input.UseKeyClicked(WeInput::kScreenshotKey); }
    void UpdateAudio() override { audioDevice.Update(); }
    void ClearDebugLines() override { debugRenderer.ClearLines(); }
    void FetchPhysics() override { physics.FetchResults(); }
    void AddPhysicsLines() override { debugRenderer.AddPhysicsLines(); }
    void ProcessUIEvents() override { uiMain.ProcessEvents(); }
    void UpdateUI() override { uiMain.Update(); }
    void UpdateTimer() override { timer.Update(); }
    void StartPhysicsStep() override { physics.Simulate(); }
    void LimitFrameRate() override { timer.LimitFrameRate(); }
    bool BeginFrame() override { return renderDevice.BeginFrame(); }
    void RenderApplication() override
    {
        // With no application set, the canvas frame is not begun either, so nothing is drawn and
        // nothing is flushed.
        if (!application)
            return;
        // The application draws only between the canvas's BeginFrame and Flush, so its canvas work
        // is sent within the same frame.
        canvas.BeginFrame();
        application->Render();
        canvas.Flush();
    }
    void RenderUI() override { uiMain.Render(); }
    void EndFrame() override { renderDevice.EndFrame(); }

    void LeavePhases() override { phaseStack.LeaveAll(); }
    void DeleteRenderTargetsAndShaders() override
    {
        // Render targets are freed before shaders.
        renderTargetManager.FreeAll();
        shaders.FreeAll();
    }
    void FreeResources(bool forced) override
    {
        // Fonts release their pages through the texture manager: they go before it frees every
        // texture, or they would release freed pages (and a later pass would draw from them).
        if (forced)
            fonts.FreeAll();
        // Prototypes go every time: their meshes are not the mesh manager's, so nothing would
        // take the freed materials out of them.
        modelManager.FreeAll();
        // The forced flag goes on to each of these managers; what it changes is up to each of
        // them.
        meshManager.FreeAll(forced);
        materialManager.FreeAll(forced);
        textures.FreeAll(forced);
    }
    void ShutdownPhysics() override { physics.Shutdown(); }
    void ShutdownAudio() override { audioDevice.Shutdown(); }
    void ShutdownRenderDevice() override { renderDevice.Shutdown(); }
    void ShutdownInput() override { input.Shutdown(); }
    void StopTimer() override { timer.Stop(); }
    void ShutdownUI() override { uiMain.Shutdown(); }

    bool ChangeDisplayMode() override
    {
        // As after InitRenderDevice, the size goes to input whether or not the change succeeded.
        const bool changed = renderDevice.ChangeDisplayMode();
        WePassBackBufferSizeToInput();
        return changed;
    }
    bool SaveScreenshot(const WeString& fileName) override
    {
        // The device gets the raw bytes of the name.
        return renderDevice.SaveScreenshot(fileName.GetData());
    }
};

} // namespace

// A function-local static: built on the first call and the same object on every later call, so
// every caller shares one table.
WeEngineParts& WeGetSubsystemParts()
{
    static WeSubsystemParts parts;
    return parts;
}

void WePassBackBufferSizeToInput()
{
    // Reads the size back from the device rather than taking it as an argument, so input always
    // matches what the device actually holds.
    input.SetBackBufferSize(renderDevice.BackBufferWidth(), renderDevice.BackBufferHeight());
}

void WeSetBackBufferSize(int32_t width, int32_t height)
{
    // The device is sized first, so the size passed on is the one the device stores.
    renderDevice.SetBackBufferSize(width, height);
    WePassBackBufferSizeToInput();
}
