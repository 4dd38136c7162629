#include "hextext.h"

#include <QList>

#include <algorithm>

namespace HexText {

namespace {

// Blanks of every kind (a full-width one from an input method, a no-break
// one from a web page) and the comma, full-width too.
bool isSeparator(QChar c)
{
    return c.isSpace() || c == u',' || c == u'\uff0c';
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

Result refusal(Verdict verdict, QStringView text, qsizetype at)
{
    // A character beyond the BMP is one character to the user, not two halves.
    const qsizetype length =
        text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
    const QStringView before = text.left(at);
    const auto halves =
        std::count_if(before.begin(), before.end(), [](QChar c) { return c.isLowSurrogate(); });
    return Result { verdict, {}, text.mid(at, length).toString(), at - halves + 1 };
}

} // namespace

Result parse(QStringView text)
{
    Result result;
    result.bytes.reserve(text.size() / 2);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        // "0x" only where a pair begins and a digit follows: "0x" alone is 0 and a stray x.
        if (text[i] == u'0' && i + 2 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')
            && digitValue(text[i + 2]) >= 0)
            i += 2;
        const int high = digitValue(text[i]);
        if (high < 0)
            return refusal(Verdict::NotHex, text, i);
        if (i + 1 >= n || isSeparator(text[i + 1]))
            return refusal(Verdict::Unpaired, text, i);
        const int low = digitValue(text[i + 1]);
        if (low < 0)
            return refusal(Verdict::NotHex, text, i + 1);
        result.bytes.append(char(high << 4 | low));
        i += 2;
    }
    return result;
}

QString quoted(const QString &character)
{
    const QString inQuotes = u'\u201C' + character + u'\u201D';
    const QList<uint> codes = character.toUcs4();
    if (codes.size() != 1)
        return inQuotes;
    const uint code = codes.front();
    if (QChar::isPrint(code) && !QChar::isSpace(code) && !QChar::isMark(code))
        return inQuotes;
    return inQuotes + QStringLiteral("(U+%1)").arg(code, 4, 16, QChar(u'0')).toUpper();
}

} // namespace HexText
