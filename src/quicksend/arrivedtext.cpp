#include "arrivedtext.h"

#include "receive/bytetext.h"

#include <algorithm>

void ArrivedText::append(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    decode();
    if (m_bytes.size() > kLimit) {
        // Cut at a character's end, so no half of one is left.
        const auto keep = std::lower_bound(m_ends.begin(), m_ends.end(), m_bytes.size() - kLimit);
        dropBefore(keep == m_ends.end() ? m_decoded : *keep);
    }
}

void ArrivedText::clear()
{
    m_bytes.clear();
    m_text.clear();
    m_ends.clear();
    m_decoded = 0;
}

void ArrivedText::decode()
{
    const qsizetype n = m_bytes.size();
    while (m_decoded < n) {
        const uchar b = uchar(m_bytes[m_decoded]);
        if (b <= 0x80) {
            m_text += b == 0x80 ? QChar(char16_t(0x20AC)) : QChar(char16_t(b));
            m_ends.append(++m_decoded);
            continue;
        }
        if (m_decoded + 1 == n)
            return; // a lead byte waits for its second
        const uchar trail = uchar(m_bytes[m_decoded + 1]);
        const QString pair = ByteText::canEndPair(trail) ? ByteText::pair(b, trail) : QString();
        if (pair.size() == 1 && !ByteText::isMark(pair.front())) {
            m_text += pair.front();
            m_decoded += 2;
        } else {
            // No character: a byte of its own, and the next starts afresh.
            m_text += QChar::ReplacementCharacter;
            m_decoded += 1;
        }
        m_ends.append(m_decoded);
    }
}

qsizetype ArrivedText::byteEnd(qsizetype charEnd) const
{
    return charEnd == 0 ? 0 : m_ends[charEnd - 1];
}

qsizetype ArrivedText::findText(QStringView pattern) const
{
    const qsizetype at = QStringView(m_text).indexOf(pattern);
    return at < 0 ? -1 : byteEnd(at + pattern.size());
}

qsizetype ArrivedText::findRegex(const QRegularExpression &pattern) const
{
    const QRegularExpressionMatch match = pattern.match(m_text);
    return match.hasMatch() ? byteEnd(match.capturedEnd()) : -1;
}

qsizetype ArrivedText::findBytes(QByteArrayView pattern) const
{
    const qsizetype at = QByteArrayView(m_bytes).indexOf(pattern);
    return at < 0 ? -1 : at + pattern.size();
}

void ArrivedText::dropBefore(qsizetype end)
{
    end = std::clamp<qsizetype>(end, 0, m_bytes.size());
    // Every character that starts before the end goes, one cut by it too (a
    // hex match may end inside one).
    const qsizetype before = std::lower_bound(m_ends.begin(), m_ends.end(), end) - m_ends.begin();
    const qsizetype dropChars = end == 0 ? 0 : std::min(before + 1, m_ends.size());
    m_text.remove(0, dropChars);
    m_ends.remove(0, dropChars);
    for (qsizetype &e : m_ends)
        e -= end;
    m_bytes.remove(0, end);
    m_decoded = std::max<qsizetype>(m_decoded - end, 0);
}
