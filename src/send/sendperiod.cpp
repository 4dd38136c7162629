/*
 * Checks and converts the typed period.
 */
#include "sendperiod.h"

#include "core/apperror.h"

#include <QString>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace SendPeriod {

bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

int toInt(QStringView text)
{
    qint64 value = 0;
    // The empty test is needed because allDigits() accepts an empty text.
    bool valid = !text.isEmpty() && allDigits(text);
    for (qsizetype i = 0; valid && i < text.size(); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow: 2147483648 ends the loop
        // before another multiplication.
        valid = value <= std::numeric_limits<qint32>::max();
    }
    if (!valid)
        throw AppError(u"'%1' is not a valid integer value"_s.arg(text));
    return int(value);
}

} // namespace SendPeriod
