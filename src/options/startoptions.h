#pragma once

#include "receive/displayrules.h"
#include "send/sendformat.h"
#include "serial/settingsstring.h"

#include <QtGlobal>

#include <chrono>

// What the command line chose for the start, handed to the window, which
// gives each choice to the controller that owns it before the port opens.
// Every field's default is the start without options.
struct StartOptions
{
    // The port start-up opens (-c/--com) and its settings (-b/--baud, --settings).
    quint8 comPort = 1;
    LineSettings line;
    // The receive display's lines: --timestamps, --frame-gap MS (0: off).
    bool timestamps = false;
    std::chrono::milliseconds frameGap { 0 };
    // COM1 is a private echo line made for this run (--demo).
    bool demo = false;
    // DTR and RTS held at every opening (--dtr, --rts).
    bool dtr = true;
    bool rts = true;
    // The rest of what a profile (--profile NAME) holds.
    DisplayRules::Mode display = DisplayRules::Mode::Text;
    SendFormat sendFormat = SendFormat::Text;
    LineEnding ending = LineEnding::CrLf;
    bool appendEnding = false; // a text send ends with the line ending once
    int period = 1000; // the automatic send's, in ms
};
