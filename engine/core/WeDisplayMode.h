// How the application asks the engine's window to show (the engine settings' display mode and
// window style), read by the window, the engine object and the render device.
#pragma once

#include <cstdint>

// Every mode but FullScreen is a window on the desktop; the device is windowed in all of them.
enum class WeDisplayMode : int32_t
{
    FullScreen = 0, // a pop-up window at 0, 0
    Maximised = 1,  // a window, maximised again whenever the desktop changes
    Windowed = 2,   // a window centred on the screen
};

// The frame around a window's client area (WeGetWindowFrame).
enum class WeWindowStyle : int32_t
{
    PopUp = 0,           // none
    Caption = 1,         // a caption and the system menu
    Overlapped = 2,      // resizable, with the minimise and maximise boxes
    CaptionMinimise = 3, // a caption, the system menu and the minimise box
};
