#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The send area read as hexadecimal bytes: pairs of hex digits in either
// case, each pair optionally written 0x12, separated by blanks, tabs, line
// breaks or commas, or not at all. Anything else refuses the whole text.
namespace HexText {

enum class Verdict {
    Valid,
    NotHex, // a character that is neither a hex digit nor a separator
    Unpaired, // a digit whose pair ends without its second digit
};

struct Result
{
    Verdict verdict = Verdict::Valid;
    QByteArray bytes; // empty unless Valid
    QString character; // the refused one
    qsizetype position = 0; // 1-based, counted in characters (code points)
};

Result parse(QStringView text);

// The refused character as a message quotes it: “G”, and with its code when
// it shows nothing or looks like a blank, “\u200B”(U+200B).
QString quoted(const QString &character);

} // namespace HexText
