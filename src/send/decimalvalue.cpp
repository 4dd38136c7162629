/*
 * Checks digits, then length, then value, so the sum cannot overflow, and peels off the low byte
 * first.
 */
#include "decimalvalue.h"

namespace DecimalValue {

namespace {
constexpr qsizetype kMaxDigits = 10;
constexpr quint64 kMaxValue = 4294967295u;
} // namespace

Result parse(QByteArrayView text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return { Verdict::NotDigits, {} };
    }
    // Leading zeros count: 00000000001 is refused although its value is 1.
    if (text.size() > kMaxDigits)
        return { Verdict::Overflow, {} };
    quint64 value = 0; // ten digits fit with room to spare
    for (char c : text)
        value = value * 10 + quint64(c - '0');
    if (value > kMaxValue)
        return { Verdict::Overflow, {} };

    QByteArray out;
    // The body runs at least once, so 0, and empty text too, gives one zero byte; 258 gives 02 01.
    do {
        out.append(char(value & 0xff));
        value >>= 8;
    } while (value != 0);
    return { Verdict::Valid, out };
}

} // namespace DecimalValue
