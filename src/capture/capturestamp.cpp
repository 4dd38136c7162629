/*
 * Turns a time into the bracketed local-time prefix of a capture line.
 */
#include "capturestamp.h"

#include <cstdio>

namespace CaptureStamp {

QByteArray text(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    char out[64];
    // snprintf() returns the length without its closing null; a four-digit year gives 1 + 10 + 1 +
    // 12 + 2 = 26, which is kLength.
    const int size = std::snprintf(out, sizeof out, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ",
                                   date.year(), date.month(), date.day(), clock.hour(),
                                   clock.minute(), clock.second(), clock.msec());
    return QByteArray(out, size);
}

} // namespace CaptureStamp
