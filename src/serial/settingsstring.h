#pragma once

#include "core/linevalues.h"

#include <QString>

#include <optional>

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
