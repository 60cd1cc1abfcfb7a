// The window layer's messages dispatched by a test while it waits for what they bring.
#pragma once

#include "win32/Win32Window.h"

#include <chrono>
#include <functional>
#include <thread>

// Pumps the program's messages until the condition holds, for at most five seconds.
inline bool PumpUntil(const std::function<bool()>& condition)
{
    using namespace std::chrono_literals;
    for (int i = 0; i < 500; ++i)
    {
        win32::MSG message{};
        while (win32::PeekMessageA(&message, nullptr, 0, 0, win32::PM_REMOVE))
            win32::DispatchMessageA(&message);
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}
