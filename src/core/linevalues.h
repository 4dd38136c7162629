#pragma once

// The values a serial line is described by, shared by the local device and
// the network line.

// Line settings as the comm settings string "baud,parity,data,stop" spells them.
struct LineSettings
{
    enum class Parity { None, Odd, Even, Mark, Space };

    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;

    // What one character takes on the line: start, data, parity and stop bits.
    int bitsPerCharacter() const
    {
        return 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits;
    }

    bool operator==(const LineSettings &) const = default;
};

// The outputs this end drives on the control lines. The kernel raises both
// whenever a line opens.
struct ControlLines
{
    bool dtr = true;
    bool rts = true;
    friend bool operator==(const ControlLines &, const ControlLines &) = default;
};

// The inputs the device drives, as last read.
struct ModemLines
{
    bool cts = false;
    bool dsr = false;
    bool dcd = false;
    bool ri = false;
    friend bool operator==(const ModemLines &, const ModemLines &) = default;
};
