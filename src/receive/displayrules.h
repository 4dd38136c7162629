#pragma once

#include "receivearea.h"

#include <QString>

// What one received byte does to the receive area, and the trims after it.
namespace DisplayRules {

// How received bytes are shown: as text, or formatted as numbers.
enum class Mode : quint8 { Text = 0, Hex = 1, Dec = 2 };

constexpr int kAutoClearRows = 62;
constexpr int kHardLimitRows = 4096;
constexpr uchar kFirstLeadByte = 129;
QString hardLimitMessage();

// A received line feed: starts a new line, and a CR that ends the line
// before it turns invisible (it still saves as byte 13).
void lineFeed(ReceiveArea &area);

// Hexadecimal "0C  " or decimal "012  ".
QString formatted(uchar byte, Mode mode);

// Clears the area above 62 rows when automatic clearing is on (rows of sent
// text alone do not count); then, above 4096 rows, leaves only the message.
void trim(ReceiveArea &area, bool autoClear);
// Whether trim() would change the area now.
bool trimDue(const ReceiveArea &area, bool autoClear);

} // namespace DisplayRules
