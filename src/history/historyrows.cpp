/*
 * Turns offsets of the session record into rows of text or hex, reading only the stretch a request
 * needs. Each request loads a window that begins somewhat before the place asked for, finds the
 * row starts in it and makes a row of the bytes from one start to the next. Starts follow from the
 * bytes and records around them, not from rows given out earlier, so nothing is kept between
 * calls. The window has to begin early enough to show the byte and the record before the first
 * offset tested.
 */
#include "historyrows.h"

#include "receive/bytetext.h"
#include "receive/displayrules.h"
#include "sessionrecord.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// The stretch of the record held for one request. Offsets are those of the whole run, so the index
// into bytes is the offset less lo.
struct HistoryRows::Window
{
    quint64 lo = 0; // offset of bytes[0]
    quint64 first = 0; // the first byte kept
    quint64 hi = 0;
    QByteArray bytes;
    std::vector<RecordEntry> records; // over [lo, hi), in order

    uchar at(quint64 p) const { return uchar(bytes[qsizetype(p - lo)]); }
    const RecordEntry *recordOf(quint64 p) const
    {
        // The search finds the first record that starts after p; the one before it holds p. With
        // records at 0, 40 and 90, offset 57 finds the one at 90 and gives the one at 40. Null
        // means that p lies before the records loaded, or that there are none.
        auto it = std::upper_bound(records.begin(), records.end(), p,
                                   [](quint64 o, const RecordEntry &r) { return o < r.offset; });
        return it == records.begin() ? nullptr : &*std::prev(it);
    }
};

namespace {

QString shownText(QByteArrayView bytes)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const uchar b = uchar(bytes[i]);
        if (ByteText::isPlain(b)) {
            qsizetype j = i + 1;
            while (j < n && ByteText::isPlain(uchar(bytes[j])))
                ++j;
            out += QLatin1StringView(bytes.data() + i, j - i);
            i = j;
        } else if (b == '\n') {
            ++i; // a row ends with it
        } else if (b == '\r' && i + 2 == n && bytes[i + 1] == '\n') {
            // Only a CR LF that closes the row gets this mark; a CR elsewhere is shown as a single
            // byte.
            out += ByteText::kLineEndCr;
            ++i;
        } else if (b < DisplayRules::kFirstLeadByte) {
            out += ByteText::single(b);
            ++i;
        } else if (i + 1 < n && ByteText::canEndPair(uchar(bytes[i + 1]))) {
            out += ByteText::pair(b, uchar(bytes[i + 1]));
            i += 2;
        } else {
            // A lead byte whose partner is outside this row, or cannot end a pair, stands alone.
            out += ByteText::lone(b);
            ++i;
        }
    }
    return out;
}

void hexText(QByteArrayView bytes, QString &hex, QString &chars)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        if (i)
            hex += u' ';
        hex += QChar(kDigits[b >> 4]);
        hex += QChar(kDigits[b & 15]);
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        if (ByteText::isPlain(b)) {
            chars += QLatin1Char(char(b));
        } else if (b >= DisplayRules::kFirstLeadByte && i + 1 < bytes.size()
                   && ByteText::canEndPair(uchar(bytes[i + 1]))) {
            const QString c = ByteText::pair(b, uchar(bytes[i + 1]));
            // A pair that is one UTF-16 unit gives one character for its two bytes; another gives
            // two dots, one for each byte.
            chars += c.size() == 1 ? c : u".."_s;
            ++i;
        } else {
            chars += u'.';
        }
    }
}

} // namespace

HistoryRows::HistoryRows(const SessionRecord &record, View view)
    : m_record(record)
    , m_view(view)
{ }

HistoryRows::Window HistoryRows::load(quint64 lo, quint64 hi) const
{
    Window w;
    w.first = m_record.firstOffset();
    w.lo = std::max(lo, w.first);
    // The inner minimum keeps the unsigned difference at 0 when hi lies below the first byte kept.
    // The window's hi then follows from what was read, so at the record's end it may be less than
    // was asked.
    w.bytes = m_record.read(w.lo, qsizetype(hi - std::min(hi, w.lo)));
    w.hi = w.lo + quint64(w.bytes.size());
    const std::optional<RecordEntry> head = m_record.recordAt(w.lo);
    if (!head)
        return w;
    quint64 number = head->number;
    // Entries come in batches until the last one covers the end of the bytes.
    while (w.records.empty() || w.records.back().end() < w.hi) {
        const std::vector<RecordEntry> more = m_record.records(number, 4096);
        if (more.empty())
            break;
        w.records.insert(w.records.end(), more.begin(), more.end());
        number = more.back().number + 1;
    }
    return w;
}

bool HistoryRows::breaksLongRow(const Window &w, quint64 p) const
{
    // Near each 1 KiB mark, but never inside a character: the run of bytes
    // from 0x81 up before the mark pairs off from its start. A run longer
    // than kLongRun breaks at the mark.
    const quint64 mark = p - p % kLongRow;
    // The first byte kept starts a row in any case.
    if (mark <= w.first)
        return false;
    quint64 start = mark;
    while (start > w.lo && start > w.first && w.at(start - 1) >= DisplayRules::kFirstLeadByte)
        --start;
    // The run reaches the window's edge, so its true start has to be looked for in the record.
    // Without this the break would depend on where the window happens to begin.
    if (start == w.lo && start > w.first) {
        const quint64 from = std::max(w.first, mark - std::min(mark, kLongRun));
        const QByteArray before = m_record.read(from, qsizetype(w.lo - from));
        qsizetype i = before.size();
        while (i > 0 && uchar(before[i - 1]) >= DisplayRules::kFirstLeadByte)
            --i;
        start = from + quint64(i);
        // No start within the limit: an empty run makes the break fall on the mark itself.
        if (start == from && from > w.first)
            start = mark;
    }
    // With the mark at 2048 and the run starting at 2045, 2045 and 2046 pair, and 2047 pairs with
    // 2048. The run before the mark is 3 bytes, so the break moves to 2049; an even run leaves it
    // at 2048.
    return p == mark + (mark - start) % 2;
}

std::vector<quint64> HistoryRows::starts(const Window &w, quint64 from, quint64 to) const
{
    std::vector<quint64> out;
    for (quint64 p = std::max(from, w.lo); p < std::min(to, w.hi); ++p) {
        const RecordEntry *r = w.recordOf(p);
        const bool recordStarts = r && r->offset == p;
        // Stays null at the window's first record, which is why callers load bytes from before the
        // first offset they test.
        const RecordEntry *before = recordStarts && r != w.records.data() ? r - 1 : nullptr;
        bool start = p == w.first || !r;
        if (m_view == View::Hex) {
            // A record at offset 100 with 40 bytes gives rows at 100, 116 and 132.
            start = start || (r && (p - r->offset) % kHexWidth == 0);
        } else {
            // Two writes from different sources share a row, as only the direction counts. The
            // remainder test spares the costly check: a break falls on a mark or one byte after
            // it.
            start = start || (p > w.lo && w.at(p - 1) == '\n')
                || (before && isSent(before->source) != isSent(r->source))
                || (p % kLongRow < 2 && breaksLongRow(w, p));
        }
        if (start)
            out.push_back(p);
    }
    return out;
}

HistoryRow HistoryRows::row(const Window &w, quint64 start, quint64 end) const
{
    HistoryRow r;
    r.offset = start;
    r.size = end - start;
    if (const RecordEntry *rec = w.recordOf(start)) {
        r.source = rec->source;
        r.msecs = rec->msecs;
        r.firstOfRecord = rec->offset == start;
    }
    const QByteArrayView bytes =
        QByteArrayView(w.bytes).sliced(qsizetype(start - w.lo), qsizetype(r.size));
    if (m_view == View::Text)
        r.text = shownText(bytes);
    else
        hexText(bytes, r.text, r.chars);
    return r;
}

quint64 HistoryRows::rowStart(quint64 offset) const
{
    // A row is no longer than widest(), so looking that far back meets its start. The further 1
    // KiB is context for the tests in starts(), and the minimum stops the subtraction at 0.
    const quint64 lo = offset - std::min(offset, widest() + kLongRow);
    const Window w = load(lo, offset + 1);
    const std::vector<quint64> s = starts(w, offset - std::min(offset, widest()), offset + 1);
    return s.empty() ? std::max(offset, w.first) : s.back();
}

std::vector<HistoryRow> HistoryRows::rowsFrom(quint64 offset, int count) const
{
    const quint64 from = rowStart(offset);
    // Room for one row more than asked for, since a row's end is known only from the next start.
    const quint64 hi = from + quint64(count + 1) * widest() + 1;
    const Window w = load(from - std::min(from, kLongRow), hi);
    const std::vector<quint64> s = starts(w, from, w.hi);
    std::vector<HistoryRow> out;
    for (size_t i = 0; i < s.size() && int(out.size()) < count; ++i) {
        const quint64 end = i + 1 < s.size() ? s[i + 1] : w.hi;
        // The last row of the window is whole only at the record's end.
        if (i + 1 == s.size() && w.hi < m_record.endOffset())
            break;
        out.push_back(row(w, s[i], end));
    }
    return out;
}

std::vector<HistoryRow> HistoryRows::rowsBefore(quint64 offset, int count) const
{
    offset = std::min(offset, m_record.endOffset());
    const quint64 from = offset - std::min(offset, quint64(count + 1) * widest());
    const Window w = load(from - std::min(from, kLongRow), offset);
    const std::vector<quint64> s = starts(w, from, offset);
    std::vector<HistoryRow> out;
    // Starts are found from the front, so the surplus is dropped there and the rows nearest the
    // offset remain. The last one ends at the offset itself, and is cut there if that is not a
    // row's start.
    const size_t skip = s.size() > size_t(count) ? s.size() - size_t(count) : 0;
    for (size_t i = skip; i < s.size(); ++i)
        out.push_back(row(w, s[i], i + 1 < s.size() ? s[i + 1] : offset));
    return out;
}

std::vector<HistoryRow> HistoryRows::lastRows(int count) const
{
    return rowsBefore(m_record.endOffset(), count);
}

QString HistoryRows::droppedNotice() const
{
    // Offsets count from the start of the run, so the first one kept equals the number of bytes
    // dropped.
    const quint64 dropped = m_record.firstOffset();
    if (dropped == 0)
        return {};
    return u"会话记录超过上限，最早的 %1 字节已丢弃"_s.arg(dropped);
}

QString HistoryRows::textOf(QByteArrayView bytes)
{
    return shownText(bytes);
}
