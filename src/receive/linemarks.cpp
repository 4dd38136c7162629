/*
 * Formats the time stamp for a line and reads a typed frame gap, where blanks around the number
 * are allowed and 0 or 10001 is refused.
 */
#include "linemarks.h"

using namespace Qt::Literals::StringLiterals;

QString LineMarks::stamp(QTime time)
{
    return time.toString(u"[HH:mm:ss.zzz] "_s);
}

std::optional<std::chrono::milliseconds> LineMarks::parseFrameGap(QStringView text)
{
    bool ok = false;
    const qlonglong ms = text.trimmed().toLongLong(&ok);
    if (!ok || ms < kMinFrameGap.count() || ms > kMaxFrameGap.count())
        return std::nullopt;
    return std::chrono::milliseconds(ms);
}
