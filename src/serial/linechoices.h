#pragma once

#include "settingsstring.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>

// The line settings as the four settings boxes hold them. A field is empty
// while its box holds what the line cannot take, no item selected among
// them; it stays so until that box is chosen again, and the line cannot be
// set meanwhile.
struct ChosenLine
{
    ChosenLine()
        : ChosenLine(LineSettings {})
    { }
    explicit ChosenLine(const LineSettings &line)
        : baud(line.baud)
        , parity(line.parity)
        , dataBits(line.dataBits)
        , stopBits(line.stopBits)
    { }

    // All four, or nothing while a box holds what the line cannot take.
    std::optional<LineSettings> settings() const
    {
        if (!baud || !parity || !dataBits || !stopBits)
            return std::nullopt;
        return LineSettings { *baud, *parity, *dataBits, *stopBits };
    }

    std::optional<int> baud;
    std::optional<LineSettings::Parity> parity;
    std::optional<int> dataBits;
    std::optional<int> stopBits;
};

// What the settings boxes offer, in their order (tform1.ui holds the same
// items), and what their texts stand for. The command line takes these
// values and no others.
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

// A box's text as the line takes it: nothing for what it cannot take, the
// empty text of a box with no item selected included. The parity box counts
// by its first letter alone, as the settings string does.
inline std::optional<int> baud(const QString &text)
{
    return SettingsString::parseBaud(text);
}

inline std::optional<LineSettings::Parity> parity(const QString &text)
{
    return SettingsString::parseParity(QStringView(text).left(1));
}

inline std::optional<int> dataBits(const QString &text)
{
    return SettingsString::parseDataBits(text);
}

inline std::optional<int> stopBits(const QString &text)
{
    return SettingsString::parseStopBits(text);
}

} // namespace LineChoices
