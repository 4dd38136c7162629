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

// One drain() as it walks the waiting bytes.
struct Walk
{
    ReceiveArea &area;
    bool autoClear;
    const uchar *bytes;
    qsizetype n;
    bool cutting; // silence may cut the line between arrivals
    const Pieces &p = pieces();
    qsizetype i = 0; // the next byte to show
    qsizetype nextArrival = 0; // where the arrival after byte i's starts
    qsizetype plainEnd = 0; // where the last run of plain text found ends
    // After a lead byte shown alone, the next byte may be its second byte,
    // come late: it takes no ASCII byte after it into a pair, which would
    // lose that byte.
    bool lateSecond = false;
    bool endedAlone = false; // the last byte shown was a lead byte alone
};

// A run of plain text up to where the row breaks: trim() after each of its
// bytes would find no more rows than before it. A run that fills many rows
// is looked for once, not once a row.
void showPlainRun(Walk &w, uchar b)
{
    if (w.plainEnd <= w.i) {
        w.plainEnd = w.i + 1;
        while (w.plainEnd < w.n && ByteText::isPlain(w.bytes[w.plainEnd]))
            ++w.plainEnd;
    }
    // A run ends where silence may have cut the line.
    const qsizetype runEnd = w.cutting ? std::min(w.plainEnd, w.nextArrival) : w.plainEnd;
    const qsizetype took = w.area.addUnbroken(
        QLatin1StringView(reinterpret_cast<const char *>(w.bytes + w.i), runEnd - w.i));
    if (took == 0) {
        w.area.addPiece(w.p.single[b]);
        ++w.i;
    } else {
        w.i += took;
    }
}

// The text display's step at byte i: a run of plain text, a line feed, a
// control byte, or the one or two bytes of a character.
void showText(Walk &w, uchar b)
{
    using namespace DisplayRules;
    if (ByteText::isPlain(b) && !trimDue(w.area, w.autoClear)) {
        showPlainRun(w, b);
    } else if (b == '\n') {
        lineFeed(w.area);
        ++w.i;
    } else if (b < kFirstLeadByte) {
        w.area.addPiece(w.p.single[b]);
        ++w.i;
    } else if (w.lateSecond && w.i + 1 < w.n && w.bytes[w.i + 1] < 0x80) {
        w.area.addPiece(ByteText::lone(b));
        ++w.i;
    } else if (w.i + 1 < w.n && ByteText::canEndPair(w.bytes[w.i + 1])) {
        w.area.addPiece(ByteText::pair(b, w.bytes[w.i + 1]));
        w.i += 2;
    } else {
        // Alone: the next byte is handled on its own, or none has come.
        w.area.addPiece(ByteText::lone(b));
        ++w.i;
        w.endedAlone = w.i == w.n;
    }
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

qsizetype PendingBytes::arrivalEnd(std::size_t arrival) const
{
    return arrival + 1 < m_arrivals.size() ? m_arrivals[arrival + 1].start : m_bytes.size();
}

qsizetype PendingBytes::markArrival(ReceiveArea &area, qsizetype i, std::size_t &arrival,
                                    const LineMarks &marks)
{
    while (i >= arrivalEnd(arrival))
        ++arrival;
    markUnit(area, i == m_arrivals[arrival].start, m_arrivals[arrival].at, marks);
    return arrivalEnd(arrival);
}

void PendingBytes::noteLastArrival(qsizetype shown)
{
    // The silence before a frame gap is turned on counts too.
    auto last = m_arrivals.begin();
    while (last + 1 != m_arrivals.end() && (last + 1)->start < shown)
        ++last;
    m_lastShownMs = last != m_arrivals.end() ? last->at.steadyMs : -1;
}

qsizetype PendingBytes::drain(ReceiveArea &area, DisplayRules::Mode mode, bool autoClear,
                              bool showLoneLead, const LineMarks &marks)
{
    using namespace DisplayRules;
    Walk w { .area = area,
             .autoClear = autoClear,
             .bytes = reinterpret_cast<const uchar *>(m_bytes.constData()),
             .n = m_bytes.size(),
             .cutting = marks.frameGap.count() > 0,
             .lateSecond = m_leadShownAlone && mode == Mode::Text };
    const bool marking = marks.any();
    std::size_t arrival = 0; // the arrival of byte i, while marking
    while (w.i < w.n) {
        const uchar b = w.bytes[w.i];
        // A lead byte at the end waits for its second byte.
        if (mode == Mode::Text && b >= kFirstLeadByte && w.i + 1 == w.n && !showLoneLead)
            break;
        w.nextArrival = marking ? markArrival(area, w.i, arrival, marks) : w.n;
        if (mode != Mode::Text) {
            area.addPiece(mode == Mode::Hex ? w.p.hex[b] : w.p.dec[b]);
            ++w.i;
        } else {
            showText(w, b);
        }
        w.lateSecond = false;
        m_lineStarts = mode == Mode::Text && b == '\n';
        if (marking) // the second byte of a character may have come later
            m_lastShownMs =
                m_arrivals[w.i - 1 >= w.nextArrival ? arrival + 1 : arrival].at.steadyMs;
        trim(area, autoClear);
    }
    if (!marking && w.i > 0)
        noteLastArrival(w.i);
    if (w.i > 0)
        m_leadShownAlone = w.endedAlone;
    forget(w.i);
    return w.i;
}
