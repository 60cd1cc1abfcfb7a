/*
 * Drives the global engine through Init, Update, Render, Shutdown and its helpers, and checks each
 * step by the order of part calls in the RecordingEngineParts log, along with the engine's window,
 * error and focus fields. The Engine fixture points the global application at a
 * LoggingUpdateApplication that writes into the same log, so the application's Update appears
 * among the engine's own calls in one sequence. Tests make named part calls fail through
 * parts.failing and clear parts.log just before the step they check. Two tests at the end cover
 * WeFrameStats and WeProfileBlock on their own.
 */
#include "RecordingEngineParts.h"
#include "StampedName.h"

#include "WeAppWindow.h"
#include "WeEngine.h"
#include "WeTimer.h"
#include "win32/Win32Cursor.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace
{

using Log = std::vector<std::string>;

// An application whose Update goes into the parts' log.
class LoggingUpdateApplication : public WeApplication
{
public:
    // Holds a reference to the fixture's parts, so the fixture must declare parts before the
    // application.
    explicit LoggingUpdateApplication(RecordingEngineParts& parts) : parts(parts) {}
    const char* GetName() override { return "EngineTest"; }
    bool Init() override { return true; }
    bool Exit() override { return true; }
    void Update() override { parts.Add("app Update"); }

private:
    RecordingEngineParts& parts;
};

class Engine : public ::testing::Test
{
protected:
    // The engine reaches the application through this global pointer, and TearDown clears it so
    // that no later test calls an object that has been destroyed.
    void SetUp() override { application = &app; }
    void TearDown() override { application = nullptr; }

    // The two leading arguments are null and no outside window is given; the last argument is the
    // text that the render device must receive (checked at parts.renderDeviceText).
    bool Start() { return engine.Init(nullptr, nullptr, "EngineTest", "device text"); }

    // Only queues the event. The engine sees the lost focus when its message pump runs during a
    // later Update, so callers run one Update before they check.
    void LoseFocus() const
    {
        SDL_Event event{};
        event.window.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(win32::GetSdlWindow(engine.window->handle));
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    }

    RecordingEngineScope scope;
    RecordingEngineParts& parts = scope.parts;
    // Declared after scope and parts because its constructor binds parts.
    LoggingUpdateApplication app{parts};
};

// A failed start undoes a prefix of this order, newest first, and Shutdown ends with the same
// reverse run.
const Log kStartOrder{"StartTimer", "BeginAudio",  "InitRenderDevice", "InitAudio",
                      "InitInput",  "InitPhysics", "InitUI",           "LoadScreenshotFont"};

TEST_F(Engine, InitStartsThePartsInTheirOrderOnAWindowOfItsOwn)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(parts.log, kStartOrder);
    EXPECT_TRUE(engine.initialised);
    ASSERT_NE(engine.window, nullptr);
    EXPECT_TRUE(engine.ownsWindow);
    EXPECT_TRUE(engine.window->IsRunning());
    EXPECT_EQ(parts.renderDeviceText, "device text");
    EXPECT_TRUE(engine.lastError.IsEmpty());
    EXPECT_FALSE(engine.cursorShown); // the engine's window hides the system cursor
}

// A second Init on an engine that has already started returns true without calling any part and
// keeps the window it made before.
TEST_F(Engine, ASecondInitChangesNothing)
{
    ASSERT_TRUE(Start());
    WeAppWindow* window = engine.window;
    parts.log.clear();
    EXPECT_TRUE(Start());
    EXPECT_TRUE(parts.log.empty());
    EXPECT_EQ(engine.window, window);
}

TEST_F(Engine, ASizeOfZeroTakesTheScreens)
{
    // A size of zero is replaced by the screen metrics, and the render device is given that width.
    engine.settings.width = 0;
    engine.settings.height = 0;
    ASSERT_TRUE(Start());
    EXPECT_EQ(engine.settings.width, win32::GetSystemMetrics(win32::SM_CXSCREEN));
    EXPECT_EQ(engine.settings.height, win32::GetSystemMetrics(win32::SM_CYSCREEN));
    EXPECT_EQ(parts.renderDeviceWidth, engine.settings.width);
    // Only a positive device height is required here, not equality with the screen height.
    EXPECT_GT(parts.renderDeviceHeight, 0);
}

// width and height give the requested back buffer; fittedWidth and fittedHeight give the expected
// client area.
struct FitCase
{
    const char* what;
    WeDisplayMode displayMode;
    WeWindowStyle windowStyle;
    int32_t width, height;
    int32_t fittedWidth, fittedHeight;
};

// The offscreen driver's screen is 1024 x 768; a captioned window's frame is 6 x 29. The back
// buffer keeps the size asked for: the device shows it in the smaller window, in its proportions.
TEST_F(Engine, AWindowLargerThanTheScreenIsMadeSmallerInItsShapeAndFullScreenIsNot)
{
    // The client area is fitted into the screen minus the frame (1018 x 739 captioned) with the
    // back buffer's proportions kept. For 1024 x 768 the scale is min(1018/1024, 739/768) =
    // 739/768, so the result is 985 x 739. For 1280 x 720 the scale is 1018/1280, so the height
    // becomes 572.6, rounded to 573. A pop-up has no frame: 2048 x 512 against 1024 x 768 halves
    // to 1024 x 256.
    const FitCase cases[] = {
        {"a window that fits", WeDisplayMode::Windowed, WeWindowStyle::CaptionMinimise, 800, 600, 800, 600},
        {"too high with its caption", WeDisplayMode::Windowed, WeWindowStyle::CaptionMinimise, 1024, 768, 985,
         739},
        {"too wide, the height to the nearest pixel", WeDisplayMode::Windowed, WeWindowStyle::CaptionMinimise,
         1280, 720, 1018, 573},
        {"too wide, no frame", WeDisplayMode::Windowed, WeWindowStyle::PopUp, 2048, 512, 1024, 256},
        {"full screen", WeDisplayMode::FullScreen, WeWindowStyle::PopUp, 2048, 1536, 2048, 1536},
    };
    for (const FitCase& c : cases)
    {
        engine.settings.displayMode = c.displayMode;
        engine.settings.windowStyle = c.windowStyle;
        engine.settings.width = c.width;
        engine.settings.height = c.height;
        ASSERT_TRUE(Start()) << c.what;
        // The settings and the device keep the requested size; only the window is made smaller.
        EXPECT_EQ(engine.settings.width, c.width) << c.what;
        EXPECT_EQ(engine.settings.height, c.height) << c.what;
        EXPECT_EQ(parts.renderDeviceWidth, c.width) << c.what;
        win32::RECT client{};
        win32::GetClientRect(engine.window->handle, &client);
        EXPECT_EQ(client.right, c.fittedWidth) << c.what;
        EXPECT_EQ(client.bottom, c.fittedHeight) << c.what;
        win32::RECT outer{};
        win32::GetWindowRect(engine.window->handle, &outer);
        // A full-screen window's client is as large as the back buffer, so only windowed cases
        // must lie within the 1024 x 768 screen.
        if (c.displayMode != WeDisplayMode::FullScreen)
        {
            EXPECT_GE(outer.left, 0) << c.what;
            EXPECT_GE(outer.top, 0) << c.what;
            EXPECT_LE(outer.right, 1024) << c.what;
            EXPECT_LE(outer.bottom, 768) << c.what;
        }
        // Without this, the next Start would be the no-op second Init and would keep this case's
        // window.
        engine.Shutdown();
    }
}

struct FailureCase
{
    const char* failing;
    const char* text;
    // Each list includes the failing part's own shutdown as well as those of the parts started
    // before it.
    Log undone; // what the failed start shuts down, newest first
};

TEST_F(Engine, AFailedStartLeavesItsTextAndUndoesWhatItStarted)
{
    const FailureCase cases[] = {
        {"InitRenderDevice",
         "Error creating rendering device!",
         {"ShutdownRenderDevice", "ShutdownAudio", "StopTimer"}},
        {"InitAudio", "Error creating audio device!", {"ShutdownRenderDevice", "ShutdownAudio", "StopTimer"}},
        {"InitInput",
         "Error creating input device!",
         {"ShutdownInput", "ShutdownRenderDevice", "ShutdownAudio", "StopTimer"}},
        {"InitPhysics",
         "Error creating physicsdevice!",
         {"ShutdownPhysics", "ShutdownInput", "ShutdownRenderDevice", "ShutdownAudio", "StopTimer"}},
    };
    for (const FailureCase& failure : cases)
    {
        parts.failing = {failure.failing};
        parts.log.clear();
        EXPECT_FALSE(Start()) << failure.failing;
        EXPECT_EQ(engine.lastError, failure.text);
        // Everything logged after the failing call is the undo sequence.
        const int failedAt = parts.IndexOf(failure.failing);
        ASSERT_GE(failedAt, 0);
        EXPECT_EQ(Log(parts.log.begin() + failedAt + 1, parts.log.end()), failure.undone) << failure.failing;
        EXPECT_EQ(engine.window, nullptr);
        EXPECT_FALSE(engine.initialised);
        // A failed start leaves no window, no initialised flag and no input polling behind.
        EXPECT_FALSE(engine.pollInput);
        // Another start with other settings begins from nothing and succeeds.
        parts.failing.clear();
        parts.log.clear();
        ASSERT_TRUE(Start()) << failure.failing;
        EXPECT_EQ(parts.log, kStartOrder);
        // Shuts down so that the next case's Start is a full start again.
        engine.Shutdown();
    }
}

TEST_F(Engine, TheFailingPartsOwnTextWinsOverTheGenericOne)
{
    parts.failing = {"InitAudio"};
    // When the failing part has set its own text, lastError keeps that text instead of the generic
    // audio message.
    parts.audioOwnText = "Error: Cannot create OpenAL device";
    EXPECT_FALSE(Start());
    EXPECT_EQ(engine.lastError, "Error: Cannot create OpenAL device");
}

TEST_F(Engine, AWindowThatCannotBeMadeGivesTheWindowsOwnText)
{
    // Takes the window class name that this fixture's engine registers, so the engine's
    // registration fails.
    win32::WNDCLASSEXA taken{};
    taken.lpfnWndProc = win32::DefWindowProcA;
    taken.lpszClassName = "EngineTest";
    ASSERT_TRUE(win32::RegisterClassExA(taken));
    EXPECT_FALSE(Start());
    EXPECT_EQ(engine.lastError, "Error registering application window class - error #00000582");
    // The window failure comes before the render device is started.
    EXPECT_EQ(parts.IndexOf("InitRenderDevice"), -1);
    EXPECT_EQ(engine.window, nullptr);
    // This unregistration succeeds only if the class is still registered, and after it the engine
    // can register the class and start.
    EXPECT_TRUE(win32::UnregisterClassA("EngineTest", nullptr)); // the failure left the class alone
    EXPECT_TRUE(Start());
}

TEST_F(Engine, AnUpdateRunsThePartsInTheirOrder)
{
    ASSERT_TRUE(Start());
    parts.log.clear();
    engine.Update();
    const Log expected{"CheckDevice",     "BeginInputFrame", "PollInput",       "UpdateAudio",
                       "ClearDebugLines", "AddPhysicsLines", "ProcessUIEvents", "app Update",
                       "UpdateUI",        "UpdateTimer",     "LimitFrameRate"};
    EXPECT_EQ(parts.log, expected);
    EXPECT_TRUE(engine.focused);
    parts.log.clear();
    engine.Render();
    // The application renders between the device's BeginFrame and the UI.
    EXPECT_EQ(parts.log, (Log{"BeginFrame", "RenderApplication", "RenderUI", "EndFrame"}));
    // Update and Render are each timed in their own slot of the global timer.
    EXPECT_GE(timer.profileSlots[WeEngine::kUpdateProfileSlot].totalStops, 1);
    EXPECT_STREQ(timer.profileSlots[WeEngine::kRenderProfileSlot].label, "WeEngine::Render");
}

TEST_F(Engine, AFrameTheDeviceCannotBeginDrawsNothingElse)
{
    ASSERT_TRUE(Start());
    engine.Update();
    parts.failing.insert("BeginFrame");
    parts.log.clear();
    engine.Render();
    // When BeginFrame fails, Render calls nothing else, EndFrame included.
    EXPECT_EQ(parts.log, Log{"BeginFrame"});
}

TEST_F(Engine, InTheBackgroundTheUpdateStillRunsButInputIsNotPolledAndNothingIsDrawn)
{
    ASSERT_TRUE(Start());
    LoseFocus();
    engine.Update(); // its message pump sees the focus go
    parts.log.clear();
    // The second Update is the first one that runs entirely in the background.
    engine.Update();
    EXPECT_FALSE(engine.focused);
    EXPECT_EQ(parts.IndexOf("PollInput"), -1);
    EXPECT_GE(parts.IndexOf("app Update"), 0);
    EXPECT_GE(parts.IndexOf("UpdateTimer"), 0);
    EXPECT_GE(parts.IndexOf("ProcessUIEvents"), 0);
    parts.log.clear();
    engine.Render();
    // Without focus, Render does not even begin a frame.
    EXPECT_TRUE(parts.log.empty());
}

TEST_F(Engine, ADeviceBeyondResetClosesTheRunOnlyWhenTheSettingsSaySo)
{
    ASSERT_TRUE(Start());
    // Reports the device as failed beyond reset on every CheckDevice.
    parts.deviceState = WeDeviceState::Failed;
    engine.settings.closeOnDeviceFailure = false;
    engine.Update();
    EXPECT_TRUE(engine.window->alive);
    // With closing turned off, the run goes on but the engine counts itself as unfocused.
    EXPECT_FALSE(engine.focused);
    engine.settings.closeOnDeviceFailure = true;
    engine.Update();
    EXPECT_TRUE(engine.fatalDeviceError);
    // With closing turned on, the window stops running and the engine records a fatal device
    // error.
    EXPECT_FALSE(engine.window->IsRunning());
}

TEST_F(Engine, APhysicsStepStartedInOneUpdateIsFetchedInTheNext)
{
    ASSERT_TRUE(Start());
    engine.physicsOn = true;
    engine.Update();
    // The first Update only starts the step; there is nothing to fetch yet.
    EXPECT_EQ(parts.Count("StartPhysicsStep"), 1);
    EXPECT_EQ(parts.IndexOf("FetchPhysics"), -1);
    EXPECT_TRUE(engine.physicsStepRunning);
    parts.log.clear();
    engine.Update();
    // The step is fetched before the physics debug lines are drawn from its results.
    EXPECT_LT(parts.IndexOf("FetchPhysics"), parts.IndexOf("AddPhysicsLines"));
    EXPECT_GE(parts.IndexOf("FetchPhysics"), 0);
    parts.log.clear();
    engine.Shutdown();
    // Shutdown fetches a step that is still running before physics is shut down.
    EXPECT_LT(parts.IndexOf("FetchPhysics"), parts.IndexOf("ShutdownPhysics"));
}

TEST_F(Engine, ShutdownStopsEverythingInItsOrderOnce)
{
    ASSERT_TRUE(Start());
    parts.log.clear();
    engine.Shutdown();
    // What the run made, then the parts in the reverse of their start, as a failed start stops them.
    const Log expected{"LeavePhases",          "DeleteRenderTargetsAndShaders",
                       "FreeResources forced", "AddPhysicsLines",
                       "ShutdownUI",           "ShutdownPhysics",
                       "ShutdownInput",        "ShutdownRenderDevice",
                       "ShutdownAudio",        "StopTimer"};
    EXPECT_EQ(parts.log, expected);
    EXPECT_EQ(engine.window, nullptr);
    parts.log.clear();
    // After Shutdown, a further Shutdown, Update and Render all call no part.
    engine.Shutdown();
    engine.Update();
    engine.Render();
    EXPECT_TRUE(parts.log.empty());
}

TEST_F(Engine, FreeAllKeepsTheFixedResources)
{
    ASSERT_TRUE(Start());
    parts.log.clear();
    engine.FreeAll();
    // Unlike Shutdown, this frees resources without the forced variant and leaves the parts
    // running.
    EXPECT_EQ(parts.log, (Log{"AddPhysicsLines", "FreeResources"}));
}

TEST_F(Engine, TheScreenshotIsNamedAfterTheLocalTime)
{
    // Works without Start; the saved name is the fixed prefix, a stamp and .bmp.
    engine.TakeScreenshot();
    ASSERT_EQ(parts.log.size(), 1u);
    EXPECT_TRUE(IsStampedName(parts.log[0], "SaveScreenshot Screenshot-", ".bmp")) << parts.log[0];
}

TEST_F(Engine, APrintScreenClickIsTakenRightAfterThePollAndOnlyWhenInputIsPolled)
{
    ASSERT_TRUE(Start());
    parts.log.clear();
    parts.screenshotClicked = true;
    engine.Update();
    const int poll = parts.IndexOf("PollInput");
    ASSERT_GE(poll, 0);
    // Makes sure both entries after the poll exist before they are indexed.
    ASSERT_LT(poll + 2, int(parts.log.size()));
    EXPECT_TRUE(IsStampedName(parts.log[poll + 1], "SaveScreenshot Screenshot-", ".bmp"))
        << parts.log[poll + 1];
    // The screenshot is taken between the poll that reports the click and the audio update.
    EXPECT_EQ(parts.log[poll + 2], "UpdateAudio");
    LoseFocus();
    engine.Update(); // its message pump sees the focus go
    parts.log.clear();
    parts.screenshotClicked = true;
    engine.Update();
    // Unfocused, the input is not polled, so the click flag leads to no screenshot.
    EXPECT_EQ(parts.IndexOf("PollInput"), -1);
    for (const std::string& event : parts.log)
        EXPECT_EQ(event.rfind("SaveScreenshot", 0), std::string::npos) << event;
}

TEST_F(Engine, ADisplayModeChangeMaximisesAMaximisedWindowAgain)
{
    engine.settings.displayMode = WeDisplayMode::Maximised;
    engine.settings.windowStyle = WeWindowStyle::Overlapped;
    ASSERT_TRUE(Start());
    // Restores the window so the test can check that ChangeDisplayMode maximises it again.
    win32::ShowWindow(engine.window->handle, win32::SW_RESTORE);
    EXPECT_TRUE(engine.ChangeDisplayMode());
    EXPECT_TRUE(win32::IsZoomed(engine.window->handle));
    parts.failing = {"ChangeDisplayMode"};
    win32::ShowWindow(engine.window->handle, win32::SW_RESTORE);
    // When the part's display mode change fails, the call returns false and leaves the window
    // restored.
    EXPECT_FALSE(engine.ChangeDisplayMode());
    EXPECT_FALSE(win32::IsZoomed(engine.window->handle));
}

TEST_F(Engine, TheCursorIsHiddenWhenItComesIntoTheClientAreaAndOnlyThen)
{
    ASSERT_TRUE(Start());
    win32::POINT origin{0, 0};
    win32::ClientToScreen(engine.window->handle, &origin);
    // Puts the cursor 10 pixels inside the client area.
    win32::SetCursorPos(origin.x + 10, origin.y + 10);
    engine.cursorInside = false; // as if it had been outside
    // ShowCursor returns the counter after its change, so raising it and subtracting one reads the
    // current counter, and the next line lowers it back; for a counter of 0, raising gives 1 and
    // before is 0.
    const int32_t before = win32::ShowCursor(true) - 1;
    win32::ShowCursor(false);
    EXPECT_TRUE(engine.UpdateCursorVisibility());
    EXPECT_TRUE(engine.cursorInside);
    EXPECT_TRUE(engine.UpdateCursorVisibility()); // no change: the counter stays
    EXPECT_EQ(win32::ShowCursor(true), before);   // lowered once, raised again here
}

TEST(FrameStats, ResetClearsTheFrameButKeepsTheActorCount)
{
    // Reset clears the per-frame counts and effect names but keeps actorCount, which is not per
    // frame.
    WeFrameStats stats;
    stats.frame.drawCalls = 5;
    stats.frame.drawnAlpha = 2;
    stats.actorCount = 7;
    stats.effectNames.PushBack("Effect");
    stats.Reset();
    EXPECT_EQ(stats.frame.drawCalls, 0);
    EXPECT_EQ(stats.frame.drawnAlpha, 0);
    EXPECT_EQ(stats.actorCount, 7);
    EXPECT_TRUE(stats.effectNames.IsEmpty());
}

TEST(ProfileBlock, EverySixtyFourthStopFoldsTheTicksToTheirAverage)
{
    WeProfileBlock block;
    block.Start("site");
    const int64_t firstStart = block.startTick;
    // Start on a block that is already running changes neither its start tick nor its label.
    block.Start("ignored"); // already started
    EXPECT_EQ(block.startTick, firstStart);
    EXPECT_STREQ(block.label, "site");
    block.Stop();
    // Makes 62 more Start and Stop pairs, which with the first stop gives 63.
    for (int i = 1; i < 63; ++i)
    {
        block.Start("site");
        block.Stop();
    }
    EXPECT_EQ(block.totalStops, 63);
    EXPECT_EQ(block.averageStops, 63);
    const int64_t before = block.accumulatedTicks;
    block.Start("site");
    block.Stop();
    // The ticks of the 64th measurement.
    const int64_t last = block.stopTick - block.startTick;
    EXPECT_EQ(block.averageStops, 1);
    // On the 64th stop the accumulated ticks are divided by 64, and that average then counts as
    // one stop.
    EXPECT_EQ(block.accumulatedTicks, (before + last) / 64);
    EXPECT_TRUE(block.stopped);
    block.Stop(); // not started: nothing
    // A Stop on a block that is not running does not count.
    EXPECT_EQ(block.totalStops, 64);
}

} // namespace
