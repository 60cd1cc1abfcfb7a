/*
 * Runs the engine object's life through its table of parts. Init walks kStartSteps in order, each
 * step pairing a start with its undo, and a failure undoes the steps begun, newest first. Update
 * and Render drive one frame in a fixed order, and Shutdown frees what the run made before undoing
 * every step. A physics step started at the end of one update is fetched early in the next, so
 * physicsStepRunning links frames, and Shutdown and FreeAll fetch it before freeing. The
 * initialised and shutDown flags make a repeated Init or Shutdown return at once and keep Update
 * and Render silent outside a started engine.
 */
#include "WeEngine.h"

#include "WeAppWindow.h"
#include "WeApplication.h"
#include "WeConfig.h"
#include "WeEngineParts.h"
#include "WeTimer.h"
#include "win32/Win32Cursor.h"
#include "win32/Win32Time.h"
#include "win32/Win32Window.h"

#include <iterator>

namespace
{

// The references point at Init's own arguments, so a StartArguments is valid only during that
// Init.
struct StartArguments
{
    void* instance;
    const WeString& name;
    const WeString& deviceText;
};

// The window the engine was given, or one of its own.
bool MakeWindow(WeEngine& e, const StartArguments& arguments)
{
    if (e.window)
        return true;
    // ownsWindow is set before Create, so a window whose creation fails is still deleted by
    // DeleteOwnWindow when the start is undone.
    e.window = new WeAppWindow();
    e.ownsWindow = true;
    const WeEngineSettings& settings = e.settings;
    // The window carries the device's samples, so that its back buffer is drawn straight into it.
    win32::SetNextWindowSamples(settings.multisampleType);
    // The name serves as both class name and title; the window is shown, maximised only in the
    // Maximised display mode, and is neither topmost nor given the arrow cursor.
    return e.window->Create(arguments.name, arguments.name, settings.menuName, settings.largeIconId,
                            settings.smallIconId, settings.width, settings.height, true, settings.displayMode,
                            settings.windowStyle, settings.displayMode == WeDisplayMode::Maximised, false,
                            false, static_cast<win32::HINSTANCE>(arguments.instance));
}

// A window given to Init stays its caller's.
void DeleteOwnWindow(WeEngine& e)
{
    if (!e.ownsWindow)
        return;
    delete e.window;
    // Cleared so a later MakeWindow builds a fresh window instead of returning early on the
    // deleted pointer.
    e.window = nullptr;
    e.ownsWindow = false;
}

// The steps of Init, in their order, each with what undoes it: a failed start undoes those begun,
// newest first, and Shutdown undoes them all the same way.
struct StartStep
{
    bool (*start)(WeEngine&, const StartArguments&);
    // Null for steps with nothing to undo; UndoSteps skips them.
    void (*undo)(WeEngine&);
    const char* failure; // for the steps that can fail
};

// A part's start that cannot fail, and a part's undoing.
template <void (WeEngineParts::*call)()> bool Begin(WeEngine& e, const StartArguments&)
{
    (e.GetParts().*call)();
    return true;
}

template <void (WeEngineParts::*call)()> void Undo(WeEngine& e)
{
    (e.GetParts().*call)();
}

// Index order is the start order, and undoing runs in reverse. InitAudio has no undo of its own,
// because the audio is shut down through BeginAudio's entry at index 1.
constexpr StartStep kStartSteps[] = {
    {Begin<&WeEngineParts::StartTimer>, Undo<&WeEngineParts::StopTimer>, nullptr},
    // The audio device opens while the window and the renderer are made: it is begun from here.
    {Begin<&WeEngineParts::BeginAudio>, Undo<&WeEngineParts::ShutdownAudio>, nullptr},
    {MakeWindow, DeleteOwnWindow, "Error creating application window!"},
    {[](WeEngine& e, const StartArguments& arguments)
     { return e.GetParts().InitRenderDevice(*e.window, arguments.deviceText, e.settings); },
     Undo<&WeEngineParts::ShutdownRenderDevice>, "Error creating rendering device!"},
    {[](WeEngine& e, const StartArguments&) { return e.GetParts().InitAudio(); }, nullptr,
     "Error creating audio device!"},
    {[](WeEngine& e, const StartArguments&) { return e.GetParts().InitInput(); },
     Undo<&WeEngineParts::ShutdownInput>, "Error creating input device!"},
    {[](WeEngine& e, const StartArguments&) { return e.GetParts().InitPhysics(e.settings); },
     Undo<&WeEngineParts::ShutdownPhysics>, "Error creating physicsdevice!"},
    {Begin<&WeEngineParts::InitUI>, Undo<&WeEngineParts::ShutdownUI>, nullptr},
    {Begin<&WeEngineParts::LoadScreenshotFont>, nullptr, nullptr},
};

// Undoes the steps begun, newest first.
void UndoSteps(WeEngine& e, size_t begun)
{
    // Stops input polling before any part is torn down.
    e.pollInput = false;
    // Counts down from begun-1 to 0; begun 0 undoes nothing. For example, if InitInput (index 5)
    // fails, Init passes 6, and the undo runs ShutdownInput, skips index 4, then
    // ShutdownRenderDevice, DeleteOwnWindow, ShutdownAudio and StopTimer.
    for (size_t step = begun; step-- > 0;)
        if (kStartSteps[step].undo)
            kStartSteps[step].undo(e);
}

} // namespace

// The UI source size comes from the configuration, or 800 x 600 when the keys are absent.
WeEngineSettings::WeEngineSettings()
    : uiSourceWidth(WeConfig::GetInt("UI.Size.SrcW", 800)),
      uiSourceHeight(WeConfig::GetInt("UI.Size.SrcH", 600))
{
}

void WeFrameStats::Reset()
{
    frame = PerFrame{};
    effectNames.Clear();
}

// fixedTick is true only when the value is exactly 1; subsystemParts keeps the given table so that
// SetParts(nullptr) can restore it.
WeEngine::WeEngine(WeEngineParts& givenParts)
    : fixedTick(WeConfig::GetInt("debug.Debugging.FixedTick", 0) == 1), subsystemParts(&givenParts),
      parts(&givenParts)
{
}

void WeEngine::SetParts(WeEngineParts* newParts)
{
    parts = newParts ? newParts : subsystemParts;
}

void WeEngine::SetErrorIfNone(const char* text)
{
    // A part that failed may already have written a more precise text, which this keeps.
    if (lastError.IsEmpty())
        lastError = text;
}

bool WeEngine::Init(void* instance, WeAppWindow* givenWindow, const WeString& name,
                    const WeString& deviceText)
{
    // Returns without touching the window or settings, so a second call with another window has no
    // effect.
    if (initialised)
        return true;
    shutDown = false;
    window = givenWindow;
    lastError = "";
    pollInput = true;
    if (settings.width == 0)
        settings.width = win32::GetSystemMetrics(win32::SM_CXSCREEN);
    if (settings.height == 0)
        settings.height = win32::GetSystemMetrics(win32::SM_CYSCREEN);
    const StartArguments arguments{instance, name, deviceText};
    for (size_t step = 0; step < std::size(kStartSteps); ++step)
    {
        // Each step counts as begun before it runs: a part that fails half-way is undone too.
        if (!kStartSteps[step].start(*this, arguments))
        {
            // step + 1 because the failing step counts as begun.
            UndoSteps(*this, step + 1);
            SetErrorIfNone(kStartSteps[step].failure);
            return false;
        }
    }
    // Hiding and showing once more leaves the display counter where it was; the returned counter
    // tells whether the cursor shows. For example, 0 goes to -1 and back to 0, so cursorShown is
    // true.
    win32::ShowCursor(false);
    cursorShown = win32::ShowCursor(true) >= 0;
    initialised = true;
    return true;
}

WeProfileBlock& WeEngine::ProfileSlot(int32_t slot) const
{
    return timer.profileSlots[slot];
}

void WeEngine::FetchPhysicsStep()
{
    // Fetches only a step that was started; otherwise nothing happens.
    if (!physicsStepRunning)
        return;
    parts->FetchPhysics();
    physicsStepRunning = false;
}

void WeEngine::Update()
{
    if (!initialised)
        return;
    WeProfileBlock& profile = ProfileSlot(kUpdateProfileSlot);
    profile.Start("Engine::Update");
    frameStats.Reset();
    const WeDeviceState deviceState = parts->CheckDevice();
    // Clearing alive ends IsRunning, so Run's frame loop stops after this frame.
    if (deviceState == WeDeviceState::Failed && settings.closeOnDeviceFailure)
    {
        fatalDeviceError = true;
        window->alive = false;
    }
    parts->BeginInputFrame();
    // Render draws only when focused, so a lost device or a background window skips drawing, and
    // input polling too.
    focused = deviceState == WeDeviceState::Usable && win32::IsAppInForeground();
    if (focused && pollInput)
    {
        parts->PollInput();
        // Runs right after the poll, so the screens never see the click.
        if (parts->UseScreenshotClick())
            TakeScreenshot();
    }
    parts->UpdateAudio();
    parts->ClearDebugLines();
    // Collects the step started by the previous update before its debug lines are added to the
    // freshly cleared set.
    FetchPhysicsStep();
    parts->AddPhysicsLines();
    window->PumpMessages();
    parts->ProcessUIEvents();
    // Null when the engine runs without Run, in which case no application update happens.
    if (application)
        application->Update();
    parts->UpdateUI();
    parts->UpdateTimer();
    // The step started here overlaps the rest of the frame and is fetched by the next update.
    if (!physicsStepRunning && physicsOn)
    {
        parts->StartPhysicsStep();
        physicsStepRunning = true;
    }
    parts->LimitFrameRate();
    profile.Stop();
}

void WeEngine::Render()
{
    if (!initialised)
        return;
    WeProfileBlock& profile = ProfileSlot(kRenderProfileSlot);
    profile.Start("WeEngine::Render");
    if (focused)
        DrawFrame();
    profile.Stop();
}

void WeEngine::DrawFrame()
{
    // When the device cannot draw, none of the other drawing calls runs.
    if (!parts->BeginFrame())
        return;
    parts->RenderApplication();
    parts->RenderUI();
    parts->EndFrame();
}

void WeEngine::Shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    // Cleared first, so an Update or Render during teardown does nothing.
    initialised = false;
    pollInput = false;
    // What the run made goes first, while every part that made it is still there.
    parts->LeavePhases();
    parts->DeleteRenderTargetsAndShaders();
    parts->FreeResources(true);
    // A running physics step is collected before the physics part is shut down by the undo below.
    FetchPhysicsStep();
    parts->AddPhysicsLines();
    // Undoes every step, including those whose parts were never used.
    UndoSteps(*this, std::size(kStartSteps));
}

bool WeEngine::ChangeDisplayMode()
{
    const bool changed = parts->ChangeDisplayMode();
    // Maximises only when a window handle exists and the display mode is Maximised.
    if (changed && window && window->handle && settings.displayMode == WeDisplayMode::Maximised)
        win32::ShowWindow(window->handle, win32::SW_MAXIMIZE);
    return changed;
}

bool WeEngine::UpdateCursorVisibility()
{
    // Without a window, the previous state is returned unchanged.
    if (!window || !window->handle)
        return cursorInside;
    win32::RECT client{};
    win32::POINT origin{0, 0};
    win32::POINT cursor{0, 0};
    win32::GetClientRect(window->handle, &client);
    win32::ClientToScreen(window->handle, &origin);
    win32::GetCursorPos(&cursor);
    // The test is half-open: with a client origin x of 100 and a width of 800, x from 100 to 899
    // counts as inside.
    const bool inside = cursor.x >= origin.x && cursor.x < origin.x + client.right && cursor.y >= origin.y &&
                        cursor.y < origin.y + client.bottom;
    // ShowCursor is called only on a change, so each entry hides once and each exit shows once,
    // keeping the display counter balanced.
    if (inside != cursorInside)
    {
        win32::ShowCursor(!inside);
        cursorInside = inside;
    }
    return inside;
}

void WeEngine::ClipCursorToWindow(bool clip)
{
    win32::RECT rect{};
    // The cursor is released when clipping is off, when there is no window, or when the rectangle
    // cannot be read.
    if (clip && window && win32::GetWindowRect(window->handle, &rect))
        win32::ClipCursor(&rect);
    else
        win32::ClipCursor(nullptr);
}

void WeEngine::TakeScreenshot()
{
    win32::SYSTEMTIME now{};
    win32::GetLocalTime(&now);
    // 256 bytes matches what WeFormat writes at most.
    char stamp[256];
    WeFormat(stamp, "%.4d-%.2d-%.2d-%.2d-%.2d-%.2d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
             now.wSecond);
    parts->SaveScreenshot(WeString("Screenshot-") + stamp + ".bmp");
}

void WeEngine::FreeAll()
{
    // A running physics step is collected first; a non-forced free keeps the fixed resources.
    FetchPhysicsStep();
    parts->AddPhysicsLines();
    parts->FreeResources(false);
}
