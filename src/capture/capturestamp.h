#pragma once

#include <QByteArray>
#include <QDateTime>

// The time stamp at the start of each line of a stamped capture:
// "[YYYY-MM-DD HH:MM:SS.mmm] " in local time.
namespace CaptureStamp {

constexpr qsizetype kLength = 26;

QByteArray text(const QDateTime &time);

} // namespace CaptureStamp
