#pragma once

// What the command line chose for the start, handed to the window, which
// gives each choice to the controller that owns it before the port opens.
// Every field's default is the start without options.
struct StartOptions
{
    // DTR and RTS held at every opening (--dtr, --rts).
    bool dtr = true;
    bool rts = true;
};
