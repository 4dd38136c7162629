#pragma once

#include "core/linevalues.h"

#include <QString>

#include <optional>

namespace SettingsString {

// Baud a positive whole number, parity N O E M or S, data bits 5 to 8, stop
// bits 1 or 2; anything else, an empty field included, gives nothing.
std::optional<LineSettings> parse(const QString &text);
QString format(const LineSettings &settings);

// One field of the string, as parse() takes it.
std::optional<int> parseBaud(QStringView field);
std::optional<LineSettings::Parity> parseParity(QStringView field);
std::optional<int> parseDataBits(QStringView field);
std::optional<int> parseStopBits(QStringView field);

} // namespace SettingsString
