#include "capturestamp.h"

#include <cstdio>

namespace CaptureStamp {

namespace {

// '0' stands for any digit.
constexpr char kPattern[] = "[0000-00-00 00:00:00.000] ";
static_assert(sizeof kPattern - 1 == kLength);

bool isStamp(QByteArrayView bytes)
{
    if (bytes.size() < kLength)
        return false;
    for (qsizetype i = 0; i < kLength; ++i) {
        const char c = bytes[i];
        if (kPattern[i] == '0' ? (c < '0' || c > '9') : c != kPattern[i])
            return false;
    }
    return true;
}

} // namespace

QByteArray text(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    char out[64];
    const int size = std::snprintf(out, sizeof out, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ",
                                   date.year(), date.month(), date.day(), clock.hour(),
                                   clock.minute(), clock.second(), clock.msec());
    return QByteArray(out, size);
}

std::optional<QByteArray> strip(QByteArrayView stamped)
{
    QByteArray raw;
    raw.reserve(stamped.size());
    qsizetype pos = 0;
    while (pos < stamped.size()) {
        if (!isStamp(stamped.sliced(pos)) || stamped.size() == pos + kLength)
            return std::nullopt;
        pos += kLength;
        const qsizetype lineFeed = stamped.indexOf('\n', pos);
        const qsizetype end = lineFeed < 0 ? stamped.size() : lineFeed + 1;
        raw.append(stamped.sliced(pos, end - pos));
        pos = end;
    }
    return raw;
}

} // namespace CaptureStamp
