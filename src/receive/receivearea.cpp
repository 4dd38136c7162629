/*
 * Breaks lines into rows as text is added, one UTF-16 unit at a time, and keeps track of which
 * stretches were sent. Text goes onto the last row through appendChar() or the quicker
 * addUnbroken(); both trust m_lastWidth and m_breakAt to describe that row, so code that changes
 * the last row another way calls startLastRowState() afterwards. Changes that can alter earlier
 * breaks join the rows back into lines and lay them out again through replaceRows(). touch() keeps
 * the lowest changed row for the view.
 */
#include "receivearea.h"

#include "bytetext.h"

namespace {

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Ideographs, kana, hangul and full-width forms: a row may break before and
// after each of them.
bool isWide(char16_t c)
{
    return (c >= 0x2E80 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFE30 && c <= 0xFFEF);
}

// Room for a row's characters up front: rows grow a character at a time.
ReceiveArea::Row newRow(QStringView text, bool continuation)
{
    ReceiveArea::Row row { QString(), continuation, {} };
    row.text.reserve(std::max<qsizetype>(text.size(), 120));
    row.text += text;
    return row;
}

} // namespace

RowMetrics RowMetrics::columns(int columns, int tabStop)
{
    // The advance function stays unset, which advance() takes as one unit for a character.
    RowMetrics m;
    m.rowWidth = columns;
    m.tabStop = tabStop;
    return m;
}

ReceiveArea::ReceiveArea(RowMetrics metrics, QObject *parent)
    : QObject(parent)
    , m_metrics(std::move(metrics))
{
    forgetAdvances();
}

void ReceiveArea::forgetAdvances()
{
    // One entry for each UTF-16 unit, so advance() can index the table without a bounds check.
    m_advances.assign(0x10000, -1);
    // The CR of a CR LF is kept but takes no room.
    m_advances[ByteText::kLineEndCr.unicode()] = 0;
}

void ReceiveArea::setMetrics(RowMetrics metrics)
{
    m_metrics = std::move(metrics);
    forgetAdvances();
    if (m_rows.empty())
        return;
    // The lines must be copied out before the rows go, as the rows are the only place the text and
    // its sent spans are kept.
    const std::vector<Line> all = sentLines();
    m_rows.clear();
    replaceRows(0, 0, all);
    touch(0);
}

int ReceiveArea::advance(char16_t c)
{
    int &a = m_advances[c];
    // A measured width below 0 is stored as 0, since a negative entry means "not measured yet".
    if (a < 0)
        a = m_metrics.advance ? std::max(0, m_metrics.advance(c)) : 1;
    return a;
}

int ReceiveArea::widthAt(char16_t c, int x)
{
    if (c != u'\t')
        return advance(c);
    // With stops every 8 units, a tab at x = 10 is 8 - 10 % 8 = 6 wide and ends at 16. A stop of 0
    // or less counts as 1, which keeps the remainder defined.
    const int tab = std::max(1, m_metrics.tabStop);
    return tab - x % tab;
}

void ReceiveArea::startFirstRow()
{
    if (m_rows.empty()) {
        m_rows.push_back(newRow({}, false));
        startLastRowState();
    }
}

bool ReceiveArea::staysOnRow(char16_t c, int width, int x, bool rowEmpty) const
{
    // White space may hang past the edge, as in every word-wrapping box.
    const int limit = m_metrics.rowWidth;
    // An empty row takes a character of any width: moving it to another empty row would gain no
    // room.
    return isSpace(c) || limit <= 0 || width == 0 || x + width <= limit || rowEmpty;
}

void ReceiveArea::addPiece(QStringView piece)
{
    if (piece.isEmpty())
        return;
    startFirstRow();
    // Must come before the text is added: wrapping may append rows, and the first one to change is
    // the row that is last now.
    touch(rowCount() - 1);
    if (m_sending)
        return addSentPiece(piece);
    for (QChar c : piece)
        appendChar(c.unicode());
}

void ReceiveArea::addSentPiece(QStringView piece)
{
    for (QChar c : piece) {
        appendChar(c.unicode());
        // Looked up again for each character, as appendChar() may have started a new row; the
        // character just added is at the end of whichever row is last now.
        Row &row = m_rows.back();
        markSent(row, row.text.size() - 1, row.text.size());
    }
}

// Spans are added from left to right. One that starts where the last ends extends it, which keeps
// spans apart and lets isSentOnly() test for a single span.
void ReceiveArea::markSent(Row &row, qsizetype from, qsizetype to)
{
    if (!row.sent.empty() && row.sent.back().to == from)
        row.sent.back().to = to;
    else
        row.sent.push_back({ from, to });
}

// Works on copies of the row state and stores them only if something was taken. With one unit per
// character, a row width of 10 and 8 characters present, "abc" gives 2; the caller passes the "c"
// to addPiece(), which does the wrapping.
qsizetype ReceiveArea::addUnbroken(QLatin1StringView text)
{
    if (text.isEmpty())
        return 0;
    startFirstRow();
    const qsizetype start = m_rows.back().text.size();
    int width = m_lastWidth;
    qsizetype breakAt = m_breakAt;
    qsizetype n = 0;
    for (; n < text.size(); ++n) {
        const char16_t c = uchar(text[n].toLatin1());
        Q_ASSERT(ByteText::isPlain(uchar(c)));
        const int w = advance(c);
        if (!staysOnRow(c, w, width, start + n == 0))
            break;
        width += w;
        if (c == u' ')
            breakAt = start + n + 1;
    }
    if (n == 0)
        return 0;
    touch(rowCount() - 1);
    m_rows.back().text.append(text.first(n));
    if (m_sending)
        markSent(m_rows.back(), start, start + n);
    m_lastWidth = width;
    m_breakAt = breakAt;
    return n;
}

void ReceiveArea::newLine()
{
    // The last row is left out of m_sentRows while it can still grow, so it is counted here, as it
    // stops being the last.
    if (!m_rows.empty() && isSentOnly(m_rows.back()))
        ++m_sentRows;
    touch(rowCount());
    m_rows.push_back(newRow({}, false));
    startLastRowState();
}

QChar ReceiveArea::lastChar() const
{
    return m_rows.empty() || m_rows.back().text.isEmpty() ? QChar() : m_rows.back().text.back();
}

void ReceiveArea::replaceLastChar(QChar c)
{
    if (lastChar().isNull())
        return;
    Row &last = m_rows.back();
    const char16_t old = last.text.back().unicode();
    last.text.back() = c;
    touch(rowCount() - 1);
    // A line of one row stays one row when its last character gets no wider
    // (and the row does not hang past the edge).
    if (!last.continuation && old != u'\t' && c != u'\t' && advance(c.unicode()) <= advance(old)) {
        // Measures the row again with the new character, so the check below sees its real width.
        startLastRowState();
        if (m_metrics.rowWidth <= 0 || m_lastWidth <= m_metrics.rowWidth)
            return;
    }
    // Where the line wraps depends on each of its characters: lay it out again.
    int first = rowCount() - 1;
    while (first > 0 && m_rows[first].continuation)
        --first;
    replaceRows(first, rowCount() - first, std::vector<Line> { joinedRows(first, rowCount()) });
}

void ReceiveArea::clear()
{
    ++m_clears;
    m_rows.clear();
    m_sentRows = 0;
    startLastRowState();
    touch(0);
}

void ReceiveArea::setText(QStringView text)
{
    clear();
    QStringList all;
    // Empty text still splits into one empty part, so the area then holds one empty line rather
    // than none.
    for (QStringView line : text.split(u'\n'))
        all << line.toString();
    replaceRows(0, 0, all);
}

QStringList ReceiveArea::lines() const
{
    QStringList out;
    for (const Row &row : m_rows) {
        if (row.continuation && !out.isEmpty())
            out.last() += row.text;
        else
            out << row.text;
    }
    return out;
}

std::vector<ReceiveArea::Line> ReceiveArea::sentLines() const
{
    std::vector<Line> out;
    int first = 0;
    for (int r = 1; r <= rowCount(); ++r) {
        // A line ends where the next row is no continuation, or at the last row; r == rowCount()
        // is tested first so that m_rows[r] is not read past the end.
        if (r == rowCount() || !m_rows[r].continuation) {
            out.push_back(joinedRows(first, r));
            first = r;
        }
    }
    return out;
}

ReceiveArea::Line ReceiveArea::joinedRows(int first, int end) const
{
    Line line;
    for (int r = first; r < end; ++r) {
        const qsizetype offset = line.text.size();
        for (const Span &s : m_rows[r].sent) {
            // Spans that meet at a row break become one: 0..6 on "hello " and 0..5 on "world" join
            // to 0..11.
            if (!line.sent.empty() && line.sent.back().to == offset + s.from)
                line.sent.back().to = offset + s.to;
            else
                line.sent.push_back({ offset + s.from, offset + s.to });
        }
        line.text += m_rows[r].text;
    }
    return line;
}

int ReceiveArea::replaceRows(int first, int count, const QStringList &newLines)
{
    std::vector<Line> plain;
    plain.reserve(newLines.size());
    for (const QString &text : newLines)
        plain.push_back({ text, {} });
    return replaceRows(first, count, plain);
}

void ReceiveArea::countSentRows()
{
    m_sentRows = 0;
    for (int r = 0; r + 1 < rowCount(); ++r)
        m_sentRows += int(isSentOnly(m_rows[r]));
}

int ReceiveArea::replaceRows(int first, int count, const std::vector<Line> &newLines)
{
    // Lay the new lines out at the end, where appendChar works, then move
    // them into place.
    std::vector<Row> tail(std::make_move_iterator(m_rows.begin() + first + count),
                          std::make_move_iterator(m_rows.end()));
    // Also removes the moved-from rows of the tail, leaving the first new line to become the last
    // row.
    m_rows.erase(m_rows.begin() + first, m_rows.end());
    for (const Line &line : newLines) {
        m_rows.push_back({});
        startLastRowState();
        auto span = line.sent.begin();
        for (qsizetype k = 0; k < line.text.size(); ++k) {
            appendChar(line.text[k].unicode());
            // The spans are in order, so one pass over them serves the whole line.
            while (span != line.sent.end() && span->to <= k)
                ++span;
            if (span != line.sent.end() && span->from <= k) {
                Row &row = m_rows.back();
                markSent(row, row.text.size() - 1, row.text.size());
            }
        }
    }
    const int added = rowCount() - first;
    m_rows.insert(m_rows.end(), std::make_move_iterator(tail.begin()),
                  std::make_move_iterator(tail.end()));
    // The last row may now come from the tail, while the state still describes the last line laid
    // out. The sent rows are recounted for a like reason: moveSent() added to the count during the
    // layout.
    startLastRowState();
    countSentRows();
    touch(first);
    return added;
}

void ReceiveArea::startLastRowState()
{
    m_lastWidth = 0;
    m_breakAt = -1;
    if (m_rows.empty())
        return;
    // A row of the user's may need its state measured again.
    const QString &text = m_rows.back().text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isWide(c) && i > 0)
            m_breakAt = i;
        m_lastWidth += widthAt(c, m_lastWidth);
        if (isSpace(c) || isWide(c))
            m_breakAt = i + 1;
    }
}

// With a cut at 6, a span 2..9 leaves 2..6 on the row and puts 0..3 on next. The row's text must
// already be cut, because isSentOnly() compares the span with its length.
void ReceiveArea::moveSent(Row &row, Row &next, qsizetype cut)
{
    for (const Span &s : row.sent) {
        if (s.to > cut)
            next.sent.push_back({ std::max(s.from, cut) - cut, s.to - cut });
    }
    std::erase_if(row.sent, [cut](const Span &s) { return s.from >= cut; });
    if (!row.sent.empty())
        row.sent.back().to = std::min(row.sent.back().to, cut);
    m_sentRows += int(isSentOnly(row));
}

void ReceiveArea::appendChar(char16_t c)
{
    Row *row = &m_rows.back();
    const int width = widthAt(c, m_lastWidth);
    if (staysOnRow(c, width, m_lastWidth, row->text.isEmpty())) {
        row->text += QChar(c);
        m_lastWidth += width;
        if (isSpace(c) || isWide(c))
            m_breakAt = row->text.size();
        return;
    }

    // The character does not fit: the row ends at the last break, or right
    // here when there is none (or the character itself allows one).
    qsizetype cut = row->text.size();
    // With a row width of 10, "hello worl" and then "d" breaks at 6: "hello " stays, "worl" moves
    // down and the "d" joins it there.
    if (!isWide(c) && m_breakAt > 0)
        cut = m_breakAt;
    else if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(row->text.back().unicode()))
        cut = row->text.size() - 1;
    // Copies the end of the row before truncate() drops it.
    Row next = newRow(QStringView(row->text).sliced(cut), true);
    row->text.truncate(cut);
    if (!row->sent.empty())
        moveSent(*row, next, cut);
    // May move the rows in memory, so `row` must not be used after this.
    m_rows.push_back(std::move(next));
    startLastRowState();
    appendChar(c);
}
