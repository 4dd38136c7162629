#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The send area read as one unsigned decimal number of up to ten characters
// and at most 4294967295, sent low byte first in the fewest bytes, at least one.
namespace DecimalValue {

enum class Verdict {
    Valid,
    NotDigits, // a byte other than 0-9; checked before the size
    Overflow, // more than ten characters, or above 4294967295
};

struct Result
{
    Verdict verdict;
    QByteArray bytes; // to write, in order; empty unless Valid
};

Result parse(QByteArrayView text);

} // namespace DecimalValue
