// Full screen on a real X server with no window manager, where asking for full screen alone
// changes nothing on the screen: the layer's window covers the screen, and the server, SDL and
// the program agree on its size; leaving, it goes back where it was, or where a move meanwhile
// put it.
#include "PumpedMessages.h"
#include "core/PrivateXServer.h"
#include "win32/Win32Window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would rename its identifiers.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>

using namespace std::chrono_literals;

namespace
{

struct Area
{
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Area&) const = default;
};

// Where the server has the window's client area, asked on a connection of the test's own.
Area OnTheServer(Display* display, SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Area area;
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return area;
    XWindowAttributes attributes{};
    ::Window child = 0;
    XGetWindowAttributes(display, info.info.x11.window, &attributes);
    XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &area.x, &area.y,
                          &child);
    area.width = attributes.width;
    area.height = attributes.height;
    return area;
}

// The program's own view: the client rectangle at the client's origin.
Area InTheProgram(win32::HWND window)
{
    win32::RECT client{};
    win32::POINT origin{0, 0};
    win32::GetClientRect(window, &client);
    win32::ClientToScreen(window, &origin);
    return {origin.x, origin.y, client.right, client.bottom};
}

TEST(FullScreenOnX11, CoversTheScreenWithoutAWindowManagerAndGoesBackWhereItWasMoved)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "the video runs on another driver in this process";
    test_x::Child server;
    const std::string displayName = test_x::StartXServer(server, "1280x720x24");
    if (displayName.empty())
        GTEST_SKIP() << "no Xvfb here";
    setenv("DISPLAY", displayName.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(win32::EnsureVideo());
    Display* other = XOpenDisplay(displayName.c_str());
    ASSERT_NE(other, nullptr);

    win32::WNDCLASSEXA windowClass{};
    windowClass.lpfnWndProc = win32::DefWindowProcA;
    windowClass.lpszClassName = "FullScreenClass";
    ASSERT_TRUE(win32::RegisterClassExA(windowClass));
    // A 640 x 480 client area below a caption, the frame 3 a side.
    const win32::HWND window = win32::CreateWindowExA(
        0, "FullScreenClass", "", win32::WS_CAPTION | win32::WS_SYSMENU | win32::WS_VISIBLE, 100, 50, 646,
        509, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = win32::GetSdlWindow(window);
    const Area windowed{103, 76, 640, 480};
    ASSERT_TRUE(PumpUntil([&] { return OnTheServer(other, sdl) == windowed; }));

    ASSERT_TRUE(win32::SetFullScreen(sdl, true));
    const Area screen{0, 0, 1280, 720};
    EXPECT_TRUE(PumpUntil([&] { return OnTheServer(other, sdl) == screen; })) << "on the screen";
    EXPECT_TRUE(InTheProgram(window) == screen) << "as the program reads it";
    int32_t width = 0, height = 0;
    SDL_GL_GetDrawableSize(sdl, &width, &height);
    EXPECT_EQ(width, 1280) << "what the graphics layer draws into";
    EXPECT_EQ(height, 720);
    win32::RECT outer{};
    win32::GetWindowRect(window, &outer);
    EXPECT_EQ(outer.top, 0) << "no frame around a full-screen window";
    EXPECT_EQ(outer.bottom, 720);

    // A move while full screen is where the window goes when it leaves.
    ASSERT_TRUE(win32::MoveWindow(window, 200, 100, 806, 629, true));
    int32_t rounds = 0;
    PumpUntil([&] { return ++rounds > 30; }); // the server's answers to anything moved taken
    EXPECT_TRUE(OnTheServer(other, sdl) == screen) << "still full screen";
    ASSERT_TRUE(win32::SetFullScreen(sdl, false));
    const Area moved{203, 126, 800, 600};
    EXPECT_TRUE(PumpUntil([&] { return OnTheServer(other, sdl) == moved; })) << "where the move put it";
    EXPECT_TRUE(InTheProgram(window) == moved);
    win32::GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 200) << "with its frame again";
    EXPECT_EQ(outer.top, 100);

    ASSERT_TRUE(win32::SetFullScreen(sdl, true));
    ASSERT_TRUE(win32::SetFullScreen(sdl, false));
    EXPECT_TRUE(PumpUntil([&] { return OnTheServer(other, sdl) == moved; })) << "back where it was";

    SDL_Window* foreign = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(win32::SetFullScreen(foreign, true)) << "not a window of the layer";
    SDL_DestroyWindow(foreign);
    XCloseDisplay(other);
    win32::DestroyWindow(window);
    win32::UnregisterClassA("FullScreenClass", nullptr);
}

} // namespace
