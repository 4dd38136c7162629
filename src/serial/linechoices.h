#pragma once

#include "settingsstring.h"

#include <QString>

#include <algorithm>
#include <array>

// What the settings boxes offer, in their order (tform1.ui holds the same
// items). The command line takes these values and no others.
namespace LineChoices {

// Past 115200 the rates of current boards and USB adapters: boot consoles
// at 1500000, flashing at 921600, FTDI and CP210x up to 3 Mbaud.
inline constexpr std::array kBaudRates {
    110,     300,     600,     1200,    2400,    4800,    9600,    14400,   19200,
    38400,   56000,   57600,   115200,  230400,  460800,  500000,  576000,  921600,
    1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

inline bool offersBaud(int baud)
{
    return std::ranges::find(kBaudRates, baud) != kBaudRates.end();
}

// The parity box's item for a parity; its first letter is the settings string's.
inline QString parityName(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::None:
        return QStringLiteral("NONE");
    case LineSettings::Parity::Odd:
        return QStringLiteral("ODD");
    case LineSettings::Parity::Even:
        return QStringLiteral("EVEN");
    case LineSettings::Parity::Mark:
        return QStringLiteral("MARK");
    case LineSettings::Parity::Space:
        return QStringLiteral("SPACE");
    }
    return {};
}

} // namespace LineChoices
