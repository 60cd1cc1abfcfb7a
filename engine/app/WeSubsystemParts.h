// The table of engine parts that calls the real subsystems: the one the program's engine object
// is made with. It stands above every engine folder, as the globals it calls do.
#pragma once

#include "WeEngineParts.h"

#include <cstdint>

WeEngineParts& WeGetSubsystemParts();

// Passes the render device's back-buffer size on to input, which reads the cursor in its pixels:
// what the table does after the device starts and after a display-mode change, and what a tool or
// test that starts the device by itself does after it.
void WePassBackBufferSizeToInput();
// Sizes the render device's back buffer and passes the size on: for tools and tests that lay out
// and draw for a size without a display of it. Besides the device's start and its display-mode
// changes, the only way the back buffer's size is set.
void WeSetBackBufferSize(int32_t width, int32_t height);
