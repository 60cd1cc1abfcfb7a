// The window follows the desktop: the game on X servers of its own (no window manager) whose
// screens are larger and smaller than the window asked for, 4:3 and 16:9, each change the options
// screen offers made with the real pointer (X events into the window), and after each one what
// the X server shows read back: the window inside the screen, the picture in it in its own
// proportions (black bars beside it or above and below it where the window's differ), and a click
// where a button is drawn landing on that button.
#include "../render/GlFrameFixture.h"
#include "MivoConfirmationPhase.h"
#include "MivoMainMenuPhase.h"
#include "MivoMenuIngamePhase.h"
#include "MivoOptionsPhase.h"
#include "PlaythroughDriver.h"
#include "core/PrivateXServer.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros would rename its identifiers.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Sizes = std::vector<std::pair<int32_t, int32_t>>;

// The share of the frame's edges the screen must show where the frame has them.
constexpr double kFills = 0.9;

struct Area
{
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Area&) const = default;
};

// Where a frame of the size shows in a window of the size: the largest of its proportions,
// centred, on the screen.
Area PictureIn(const Area& window, int32_t frameWidth, int32_t frameHeight)
{
    const double scale = std::min(double(window.width) / frameWidth, double(window.height) / frameHeight);
    const int32_t width = int32_t(std::lround(frameWidth * scale));
    const int32_t height = int32_t(std::lround(frameHeight * scale));
    return {window.x + (window.width - width) / 2, window.y + (window.height - height) / 2, width, height};
}

// What the screen showed of the frame drawn last.
struct Look
{
    Area window;                               // the client area on the screen, as the X server has it
    Area picture;                              // where the frame shows in it, in its proportions
    Area screen;                               // the root window
    int32_t clientWidth = 0, clientHeight = 0; // as the program reads it
    int32_t drawableWidth = 0, drawableHeight = 0;
    int32_t backWidth = 0, backHeight = 0;
    int32_t edges = 0;  // points of the frame beside a sharp change of colour
    double shown = 0.0; // the share of them the screen shows where the picture maps them
    int32_t barPoints = 0, blackBarPoints = 0; // points of the window beside the picture
};

// Sizes a monitor offers beside the screen's own, none larger than it.
void OfferModes(Display* display, const Sizes& sizes)
{
    const ::Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    for (const auto& [width, height] : sizes)
    {
        bool known = false;
        for (int32_t i = 0; i < resources->nmode; ++i)
            known = known || (int32_t(resources->modes[i].width) == width &&
                              int32_t(resources->modes[i].height) == height);
        if (known)
            continue;
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        XRRModeInfo mode{};
        mode.width = uint32_t(width);
        mode.height = uint32_t(height);
        mode.hSyncStart = mode.width + 16;
        mode.hSyncEnd = mode.width + 96;
        mode.hTotal = mode.width + 160;
        mode.vSyncStart = mode.height + 3;
        mode.vSyncEnd = mode.height + 7;
        mode.vTotal = mode.height + 30;
        mode.dotClock = uint64_t(mode.hTotal) * mode.vTotal * 60;
        mode.name = name.data();
        mode.nameLength = uint32_t(name.size());
        XRRAddOutputMode(display, resources->outputs[0], XRRCreateMode(display, root, &mode));
    }
    XRRFreeScreenResources(resources);
    XSync(display, False);
}

// Two colours apart by more than a blend of neighbours makes.
bool Apart(uint32_t a, uint32_t b, int32_t tolerance)
{
    int32_t sum = 0;
    for (int32_t shift : {0, 8, 16})
        sum += std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF));
    return sum > tolerance;
}

// a and b mixed, t of b.
uint32_t Blend(uint32_t a, uint32_t b, double t)
{
    uint32_t mixed = 0;
    for (int32_t shift : {0, 8, 16})
    {
        const double channel = ((a >> shift) & 0xFF) * (1.0 - t) + ((b >> shift) & 0xFF) * t;
        mixed |= uint32_t(channel + 0.5) << shift;
    }
    return mixed;
}

class DesktopPlaythrough : public Playthrough
{
protected:
    void TearDown() override
    {
        if (x)
            XCloseDisplay(x);
        Playthrough::TearDown();
    }

    // An X server whose screen has the size ("WxHxDepth") and offers the sizes beside it, the game
    // to start on it with the options and a player; empty then, else why the test cannot run.
    std::string StartOn(const char* screen, const Sizes& offered, const std::string& options)
    {
        // SDL's video runs on one driver a process and, once opened here, stays on this test's X
        // server, which ends with the test: the test needs a process of its own, as ctest gives
        // each test, and runs in no other.
        if (testing::UnitTest::GetInstance()->test_to_run_count() > 1 || SDL_WasInit(SDL_INIT_VIDEO))
            return "needs a process of its own: SDL's video keeps to one driver and X server a process";
        const std::string name = test_x::StartXServer(server, screen);
        if (name.empty() || !(x = XOpenDisplay(name.c_str())))
            return "no X server of the test's own";
        OfferModes(x, offered);
        setenv("DISPLAY", name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The walk clicks faster than a player: its clicks are single ones however close they come,
        // not the second press of a double click, which acts only on the window of the first.
        setenv("SDL_MOUSE_DOUBLE_CLICK_TIME", "0", 1);
        std::ofstream(folder / "options.ini") << "[Options]\n" << options;
        SavePlayer([](MivoUser&) {});
        return "";
    }

    // ---- what the player sees ----

    // The screen read back between two frames, against the frame drawn last.
    Look LookAtScreen()
    {
        Look look;
        Do([this, &look] { look = TakeLook(); });
        Frame();
        return look;
    }
    // The window inside the screen, the program's sizes the server's, and the frame shown in it in
    // its own proportions, bars black: a window at the back buffer's own size unless it was
    // fitted smaller to the screen, full screen over the whole screen.
    Look ExpectShown(const std::string& when, bool fullScreen)
    {
        Frames(3);
        Look look = LookAtScreen();
        const Area& w = look.window;
        EXPECT_GE(w.x, 0) << when;
        EXPECT_GE(w.y, 0) << when;
        EXPECT_LE(w.x + w.width, look.screen.width) << when;
        EXPECT_LE(w.y + w.height, look.screen.height) << when;
        EXPECT_EQ(look.clientWidth, w.width) << when;
        EXPECT_EQ(look.clientHeight, w.height) << when;
        EXPECT_EQ(look.drawableWidth, w.width) << when;
        EXPECT_EQ(look.drawableHeight, w.height) << when;
        if (fullScreen)
            EXPECT_EQ(w, look.screen) << when;
        else
        {
            // The back buffer's size, or smaller in its proportions; centred with its frame (3 a
            // side, 23 of caption above), as the window was placed.
            EXPECT_LE(w.width, look.backWidth) << when;
            EXPECT_LE(w.height, look.backHeight) << when;
            const bool fitted = w.width + 6 == look.screen.width || w.height + 29 == look.screen.height;
            EXPECT_TRUE(w.width == look.backWidth || fitted) << when << ": smaller only to fit the screen";
            EXPECT_NEAR(w.x, (look.screen.width - w.width) / 2, 1) << when;
            EXPECT_NEAR(w.y - 12, (look.screen.height - w.height) / 2, 1) << when;
        }
        // Circles stay round: the picture has the frame's proportions, to a pixel.
        EXPECT_NEAR(double(look.picture.width) * look.backHeight,
                    double(look.picture.height) * look.backWidth,
                    double(std::max(look.backWidth, look.backHeight)))
            << when;
        EXPECT_GT(look.edges, 200) << when;
        EXPECT_GE(look.shown, kFills) << when << ": " << look.edges << " edges";
        EXPECT_EQ(look.blackBarPoints, look.barPoints) << when << ": bars not black";
        return look;
    }

    // The main menu at the start, shown whole.
    Look ShownAtTheStart(bool fullScreen)
    {
        WaitFor("MainMenuOptionsButton");
        return ExpectShown("at the start", fullScreen);
    }

    // ---- the player's hand on the real pointer ----

    // Once the widget is ready, the pointer to where the screen shows its centre, pressed there in
    // one frame and let go in the next.
    void ClickDrawn(const char* name)
    {
        WaitFor(name);
        const WeUIComponent* c = MivoFindWidget(name);
        const Look look = LookAtScreen();
        const int32_t atX = look.picture.x + (c->x + c->w / 2) * look.picture.width / look.backWidth;
        const int32_t atY = look.picture.y + (c->y + c->h / 2) * look.picture.height / look.backHeight;
        XTestFakeMotionEvent(x, 0, atX, atY, CurrentTime);
        XSync(x, False);
        Frame();
        for (const bool down : {true, false})
        {
            XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
            XSync(x, False);
            Frames(2);
        }
    }

    // From the main menu, one step of the resolution by the arrow, shown and, back in the main
    // menu, drawn at that size.
    void ChooseSize(const char* arrow, const char* size, bool fullScreen)
    {
        ClickDrawn("MainMenuOptionsButton");
        ClickDrawn(arrow);
        EXPECT_EQ(Text("OptionsResolutionEdit"), size);
        ClickDrawn("OptionsBackButton");
        WaitFor("MainMenuOptionsButton");
        const Look look = ExpectShown(std::string("at ") + size, fullScreen);
        EXPECT_EQ(MivoOptionsPhase::ResolutionText(look.backWidth, look.backHeight), size);
    }

    // The options opened from the main menu show the resolution asked for, not the window's,
    // and say the window was fitted to the screen at the size given.
    void ExpectOptionsShowFitted(const char* resolution, const char* window)
    {
        ClickDrawn("MainMenuOptionsButton");
        WaitFor("OptionsBackButton");
        EXPECT_EQ(Text("OptionsResolutionEdit"), resolution) << "the resolution, not the window";
        EXPECT_EQ(Text("OptionsResolutionNote"), Translated("UI: Window fitted") + " " + window);
    }

    std::string OptionsFile() const
    {
        const std::vector<unsigned char> bytes = TempFolder::ReadBytes(folder / "options.ini");
        return std::string(bytes.begin(), bytes.end());
    }

    Display* x = nullptr; // the test's own connection

private:
    // On the game's thread, before it draws the next frame.
    Look TakeLook()
    {
        Look look;
        SDL_Window* sdl = win32::GetSdlWindow(engine.window->handle);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
            return look;
        XSync(info.info.x11.display, False); // the frame shown has reached the server
        const ::Window root = DefaultRootWindow(x);
        XWindowAttributes attributes{};
        XGetWindowAttributes(x, root, &attributes);
        look.screen = {0, 0, attributes.width, attributes.height};
        ::Window child = 0;
        XGetWindowAttributes(x, info.info.x11.window, &attributes);
        XTranslateCoordinates(x, info.info.x11.window, root, 0, 0, &look.window.x, &look.window.y, &child);
        look.window.width = attributes.width;
        look.window.height = attributes.height;
        win32::RECT client{};
        win32::GetClientRect(engine.window->handle, &client);
        look.clientWidth = client.right;
        look.clientHeight = client.bottom;
        SDL_GL_GetDrawableSize(sdl, &look.drawableWidth, &look.drawableHeight);
        look.backWidth = renderDevice.BackBufferWidth();
        look.backHeight = renderDevice.BackBufferHeight();
        look.picture = PictureIn(look.window, look.backWidth, look.backHeight);
        CompareFrame(look);
        return look;
    }

    // The frame's edges against what the screen shows where the picture maps them: the frame
    // scaled into it as a linear filter does (the same at the frame's own size), each point found
    // within a pixel of where it should be; and the window beside the picture black.
    void CompareFrame(Look& look)
    {
        const std::string shot = folder / "frame.bmp";
        if (!renderDevice.SaveScreenshot(shot.c_str()))
            return;
        const std::vector<uint8_t> frame = ReadWholeFile(shot);
        const Area& w = look.window;
        const int32_t left = std::max(w.x, 0), top = std::max(w.y, 0);
        const int32_t right = std::min(w.x + w.width, look.screen.width);
        const int32_t bottom = std::min(w.y + w.height, look.screen.height);
        if (right - left < 3 || bottom - top < 3 || frame.size() < 54)
            return;
        const auto destroy = [](XImage* image) { XDestroyImage(image); };
        const std::unique_ptr<XImage, decltype(destroy)> image(
            XGetImage(x, DefaultRootWindow(x), left, top, uint32_t(right - left), uint32_t(bottom - top),
                      AllPlanes, ZPixmap),
            destroy);
        if (!image)
            return;
        const int32_t fw = look.backWidth, fh = look.backHeight;
        const auto framePixel = [&](int32_t fx, int32_t fy)
        { return PixelAt(frame, fw, fh, std::clamp(fx, 0, fw - 1), std::clamp(fy, 0, fh - 1)); };
        const auto screenPixel = [&](int32_t sx, int32_t sy)
        { return uint32_t(XGetPixel(image.get(), sx - left, sy - top)) & 0xFFFFFFu; };
        const Area& p = look.picture;
        int32_t shown = 0;
        for (int32_t sy = top + 1; sy + 1 < bottom; sy += 3)
            for (int32_t sx = left + 1; sx + 1 < right; sx += 3)
            {
                if (sx < p.x - 1 || sx > p.x + p.width || sy < p.y - 1 || sy > p.y + p.height)
                {
                    ++look.barPoints;
                    look.blackBarPoints += screenPixel(sx, sy) == 0;
                    continue;
                }
                const double u = std::max(0.0, (sx - p.x + 0.5) * fw / p.width - 0.5);
                const double v = std::max(0.0, (sy - p.y + 0.5) * fh / p.height - 0.5);
                const int32_t fx = int32_t(u), fy = int32_t(v);
                const uint32_t corner = framePixel(fx, fy);
                if (!Apart(corner, framePixel(fx + 2, fy), 96) && !Apart(corner, framePixel(fx, fy + 2), 96))
                    continue;
                ++look.edges;
                const uint32_t expected =
                    Blend(Blend(corner, framePixel(fx + 1, fy), u - fx),
                          Blend(framePixel(fx, fy + 1), framePixel(fx + 1, fy + 1), u - fx), v - fy);
                bool seen = false;
                for (int32_t dy = -1; dy <= 1 && !seen; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !seen; ++dx)
                        seen = !Apart(expected, screenPixel(sx + dx, sy + dy), 48);
                shown += seen;
            }
        look.shown = look.edges ? double(shown) / look.edges : 0.0;
    }

    test_x::Child server;
};

} // namespace

TEST_F(DesktopPlaythrough, AWindowLargerThanTheScreenOpensInsideItAndFullScreenWaitsForTheNextStart)
{
    // A 16:9 screen with no other size: no offered size fits as a window.
    if (const std::string why =
            StartOn("1280x720x24", {}, "Windowed=1\nResolutionWidth=1024\nResolutionHeight=768\n");
        !why.empty())
        GTEST_SKIP() << why;
    Play(
        [&]
        {
            const Look start = ShownAtTheStart(false);
            EXPECT_EQ(start.backWidth, 1024) << "the resolution asked for";
            EXPECT_EQ(start.backHeight, 768);
            EXPECT_EQ(start.window, (Area{179, 26, 921, 691})) << "the window smaller, in its shape";
            ExpectOptionsShowFitted("1024 x 768", "921 x 691");
            ClickDrawn("OptionsWindowedCheckBox");
            WaitFor("ConfirmationMediumOkButton");
            EXPECT_EQ(confirmationPhase.textKey, "UI: Restart game to apply") << "said at once";
            EXPECT_FALSE(gameApp.windowed);
            ClickDrawn("ConfirmationMediumOkButton");
            ClickDrawn("OptionsBloomCheckBox");
            WaitFor("OptionsBackButton");
            EXPECT_TRUE(gameApp.bloom) << "the click landed on the box";
            const Look bloom = ExpectShown("bloom after the windowed change", false);
            EXPECT_EQ(bloom.window, start.window) << "still the window it was";
            ClickDrawn("OptionsBackButton");
            WaitFor("MainMenuOptionsButton");
            EXPECT_EQ(phaseStack.GetTop(), &mainMenuPhase) << "no second word on the way back";
            ExpectShown("back in the main menu", false);
        });
    const std::string options = OptionsFile();
    EXPECT_NE(options.find("Windowed=0\n"), std::string::npos) << options;
    EXPECT_NE(options.find("ResolutionWidth=1280\nResolutionHeight=720\n"), std::string::npos)
        << "the full screen's size, for the next start\n"
        << options;
}

TEST_F(DesktopPlaythrough, AWindowTakesEachOfferedSizeFittedWhenTooLargeAndBloom)
{
    // A 4:3 screen offering two sizes that fit as a window and its own, which is fitted.
    if (const std::string why = StartOn("1024x768x24", {{640, 480}, {800, 600}},
                                        "Windowed=1\nResolutionWidth=640\nResolutionHeight=480\n");
        !why.empty())
        GTEST_SKIP() << why;
    Play(
        [&]
        {
            ShownAtTheStart(false);
            const std::vector<std::pair<const char*, const char*>> steps = {
                {"OptionsResolutionRight", "800 x 600"},
                {"OptionsResolutionRight", "1024 x 768"},
                {"OptionsResolutionLeft", "800 x 600"},
            };
            for (const auto& [arrow, size] : steps)
            {
                ChooseSize(arrow, size, false);
                EXPECT_EQ(optionsPhase.resolutions,
                          (std::vector<WeString>{"640 x 480", "800 x 600", "1024 x 768"}));
            }
            ClickDrawn("MainMenuOptionsButton");
            ClickDrawn("OptionsBloomCheckBox");
            WaitFor("OptionsBackButton");
            EXPECT_TRUE(gameApp.bloom);
            ExpectShown("with bloom", false);
            ClickDrawn("OptionsBackButton");
            WaitFor("MainMenuOptionsButton");
        });
    EXPECT_NE(OptionsFile().find("ResolutionWidth=800\nResolutionHeight=600\n"), std::string::npos);
}

TEST_F(DesktopPlaythrough, FromThePauseMenuASizeAndBloomApplyOverTheLevel)
{
    const PinnedBackgrounds light;
    if (const std::string why = StartOn("1280x720x24", {{640, 480}, {800, 600}},
                                        "Windowed=1\nResolutionWidth=640\nResolutionHeight=480\n");
        !why.empty())
        GTEST_SKIP() << why;
    Play(
        [&]
        {
            ClickDrawn("MainMenuNewGameButton");
            ClickDrawn("NewGameSkillButton");
            ClickDrawn("SkillPlayButton");
            AwaitBoard();
            Key(SDL_SCANCODE_ESCAPE);
            ClickDrawn("MenuIngameOptions");
            WaitFor("OptionsBackButton");
            EXPECT_FALSE(MivoFindWidget("OptionsWindowedCheckBox")->enabled);
            ClickDrawn("OptionsResolutionRight");
            EXPECT_EQ(Text("OptionsResolutionEdit"), "800 x 600");
            ClickDrawn("OptionsBloomCheckBox");
            WaitFor("OptionsBackButton");
            EXPECT_TRUE(gameApp.bloom);
            const Look bloom = ExpectShown("bloom over the level", false);
            EXPECT_EQ(bloom.backWidth, 800) << "leaving for bloom applied the size";
            ClickDrawn("OptionsBackButton");
            WaitFor("MenuIngameContinue");
            ExpectShown("the pause menu over the level", false);
            ClickDrawn("MenuIngameContinue");
            Until([] { return !menuIngamePhase.open; }, "the pause menu closed by its drawn button");
            AwaitBoard();
            ExpectShown("the level", false);
        });
}

TEST_F(DesktopPlaythrough, FullScreenCoversTheScreenAtEachOfferedSizeAndAWindowWaitsForTheNextStart)
{
    // The server offers no size beyond its screen's.
    if (const std::string why = StartOn("1280x720x24", {{640, 480}, {800, 600}, {1024, 576}}, "Windowed=0\n");
        !why.empty())
        GTEST_SKIP() << why;
    Play(
        [&]
        {
            const Look start = ShownAtTheStart(true);
            EXPECT_EQ(start.backWidth, 640) << "the smallest offered size";
            for (const char* size : {"800 x 600", "1024 x 576", "1280 x 720"})
                ChooseSize("OptionsResolutionRight", size, true);
            ClickDrawn("MainMenuOptionsButton");
            ClickDrawn("OptionsWindowedCheckBox");
            WaitFor("ConfirmationMediumOkButton");
            EXPECT_TRUE(gameApp.windowed);
            ClickDrawn("ConfirmationMediumOkButton");
            EXPECT_EQ(Text("OptionsResolutionEdit"), "1280 x 720")
                << "kept for a window, fitted to the screen";
            EXPECT_EQ(Text("OptionsResolutionNote"), Translated("UI: Window fitted") + " 1228 x 691");
            ClickDrawn("OptionsResolutionLeft");
            EXPECT_EQ(Text("OptionsResolutionEdit"), "1024 x 576");
            EXPECT_EQ(Text("OptionsResolutionNote"), "") << "a window that fits";
            EXPECT_EQ(phaseStack.GetTop(), &optionsPhase) << "said once";
            ClickDrawn("OptionsBackButton");
            WaitFor("MainMenuOptionsButton");
            const Look kept = ExpectShown("after the windowed change", true);
            EXPECT_EQ(kept.backWidth, 1280) << "nothing changed now";
        });
    const std::string options = OptionsFile();
    EXPECT_NE(options.find("ResolutionWidth=1024\nResolutionHeight=576\n"), std::string::npos)
        << "the size chosen for the next start\n"
        << options;
    EXPECT_NE(options.find("Windowed=1\n"), std::string::npos) << options;
}

// A window of the screen's own mode on a screen that offers others beside it: the mode is kept
// and the window fitted to the screen, all picture, as on a screen that offers no other.
TEST_F(DesktopPlaythrough, AWindowOfTheScreensOwnModeIsKeptAndFittedAmongOtherModes)
{
    if (const std::string why = StartOn("1280x720x24", {{640, 480}, {800, 600}, {1024, 576}},
                                        "Windowed=1\nResolutionWidth=1280\nResolutionHeight=720\n");
        !why.empty())
        GTEST_SKIP() << why;
    Play(
        [&]
        {
            const Look start = ShownAtTheStart(false);
            EXPECT_EQ(MivoOptionsPhase::ResolutionText(start.backWidth, start.backHeight), "1280 x 720");
            EXPECT_EQ(start.window, (Area{26, 26, 1228, 691})) << "fitted to the screen";
            EXPECT_EQ(start.barPoints, 0) << "the fitted window is all picture";
            ExpectOptionsShowFitted("1280 x 720", "1228 x 691");
            ClickDrawn("OptionsBackButton");
            WaitFor("MainMenuOptionsButton");
        });
    const std::string options = OptionsFile();
    EXPECT_NE(options.find("ResolutionWidth=1280\nResolutionHeight=720\n"), std::string::npos) << options;
    EXPECT_NE(options.find("Windowed=1\n"), std::string::npos) << options;
}

namespace
{

// A screen, 4:3 or 16:9, the sizes it offers beside its own, and two of them the game is shown
// at, in a window or full screen: the second one step right of the first in the options' list.
struct ProportionCase
{
    const char* name;
    const char* screen;
    Sizes offered;
    bool windowed;
    const char* first;
    const char* second;
};

// Named by its name in the test's name.
void PrintTo(const ProportionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopProportions : public DesktopPlaythrough, public ::testing::WithParamInterface<ProportionCase>
{
};

} // namespace

// The main menu and a level at both sizes: the picture keeps its proportions (circles stay round)
// and shows whole, and the clicks on the buttons drawn land on them (the walk goes on by them).
TEST_P(DesktopProportions, TheMenuAndALevelKeepTheirProportionsAndTakeTheirClicks)
{
    const ProportionCase& c = GetParam();
    const PinnedBackgrounds light;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(MivoOptionsPhase::ParseResolution(c.first, width, height));
    if (const std::string why = StartOn(c.screen, c.offered,
                                        std::string("Windowed=") + (c.windowed ? "1" : "0") +
                                            "\nResolutionWidth=" + std::to_string(width) +
                                            "\nResolutionHeight=" + std::to_string(height) + "\n");
        !why.empty())
        GTEST_SKIP() << why;
    const bool fullScreen = !c.windowed;
    Play(
        [&]
        {
            WaitFor("MainMenuOptionsButton");
            ExpectShown(std::string("the main menu at ") + c.first, fullScreen);
            ChooseSize("OptionsResolutionRight", c.second, fullScreen);
            ClickDrawn("MainMenuNewGameButton");
            ClickDrawn("NewGameSkillButton");
            ClickDrawn("SkillPlayButton");
            AwaitBoard();
            ExpectShown(std::string("a level at ") + c.second, fullScreen);
            ClickDrawn("IngameMenuButton");
            ClickDrawn("MenuIngameOptions");
            ClickDrawn("OptionsResolutionLeft");
            EXPECT_EQ(Text("OptionsResolutionEdit"), c.first);
            ClickDrawn("OptionsBackButton");
            ClickDrawn("MenuIngameContinue");
            Until([] { return !menuIngamePhase.open; }, "the pause menu closed by its drawn button");
            AwaitBoard();
            const Look level = ExpectShown(std::string("a level at ") + c.first, fullScreen);
            EXPECT_EQ(MivoOptionsPhase::ResolutionText(level.backWidth, level.backHeight), c.first);
        });
}

INSTANTIATE_TEST_SUITE_P(
    WideAndSquareScreens, DesktopProportions,
    ::testing::Values(
        ProportionCase{
            "FullScreenOn4To3", "1024x768x24", {{640, 480}, {1024, 576}}, false, "640 x 480", "1024 x 576"},
        ProportionCase{
            "WindowOn4To3", "1024x768x24", {{640, 480}, {800, 600}}, true, "640 x 480", "800 x 600"},
        ProportionCase{
            "FullScreenOn16To9", "1280x720x24", {{640, 480}, {1024, 576}}, false, "640 x 480", "1024 x 576"},
        ProportionCase{
            "WindowOn16To9", "1280x720x24", {{800, 600}, {1024, 576}}, true, "800 x 600", "1024 x 576"}),
    [](const ::testing::TestParamInfo<ProportionCase>& info) { return std::string(info.param.name); });
