#include "receivedocument.h"

#include "drawstats.h"

#include "receive/bytetext.h"
#include "receive/receivearea.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

void setRowState(QTextCursor &cursor, const ReceiveArea::Row &row)
{
    cursor.block().setUserState(row.continuation ? ReceiveDocument::kCarriesOn : 0);
}

// Sets a flag for as long as it lives.
class Applying
{
public:
    explicit Applying(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~Applying() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

ReceiveDocument::ReceiveDocument(QTextDocument &document)
    : m_doc(document)
{ }

void ReceiveDocument::setArea(ReceiveArea *area)
{
    m_area = area;
    if (m_area)
        m_area->markChanged(0);
}

QTextCharFormat ReceiveDocument::sentFormat()
{
    QTextCharFormat format;
    format.setForeground(QColor(0x1a, 0x5f, 0xb4)); // a dark blue, apart from the text's black
    format.setProperty(QTextFormat::UserProperty, true);
    return format;
}

bool ReceiveDocument::isSent(const QTextCharFormat &format)
{
    return format.boolProperty(QTextFormat::UserProperty);
}

bool ReceiveDocument::show()
{
    if (!m_area || !m_area->hasChanges())
        return false;
    const int n = m_area->rowCount();
    if (n == 0 && m_shownRows == 0 && m_doc.isEmpty()) {
        // Cleared while empty: nothing to show, nothing to repaint.
        m_area->markShown();
        return false;
    }
    const Applying applying(m_applying);
    QTextCursor c(&m_doc);
    c.beginEditBlock();
    if (n == 0) {
        c.select(QTextCursor::Document);
        c.removeSelectedText();
    } else {
        // Blocks before the first changed row stay.
        const int next = keepShown(c, std::min(m_area->changedFrom(), m_shownRows));
        if (next < n)
            insertNewRows(c, next);
    }
    c.endEditBlock();
    m_shownRows = n;
    m_area->markShown();
    return true;
}

int ReceiveDocument::keepShown(QTextCursor &c, int next)
{
    const auto &rows = m_area->rows();
    // Mostly the first changed row has only grown: add what is new.
    const QTextBlock grown = m_doc.findBlockByNumber(next);
    if (next < m_shownRows && next < m_area->rowCount() && rows[next].text.startsWith(grown.text())
        && (grown.userState() == kCarriesOn) == rows[next].continuation) {
        c.setPosition(grown.position() + grown.length() - 1);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        DrawStats::add(DrawStats::Chars, rows[next].text.size() - grown.length() + 1);
        insertRowText(c, rows[next], grown.length() - 1);
        return next + 1;
    }
    if (next == 0) {
        c.select(QTextCursor::Document);
    } else {
        const QTextBlock kept = m_doc.findBlockByNumber(next - 1);
        c.setPosition(kept.position() + kept.length() - 1);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    return next;
}

void ReceiveDocument::insertNewRows(QTextCursor &c, int next)
{
    const auto &rows = m_area->rows();
    const int n = m_area->rowCount();
    // All new rows in one insertion: a block of its own for each row costs
    // the document far less than an insertion for each.
    qsizetype length = 0;
    for (int i = next; i < n; ++i)
        length += rows[i].text.size() + 1;
    QString text;
    text.reserve(length);
    for (int i = next; i < n; ++i) {
        if (i > 0)
            text += QChar::ParagraphSeparator;
        text += rows[i].text;
    }
    DrawStats::add(DrawStats::Chars, text.size());
    c.insertText(text, m_plain);
    QTextBlock b = m_doc.findBlockByNumber(next);
    for (int i = next; i < n && b.isValid(); ++i, b = b.next()) {
        b.setUserState(rows[i].continuation ? kCarriesOn : 0);
        if (!rows[i].sent.empty())
            formatSent(b, rows[i]);
        // A new row is laid out, then drawn as it comes into view: keep its
        // shaped glyphs for the drawing instead of shaping it twice.
        b.layout()->setCacheEnabled(true);
    }
}

void ReceiveDocument::insertRowText(QTextCursor &c, const ReceiveArea::Row &row,
                                    qsizetype from) const
{
    const QStringView text(row.text);
    for (const ReceiveArea::Span &span : row.sent) {
        if (span.to <= from)
            continue;
        if (span.from > from)
            c.insertText(text.sliced(from, span.from - from).toString(), m_plain);
        from = std::max(from, span.from);
        c.insertText(text.sliced(from, span.to - from).toString(), m_sent);
        from = span.to;
    }
    if (from < text.size())
        c.insertText(text.sliced(from).toString(), m_plain);
}

void ReceiveDocument::formatSent(const QTextBlock &block, const ReceiveArea::Row &row) const
{
    QTextCursor c(block);
    for (const ReceiveArea::Span &span : row.sent) {
        c.setPosition(block.position() + int(span.from));
        c.setPosition(block.position() + int(span.to), QTextCursor::KeepAnchor);
        c.setCharFormat(m_sent);
    }
}

// The blocks an edit touched, widened to whole lines, and the rows of the
// area they stand for.
struct ReceiveDocument::Edit
{
    int position = 0; // where the edit is, and how many characters it added
    int added = 0;
    QTextBlock first;
    QTextBlock last;
    int firstRow = 0;
    int blocks = 0; // from first to last
    int oldCount = 0; // rows of the area they replace
    int end = 0; // the end of last's text, before the area's lines go in
    int newCount = 0; // rows the lines made

    // Blocks that the edit created are lines of their own.
    bool isNew(const QTextBlock &b) const
    {
        return b.position() > position && b.position() <= position + added;
    }
    bool carriesOn(const QTextBlock &b) const { return b.userState() == kCarriesOn && !isNew(b); }
};

// A place in the edited lines: which line, and how far into it.
struct ReceiveDocument::Spot
{
    int line;
    int offset;
};

ReceiveDocument::ReadBack ReceiveDocument::readBack(int position, int added, Selection &selection)
{
    if (!m_area)
        return ReadBack::KeepSelection;
    if (m_doc.isEmpty()) {
        m_area->clear();
        m_area->markShown();
        m_shownRows = 0;
        return ReadBack::KeepSelection;
    }
    Edit edit = editedLines(position, added);
    // Rows that changed since they were shown cannot take the edit: the area
    // wins, as it does when new data arrives.
    if (m_area->hasChanges() && edit.firstRow + edit.oldCount > m_area->changedFrom()) {
        m_area->markChanged(edit.firstRow);
        m_shownRows = m_doc.blockCount();
        return ReadBack::ShowArea;
    }
    const auto caret = spotAt(edit, selection.position);
    const auto anchor = spotAt(edit, selection.anchor);
    replaceLines(edit);
    if (selection.position < 0)
        return ReadBack::KeepSelection; // the whole text was set: the caret is at its start
    selection.anchor = positionAt(edit, selection.anchor, anchor);
    selection.position = positionAt(edit, selection.position, caret);
    return ReadBack::MoveSelection;
}

ReceiveDocument::Edit ReceiveDocument::editedLines(int position, int added)
{
    Edit edit;
    edit.position = position;
    edit.added = added;
    edit.first = m_doc.findBlock(position);
    edit.last = m_doc.findBlock(position + added);
    if (!edit.last.isValid())
        edit.last = m_doc.lastBlock();
    while (edit.first.blockNumber() > 0 && edit.carriesOn(edit.first))
        edit.first = edit.first.previous();
    while (edit.last.next().isValid() && edit.carriesOn(edit.last.next()))
        edit.last = edit.last.next();
    edit.firstRow = edit.first.blockNumber();
    edit.blocks = edit.last.blockNumber() - edit.firstRow + 1;
    const int addedBlocks = m_doc.blockCount() - std::max(m_shownRows, 1);
    edit.oldCount = m_shownRows == 0 ? 0 : edit.blocks - addedBlocks;
    if (edit.oldCount < 0 || edit.firstRow + edit.oldCount > m_area->rowCount()) {
        // The text and the area no longer match row for row: read it all.
        edit.first = m_doc.firstBlock();
        edit.last = m_doc.lastBlock();
        edit.firstRow = 0;
        edit.blocks = m_doc.blockCount();
        edit.oldCount = m_area->rowCount();
        m_area->markShown();
    }
    edit.end = edit.last.position() + edit.last.length() - 1;
    return edit;
}

std::vector<ReceiveArea::Line> ReceiveDocument::linesOf(const Edit &edit) const
{
    std::vector<ReceiveArea::Line> lines;
    for (QTextBlock b = edit.first;; b = b.next()) {
        if (b == edit.first || !edit.carriesOn(b))
            lines.emplace_back();
        ReceiveArea::Line &line = lines.back();
        // The spans of sent text are where the sent format is.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !isSent(f.charFormat()))
                continue;
            const qsizetype from = line.text.size() + f.position() - b.position();
            if (!line.sent.empty() && line.sent.back().to == from)
                line.sent.back().to = from + f.length();
            else
                line.sent.push_back({ from, from + f.length() });
        }
        line.text += b.text();
        if (b == edit.last)
            break;
    }
    return lines;
}

void ReceiveDocument::replaceLines(Edit &edit)
{
    ReceiveArea &area = *m_area;
    const bool pending = area.hasChanges();
    const int pendingFrom = area.changedFrom();
    edit.newCount = area.replaceRows(edit.firstRow, edit.oldCount, linesOf(edit));
    {
        const Applying applying(m_applying);
        replaceBlocks(edit.firstRow, edit.blocks, edit.firstRow, edit.newCount);
    }
    area.markShown();
    // Changes not shown yet below the edit move with the rows it added or removed.
    if (pending)
        area.markChanged(pendingFrom + edit.newCount - edit.oldCount);
    m_shownRows = m_doc.blockCount();
}

std::optional<ReceiveDocument::Spot> ReceiveDocument::spotAt(const Edit &edit, int pos)
{
    if (pos < edit.first.position() || pos > edit.end)
        return std::nullopt;
    int line = -1;
    int offset = 0;
    for (QTextBlock b = edit.first;; b = b.next()) {
        if (b == edit.first || !edit.carriesOn(b)) {
            ++line;
            offset = 0;
        }
        if (pos < b.position() + b.length() || b == edit.last)
            return Spot { line, offset + pos - b.position() };
        offset += b.length() - 1;
    }
}

int ReceiveDocument::positionAt(const Edit &edit, int pos, const std::optional<Spot> &spot) const
{
    const QTextBlock newLast = m_doc.findBlockByNumber(edit.firstRow + edit.newCount - 1);
    const int newEnd = newLast.position() + newLast.length() - 1;
    if (!spot)
        return pos > edit.end ? pos + newEnd - edit.end : pos;
    int line = -1;
    int offset = 0;
    const auto &rows = m_area->rows();
    const int endRow = edit.firstRow + edit.newCount;
    QTextBlock b = m_doc.findBlockByNumber(edit.firstRow);
    for (int r = edit.firstRow; r < endRow; ++r, b = b.next()) {
        if (!rows[r].continuation || r == edit.firstRow) {
            ++line;
            offset = 0;
        }
        const int length = int(rows[r].text.size());
        const bool lastOfLine = r + 1 >= endRow || !rows[r + 1].continuation;
        if (line == spot->line && (spot->offset < offset + length || lastOfLine))
            return b.position() + std::min(spot->offset - offset, length);
        offset += length;
    }
    return newEnd;
}

void ReceiveDocument::replaceBlocks(int first, int blockCount, int rowFirst, int rowCount)
{
    const auto &rows = m_area->rows();
    auto same = [&](const QTextBlock &b, int row) {
        return (b.userState() == kCarriesOn) == rows[row].continuation
            && b.text() == rows[row].text;
    };
    // Leave the rows that did not change alone.
    int head = 0;
    for (QTextBlock b = m_doc.findBlockByNumber(first);
         head < blockCount && head < rowCount && same(b, rowFirst + head); b = b.next())
        ++head;
    int tail = 0;
    for (QTextBlock b = m_doc.findBlockByNumber(first + blockCount - 1); tail < blockCount - head
         && tail < rowCount - head && same(b, rowFirst + rowCount - 1 - tail);
         b = b.previous())
        ++tail;
    if (head == blockCount && head == rowCount)
        return;
    // Replace at least one block with at least one row.
    if (head + tail == blockCount || head + tail == rowCount) {
        if (head > 0)
            --head;
        else
            --tail;
    }
    const QTextBlock from = m_doc.findBlockByNumber(first + head);
    const QTextBlock to = m_doc.findBlockByNumber(first + blockCount - tail - 1);
    QTextCursor c(&m_doc);
    c.beginEditBlock();
    c.setPosition(from.position());
    c.setPosition(to.position() + to.length() - 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    for (int r = rowFirst + head; r < rowFirst + rowCount - tail; ++r) {
        if (r > rowFirst + head)
            c.insertBlock();
        insertRowText(c, rows[r]);
        setRowState(c, rows[r]);
    }
    c.endEditBlock();
}

QString ReceiveDocument::copiedText(int from, int to) const
{
    QString text;
    for (QTextBlock b = m_doc.findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.position() > from && b.userState() != kCarriesOn)
            text += u'\n';
        const int start = std::max(from - b.position(), 0);
        const int end = std::min(to - b.position(), b.length() - 1);
        if (end > start)
            text += ByteText::received(QStringView(b.text()).sliced(start, end - start));
    }
    return text;
}

QString ReceiveDocument::pastedText(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    // A CR inside a line is kept as the mark that received CRs get.
    text.replace(u'\r', QChar(0x240D));
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}
