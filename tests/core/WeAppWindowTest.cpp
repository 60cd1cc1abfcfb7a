/*
 * Tests WeAppWindow through the SDL-backed win32 layer. RecordingWindow logs each handler call
 * into `calls`. The AppWindow fixture creates one window, feeds it pushed SDL key, text, wheel or
 * button events or posted and sent Win32 messages, pumps, and then compares the handler log with
 * the posts the RecordingInputSink captured. The fixture resets the global quitRequested flag and
 * the engine settings around each test, because Alt+F4 sets the flag and other tests read or
 * change the settings.
 */
#include "RecordingInputSink.h"

#include "WeAppWindow.h"
#include "WeEngine.h"
#include "win32/Win32Cursor.h"
#include "win32/Win32Keyboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace win32;

namespace
{

// A window whose handlers write what reached them, the base bodies still running.
class RecordingWindow : public WeAppWindow
{
public:
    // Copies allowClose into the answer, so a test can refuse a close and later accept one; the
    // log entry is written either way.
    void OnClose(bool* allow) override
    {
        calls.push_back("OnClose");
        *allow = allowClose;
    }
    void OnDestroy() override { calls.push_back("OnDestroy"); }
    void OnAltF4() override { calls.push_back("OnAltF4"); }
    void OnSize(int32_t width, int32_t height, uint32_t type) override
    {
        calls.push_back("OnSize " + std::to_string(width) + "x" + std::to_string(height) + " " +
                        std::to_string(type));
    }
    void OnKeyDown(uint32_t key) override
    {
        calls.push_back("OnKeyDown " + std::to_string(key));
        WeAppWindow::OnKeyDown(key);
    }
    void OnKeyUp(uint32_t key) override
    {
        calls.push_back("OnKeyUp " + std::to_string(key));
        WeAppWindow::OnKeyUp(key);
    }
    void OnChar(uint32_t character) override { calls.push_back("OnChar " + std::to_string(character)); }
    void OnMouseMove(int32_t x, int32_t y) override
    {
        calls.push_back("OnMouseMove " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnCommand(int32_t id) override { calls.push_back("OnCommand " + std::to_string(id)); }
    void OnButtonDblClk(int32_t id) override { calls.push_back("OnButtonDblClk " + std::to_string(id)); }
    void OnEditChange(int32_t id) override { calls.push_back("OnEditChange " + std::to_string(id)); }
    void OnBeforePump() override { calls.push_back("OnBeforePump"); }

    // Counts exact matches only, so "OnKeyDown 65" does not match "OnKeyDown 650", and two
    // identical calls count 2.
    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    // Handler calls in arrival order; the fixture's Create empties it, so comparisons start with
    // the first pump.
    std::vector<std::string> calls;
    bool allowClose = true;
};

class AppWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must start false, since the close test expects it false and only Alt+F4 sets it.
        quitRequested = false;
        engine.lastError = "";
        engine.settings = WeEngineSettings();
    }

    void TearDown() override
    {
        quitRequested = false;
        engine.settings = WeEngineSettings();
    }

    // Always uses the class name "WindowTest", which the class-taken and unregister tests depend
    // on.
    bool Create(WeDisplayMode displayMode = WeDisplayMode::Windowed,
                WeWindowStyle windowStyle = WeWindowStyle::Caption, bool arrowCursor = true)
    {
        const bool created = window.Create("WindowTest", "Window test", nullptr, 0, 0, 320, 240, true,
                                           displayMode, windowStyle, false, false, arrowCursor, nullptr);
        // Drops whatever handlers ran during creation, so expected lists such as the Alt+F4 one
        // begin at OnBeforePump.
        window.calls.clear();
        return created;
    }

    // SDL_PushEvent copies the event into SDL's queue, so the local copy may go out of scope
    // before the pump.
    void Push(SDL_Event event) const { SDL_PushEvent(&event); }

    // The window ID comes from this window's SDL window so the pump routes the event here; a
    // nonzero repeat marks an auto-repeated key-down.
    SDL_Event Key(uint32_t type, SDL_Scancode scancode, uint16_t mod = 0, uint8_t repeat = 0) const
    {
        SDL_Event event{};
        event.key.type = type;
        event.key.windowID = SDL_GetWindowID(GetSdlWindow(window.handle));
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        return event;
    }

    // Builds a text-input event carrying the typed characters for this window.
    SDL_Event Text(const char* text) const
    {
        SDL_Event event{};
        event.text.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(GetSdlWindow(window.handle));
        // Copies at most one byte less than the buffer, and the zero-initialised event keeps the
        // last byte zero, so the text is always terminated.
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        return event;
    }

    // Declared before the window, so the sink is installed before the window is created and is
    // destroyed after it.
    RecordingInputSink sink;
    RecordingWindow window;
};

// For each style, the client area stays 320 x 240 and the outer size matches WeGetWindowFrame. The
// window is centred by half the leftover screen; a 1024-wide screen and a 326-wide frame give left
// = (1024 - 326) / 2 = 349.
TEST_F(AppWindow, AWindowedWindowIsCentredWithTheFrameOfItsStyle)
{
    for (const WeWindowStyle style : {WeWindowStyle::PopUp, WeWindowStyle::Caption, WeWindowStyle::Overlapped,
                                      WeWindowStyle::CaptionMinimise})
    {
        // A separate window per style, independent of the fixture's window.
        RecordingWindow each;
        ASSERT_TRUE(each.Create("WindowTest", "", nullptr, 0, 0, 320, 240, false, WeDisplayMode::Windowed,
                                style, false, false, true, nullptr));
        const WeWindowFrame frame = WeGetWindowFrame(style, 320, 240);
        RECT outer{}, client{};
        GetWindowRect(each.handle, &outer);
        GetClientRect(each.handle, &client);
        EXPECT_EQ(client.right, 320) << int32_t(style);
        EXPECT_EQ(client.bottom, 240) << int32_t(style);
        EXPECT_EQ(outer.right - outer.left, frame.outerWidth) << int32_t(style);
        EXPECT_EQ(outer.bottom - outer.top, frame.outerHeight) << int32_t(style);
        EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - frame.outerWidth) / 2) << int32_t(style);
        EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - frame.outerHeight) / 2) << int32_t(style);
    }
    // Overlapped maps to the full overlapped style and so has a wider frame than Caption for the
    // same client size.
    EXPECT_EQ(WeGetWindowFrame(WeWindowStyle::Overlapped, 320, 240).style, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(WeGetWindowFrame(WeWindowStyle::CaptionMinimise, 320, 240).style,
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_GT(WeGetWindowFrame(WeWindowStyle::Overlapped, 320, 240).outerWidth,
              WeGetWindowFrame(WeWindowStyle::Caption, 320, 240).outerWidth);
}

TEST_F(AppWindow, AFullScreenWindowIsAPopUpAtTheOrigin)
{
    // Full screen ignores centring: the 320 x 240 window sits at the origin and takes the
    // foreground.
    ASSERT_TRUE(Create(WeDisplayMode::FullScreen));
    RECT outer{};
    GetWindowRect(window.handle, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 320);
    EXPECT_EQ(outer.bottom, 240);
    EXPECT_TRUE(window.IsRunning());
    EXPECT_EQ(GetForegroundWindow(), window.handle);
}

// The first window holds "WindowTest", so the fixture's Create fails. It leaves className empty,
// so its Destroy does not unregister the class the first window still uses. Once the first window
// is gone, the name can be registered again.
TEST_F(AppWindow, AClassThatIsTakenFailsWithItsCodeAndLeavesTheOtherClassAlone)
{
    RecordingWindow first;
    ASSERT_TRUE(first.Create("WindowTest", "", nullptr, 0, 0, 64, 64, false, WeDisplayMode::Windowed,
                             WeWindowStyle::Caption, false, false, true, nullptr));
    EXPECT_FALSE(Create());
    EXPECT_EQ(engine.lastError, "Error registering application window class - error #00000582");
    EXPECT_TRUE(window.className.IsEmpty());
    EXPECT_FALSE(window.alive);
    window.Destroy();
    EXPECT_TRUE(IsWindow(first.handle)); // its class is still registered and in use
    first.Destroy();
    EXPECT_TRUE(Create());
}

TEST_F(AppWindow, AHiddenCursorIsShownAgainWhenTheWindowGoes)
{
    // ShowCursor returns the new display count, so subtracting one recovers the count before the
    // probe; each probe is undone by ShowCursor(false).
    const int32_t before = ShowCursor(true) - 1;
    ShowCursor(false);
    ASSERT_TRUE(Create(WeDisplayMode::Windowed, WeWindowStyle::Caption, false));
    EXPECT_EQ(ShowCursor(true), before); // Create lowered it by one
    ShowCursor(false);
    window.Destroy();
    // Destroy raised the count by one, back to before, so the probe reads before + 1.
    EXPECT_EQ(ShowCursor(true), before + 1);
    ShowCursor(false);
}

// The first key-down reaches OnKeyDown as virtual key 65, and its text reaches OnChar as 97. The
// repeated key-down and its second text are not logged. The sink gets the character, not the key
// code, as -97 for both the down and the up.
TEST_F(AppWindow, AKeyStrokePostsItsCharacterNegatedAndItsHandlersOnce)
{
    ASSERT_TRUE(Create());
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
    Push(Text("a"));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 1));
    Push(Text("a"));
    Push(Key(SDL_KEYUP, SDL_SCANCODE_A));
    EXPECT_TRUE(window.PumpMessages());
    EXPECT_EQ(window.Count("OnKeyDown 65"), 1);
    EXPECT_EQ(window.Count("OnChar 97"), 1); // the auto-repeat reaches neither
    EXPECT_EQ(window.Count("OnKeyUp 65"), 1);
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"KeyDown -97", "KeyUp -97"}));
}

// A key with no character still reaches OnKeyDown but posts nothing to the sink.
TEST_F(AppWindow, AnArrowKeyTypesNothing)
{
    ASSERT_TRUE(Create());
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT));
    window.PumpMessages();
    EXPECT_EQ(window.Count("OnKeyDown " + std::to_string(VK_LEFT)), 1);
    EXPECT_TRUE(sink.Take().empty());
}

// A single pump handles the whole chain from Alt+F4 to destruction. Afterwards the window is gone,
// its class is unregistered, quitRequested is set, and further pumps return false.
TEST_F(AppWindow, AltF4AsksToEndTheProgramAndClosesTheWindowInTheSamePump)
{
    ASSERT_TRUE(Create());
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT));
    EXPECT_TRUE(window.PumpMessages());
    EXPECT_TRUE(quitRequested);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"OnBeforePump", "OnAltF4", "OnClose", "OnDestroy"}));
    EXPECT_EQ(window.handle, nullptr);
    EXPECT_FALSE(window.alive);
    EXPECT_TRUE(window.className.IsEmpty()); // the quit message ran Destroy
    EXPECT_FALSE(window.IsRunning());
    EXPECT_FALSE(window.PumpMessages());
}

// Bit 29 of lParam marks the key as pressed with Alt. Alt+Space is answered with 0 and never
// reaches OnKeyDown, while Alt+X reaches it as 88 and the window stays alive.
TEST_F(AppWindow, AltSpaceAndAltWithLettersNeverReachTheDefaultHandling)
{
    ASSERT_TRUE(Create());
    EXPECT_EQ(SendMessageA(window.handle, WM_SYSKEYDOWN, VK_SPACE, LPARAM(1) << 29), 0);
    EXPECT_EQ(window.Count("OnKeyDown 32"), 0);
    SendMessageA(window.handle, WM_SYSKEYDOWN, 'X', LPARAM(1) << 29);
    EXPECT_EQ(window.Count("OnKeyDown 88"), 1);
    EXPECT_TRUE(window.alive);
}

// While left Windows is down, B does not reach OnKeyDown; after its key-up, the same B does.
TEST_F(AppWindow, WhileAWindowsKeyIsHeldKeysGoToTheDefaultHandling)
{
    ASSERT_TRUE(Create());
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LGUI));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_B));
    window.PumpMessages();
    EXPECT_EQ(window.Count("OnKeyDown 66"), 0);
    Push(Key(SDL_KEYUP, SDL_SCANCODE_LGUI));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_B));
    window.PumpMessages();
    EXPECT_EQ(window.Count("OnKeyDown 66"), 1);
}

// With allowClose false, the window survives WM_CLOSE. A permitted close destroys it and still
// returns true from that pump.
TEST_F(AppWindow, ACloseCanBeRefusedAndOtherwiseClosesTheWindow)
{
    ASSERT_TRUE(Create());
    window.allowClose = false;
    PostMessageA(window.handle, WM_CLOSE, 0, 0);
    window.PumpMessages();
    EXPECT_TRUE(window.IsRunning());
    window.allowClose = true;
    PostMessageA(window.handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(window.PumpMessages());
    EXPECT_FALSE(window.alive);
    EXPECT_FALSE(quitRequested); // only Alt+F4 blocks a restart
}

// A quit message arriving while the window is alive ends neither the window nor its class
// registration, unlike the quit that follows Alt+F4.
TEST_F(AppWindow, AStrayQuitMessageIsDroppedWhileTheWindowLives)
{
    ASSERT_TRUE(Create());
    PostQuitMessage(0);
    window.PumpMessages();
    EXPECT_TRUE(window.IsRunning());
    EXPECT_FALSE(window.className.IsEmpty());
}

// Both screen-saver and monitor-power requests sent to the window leave the screen saver disabled,
// while the same request through the default procedure enables it, as the existing comment says.
TEST_F(AppWindow, ScreenSaverRequestsAreRefusedWhileTheWindowExists)
{
    ASSERT_TRUE(Create());
    SDL_DisableScreenSaver();
    SendMessageA(window.handle, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    SendMessageA(window.handle, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    // Without the window's refusal the default handling lets it run.
    DefWindowProcA(window.handle, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    SDL_DisableScreenSaver();
}

// The wParam 32 is the new colour depth; only the Maximised setting makes the window zoomed again.
TEST_F(AppWindow, ADisplayChangeMaximisesTheWindowAgainOnlyInDisplayModeOne)
{
    ASSERT_TRUE(Create());
    engine.settings.displayMode = WeDisplayMode::Windowed;
    SendMessageA(window.handle, WM_DISPLAYCHANGE, 32, 0);
    EXPECT_FALSE(IsZoomed(window.handle));
    engine.settings.displayMode = WeDisplayMode::Maximised;
    SendMessageA(window.handle, WM_DISPLAYCHANGE, 32, 0);
    EXPECT_TRUE(IsZoomed(window.handle));
}

// One wheel step of y = 1 is posted as 120. A left button-down with two clicks posts only
// DoubleClick, with no MouseDown before it.
TEST_F(AppWindow, WheelTurnsAndDoubleClicksArePostedToTheUI)
{
    ASSERT_TRUE(Create());
    SDL_Event wheel{};
    wheel.wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(GetSdlWindow(window.handle));
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    Push(wheel);
    SDL_Event click{};
    click.button.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = wheel.wheel.windowID;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.clicks = 2;
    Push(click);
    window.PumpMessages();
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"MouseWheel 120", "DoubleClick"}));
}

// WM_COMMAND's high word picks the handler: 1 goes to OnCommand, 5 to OnButtonDblClk and 0x300 to
// OnEditChange, while 2 reaches none. The low word is the id passed on. Mouse coordinates stay
// unsigned words, so 0xFFFF arrives as 65535.
TEST_F(AppWindow, MessagesReachTheirHandlersWithTheirWords)
{
    ASSERT_TRUE(Create());
    PostMessageA(window.handle, WM_MOUSEMOVE, 0, MAKELPARAM(0xFFFF, 12)); // -1 as an unsigned word
    PostMessageA(window.handle, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480));
    PostMessageA(window.handle, WM_COMMAND, 1 << 16 | 7, 0);
    PostMessageA(window.handle, WM_COMMAND, 5 << 16 | 8, 0);
    PostMessageA(window.handle, WM_COMMAND, 0x300 << 16 | 9, 0);
    PostMessageA(window.handle, WM_COMMAND, 2 << 16 | 10, 0);
    window.PumpMessages();
    EXPECT_EQ(window.mouseX, 0xFFFFu);
    EXPECT_EQ(window.mouseY, 12u);
    const std::vector<std::string> expected{"OnBeforePump", "OnMouseMove 65535,12", "OnSize 640x480 2",
                                            "OnCommand 7",  "OnButtonDblClk 8",     "OnEditChange 9"};
    EXPECT_EQ(window.calls, expected);
}

// After Destroy, the handle is null and the class is unregistered, so unregistering it again
// fails. Hide is then a no-op and pumps return false.
TEST_F(AppWindow, DestroyUnregistersTheClassAndHideWorksOnlyWhileAlive)
{
    ASSERT_TRUE(Create());
    window.Hide();
    EXPECT_FALSE(IsWindowVisible(window.handle));
    window.Destroy();
    EXPECT_EQ(window.handle, nullptr);
    EXPECT_FALSE(UnregisterClassA("WindowTest", nullptr)); // already gone
    window.Hide();
    EXPECT_FALSE(window.PumpMessages());
}

} // namespace
