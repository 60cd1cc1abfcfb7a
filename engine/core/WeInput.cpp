/*
 * Implements WeInput over DirectInput: Init creates and acquires the keyboard, the mouse and
 * optionally a controller against the engine window, and Shutdown releases them. Each frame
 * BeginFrame must run before Poll, since it copies the down flags into the previous ones and
 * clears down and clicked. Poll then reads the raw device states, lets ReacquireDevices retry lost
 * or unacquired devices, rebuilds down and clicked with DeriveStates, and posts key and mouse
 * button changes to the sink WeGetInputSink returns. clickedCount is raised by DeriveStates and
 * lowered by UseClick, which is how SomethingClicked tells whether unconsumed clicks remain.
 */
#include "WeInput.h"

#include "WeAppWindow.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WeInputSink.h"
#include "d3d9/D3d9Device.h"
#include "win32/Win32Cursor.h"

#include <algorithm>
#include <cstring>

using namespace dinput;

namespace
{

// BeginFrame resets the axes to this every frame, so a frame without a successful controller read
// reports them centred.
constexpr int32_t kAxisCentre = 32767;
constexpr uint8_t kKeyDownBit = 0x80; // a key is down by bit 7 of its byte
constexpr uint8_t kAnyBit = 0xFF;     // a button by any bit of its byte

// Null when the engine has no window; Init and OpenController pass that on to SetCooperativeLevel.
win32::HWND EngineWindowHandle()
{
    return engine.window ? engine.window->handle : nullptr;
}

// Enumeration callback whose reference is the WeInput that OpenController passes; a controller
// that cannot be created lets the walk go on, and the first that succeeds is kept in controller
// and stops it.
bool TakeFirstController(const DIDEVICEINSTANCEA* instance, void* reference)
{
    WeInput& owner = *static_cast<WeInput*>(reference);
    return Failed(owner.directInput->CreateDevice(instance->guidInstance, &owner.controller))
               ? DIENUM_CONTINUE
               : DIENUM_STOP;
}

// One device's read and its acquisition state, for the re-acquire walk.
struct DeviceRead
{
    IDirectInputDevice8A* device;
    // The WeInput flag, kept across frames, that marks this device as lost.
    bool* lost;
    // The caller's read result, replaced when the device is re-acquired and read again.
    HRESULT* result;
    uint32_t size;
    void* state;
};

} // namespace

// Keeps the addresses of the configured values, with 1.0 and 0.25 as the defaults given to the
// configuration.
WeInput::WeInput()
    : keyRepeatDelay(&WeConfig::GetFloat("engine.Input.KeyRepeatDelay", 1.0f)),
      keyRepeatSpeed(&WeConfig::GetFloat("engine.Input.KeyRepeatSpeed", 0.25f))
{
}

bool WeInput::Init(void* instance, bool withController)
{
    // A second Init does nothing, so devices are never created twice.
    if (initialised)
        return true;
    if (Failed(
            DirectInput8Create(static_cast<win32::HINSTANCE>(instance), DIRECTINPUT_VERSION, &directInput)))
    {
        engine.lastError = "Error: Cannot initialize DirectInput";
        return false;
    }
    // Each failure releases what was made before it, so initialised stays false with nothing held
    // and a later Init can start over.
    if (Failed(directInput->CreateDevice(GUID_SysKeyboard, &keyboard)))
    {
        directInput.reset();
        engine.lastError = "Error: Cannot create keyboard device";
        return false;
    }
    if (Failed(directInput->CreateDevice(GUID_SysMouse, &mouse)))
    {
        keyboard.reset();
        directInput.reset();
        engine.lastError = "Error: Cannot create mouse device";
        return false;
    }
    // A missing or unusable controller is no error; OpenController just leaves controller empty.
    if (withController)
        OpenController();
    const win32::HWND window = EngineWindowHandle();
    keyboard->SetDataFormat(c_dfDIKeyboard);
    mouse->SetDataFormat(c_dfDIMouse2);
    keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND |
                                              (engine.settings.keyboardFlag ? 0 : DISCL_NOWINKEY));
    mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    keyboard->SetBufferSize(16);
    // With DISCL_FOREGROUND, Acquire can fail while the window is in the background; Poll then
    // gets DIERR_NOTACQUIRED and ReacquireDevices retries.
    keyboard->Acquire();
    mouse->Acquire();
    initialised = true;
    return true;
}

void WeInput::OpenController()
{
    directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, TakeFirstController, this, DIEDFL_ATTACHEDONLY);
    if (!controller)
        return;
    // A controller that takes neither the format nor the cooperative level is released, so a
    // controller kept here has both set.
    if (Failed(controller->SetDataFormat(c_dfDIJoystick2)) ||
        Failed(controller->SetCooperativeLevel(EngineWindowHandle(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)))
    {
        controller.reset();
        return;
    }
    controller->Acquire();
}

void WeInput::Shutdown()
{
    if (!initialised)
        return;
    // Devices are unacquired and released before the DirectInput object that created them; an
    // absent controller is only reset.
    for (auto* device : {&keyboard, &mouse, &controller})
    {
        if (*device)
            (*device)->Unacquire();
        device->reset();
    }
    directInput.reset();
    initialised = false;
}

void WeInput::BeginFrame()
{
    // previous takes the last frame's down before down is cleared, so Poll can compare the new
    // state with it.
    std::memcpy(keysPrevious, keysDown, sizeof(keysDown));
    std::memcpy(mousePrevious, mouseDown, sizeof(mouseDown));
    std::memcpy(joyPrevious, joyDown, sizeof(joyDown));
    for (uint8_t* flags : {keysDown, keysClicked})
        std::memset(flags, 0, kKeyCount);
    for (uint8_t* flags : {mouseDown, mouseClicked})
        std::memset(flags, 0, kMouseButtonCount);
    for (uint8_t* flags : {joyDown, joyClicked})
        std::memset(flags, 0, kJoyButtonCount);
    // The clicks just cleared are no longer there to be consumed.
    clickedCount = 0;
    joyX = joyY = joyZ = kAxisCentre;
    mouseMovedX = mouseMovedY = mouseMovedZ = 0;
    // The cursor is measured once a frame here, and Poll posts this value.
    GetCursorPosition(&cursorX, &cursorY);
}

void WeInput::GetCursorPosition(int32_t* x, int32_t* y) const
{
    *x = *y = 0;
    const win32::HWND window = EngineWindowHandle();
    win32::POINT cursor{0, 0};
    win32::RECT client{};
    if (!window || !win32::GetCursorPos(&cursor) || !win32::ScreenToClient(window, &cursor) ||
        !win32::GetClientRect(window, &client))
        return;
    // Screen point to client point, then to back-buffer pixels using the client area's width and
    // height.
    ClientToBackBuffer(cursor.x, cursor.y, client.right - client.left, client.bottom - client.top, x, y);
}

void WeInput::ClientToBackBuffer(int32_t clientX, int32_t clientY, int32_t clientWidth, int32_t clientHeight,
                                 int32_t* x, int32_t* y) const
{
    *x = *y = 0;
    // An empty client area leaves nothing to scale against.
    if (clientWidth <= 0 || clientHeight <= 0)
        return;
    // Scaling goes through the rectangle the back buffer is shown in; with a shown rectangle from
    // 100 to 900 and an 800-wide back buffer, clientX 500 maps to 800 * 400 / 800 = 400.
    const d3d9::Rect shown =
        d3d9::PresentedRect(clientWidth, clientHeight, backBufferWidth, backBufferHeight);
    // At least 1 so a degenerate rectangle cannot divide by zero; the products below are taken in
    // 64 bits so they cannot overflow int32.
    const int64_t shownWidth = std::max(shown.right - shown.left, 1);
    const int64_t shownHeight = std::max(shown.bottom - shown.top, 1);
    *x = static_cast<int32_t>(backBufferWidth * int64_t(clientX - shown.left) / shownWidth);
    *y = static_cast<int32_t>(backBufferHeight * int64_t(clientY - shown.top) / shownHeight);
    // The bars beside the picture are its edge, as the screen's edge is with a mode of its own.
    if (clientX >= 0 && clientX < clientWidth && clientY >= 0 && clientY < clientHeight)
    {
        *x = std::clamp(*x, 0, std::max(backBufferWidth - 1, 0));
        *y = std::clamp(*y, 0, std::max(backBufferHeight - 1, 0));
    }
}

void WeInput::SetBackBufferSize(int32_t width, int32_t height)
{
    // Only stored; the next GetCursorPosition scales to it.
    backBufferWidth = width;
    backBufferHeight = height;
}

bool WeInput::ReacquireDevices(HRESULT* keyboardResult, HRESULT* mouseResult, HRESULT* controllerResult)
{
    // One row per device, in the order of the three result arguments; the controller row has a
    // null device when there is none.
    DeviceRead reads[] = {
        {keyboard.get(), &keyboardLost, keyboardResult, sizeof(rawKeys), rawKeys},
        {mouse.get(), &mouseLost, mouseResult, sizeof(mouseState), &mouseState},
        {controller.get(), &controllerLost, controllerResult, sizeof(controllerState), &controllerState},
    };
    bool justLost[3] = {};
    // First pass: each device whose read reported DIERR_INPUTLOST is marked lost and unacquired,
    // and justLost keeps it from being re-acquired in this same call, so it is retried on a later
    // Poll.
    for (int32_t i = 0; i < 3; ++i)
    {
        if (reads[i].device && *reads[i].result == DIERR_INPUTLOST)
        {
            *reads[i].lost = true;
            justLost[i] = true;
            reads[i].device->Unacquire();
        }
    }
    bool allRead = true;
    for (int32_t i = 0; i < 3; ++i)
    {
        DeviceRead& read = reads[i];
        // Retried: devices lost on an earlier call, and any whose read said it was not acquired; a
        // failed Acquire leaves the result failing and the device lost for the next frame.
        const bool retry = (*read.lost && !justLost[i]) || *read.result == DIERR_NOTACQUIRED;
        if (read.device && retry && !Failed(read.device->Acquire()))
        {
            *read.lost = false;
            // Read afresh: the buffer of the last good read would still show the keys held when
            // the device was lost, and they would come back as clicks.
            *read.result = read.device->GetDeviceState(read.size, read.state);
        }
        // A device counts by its final result, the re-read's when there was one.
        allRead = allRead && !Failed(*read.result);
    }
    return allRead;
}

void WeInput::DeriveStates(const uint8_t* state, uint8_t downMask, uint8_t* down, const uint8_t* previous,
                           uint8_t* clicked, int32_t count, bool clickOnPress)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // Keys are down by bit 7, buttons by any bit. With clickOnPress a click is down now and
        // not before; otherwise up now and down before, so previous 1 and down 0 counts a button
        // click.
        down[i] = (state[i] & downMask) ? 1 : 0;
        const bool click = clickOnPress ? (down[i] && !previous[i]) : (!down[i] && previous[i]);
        if (click)
        {
            clicked[i] = 1;
            // Every click is counted, several in one call included, so UseClick can count them off
            // one at a time.
            ++clickedCount;
        }
    }
}

void WeInput::Poll()
{
    if (!initialised)
        return;
    HRESULT keyboardResult = keyboard->GetDeviceState(sizeof(rawKeys), rawKeys);
    HRESULT mouseResult = mouse->GetDeviceState(sizeof(mouseState), &mouseState);
    // Without a controller its result is -1, a failure code, so nothing below treats it as read.
    HRESULT controllerResult =
        controller ? controller->GetDeviceState(sizeof(controllerState), &controllerState) : -1;
    ReacquireDevices(&keyboardResult, &mouseResult, &controllerResult);
    // Counted afresh from this Poll's transitions.
    clickedCount = 0;
    const bool keyboardRead = !Failed(keyboardResult);
    const bool mouseRead = !Failed(mouseResult);
    if (keyboardRead)
    {
        DeriveStates(rawKeys, kKeyDownBit, keysDown, keysPrevious, keysClicked, kKeyCount, true);
        // The modifiers change only on a successful keyboard read; BeginFrame does not clear them,
        // so a failed read keeps last frame's values.
        alt = keysDown[DIK_LMENU] || keysDown[DIK_RMENU];
        ctrl = keysDown[DIK_LCONTROL] || keysDown[DIK_RCONTROL];
        shift = keysDown[DIK_LSHIFT] || keysDown[DIK_RSHIFT];
    }
    if (mouseRead)
    {
        DeriveStates(mouseState.rgbButtons, kAnyBit, mouseDown, mousePrevious, mouseClicked,
                     kMouseButtonCount, false);
        // The frame's relative motion from the mouse state; Z carries the wheel.
        mouseMovedX = mouseState.lX;
        mouseMovedY = mouseState.lY;
        mouseMovedZ = mouseState.lZ;
    }
    if (controller && !Failed(controllerResult))
    {
        DeriveStates(controllerState.rgbButtons, kAnyBit, joyDown, joyPrevious, joyClicked, kJoyButtonCount,
                     false);
        joyX = controllerState.lX;
        joyY = controllerState.lY;
        joyZ = controllerState.lZ;
    }
    WeInputSink& sink = WeGetInputSink();
    // Posting depends on the read: after a failed read down is all zero from BeginFrame, and
    // comparing it with previous would post a release for every held key.
    if (keyboardRead)
        for (int32_t key = 0; key < kKeyCount; ++key)
            if (keysDown[key] != keysPrevious[key])
                keysDown[key] ? sink.PostKeyDown(key) : sink.PostKeyUp(key);
    if (mouseRead)
    {
        // Posted every frame the mouse was read, moved or not, with the cursor BeginFrame
        // measured; controller changes are never posted.
        sink.PostMouseMove(cursorX, cursorY, mouseMovedZ);
        for (int32_t button = 0; button < kMouseButtonCount; ++button)
            if (mouseDown[button] != mousePrevious[button])
                mouseDown[button] ? sink.PostMouseDown(button, mouse->GetPressClicks(button))
                                  : sink.PostMouseUp(button);
    }
}

bool WeInput::UseClick(uint8_t* clicked, int32_t count, int32_t index)
{
    // Indices are range-checked first, so a bad index returns false without touching the arrays.
    if (index < 0 || index >= count || !clicked[index])
        return false;
    clicked[index] = 0;
    --clickedCount;
    return true;
}

// Clearing down means the next BeginFrame copies 0 into previous, so a key or button still held
// then reads as a fresh press: another down is posted to the sink and, for a key, another click is
// recorded.
bool WeInput::UsePress(uint8_t* down, uint8_t* clicked, int32_t count, int32_t index)
{
    if (index < 0 || index >= count || !down[index])
        return false;
    // Any pending click is consumed too; UseClick returns false when there was none.
    UseClick(clicked, count, index);
    down[index] = 0;
    return true;
}
