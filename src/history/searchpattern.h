#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <functional>

// What a search looks for in the record's bytes, and how it finds it in a
// block of them.
//
// Text is matched as the receive area shows it: bytes are GB2312 characters
// wherever a lead byte has a second byte, so a match never starts on the
// second byte of a character, and a character split across two arrivals is
// one character. A regular expression runs over the text decoded that way,
// with control bytes as themselves and a byte that is no character as
// U+FFFD. Hex bytes match anywhere; "??" stands for any byte.
class SearchPattern
{
public:
    enum class Kind { Text, RegularExpression, Hex };

    SearchPattern() = default;
    // Throws AppError with the reason for a pattern that finds nothing.
    SearchPattern(const QString &pattern, Kind kind, bool caseSensitive = true);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_bytes.isEmpty() && m_regex.pattern().isEmpty(); }
    // How far past its start a match may reach; a block holds this much
    // after the starts it is asked about. A regular expression's match that
    // reaches further is cut here.
    qsizetype reach() const;

    // Calls found(start, size) for each match, in order, that starts in
    // [from, to) of the block and ends within it, until found returns false.
    // The bytes before `from` are context: where the characters begin.
    // Matches do not overlap.
    using Found = std::function<bool(qsizetype start, qsizetype size)>;
    void scan(QByteArrayView block, qsizetype from, qsizetype to, const Found &found) const;

    static constexpr qsizetype kContext = 64;
    static constexpr qsizetype kRegexReach = 4096;

private:
    void scanBytes(QByteArrayView block, qsizetype from, qsizetype to, const Found &found) const;
    void scanHex(QByteArrayView block, qsizetype from, qsizetype to, const Found &found) const;
    void scanRegex(QByteArrayView block, qsizetype from, qsizetype to, const Found &found) const;

    Kind m_kind = Kind::Text;
    QByteArray m_bytes; // the text's bytes (folded), or the hex bytes
    QByteArray m_mask; // hex: 0 where any byte matches
    bool m_fold = false; // ASCII letters match in either case
    qsizetype m_rare = 0; // text: the byte least common in text, looked for first
    qsizetype m_anchor = 0; // hex: the longest run without a wildcard
    qsizetype m_anchorSize = 0;
    QRegularExpression m_regex;
};

// Where the unit (a byte, or the two of a character) holding block[i]
// begins, as the receive area reads the bytes.
bool startsCharacter(QByteArrayView block, qsizetype i);
