/*
 * Turns a parsed send area into bytes to write or into a titled refusal, which a caller recognises
 * by its message, since empty bytes alone can also mean there is nothing to send.
 */
#include "pressbytes.h"

#include "decimalvalue.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace PressBytes {

namespace {
const QString kInputError = u"输入错误"_s;
}

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be private to this source file.
const QString kSystemError = u"系统错误"_s;

Result hex(const HexText::Result &hex)
{
    switch (hex.verdict) {
    case HexText::Verdict::NotHex:
        return {
            {},
            kInputError,
            u"第%1个字符%2不是十六进制数字!"_s.arg(hex.position).arg(HexText::quoted(hex.character))
        };
    case HexText::Verdict::Unpaired:
        return { {},
                 kInputError,
                 u"第%1个字符%2缺少另一位:每个字节要两位十六进制数字!"_s.arg(hex.position)
                     .arg(HexText::quoted(hex.character)) };
    case HexText::Verdict::Valid:
        break;
    }
    // Only separators: nothing to send, as for an empty area.
    return { hex.bytes, {}, {} };
}

// Both refusals leave the bytes empty, so SendPath::take() reports the message and returns false.
Result decimal(const QByteArray &digits)
{
    const DecimalValue::Result value = DecimalValue::parse(digits);
    switch (value.verdict) {
    case DecimalValue::Verdict::NotDigits:
        return { {}, kInputError, u"请输入合法数字!"_s };
    case DecimalValue::Verdict::Overflow:
        return { {}, kInputError, u"数值溢出!"_s };
    case DecimalValue::Verdict::Valid:
        break;
    }
    return { value.bytes, {}, {} };
}

QString noRoom(const QString &portName, int waiting, qsizetype needed, int room)
{
    // A negative room, with more waiting than the bound allows, is shown as 0 bytes left.
    return u"%1 的发送缓冲区放不下这次发送: %2 字节尚未发出, 这次发送 %3 字节, "
           "只剩 %4 字节的空间, 数据未发送!"_s.arg(portName)
               .arg(waiting)
               .arg(needed)
               .arg(std::max(room, 0));
}

} // namespace PressBytes
