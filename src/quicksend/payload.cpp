/*
 * Turns typed content into the bytes of one send, and maps format and ending choices to their file
 * names and titles. make() encodes the content first, takes the checksum over exactly those bytes
 * and adds the ending as a part of its own; an encoding error stops it before the other two are
 * made. The naming functions share two tables indexed by enum value, so both directions of a
 * lookup read the same rows.
 */
#include "payload.h"

#include "send/decimalvalue.h"
#include "send/hextext.h"
#include "send/sendtext.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// With EntryEnding::None a break inside the content still goes out as CR LF; only the appended
// ending is left out.
QByteArray contentBytes(SendFormat format, QStringView content, EntryEnding ending, QString *error)
{
    // A break inside the content goes out as the ending, as in the send area.
    const LineEnding breaks = ending == EntryEnding::Cr ? LineEnding::Cr
        : ending == EntryEnding::Lf                     ? LineEnding::Lf
                                                        : LineEnding::CrLf;
    switch (format) {
    case SendFormat::Text:
        return SendText::bytes(content, breaks);
    case SendFormat::Hex: {
        const HexText::Result hex = HexText::parse(content);
        if (hex.verdict == HexText::Verdict::NotHex)
            *error = u"第%1个字符“%2”不是十六进制数字!"_s.arg(hex.position).arg(hex.character);
        else if (hex.verdict == HexText::Verdict::Unpaired)
            *error = u"第%1个字符“%2”缺少另一位:每个字节要两位十六进制数字!"_s.arg(hex.position)
                         .arg(hex.character);
        // A bad verdict sets *error but may come with bytes; make() clears them.
        return hex.bytes;
    }
    case SendFormat::Decimal: {
        if (content.isEmpty()) {
            *error = u"请输入数字!"_s;
            return {};
        }
        const DecimalValue::Result value = DecimalValue::parse(SendText::bytes(content, breaks));
        if (value.verdict == DecimalValue::Verdict::NotDigits)
            *error = u"请输入合法数字!"_s;
        else if (value.verdict == DecimalValue::Verdict::Overflow)
            *error = u"数值溢出!"_s;
        return value.bytes;
    }
    }
    return {};
}

struct Named
{
    QStringView token;
    QStringView title;
};

// Indexed by int(SendFormat), so the rows must stay in the order of the enumerators.
constexpr Named kFormats[] = { { u"text", u"文本" },
                               { u"decimal", u"十进制" },
                               { u"hex", u"十六进制" } };
// Same rule for EntryEnding: CrLf is 0 and reads row 0.
constexpr Named kEndings[] = {
    { u"crlf", u"CR LF" }, { u"cr", u"CR" }, { u"lf", u"LF" }, { u"none", u"无" }
};

// The row found is the enum value: "LF" matches row 2 of kEndings in either case and gives
// EntryEnding::Lf.
template<typename Enum, std::size_t N>
std::optional<Enum> fromToken(const Named (&table)[N], QStringView token)
{
    for (std::size_t i = 0; i < N; ++i)
        if (token.compare(table[i].token, Qt::CaseInsensitive) == 0)
            return Enum(i);
    return std::nullopt;
}

} // namespace

namespace Payloads {

Payload make(SendFormat format, QStringView content, EntryEnding ending, ChecksumKind checksum,
             ByteOrder order)
{
    Payload out;
    out.content = contentBytes(format, content, ending, &out.error);
    // A failed payload keeps its error and no bytes, so bytes() is empty for it.
    if (!out.ok()) {
        out.content.clear();
        return out;
    }
    out.checksum = Checksum::bytes(checksum, out.content, order);
    out.ending = endingBytes(ending);
    return out;
}

QByteArray endingBytes(EntryEnding ending)
{
    switch (ending) {
    case EntryEnding::CrLf:
        return "\r\n"_ba;
    case EntryEnding::Cr:
        return "\r"_ba;
    case EntryEnding::Lf:
        return "\n"_ba;
    case EntryEnding::None:
        break;
    }
    return {};
}

QString formatToken(SendFormat format)
{
    return kFormats[int(format)].token.toString();
}

std::optional<SendFormat> formatFromToken(QStringView token)
{
    return fromToken<SendFormat>(kFormats, token);
}

QString formatTitle(SendFormat format)
{
    return kFormats[int(format)].title.toString();
}

QString endingToken(EntryEnding ending)
{
    return kEndings[int(ending)].token.toString();
}

std::optional<EntryEnding> endingFromToken(QStringView token)
{
    return fromToken<EntryEnding>(kEndings, token);
}

QString endingTitle(EntryEnding ending)
{
    return kEndings[int(ending)].title.toString();
}

} // namespace Payloads
