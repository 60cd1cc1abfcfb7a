/*
 * Connects Win32 top-level windows to the engine: it registers a window class, creates a window
 * sized to fit the screen, drains the thread's message queue, and routes each message to the
 * virtual handlers of the WeAppWindow objects that own the window handle. The static
 * WindowProcedure receives no object pointer, so it finds owners by searching a file-scope list
 * that every constructed window joins. Create must succeed before PumpMessages does anything.
 * Destroy undoes the window, the class registration and the hidden cursor, and the destructor also
 * calls it. Alt+F4 sets the shared quitRequested flag and a permitted close clears alive;
 * IsRunning reports both.
 */
#include "WeAppWindow.h"

#include "WeEngine.h"
#include "WeInputSink.h"
#include "WeList.h"
#include "d3d9/D3d9Device.h"
#include "win32/Win32Cursor.h"
#include "win32/Win32Keyboard.h"

#include <algorithm>
#include <vector>

using namespace win32;

// Shared by every window: once Alt+F4 sets it, IsRunning is false for all of them.
bool quitRequested = false;

namespace
{

// Every live WeAppWindow, in construction order; made by the first window, deleted with the last.
WeList<WeAppWindow*>* windowList = nullptr;

// Separate 256-byte keyboard-state buffers for key-down and key-up translation, the size
// GetKeyboardState fills.
uint8_t keyDownState[256];
uint8_t keyUpState[256];

// ORed into the scan code given to ToUnicodeEx for key-up translation, where the high bit marks
// the key as up.
constexpr uint32_t kKeyUpScanCodeFlag = 0x80000000u;

// The windows of the list with the handle, in list order.
std::vector<WeAppWindow*> WindowsOf(HWND handle)
{
    // Matches are copied out, so handlers run over a snapshot rather than the live list. A null
    // handle gives no matches, so windows whose handle was cleared are never found.
    std::vector<WeAppWindow*> matching;
    if (windowList && handle)
        for (WeAppWindow* window : *windowList)
            if (window->handle == handle)
                matching.push_back(window);
    return matching;
}

bool IsArrowKey(WPARAM key)
{
    // VK_LEFT to VK_DOWN spans the four arrow keys: left, up, right, down.
    return key >= VK_LEFT && key <= VK_DOWN;
}

WeAppWindow* FindWindow(HWND handle)
{
    // When several windows share a handle, the one constructed first wins.
    const std::vector<WeAppWindow*> matching = WindowsOf(handle);
    return matching.empty() ? nullptr : matching.front();
}

int32_t LowWord(uintptr_t value)
{
    // LOWORD and HIWORD give unsigned 16-bit values, so results are 0..65535 and never negative.
    return LOWORD(value);
}
int32_t HighWord(uintptr_t value)
{
    return HIWORD(value);
}

WeString ErrorText(const char* text, uint32_t code)
{
    WeString message(text);
    // The code is written as 8 unsigned hex digits, so error 5 becomes "...#00000005".
    message.AppendInt(static_cast<int32_t>(code), 8, 16, false);
    return message;
}

} // namespace

WeWindowFrame WeGetWindowFrame(WeWindowStyle windowStyle, int32_t width, int32_t height)
{
    // Caption adds the fixed frame on both sides plus the caption height. For example, frame 3 and
    // caption 23 turn a 640x480 client area into a 646x509 outer window.
    const int32_t frame = GetSystemMetrics(SM_CXFIXEDFRAME);
    const int32_t caption = GetSystemMetrics(SM_CYCAPTION);
    switch (windowStyle)
    {
    case WeWindowStyle::Caption:
        return {WS_CAPTION | WS_SYSMENU, width + 2 * frame, height + caption + 2 * frame};
    case WeWindowStyle::Overlapped:
        return {WS_OVERLAPPEDWINDOW, width + 2 * (frame + GetSystemMetrics(SM_CXBORDER)),
                height + caption + 2 * (frame + GetSystemMetrics(SM_CYBORDER))};
    case WeWindowStyle::CaptionMinimise:
        return {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, width + 2 * frame, height + caption + 2 * frame};
    default:
        return {WS_POPUP, width, height};
    }
}

void WeFitClientToScreen(WeWindowStyle windowStyle, int32_t& width, int32_t& height)
{
    // Non-positive sizes are left unchanged.
    if (width <= 0 || height <= 0)
        return;
    // A zero client size yields just the frame's own overhead.
    const WeWindowFrame frame = WeGetWindowFrame(windowStyle, 0, 0);
    const int32_t roomWidth = GetSystemMetrics(SM_CXSCREEN) - frame.outerWidth;
    const int32_t roomHeight = GetSystemMetrics(SM_CYSCREEN) - frame.outerHeight;
    // Sizes that already fit, or screens with no room left after the frame, are returned
    // unchanged.
    if (roomWidth <= 0 || roomHeight <= 0 || (width <= roomWidth && height <= roomHeight))
        return;
    // The picture the device would show in all the room: a window of its size is all picture.
    const d3d9::Rect picture = d3d9::PresentedRect(roomWidth, roomHeight, width, height);
    // Clamped to at least 1, so a degenerate picture never gives a zero size.
    width = std::max(picture.right - picture.left, 1);
    height = std::max(picture.bottom - picture.top, 1);
}

WeAppWindow::WeAppWindow()
{
    // The list is created lazily by the first window; the destructor deletes it with the last one.
    if (!windowList)
        windowList = new WeList<WeAppWindow*>();
    windowList->PushBack(this);
}

WeAppWindow::~WeAppWindow()
{
    // The qualified call runs this class's Destroy whatever overrides exist.
    WeAppWindow::Destroy();
    windowList->Remove(this);
    if (windowList->IsEmpty())
    {
        delete windowList;
        windowList = nullptr;
    }
}

bool WeAppWindow::Create(const WeString& newClassName, const WeString& title, const char* menuName,
                         int32_t largeIconId, int32_t smallIconId, int32_t width, int32_t height, bool show,
                         WeDisplayMode displayMode, WeWindowStyle windowStyle, bool maximise, bool topmost,
                         bool arrowCursor, HINSTANCE newInstance)
{
    instance = newInstance;
    className = newClassName;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive; CS_OWNDC gives each window its own
    // device context.
    windowClass.style = CS_OWNDC | CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(largeIconId));
    windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(smallIconId));
    windowClass.hCursor = arrowCursor ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    // The class name points into the className member, which stays set until Destroy unregisters
    // it.
    windowClass.lpszClassName = className.GetData();
    if (!RegisterClassExA(windowClass))
    {
        // The name belongs to a class someone else registered: not ours to unregister.
        className = "";
        engine.lastError = ErrorText("Error registering application window class - error #", GetLastError());
        return false;
    }
    const uint32_t exStyle = topmost ? WS_EX_TOPMOST : 0;
    HWND created = nullptr;
    // Full screen means a popup at the origin with exactly the requested size and no menu.
    if (displayMode == WeDisplayMode::FullScreen)
        created = CreateWindowExA(exStyle, className.GetData(), title.GetData(), WS_POPUP, 0, 0, width,
                                  height, nullptr, nullptr, instance, nullptr);
    else
    {
        HMENU menu = LoadMenuA(instance, menuName);
        int32_t clientWidth = width, clientHeight = height;
        WeFitClientToScreen(windowStyle, clientWidth, clientHeight);
        const WeWindowFrame frame = WeGetWindowFrame(windowStyle, clientWidth, clientHeight);
        // Centred on the screen. For example, a 1920-wide screen and a 646-wide window give x =
        // 637.
        const int32_t x = (GetSystemMetrics(SM_CXSCREEN) - frame.outerWidth) / 2;
        const int32_t y = (GetSystemMetrics(SM_CYSCREEN) - frame.outerHeight) / 2;
        created = CreateWindowExA(exStyle, className.GetData(), title.GetData(), frame.style, x, y,
                                  frame.outerWidth, frame.outerHeight, nullptr, menu, instance, nullptr);
    }
    if (!created)
    {
        engine.lastError = ErrorText("Error creating application window - error #", GetLastError());
        // Unregisters the class registered above, so a later Create can register the same name
        // again.
        Destroy();
        return false;
    }
    handle = created;
    alive = true;
    maximised = maximise;
    if (show)
    {
        // maximise only affects how the window is first shown.
        ShowWindow(handle, maximise ? SW_MAXIMIZE : SW_SHOW);
        SetForegroundWindow(handle);
        SetFocus(handle);
    }
    if (!arrowCursor)
    {
        // ShowCursor lowers a display counter; hidCursor records this so Destroy raises it exactly
        // once.
        ShowCursor(false);
        hidCursor = true;
    }
    return true;
}

void WeAppWindow::Destroy()
{
    // Each step is guarded and clears its own marker, so calling Destroy again does nothing.
    if (handle)
    {
        DestroyWindow(handle);
        handle = nullptr;
    }
    if (!className.IsEmpty())
    {
        UnregisterClassA(className.GetData(), instance);
        className = "";
    }
    if (hidCursor)
    {
        ShowCursor(true);
        hidCursor = false;
    }
    alive = false;
}

void WeAppWindow::Hide()
{
    if (alive)
        ShowWindow(handle, SW_HIDE);
}

bool WeAppWindow::IsRunning() const
{
    return alive && !quitRequested;
}

bool WeAppWindow::PumpMessages()
{
    if (!alive)
        return false;
    // The hook runs once per pump, before the queue is drained.
    OnBeforePump();
    bool dispatched = false;
    MSG message{};
    // A null window filter drains every pending message of the thread, including those for other
    // windows.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            // A thread quit message carries no window, which matches a handle a close cleared.
            if (message.hwnd == handle)
            {
                Destroy();
                return true;
            }
            continue;
        }
        // TranslateMessage posts WM_CHAR for keys that type characters; arrow keys skip it.
        if (message.message == WM_KEYDOWN && !IsArrowKey(message.wParam))
            TranslateMessage(&message);
        DispatchMessageA(&message);
        dispatched = true;
    }
    // True when at least one message was dispatched, or when this window's quit ended the pump
    // above.
    return dispatched;
}

void WeAppWindow::OnMouseWheel(int32_t delta)
{
    WeGetInputSink().PostMouseWheel(delta);
}

void WeAppWindow::OnLButtonDblClk(int32_t, int32_t)
{
    WeGetInputSink().PostDoubleClick();
}

int32_t WeAppWindow::TranslateKey(uint32_t virtualKey, uint8_t* keyState, uint32_t scanCodeFlags)
{
    // The current shift and lock states are captured so ToUnicodeEx applies them to the key.
    GetKeyboardState(keyState);
    char16_t typed[16];
    const uint32_t scanCode = MapVirtualKeyA(virtualKey, MAPVK_VSC_TO_VK) | scanCodeFlags;
    // Only the first UTF-16 unit is returned; a count of zero or less, such as a dead key, gives
    // 0.
    const int32_t count = ToUnicodeEx(virtualKey, scanCode, keyState, typed, 16, 0, GetKeyboardLayout(0));
    return count > 0 ? static_cast<int32_t>(typed[0]) : 0;
}

void WeAppWindow::OnKeyDown(uint32_t virtualKey)
{
    // The unit is posted negated; 0, meaning no character, posts nothing.
    if (const int32_t unit = TranslateKey(virtualKey, keyDownState, 0))
        WeGetInputSink().PostKeyDown(-unit);
}

void WeAppWindow::OnKeyUp(uint32_t virtualKey)
{
    if (const int32_t unit = TranslateKey(virtualKey, keyUpState, kKeyUpScanCodeFlag))
        WeGetInputSink().PostKeyUp(-unit);
}

LRESULT WeAppWindow::OnKeyMessage(WeAppWindow* window, HWND handle, uint32_t message, WPARAM wParam,
                                  LPARAM lParam)
{
    // Alt+F4 marks quit, notifies every window with this handle, then lets default processing
    // continue.
    if (message == WM_SYSKEYDOWN && wParam == VK_F4)
    {
        quitRequested = true;
        for (WeAppWindow* each : WindowsOf(handle))
            each->OnAltF4();
        return DefWindowProcA(handle, message, wParam, lParam);
    }
    const bool windowsKeyHeld = (GetAsyncKeyState(VK_LWIN) & 0x8000) || (GetAsyncKeyState(VK_RWIN) & 0x8000);
    // Keys involving the Windows key get default handling whether or not they are held.
    if (wParam == VK_LWIN || wParam == VK_RWIN || windowsKeyHeld)
        return DefWindowProcA(handle, message, wParam, lParam);
    // Returning 0 swallows Alt+Space before default processing can act on it.
    if (message == WM_SYSKEYDOWN && wParam == VK_SPACE)
        return 0;
    // Other system keys also stop here without default processing; repeats are filtered out by the
    // lParam bit.
    if (window && !(lParam & KF_REPEAT_BIT))
        window->OnKeyDown(static_cast<uint32_t>(wParam));
    return 0;
}

LRESULT WeAppWindow::OnCommandMessage(HWND handle, WPARAM wParam)
{
    // The low word carries the control or menu id; the high word carries the notification code.
    const int32_t id = LowWord(wParam);
    for (WeAppWindow* window : WindowsOf(handle))
    {
        // 0 means a menu and 1 an accelerator; 5 is a button double-click and 0x300 an edit
        // change. The first window with this handle that gets a known code handles it alone.
        switch (HighWord(wParam))
        {
        case 0:
        case 1:
            window->OnCommand(id);
            return 0;
        case 5:
            window->OnButtonDblClk(id);
            return 0;
        case 0x300:
            window->OnEditChange(id);
            return 0;
        default:
            break;
        }
    }
    return 0;
}

LRESULT WeAppWindow::WindowProcedure(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // The owner is looked up for every message; null means no listed window has this handle yet.
    WeAppWindow* window = FindWindow(handle);
    switch (message)
    {
    case WM_CREATE:
        if (!window)
            return 1;
        window->OnCreate();
        return 0;
    case WM_DESTROY:
        if (window)
            window->OnDestroy();
        // Destroying any window posts a thread-wide WM_QUIT, which PumpMessages checks.
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return OnKeyMessage(window, handle, message, wParam, lParam);
    case WM_COMMAND:
        return OnCommandMessage(handle, wParam);
    default:
        break;
    }
    // Other messages for unlisted handles return 0 without default processing.
    if (!window)
        return 0;
    // The low and high words of lParam; they are meaningful only for size and mouse messages.
    const int32_t x = LowWord(static_cast<uintptr_t>(lParam));
    const int32_t y = HighWord(static_cast<uintptr_t>(lParam));
    switch (message)
    {
    case WM_SIZE:
        window->OnSize(x, y, static_cast<uint32_t>(wParam));
        return 0;
    case WM_PAINT:
        window->OnPaint();
        break;
    case WM_CLOSE:
    {
        // OnClose may clear allow to keep the window open.
        bool allow = true;
        window->OnClose(&allow);
        if (allow)
        {
            DestroyWindow(handle);
            // Clearing the handle stops Destroy from destroying the window again, and lets the
            // WM_QUIT that follows match it.
            window->handle = nullptr;
            window->alive = false;
        }
        return 0;
    }
    case WM_DISPLAYCHANGE:
        // In maximised mode, a display change maximises the window again.
        if (engine.settings.displayMode == WeDisplayMode::Maximised)
            ShowWindow(handle, SW_MAXIMIZE);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        window->OnKeyUp(static_cast<uint32_t>(wParam));
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
        // Character repeats are filtered out in the same way as key downs.
        if (!(lParam & KF_REPEAT_BIT))
            window->OnChar(static_cast<uint32_t>(wParam));
        break;
    case WM_SYSCOMMAND:
    {
        // The low four bits of the command are used by the system, so they are masked off before
        // comparing.
        const WPARAM command = wParam & 0xFFF0;
        // Swallowing these blocks the screensaver and monitor power-off while the window is
        // active.
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
            return 0;
        break;
    }
    case WM_HSCROLL:
        window->OnHScroll(LowWord(wParam), HighWord(wParam));
        return 0;
    case WM_VSCROLL:
        window->OnVScroll(LowWord(wParam), HighWord(wParam));
        return 0;
    case WM_MOUSEMOVE:
        // The position is stored before the handler runs, so the handler sees it already updated.
        window->mouseX = static_cast<uint32_t>(x);
        window->mouseY = static_cast<uint32_t>(y);
        window->OnMouseMove(x, y);
        return 0;
    case WM_LBUTTONDOWN:
        window->OnLButtonDown(x, y);
        return 0;
    case WM_LBUTTONUP:
        window->OnLButtonUp(x, y);
        return 0;
    case WM_RBUTTONDOWN:
        window->OnRButtonDown(x, y);
        return 0;
    case WM_RBUTTONUP:
        window->OnRButtonUp(x, y);
        return 0;
    case WM_MBUTTONDOWN:
        window->OnMButtonDown(x, y);
        return 0;
    case WM_MBUTTONUP:
        window->OnMButtonUp(x, y);
        return 0;
    case WM_LBUTTONDBLCLK:
        window->OnLButtonDblClk(x, y);
        return 0;
    case WM_MOUSEWHEEL:
        // The signed high word is the wheel delta, typically a multiple of 120 per notch.
        window->OnMouseWheel(static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(handle, message, wParam, lParam);
}
