#pragma once

#include <QString>

#include <optional>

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

namespace SettingsString {

// Baud a positive whole number, parity N O E M or S, data bits 5 to 8, stop
// bits 1 or 2; anything else, an empty field included, gives nothing.
std::optional<LineSettings> parse(const QString &text);
QString format(const LineSettings &settings);

// The string the settings column asks for: the baud text, the first letter of
// the parity name, data bits and stop bits, empty fields kept empty.
QString build(const QString &baud, const QString &parityName, const QString &dataBits,
              const QString &stopBits);

} // namespace SettingsString
