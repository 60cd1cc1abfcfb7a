/*
 * Tests the global input object: first over scripted DirectInput devices, whose state bytes and
 * returned results come from script and whose calls are recorded in it, then over SDL events sent
 * to a real window. The Input fixture's Frame is BeginFrame followed by Poll. BeginFrame clears
 * the values that last only one frame; Poll reads each device, updates the pressed and clicked
 * arrays and clickedCount, and posts key, move and button events to the RecordingInputSink that
 * the fixture installs. Most checks look at the difference between pressed, clicked and the
 * consuming Use calls, and at which events are posted in which order.
 */
#include "RecordingEngineParts.h"
#include "RecordingInputSink.h"
#include "ScriptedDirectInput.h"

#include "WeAppWindow.h"
#include "WeInput.h"
#include "WeSubsystemParts.h"
#include "win32/Win32Cursor.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dinput;

namespace
{

class Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global input keeps its arrays between tests: two empty frames clear them.
        input.BeginFrame();
        input.BeginFrame();
    }

    // Init on an input that has already started returns true and does nothing, so each test must
    // shut down for the next one's Init to make its devices again.
    void TearDown() override { input.Shutdown(); }

    void Frame()
    {
        // BeginFrame must come first: it zeroes the movement from the frame before Poll reads the
        // new state.
        input.BeginFrame();
        input.Poll();
    }

    // A keyboard state byte with its high bit set reads as pressed.
    void Key(uint8_t code, bool down) { script.keyboard.state[code] = down ? 0x80 : 0; }
    void Button(int32_t button, bool down)
    {
        // Reads the mouse's raw state buffer as DIMOUSESTATE2, whose button bytes also use the
        // high bit.
        reinterpret_cast<DIMOUSESTATE2*>(script.mouse.state)->rgbButtons[button] = down ? 0x80 : 0;
    }

    // Gives the text the sink records for a key event: the kind, a space, then the code.
    static std::string Posted(const char* kind, int32_t code) { return kind + (" " + std::to_string(code)); }

    RecordingEngineScope scope;
    // The sink installed last receives the posts, so this one takes over from the program's sink
    // for the test.
    RecordingInputSink sink;
    ScriptedInputScope scripted;
    InputScript& script = scripted.script;
};

// Each creation step fails in turn, and each sets its own text.
TEST_F(Input, EachFailingStartStepLeavesItsOwnText)
{
    script.failCreation = true;
    EXPECT_FALSE(input.Init(nullptr, true));
    EXPECT_EQ(engine.lastError, "Error: Cannot initialize DirectInput");
    script.failCreation = false;
    script.keyboard.failCreation = true;
    EXPECT_FALSE(input.Init(nullptr, true));
    EXPECT_EQ(engine.lastError, "Error: Cannot create keyboard device");
    // A failure after DirectInput was created releases it again.
    EXPECT_EQ(input.directInput, nullptr);
    script.keyboard.failCreation = false;
    script.mouse.failCreation = true;
    EXPECT_FALSE(input.Init(nullptr, true));
    EXPECT_EQ(engine.lastError, "Error: Cannot create mouse device");
    // A mouse failure also releases the keyboard that was already made.
    EXPECT_EQ(input.keyboard, nullptr);
    EXPECT_FALSE(input.initialised);
}

TEST_F(Input, TheDevicesGetTheirFormatsLevelsAndAcquisition)
{
    ASSERT_TRUE(input.Init(nullptr, true));
    EXPECT_EQ(input.controller, nullptr); // none attached, no error
    const std::vector<std::string> expected{"SetDataFormat", "SetCooperativeLevel", "SetBufferSize",
                                            "Acquire"};
    EXPECT_EQ(script.keyboard.calls, expected);
    // With true as the second argument, the Windows key is also turned off for the keyboard.
    EXPECT_EQ(script.keyboard.cooperativeFlags, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
    EXPECT_EQ(script.mouse.cooperativeFlags, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_TRUE(input.Init(nullptr, true)); // already: nothing more
    EXPECT_EQ(script.keyboard.calls.size(), expected.size());
    input.Shutdown();
    // Shutdown ends with the keyboard unacquired.
    EXPECT_EQ(script.keyboard.calls.back(), "Unacquire");
    engine.settings.keyboardFlag = true;
    ASSERT_TRUE(input.Init(nullptr, false));
    // Started with false and with settings.keyboardFlag set, the keyboard's flags do not include
    // DISCL_NOWINKEY.
    EXPECT_EQ(script.keyboard.cooperativeFlags, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
}

TEST_F(Input, AHeldKeyIsClickedInItsFirstFrameOnlyAndPostedOnItsChanges)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    Key(DIK_A, true);
    Frame();
    EXPECT_TRUE(input.KeyPressed(DIK_A));
    EXPECT_TRUE(input.KeyClicked(DIK_A));
    EXPECT_TRUE(input.SomethingClicked());
    // The move every frame, after the keys; no window, so the cursor reads 0, 0.
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{Posted("KeyDown", DIK_A), "MouseMove 0 0 0"}));
    Frame();
    EXPECT_TRUE(input.KeyPressed(DIK_A));
    // A key is clicked only in the frame in which it goes down, even though it is still pressed.
    EXPECT_FALSE(input.KeyClicked(DIK_A));
    EXPECT_FALSE(input.SomethingClicked());
    EXPECT_EQ(sink.Take(), std::vector<std::string>{"MouseMove 0 0 0"});
    Key(DIK_A, false);
    Frame();
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{Posted("KeyUp", DIK_A), "MouseMove 0 0 0"}));
    // Releasing a key posts KeyUp but does not click it.
    EXPECT_FALSE(input.KeyClicked(DIK_A));
}

TEST_F(Input, KeysArePostedInCodeOrderAndModifiersTakeEitherSide)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    Key(DIK_RMENU, true);
    Key(DIK_RSHIFT, true);
    Key(DIK_Q, true);
    Frame();
    EXPECT_TRUE(input.alt);
    EXPECT_TRUE(input.shift);
    EXPECT_FALSE(input.ctrl);
    // Posted in ascending scan code, not in the order the keys were set, and the right-hand
    // modifiers set alt and shift.
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{Posted("KeyDown", DIK_Q), Posted("KeyDown", DIK_RSHIFT),
                                                     Posted("KeyDown", DIK_RMENU), "MouseMove 0 0 0"}));
    // Each of the three new presses counts as one click.
    EXPECT_EQ(input.clickedCount, 3);
}

TEST_F(Input, AButtonIsClickedWhenItIsReleased)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    Button(0, true);
    Button(1, true);
    Frame();
    EXPECT_TRUE(input.MousePressed(0));
    // Unlike a key, a button is not clicked on its press.
    EXPECT_FALSE(input.MouseClicked(0));
    // The move, then the buttons in their order: which of them count is the sink's to say.
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"MouseMove 0 0 0", "MouseDown 0 1", "MouseDown 1 1"}));
    Button(0, false);
    Button(1, false);
    Frame();
    EXPECT_TRUE(input.MouseClicked(0));
    EXPECT_TRUE(input.MouseClicked(1));
    // The release clicks both buttons and posts MouseUp after the move.
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"MouseMove 0 0 0", "MouseUp 0", "MouseUp 1"}));
}

TEST_F(Input, MovementAndTheWheelAreThisFramesOnly)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    auto* mouse = reinterpret_cast<DIMOUSESTATE2*>(script.mouse.state);
    mouse->lX = 4;
    mouse->lY = -2;
    mouse->lZ = 240;
    Frame();
    EXPECT_EQ(input.mouseMovedX, 4);
    EXPECT_EQ(input.mouseMovedY, -2);
    EXPECT_EQ(input.mouseMovedZ, 240);
    // The move carries the cursor position (0, 0 without a window) and then the wheel.
    EXPECT_EQ(sink.Take(), std::vector<std::string>{"MouseMove 0 0 240"});
    input.BeginFrame();
    EXPECT_EQ(input.mouseMovedX, 0);
    EXPECT_EQ(input.mouseMovedZ, 0);
}

TEST_F(Input, AClickIsConsumedOnceAndIndicesOutsideTheArraysChangeNothing)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    Key(DIK_SPACE, true);
    Frame();
    EXPECT_EQ(input.clickedCount, 1);
    // UseKeyClicked returns the click once and lowers clickedCount.
    EXPECT_TRUE(input.UseKeyClicked(DIK_SPACE));
    EXPECT_FALSE(input.UseKeyClicked(DIK_SPACE));
    EXPECT_EQ(input.clickedCount, 0);
    EXPECT_FALSE(input.SomethingClicked());
    // Indices below zero or past the 256 keys return false and leave the counts alone.
    for (const int32_t index : {-1, 256, 1000})
    {
        EXPECT_FALSE(input.UseKeyClicked(index));
        EXPECT_FALSE(input.KeyPressed(index));
        EXPECT_FALSE(input.UseKeyPressed(index));
    }
    EXPECT_FALSE(input.UseMouseClicked(8));
    EXPECT_FALSE(input.MouseClicked(-1));
    // Index 128 is past the last controller button, which is 127 in the next test.
    EXPECT_FALSE(input.UseJoyClicked(128));
    EXPECT_FALSE(input.JoyPressed(128));
    EXPECT_EQ(input.clickedCount, 0);
    EXPECT_TRUE(input.UseKeyPressed(DIK_SPACE));
    // UseKeyPressed also consumes the pressed state for the rest of the frame.
    EXPECT_FALSE(input.KeyPressed(DIK_SPACE));
}

TEST_F(Input, ThePrintScreenClickIsTheEnginesToTakeAndThenNotLeftClicked)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    Key(DIK_SYSRQ, true);
    Frame();
    EXPECT_TRUE(input.KeyClicked(DIK_SYSRQ));
    // UseScreenshotClick takes the SYSRQ click and lowers clickedCount with it.
    EXPECT_TRUE(WeGetSubsystemParts().UseScreenshotClick());
    EXPECT_FALSE(input.KeyClicked(DIK_SYSRQ));
    EXPECT_FALSE(input.SomethingClicked());
    EXPECT_FALSE(WeGetSubsystemParts().UseScreenshotClick()); // one click, one screenshot
}

TEST_F(Input, ALostKeyboardIsReacquiredAndReadAfreshSoHeldKeysOfThePastAreNotClicked)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    Key(DIK_LMENU, true);
    Key(DIK_TAB, true);
    Frame(); // Alt+Tab, then the focus goes
    // Clears the arrays as a frame without focus would.
    input.BeginFrame();
    Key(DIK_LMENU, false);
    Key(DIK_TAB, false);
    script.keyboard.calls.clear();
    // The next GetDeviceState returns input lost, and the keyboard is then unacquired without its
    // state being used.
    script.keyboard.nextResults = {DIERR_INPUTLOST};
    Frame();
    EXPECT_EQ(script.keyboard.calls, (std::vector<std::string>{"GetDeviceState", "Unacquire"}));
    EXPECT_FALSE(input.KeyPressed(DIK_LMENU));
    EXPECT_TRUE(input.keyboardLost);
    script.keyboard.calls.clear();
    // The next GetDeviceState returns not acquired, so the keyboard is acquired and its state is
    // read again within the same poll.
    script.keyboard.nextResults = {DIERR_NOTACQUIRED};
    Frame();
    EXPECT_EQ(script.keyboard.calls,
              (std::vector<std::string>{"GetDeviceState", "Acquire", "GetDeviceState"}));
    EXPECT_FALSE(input.keyboardLost);
    // The fresh read has both keys up, so the keys held before the loss produce no click.
    EXPECT_FALSE(input.KeyClicked(DIK_LMENU));
    EXPECT_FALSE(input.KeyClicked(DIK_TAB));
    EXPECT_FALSE(input.SomethingClicked());
}

TEST_F(Input, ReacquireReportsWhetherEveryReadNowCounts)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    // The controller's starting value only shows whether it is written.
    HRESULT keyboardResult = DIERR_NOTACQUIRED, mouseResult = DI_OK, controllerResult = -1;
    EXPECT_FALSE(input.ReacquireDevices(&keyboardResult, &mouseResult, &controllerResult)); // no controller
    // The keyboard was reacquired, so its result is replaced with DI_OK.
    EXPECT_EQ(keyboardResult, DI_OK);
}

TEST_F(Input, UnfocusedFramesClearTheKeysSoAHeldKeyIsClickedAgainOnReturn)
{
    ASSERT_TRUE(input.Init(nullptr, false));
    Key(DIK_W, true);
    Frame();
    // BeginFrame without Poll clears the pressed keys and their click count.
    input.BeginFrame(); // a frame without the focus
    EXPECT_FALSE(input.KeyPressed(DIK_W));
    EXPECT_FALSE(input.SomethingClicked()); // the cleared click is not counted any more
    Frame();
    // The key is still held, so after the cleared frame it reads as a new press and is clicked
    // again.
    EXPECT_TRUE(input.KeyClicked(DIK_W));
}

TEST_F(Input, TheControllerGivesAxesAndButtonsAndItsAxesRestCentred)
{
    script.controllerAttached = true;
    ASSERT_TRUE(input.Init(nullptr, true));
    ASSERT_NE(input.controller, nullptr);
    auto* pad = reinterpret_cast<DIJOYSTATE2*>(script.controller.state);
    pad->lX = 100;
    pad->lY = 65535;
    pad->lZ = 7;
    pad->rgbButtons[127] = 0x80;
    Frame();
    EXPECT_EQ(input.joyX, 100);
    // Axes are passed through as read, without scaling.
    EXPECT_EQ(input.joyY, 65535);
    EXPECT_TRUE(input.JoyPressed(127));
    pad->rgbButtons[127] = 0;
    Frame();
    // Like mouse buttons, controller buttons are clicked on release.
    EXPECT_TRUE(input.JoyClicked(127));
    input.BeginFrame();
    EXPECT_EQ(input.joyX, 32767);
    // BeginFrame puts the axes back to their centre value.
    EXPECT_EQ(input.joyZ, 32767);
}

TEST_F(Input, TheCursorIsScaledFromTheClientAreaToTheBackBufferSizeItWasGiven)
{
    int32_t x = -1, y = -1;
    input.GetCursorPosition(&x, &y); // no window
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    WeAppWindow window;
    ASSERT_TRUE(window.Create("InputTest", "", nullptr, 0, 0, 400, 300, true, WeDisplayMode::Windowed,
                              WeWindowStyle::PopUp, false, false, true, nullptr));
    engine.window = &window;
    // The back buffer size belongs to the global input, so it is saved and restored after the
    // test.
    const int32_t savedWidth = input.backBufferWidth, savedHeight = input.backBufferHeight;
    win32::POINT origin{0, 0};
    win32::ClientToScreen(window.handle, &origin);
    win32::SetCursorPos(origin.x + 100, origin.y + 50);
    input.SetBackBufferSize(800, 600);
    input.GetCursorPosition(&x, &y);
    // A 400 x 300 client showing 800 x 600 scales by 2, so the client point 100, 50 becomes 200,
    // 100.
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    // 1000 x 150 fits 400 wide at 0.4, so the picture is 60 high with its top at (300 - 60) / 2 =
    // 120; x is 100 / 0.4 = 250, and y = 50 lies above the picture.
    input.SetBackBufferSize(1000, 150);
    input.GetCursorPosition(&x, &y);
    EXPECT_EQ(x, 250) << "in proportion, the picture 60 high in the middle";
    EXPECT_EQ(y, 0) << "above the picture: its edge";
    input.SetBackBufferSize(savedWidth, savedHeight);
    engine.window = nullptr;
}

// The input object over the SDL back end, its window in the foreground; the test presses the
// space key and the left button through SDL's events between frames.
class InputOverSdl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Create("InputSdlTest", "", nullptr, 0, 0, 64, 64, true, WeDisplayMode::Windowed,
                                  WeWindowStyle::PopUp, false, false, true, nullptr));
        engine.window = &window;
        ASSERT_TRUE(win32::SetForegroundWindow(window.handle));
        // Two empty frames clear the arrays the global input keeps from earlier tests.
        input.BeginFrame();
        input.BeginFrame();
        ASSERT_TRUE(input.Init(nullptr, false));
    }

    void TearDown() override
    {
        input.Shutdown();
        engine.window = nullptr;
    }

    // Each call moves the space key and the left button together, in the same direction.
    static void Push(bool down)
    {
        SDL_Event event{};
        event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = SDL_SCANCODE_SPACE;
        SDL_PushEvent(&event);
        event = SDL_Event{};
        event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&event);
    }

    RecordingEngineScope scope;
    RecordingInputSink sink;
    WeAppWindow window;
};

TEST_F(InputOverSdl, EveryTapBetweenFramesIsClickedKeysOnTheirPressButtonsOnTheirRelease)
{
    struct Case
    {
        const char* name;
        // The expected strings hold one character per frame.
        std::vector<std::string> events; // before each frame: 'd' down, 'u' up
        std::string keyClicked, buttonClicked;
    };
    // The expectations show that each frame applies at most one queued change per control: in
    // "dudu" the key clicks on frames 1 and 3, and the button clicks on its releases in frames 2
    // and 4.
    const Case cases[] = {
        {"a tap", {"du", "", ""}, "100", "010"},
        {"a held press", {"d", "", "u", ""}, "1000", "0010"},
        {"two taps", {"dudu", "", "", "", ""}, "10100", "01010"},
        {"a held press let go and pressed again", {"d", "ud", "", "u"}, "1010", "0101"},
    };
    for (const Case& tap : cases)
    {
        std::string keyClicked, buttonClicked;
        for (const std::string& events : tap.events)
        {
            for (const char event : events)
                Push(event == 'd');
            input.BeginFrame();
            input.Poll();
            keyClicked += input.UseKeyClicked(DIK_SPACE) ? '1' : '0';
            buttonClicked += input.UseMouseClicked(0) ? '1' : '0';
            // Both clicks were consumed above, so nothing is left counted as clicked.
            EXPECT_FALSE(input.SomethingClicked()) << tap.name;
        }
        EXPECT_EQ(keyClicked, tap.keyClicked) << tap.name;
        EXPECT_EQ(buttonClicked, tap.buttonClicked) << tap.name;
    }
    win32::MSG message{};
    // Removes the messages the window left in this thread's queue.
    while (win32::PeekMessageA(&message, nullptr, 0, 0, win32::PM_REMOVE))
    {
    }
}

} // namespace
