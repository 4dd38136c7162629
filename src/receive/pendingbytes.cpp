#include "pendingbytes.h"

#include "bytetext.h"

namespace {

// The pieces of every byte value, built once: the drain runs for every byte
// at line rate.
struct Pieces
{
    QString single[256];
    QString hex[256];
    QString dec[256];
    Pieces()
    {
        for (int b = 0; b < 256; ++b) {
            if (b != 0) // a byte 0 adds nothing
                single[b] = ByteText::single(uchar(b));
            hex[b] = DisplayRules::formatted(uchar(b), DisplayRules::Mode::Hex);
            dec[b] = DisplayRules::formatted(uchar(b), DisplayRules::Mode::Dec);
        }
    }
};

const Pieces &pieces()
{
    static const Pieces p;
    return p;
}

} // namespace

void PendingBytes::append(QByteArrayView bytes, Arrival at)
{
    if (bytes.isEmpty())
        return;
    if (m_arrivals.empty() || m_arrivals.back().at.steadyMs != at.steadyMs
        || m_arrivals.back().at.local != at.local)
        m_arrivals.push_back({ m_bytes.size(), at });
    m_bytes.append(bytes);
}

void PendingBytes::markUnit(ReceiveArea &area, bool firstOfArrival, const Arrival &at,
                            const LineMarks &marks)
{
    // Bytes of one arrival came together: only before the first of them can
    // the line have been silent.
    if (firstOfArrival && marks.frameGap.count() > 0 && !m_lineStarts && !area.isEmpty()
        && at.steadyMs >= 0 && m_lastShownMs >= 0
        && at.steadyMs - m_lastShownMs >= marks.frameGap.count()) {
        area.newLine();
        m_lineStarts = true;
    }
    if (m_lineStarts)
        m_lineTime = marks.timestamps ? at.local : QTime();
    // An area cleared in the middle of a line shows the rest with the line's time.
    if (marks.timestamps && m_lineTime.isValid() && (m_lineStarts || area.isEmpty())) {
        // The lines of one arrival share its time: formatted once.
        if (m_stampTime != m_lineTime) {
            m_stampTime = m_lineTime;
            m_stamp = LineMarks::stamp(m_lineTime);
        }
        area.addPiece(m_stamp);
    }
}

void PendingBytes::forget(qsizetype taken)
{
    m_bytes.remove(0, taken);
    if (m_bytes.isEmpty()) {
        m_arrivals.clear();
        return;
    }
    // The arrival that holds what is left now starts it.
    auto first = m_arrivals.begin();
    while (first + 1 != m_arrivals.end() && (first + 1)->start <= taken)
        ++first;
    m_arrivals.erase(m_arrivals.begin(), first);
    for (Chunk &chunk : m_arrivals)
        chunk.start = std::max<qsizetype>(0, chunk.start - taken);
}

qsizetype PendingBytes::drain(ReceiveArea &area, DisplayRules::Mode mode, bool autoClear,
                              bool showLoneLead, const LineMarks &marks)
{
    using namespace DisplayRules;
    const Pieces &p = pieces();
    const auto *bytes = reinterpret_cast<const uchar *>(m_bytes.constData());
    const qsizetype n = m_bytes.size();
    const bool marking = marks.any();
    const bool cutting = marks.frameGap.count() > 0;
    std::size_t arrival = 0; // the arrival of byte i, while marking
    auto arrivalEnd = [&] {
        return arrival + 1 < m_arrivals.size() ? m_arrivals[arrival + 1].start : n;
    };
    qsizetype i = 0;
    qsizetype plainEnd = 0; // where the last run of plain text found ends
    // After a lead byte shown alone, the next byte may be its second byte,
    // come late: it takes no ASCII byte after it into a pair, which would
    // lose that byte.
    bool lateSecond = m_leadShownAlone && mode == Mode::Text;
    bool endedAlone = false;
    while (i < n) {
        const uchar b = bytes[i];
        // A lead byte at the end waits for its second byte.
        if (mode == Mode::Text && b >= kFirstLeadByte && i + 1 == n && !showLoneLead)
            break;
        qsizetype nextArrival = n;
        if (marking) {
            while (i >= arrivalEnd())
                ++arrival;
            nextArrival = arrivalEnd();
            markUnit(area, i == m_arrivals[arrival].start, m_arrivals[arrival].at, marks);
        }
        if (mode != Mode::Text) {
            area.addPiece(mode == Mode::Hex ? p.hex[b] : p.dec[b]);
            ++i;
        } else if (ByteText::isPlain(b) && !trimDue(area, autoClear)) {
            // A run of plain text up to where the row breaks: trim() after
            // each of its bytes would find no more rows than before it. A
            // run that fills many rows is looked for once, not once a row.
            if (plainEnd <= i) {
                plainEnd = i + 1;
                while (plainEnd < n && ByteText::isPlain(bytes[plainEnd]))
                    ++plainEnd;
            }
            // A run ends where silence may have cut the line.
            const qsizetype runEnd = cutting ? std::min(plainEnd, nextArrival) : plainEnd;
            const qsizetype took = area.addUnbroken(
                QLatin1StringView(reinterpret_cast<const char *>(bytes + i), runEnd - i));
            if (took == 0) {
                area.addPiece(p.single[b]);
                ++i;
            } else {
                i += took;
            }
        } else if (b == '\n') {
            lineFeed(area);
            ++i;
        } else if (b < kFirstLeadByte) {
            area.addPiece(p.single[b]);
            ++i;
        } else if (lateSecond && i + 1 < n && bytes[i + 1] < 0x80) {
            area.addPiece(ByteText::lone(b));
            ++i;
        } else if (i + 1 < n && ByteText::canEndPair(bytes[i + 1])) {
            area.addPiece(ByteText::pair(b, bytes[i + 1]));
            i += 2;
        } else {
            // Alone: the next byte is handled on its own, or none has come.
            area.addPiece(ByteText::lone(b));
            ++i;
            endedAlone = i == n;
        }
        lateSecond = false;
        m_lineStarts = mode == Mode::Text && b == '\n';
        if (marking) // the second byte of a character may have come later
            m_lastShownMs = m_arrivals[i - 1 >= nextArrival ? arrival + 1 : arrival].at.steadyMs;
        trim(area, autoClear);
    }
    if (!marking && i > 0) {
        // The silence before a frame gap is turned on counts too.
        auto last = m_arrivals.begin();
        while (last + 1 != m_arrivals.end() && (last + 1)->start < i)
            ++last;
        m_lastShownMs = last != m_arrivals.end() ? last->at.steadyMs : -1;
    }
    if (i > 0)
        m_leadShownAlone = endedAlone;
    forget(i);
    return i;
}
