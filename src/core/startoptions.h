#pragma once

#include <chrono>

// What the command line chose for the start, handed to the window, which
// gives each choice to the controller that owns it before the port opens.
// Every field's default is the start without options.
struct StartOptions
{
    // The receive display's lines: --timestamps, --frame-gap MS (0: off).
    bool timestamps = false;
    std::chrono::milliseconds frameGap { 0 };
};
