#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

// The time stamp at the start of each line of a stamped capture:
// "[YYYY-MM-DD HH:MM:SS.mmm] " in local time.
namespace CaptureStamp {

constexpr qsizetype kLength = 26;

QByteArray text(const QDateTime &time);

// The raw bytes of a stamped capture, or nothing when a line does not start
// with a stamp or a stamp is not followed by a byte.
std::optional<QByteArray> strip(QByteArrayView stamped);

} // namespace CaptureStamp
