/*
 * Compiles what the user typed into one of three searches over raw bytes and reports the matches
 * that start in a given part of a block. Plain text is encoded and compared as bytes, hex is
 * compared under a mask, and a regular expression runs over decoded text whose positions are
 * mapped back to bytes. Text whose letters have case beyond ASCII is searched as an escaped
 * expression when case is ignored. The callback gets a position in the block and a size, and ends
 * the scan by returning false.
 */
#include "searchpattern.h"

#include "core/apperror.h"
#include "receive/bytetext.h"
#include "receive/displayrules.h"

#include <QStringDecoder>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

uchar at(QByteArrayView block, qsizetype i)
{
    return uchar(block[i]);
}

bool pairsAt(QByteArrayView block, qsizetype k)
{
    return at(block, k) >= DisplayRules::kFirstLeadByte && k + 1 < block.size()
        && ByteText::canEndPair(at(block, k + 1));
}

// Keeps the length, so a position in the folded copy is the same position in the block.
QByteArray foldAscii(QByteArrayView bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    char *o = out.data();
    for (char c : bytes)
        *o++ = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return out;
}

// Folding bytes handles only A to Z, so letters such as Greek or Cyrillic ones need the regular
// expression's own case rules.
bool hasCaseBeyondAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80 && c.toLower() != c.toUpper())
            return true;
    }
    return false;
}

void parseHex(const QString &pattern, QByteArray &bytes, QByteArray &mask)
{
    QString digits = pattern;
    digits.remove(u' ').remove(u'\t');
    if (digits.size() % 2)
        throw AppError(u"十六进制的查找内容有误: 每个字节要两位"_s);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const QStringView pair = QStringView(digits).sliced(i, 2);
        if (pair == u"??") {
            bytes += '\0';
            mask += '\0';
            continue;
        }
        bool ok = false;
        const uint value = pair.toUInt(&ok, 16);
        if (!ok)
            throw AppError(u"十六进制的查找内容有误: %1"_s.arg(pair));
        bytes += char(value);
        mask += char(0xFF);
    }
    // The scan looks for a run of known bytes first and would have nothing to look for.
    if (!mask.contains(char(0xFF)))
        throw AppError(u"十六进制的查找内容至少要有一个确定的字节"_s);
}

// How common a byte is in what a terminal receives: spaces, small letters
// (in the order of English text), digits and line ends before capitals,
// Chinese and punctuation.
int commonness(uchar b)
{
    static constexpr char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
    if (b == ' ')
        return 100;
    // Only the order of the scores matters. Small letters run from 90 for e down to 65 for z,
    // still above the digits; capitals run from 40 down to 15, still above punctuation at 10.
    if (b >= 'a' && b <= 'z')
        return 90 - int(std::strchr(kLetters, b) - kLetters);
    if (b >= '0' && b <= '9')
        return 60;
    if (b == '\r' || b == '\n')
        return 55;
    if (b >= 0x80)
        return 50;
    if (b >= 'A' && b <= 'Z')
        return 40 - int(std::strchr(kLetters, b - 'A' + 'a') - kLetters);
    return 10;
}

qsizetype rarestByte(const QByteArray &bytes)
{
    qsizetype rare = 0;
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        // On a tie the earlier byte stays. In "ERROR" E scores 40, R 32 and O 37, so the first R,
        // at index 1, is chosen.
        if (commonness(uchar(bytes[i])) < commonness(uchar(bytes[rare])))
            rare = i;
    }
    return rare;
}

} // namespace

// Tells whether a character begins at i, which one byte cannot show, as many values can both lead
// and end a pair. The start of the block is taken as a character's start, so the caller should put
// some context before the part it searches.
bool startsCharacter(QByteArrayView block, qsizetype i)
{
    if (i == 0 || at(block, i - 1) < DisplayRules::kFirstLeadByte
        || !ByteText::canEndPair(at(block, i)))
        return true;
    // Back to a byte that cannot end a character, which begins one, then
    // forward a unit at a time.
    qsizetype k = i - 1;
    while (k > 0 && ByteText::canEndPair(at(block, k)))
        --k;
    while (k < i)
        k += pairsAt(block, k) ? 2 : 1;
    return k == i;
}

SearchPattern::SearchPattern(const QString &pattern, Kind kind, bool caseSensitive)
    : m_kind(kind)
{
    if (pattern.isEmpty())
        throw AppError(u"请输入要查找的内容"_s);
    if (kind == Kind::Hex) {
        parseHex(pattern, m_bytes, m_mask);
        // The longest run of known bytes is looked for first.
        for (qsizetype i = 0; i < m_mask.size();) {
            qsizetype j = i;
            while (j < m_mask.size() && m_mask[j])
                ++j;
            if (j - i > m_anchorSize) {
                m_anchor = i;
                m_anchorSize = j - i;
            }
            i = j + 1;
        }
        return;
    }
    if (kind == Kind::Text && (caseSensitive || !hasCaseBeyondAscii(pattern))) {
        m_bytes = ByteText::encode(pattern);
        // A character that the encoding lacks does not survive the way there and back.
        if (QStringDecoder("GBK").decode(m_bytes) != pattern && !pattern.contains(u'?'))
            throw AppError(u"查找内容中有 GB2312 没有的字符"_s);
        m_fold = !caseSensitive;
        if (m_fold)
            m_bytes = foldAscii(m_bytes);
        // Chosen after folding, because the scan looks for it in the folded bytes.
        m_rare = rarestByte(m_bytes);
        return;
    }
    // From here on a text pattern that came this way is treated as an expression by reach() and
    // scan() too.
    m_kind = Kind::RegularExpression;
    const QString expression = kind == Kind::Text ? QRegularExpression::escape(pattern) : pattern;
    m_regex.setPattern(expression);
    // ^ and $ at each line, as in a log.
    m_regex.setPatternOptions(caseSensitive ? QRegularExpression::MultilineOption
                                            : QRegularExpression::MultilineOption
                                      | QRegularExpression::CaseInsensitiveOption);
    if (!m_regex.isValid())
        throw AppError(u"正则表达式有误: %1"_s.arg(m_regex.errorString()));
    // Compiles now rather than during the first scan.
    m_regex.optimize();
}

// How far past a block's last start the caller has to read so that a match there is seen whole. An
// expression has no length known beforehand, so it gets a fixed allowance.
qsizetype SearchPattern::reach() const
{
    return m_kind == Kind::RegularExpression ? kRegexReach : m_bytes.size();
}

void SearchPattern::scan(QByteArrayView block, qsizetype from, qsizetype to,
                         const Found &found) const
{
    // Only a match's start is bound by this limit; its bytes may go on to the end of the block.
    to = std::min(to, block.size());
    if (from >= to)
        return;
    switch (m_kind) {
    case Kind::Text:
        return scanBytes(block, from, to, found);
    case Kind::Hex:
        return scanHex(block, from, to, found);
    case Kind::RegularExpression:
        return scanRegex(block, from, to, found);
    }
}

void SearchPattern::scanBytes(QByteArrayView block, qsizetype from, qsizetype to,
                              const Found &found) const
{
    const QByteArray folded = m_fold ? foldAscii(block) : QByteArray();
    const char *data = m_fold ? folded.constData() : block.data();
    const qsizetype size = block.size();
    const qsizetype n = m_bytes.size();
    const char rare = m_bytes[m_rare];
    qsizetype pos = from;
    while (pos < to && pos + m_rare < size) {
        // Places of the pattern's rarest byte, each checked whole: memchr
        // runs far ahead of memmem where that byte is rare.
        const void *hit = std::memchr(data + pos + m_rare, rare, size_t(size - pos - m_rare));
        if (!hit)
            return;
        // Steps back from the rare byte to where the pattern would begin. For "ERROR" a hit at 11
        // gives a start at 10.
        const qsizetype i = static_cast<const char *>(hit) - data - m_rare;
        if (i >= to)
            return;
        // Folding keeps every byte on the same side of 0x40 and 0x81.
        if (i + n > size || std::memcmp(data + i, m_bytes.constData(), size_t(n)) != 0
            || !startsCharacter(block, i)) {
            // Goes on one byte after the failed start, as the next candidate may overlap it; after
            // a match the scan goes on behind it, so matches do not overlap.
            pos = i + 1;
            continue;
        }
        if (!found(i, n))
            return;
        pos = i + n;
    }
}

void SearchPattern::scanHex(QByteArrayView block, qsizetype from, qsizetype to,
                            const Found &found) const
{
    const qsizetype n = m_bytes.size();
    const char *data = block.data();
    // This is a place for the anchor, not for the pattern's start, which lies m_anchor bytes
    // before it.
    qsizetype pos = from + m_anchor;
    while (pos - m_anchor < to) {
        const void *hit = ::memmem(data + pos, size_t(block.size() - pos),
                                   m_bytes.constData() + m_anchor, size_t(m_anchorSize));
        if (!hit)
            return;
        const qsizetype i = static_cast<const char *>(hit) - data - m_anchor;
        if (i >= to || i + n > block.size())
            return;
        bool match = true;
        for (qsizetype k = 0; k < n && match; ++k)
            match = ((data[i + k] ^ m_bytes[k]) & m_mask[k]) == 0;
        if (match && !found(i, n))
            return;
        pos = match ? i + n + m_anchor : i + m_anchor + 1;
    }
}

void SearchPattern::scanRegex(QByteArrayView block, qsizetype from, qsizetype to,
                              const Found &found) const
{
    // Decoded from a character's start before `from`; start[j] is where the
    // bytes of text[j] begin.
    qsizetype k = from;
    // The way back is limited to the context, so a long run of double-byte text cannot send it to
    // the start of the block.
    while (k > 0 && from - k < kContext && !startsCharacter(block, k))
        --k;
    QString text;
    std::vector<qsizetype> start;
    text.reserve(block.size() - k);
    start.reserve(size_t(block.size() - k + 1));
    while (k < block.size()) {
        const uchar b = at(block, k);
        if (ByteText::isPlain(b)) {
            qsizetype j = k + 1;
            while (j < block.size() && ByteText::isPlain(at(block, j)))
                ++j;
            text += QLatin1StringView(block.data() + k, j - k);
            for (; k < j; ++k)
                start.push_back(k);
            continue;
        }
        // The two containers must grow in step, one entry for one UTF-16 unit; a unit too many
        // would shift the position of every later match.
        start.push_back(k);
        if (b < 0x80) {
            text += QLatin1Char(char(b));
            ++k;
        } else if (pairsAt(block, k)) {
            const QString shown = ByteText::pair(b, at(block, k + 1));
            // A pair shown as more than one unit becomes one replacement character, which keeps
            // that step.
            text += shown.size() == 1 ? shown.front() : QChar::ReplacementCharacter;
            k += 2;
        } else {
            text += ByteText::received(ByteText::single(b));
            ++k;
        }
    }
    // A match that ends with the text needs an entry for the place after the last character.
    start.push_back(block.size());
    // The text is whole UTF-16 by construction: no check at every match.
    QRegularExpressionMatchIterator it =
        m_regex.globalMatch(text, 0, QRegularExpression::NormalMatch,
                            QRegularExpression::DontCheckSubjectStringMatchOption);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // An expression such as x* also matches nothing at all, which has no bytes to show.
        if (m.capturedLength() == 0)
            continue;
        const qsizetype a = start[size_t(m.capturedStart())];
        // Starts in the context, which belongs to the part before this one.
        if (a < from)
            continue;
        // The size is counted in bytes: for a pair followed by one letter, start holds 0, 2 and 3,
        // and a match of both units is 3 bytes long.
        if (a >= to || !found(a, start[size_t(m.capturedEnd())] - a))
            return;
    }
}
