/*
 * Takes the stamps out of a capture line by line: isStamp() checks the fixed pattern at a line's
 * start, and the rest is copied with its line feed.
 */
#include "stampedcapture.h"

#include "capture/capturestamp.h"

namespace {

// '0' stands for any digit.
constexpr char kPattern[] = "[0000-00-00 00:00:00.000] ";
constexpr qsizetype kLength = CaptureStamp::kLength;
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

std::optional<QByteArray> stripStamps(QByteArrayView stamped)
{
    QByteArray raw;
    raw.reserve(stamped.size());
    qsizetype pos = 0;
    while (pos < stamped.size()) {
        // The pattern is 26 characters long: 26 bytes of stamp alone are refused, 27 yield one raw
        // byte.
        if (!isStamp(stamped.sliced(pos)) || stamped.size() == pos + kLength)
            return std::nullopt;
        pos += kLength;
        const qsizetype lineFeed = stamped.indexOf('\n', pos);
        // The last line may lack its line feed.
        const qsizetype end = lineFeed < 0 ? stamped.size() : lineFeed + 1;
        raw.append(stamped.sliced(pos, end - pos));
        pos = end;
    }
    return raw;
}
