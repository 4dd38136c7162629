#include "pendingbytes.h"

#include "bytetext.h"

#include <algorithm>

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

void PendingBytes::append(QByteArrayView bytes, Arrival at, bool sent)
{
    if (bytes.isEmpty())
        return;
    if (m_arrivals.empty() || m_arrivals.back().at.steadyMs != at.steadyMs
        || m_arrivals.back().at.local != at.local || m_arrivals.back().sent != sent)
        m_arrivals.push_back({ m_bytes.size(), at, sent });
    m_bytes.append(bytes);
    m_holdsSent = m_holdsSent || sent;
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
        const bool sending = area.sending();
        area.setSending(false);
        area.addPiece(m_stamp);
        area.setSending(sending);
    }
}

void PendingBytes::forget(qsizetype taken)
{
    if (m_holdsSent) {
        for (std::size_t k = 0; k < m_arrivals.size() && m_arrivals[k].start < taken; ++k) {
            const qsizetype end = k + 1 < m_arrivals.size() ? m_arrivals[k + 1].start : size();
            if (m_arrivals[k].sent)
                m_sentShown += quint64(std::min(end, taken) - m_arrivals[k].start);
        }
    }
    m_bytes.remove(0, taken);
    if (m_bytes.isEmpty()) {
        m_arrivals.clear();
        m_holdsSent = false;
        return;
    }
    // The arrival that holds what is left now starts it.
    auto first = m_arrivals.begin();
    while (first + 1 != m_arrivals.end() && (first + 1)->start <= taken)
        ++first;
    m_arrivals.erase(m_arrivals.begin(), first);
    for (Chunk &chunk : m_arrivals)
        chunk.start = std::max<qsizetype>(0, chunk.start - taken);
    if (m_holdsSent)
        m_holdsSent = std::any_of(m_arrivals.begin(), m_arrivals.end(),
                                  [](const Chunk &c) { return c.sent; });
}

qsizetype PendingBytes::drain(ReceiveArea &area, DisplayRules::Mode mode, bool autoClear,
                              bool showLoneLead, const LineMarks &marks)
{
    const Drain d { area, mode, autoClear, showLoneLead, marks };
    std::size_t arrival = 0; // the arrival of the byte being shown, while marking
    const qsizetype i =
        m_holdsSent ? drainRuns(d) : drainRun(d, { 0, m_bytes.size(), false, true }, arrival);
    if (!marks.any() && i > 0) {
        // The silence before a frame gap is turned on counts too.
        for (auto c = m_arrivals.begin(); c != m_arrivals.end() && c->start < i; ++c) {
            if (!c->sent)
                m_lastShownMs = c->at.steadyMs;
        }
    }
    forget(i);
    return i;
}

qsizetype PendingBytes::runEnd(std::size_t chunk, std::size_t &next) const
{
    next = chunk + 1;
    while (next < m_arrivals.size() && m_arrivals[next].sent == m_arrivals[chunk].sent)
        ++next;
    return next < m_arrivals.size() ? m_arrivals[next].start : m_bytes.size();
}

qsizetype PendingBytes::drainRuns(const Drain &d)
{
    if (d.mode == DisplayRules::Mode::Text)
        joinSplitCharacters();
    std::size_t arrival = 0;
    qsizetype i = 0;
    std::size_t next = 0;
    for (std::size_t c = 0; c < m_arrivals.size(); c = next) {
        const bool sent = m_arrivals[c].sent;
        const qsizetype to = runEnd(c, next);
        const bool last = std::none_of(m_arrivals.begin() + qsizetype(next), m_arrivals.end(),
                                       [sent](const Chunk &k) { return k.sent == sent; });
        d.area.setSending(sent);
        i = drainRun(d, { m_arrivals[c].start, to, sent, last }, arrival);
        if (i < to)
            break;
    }
    d.area.setSending(false);
    return i;
}

void PendingBytes::joinSplitCharacters()
{
    using DisplayRules::kFirstLeadByte;
    std::size_t next = 0;
    for (std::size_t c = 0; c < m_arrivals.size();) {
        const qsizetype from = m_arrivals[c].start;
        const qsizetype to = runEnd(c, next);
        const auto *bytes = reinterpret_cast<const uchar *>(m_bytes.constData());
        bool loneLead = false;
        for (qsizetype i = from; i < to;) {
            const bool pair =
                bytes[i] >= kFirstLeadByte && i + 1 < to && ByteText::canEndPair(bytes[i + 1]);
            loneLead = !pair && bytes[i] >= kFirstLeadByte && i + 1 == to;
            i += pair ? 2 : 1;
        }
        std::size_t same = next; // the next chunk of this run's source
        while (same < m_arrivals.size() && m_arrivals[same].sent != m_arrivals[c].sent)
            ++same;
        if (!loneLead || same == m_arrivals.size()
            || !ByteText::canEndPair(bytes[m_arrivals[same].start])) {
            c = next;
            continue;
        }
        // The second byte moves up to its lead byte; the other source's
        // bytes between them move down by one.
        const qsizetype at = m_arrivals[same].start;
        const char second = m_bytes.at(at);
        m_bytes.remove(at, 1);
        m_bytes.insert(to, second);
        for (std::size_t k = next; k <= same; ++k)
            ++m_arrivals[k].start;
        const qsizetype sameEnd =
            same + 1 < m_arrivals.size() ? m_arrivals[same + 1].start : m_bytes.size();
        if (m_arrivals[same].start == sameEnd)
            m_arrivals.erase(m_arrivals.begin() + qsizetype(same));
    }
}

qsizetype PendingBytes::drainRun(const Drain &d, const Run &run, std::size_t &arrival)
{
    using namespace DisplayRules;
    const Mode mode = d.mode;
    const bool marking = d.marks.any();
    Walk w { d.area, d.autoClear, reinterpret_cast<const uchar *>(m_bytes.constData()), run.to,
             d.marks.frameGap.count() > 0 };
    w.i = run.from;
    w.lateSecond = m_leadShownAlone && mode == Mode::Text && !run.sent;
    while (w.i < w.n) {
        const uchar b = w.bytes[w.i];
        // A lead byte at the end waits for its second byte.
        if (mode == Mode::Text && b >= kFirstLeadByte && w.i + 1 == w.n && !d.showLoneLead
            && run.lastOfSource)
            break;
        w.nextArrival = marking ? markArrival(d.area, w.i, arrival, d.marks) : w.n;
        if (mode != Mode::Text) {
            d.area.addPiece(mode == Mode::Hex ? w.p.hex[b] : w.p.dec[b]);
            ++w.i;
        } else {
            showText(w, b);
        }
        w.lateSecond = false;
        m_lineStarts = mode == Mode::Text && b == '\n';
        if (marking && !run.sent) // the second byte of a character may have come later
            m_lastShownMs =
                m_arrivals[w.i - 1 >= w.nextArrival ? arrival + 1 : arrival].at.steadyMs;
        trim(d.area, d.autoClear);
    }
    if (!run.sent && w.i > run.from)
        m_leadShownAlone = w.endedAlone && run.lastOfSource;
    return w.i;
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
