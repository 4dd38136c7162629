#pragma once

#include <QStringView>

// The period of the automatic send, typed in milliseconds.
namespace SendPeriod {

constexpr int kMin = 1;
constexpr int kMax = 65535;

// Only 0-9; an empty text passes.
bool allDigits(QStringView text);

// The text as a signed 32-bit number; throws AppError, with the message the
// user sees, when it is empty, holds more than digits or is beyond 2147483647.
int toInt(QStringView text);

inline bool inRange(int milliseconds)
{
    return milliseconds >= kMin && milliseconds <= kMax;
}

} // namespace SendPeriod
