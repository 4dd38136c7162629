#include "settingsstring.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace SettingsString {

namespace {

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

std::optional<LineSettings> parse(const QString &text)
{
    const QStringList fields = text.split(u',');
    if (fields.size() != 4)
        return std::nullopt;

    LineSettings s;
    bool ok = false;
    if (!isDigits(fields[0]))
        return std::nullopt;
    s.baud = fields[0].toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;

    if (fields[1].size() != 1)
        return std::nullopt;
    switch (fields[1][0].toUpper().unicode()) {
    case u'N':
        s.parity = LineSettings::Parity::None;
        break;
    case u'O':
        s.parity = LineSettings::Parity::Odd;
        break;
    case u'E':
        s.parity = LineSettings::Parity::Even;
        break;
    case u'M':
        s.parity = LineSettings::Parity::Mark;
        break;
    case u'S':
        s.parity = LineSettings::Parity::Space;
        break;
    default:
        return std::nullopt;
    }

    if (!isDigits(fields[2]) || !isDigits(fields[3]))
        return std::nullopt;
    s.dataBits = fields[2].toInt();
    s.stopBits = fields[3].toInt();
    if (s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2))
        return std::nullopt;
    return s;
}

QString format(const LineSettings &s)
{
    static constexpr char16_t letters[] = { u'N', u'O', u'E', u'M', u'S' };
    return u"%1,%2,%3,%4"_s.arg(s.baud)
        .arg(QChar(letters[static_cast<int>(s.parity)]))
        .arg(s.dataBits)
        .arg(s.stopBits);
}

QString build(const QString &baud, const QString &parityName, const QString &dataBits,
              const QString &stopBits)
{
    return QStringList { baud, parityName.left(1), dataBits, stopBits }.join(u',');
}

} // namespace SettingsString
