/*
 * Turns the string "baud,parity,data,stop" into LineSettings and back. parse() splits it at the
 * commas and gives each field to its own parser; one refused field refuses the whole string.
 * format() writes the form that parse() reads again.
 */
#include "settingsstring.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace SettingsString {

namespace {

// Only ASCII digits: no sign, space or digit of another script.
std::optional<int> digits(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // toInt() still fails on a number above 2147483647. Leading zeros pass: "08" gives 8.
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<int> parseBaud(QStringView field)
{
    const std::optional<int> baud = digits(field);
    return baud && *baud > 0 ? baud : std::nullopt;
}

std::optional<LineSettings::Parity> parseParity(QStringView field)
{
    // Also makes field[0] valid below, as an empty field ends here.
    if (field.size() != 1)
        return std::nullopt;
    switch (field[0].toUpper().unicode()) {
    case u'N':
        return LineSettings::Parity::None;
    case u'O':
        return LineSettings::Parity::Odd;
    case u'E':
        return LineSettings::Parity::Even;
    case u'M':
        return LineSettings::Parity::Mark;
    case u'S':
        return LineSettings::Parity::Space;
    }
    return std::nullopt;
}

std::optional<int> parseDataBits(QStringView field)
{
    const std::optional<int> bits = digits(field);
    return bits && *bits >= 5 && *bits <= 8 ? bits : std::nullopt;
}

std::optional<int> parseStopBits(QStringView field)
{
    const std::optional<int> bits = digits(field);
    return bits && (*bits == 1 || *bits == 2) ? bits : std::nullopt;
}

std::optional<LineSettings> parse(const QString &text)
{
    const QStringList fields = text.split(u',');
    // split() keeps empty parts, so "9600,,8,1" has four fields and fails at the parity, while
    // "9600,N,8" fails here.
    if (fields.size() != 4)
        return std::nullopt;
    const auto baud = parseBaud(fields[0]);
    const auto parity = parseParity(fields[1]);
    const auto dataBits = parseDataBits(fields[2]);
    const auto stopBits = parseStopBits(fields[3]);
    if (!baud || !parity || !dataBits || !stopBits)
        return std::nullopt;
    return LineSettings { *baud, *parity, *dataBits, *stopBits };
}

QString format(const LineSettings &s)
{
    // Indexed by the enumerator's value, so the letters must stay in the order of
    // LineSettings::Parity, starting at 0.
    static constexpr char16_t letters[] = { u'N', u'O', u'E', u'M', u'S' };
    return u"%1,%2,%3,%4"_s.arg(s.baud)
        .arg(QChar(letters[static_cast<int>(s.parity)]))
        .arg(s.dataBits)
        .arg(s.stopBits);
}

} // namespace SettingsString
