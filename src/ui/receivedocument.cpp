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

bool ReceiveDocument::show()
{
    if (!m_area || !m_area->hasChanges())
        return false;
    const auto &rows = m_area->rows();
    const int n = m_area->rowCount();
    if (n == 0 && m_shownRows == 0 && m_doc.isEmpty()) {
        // Cleared while empty: nothing to show, nothing to repaint.
        m_area->markShown();
        return false;
    }
    const Applying applying(m_applying);
    QTextCursor c(&m_doc);
    c.beginEditBlock();
    int next = std::min(m_area->changedFrom(), m_shownRows); // blocks before it stay
    if (n == 0) {
        c.select(QTextCursor::Document);
        c.removeSelectedText();
    } else {
        // Mostly the first changed row has only grown: add what is new.
        const QTextBlock grown = m_doc.findBlockByNumber(next);
        if (next < m_shownRows && next < n && rows[next].text.startsWith(grown.text())
            && (grown.userState() == kCarriesOn) == rows[next].continuation) {
            c.setPosition(grown.position() + grown.length() - 1);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            const QStringView added = QStringView(rows[next].text).sliced(grown.length() - 1);
            DrawStats::add(DrawStats::Chars, added.size());
            c.insertText(added.toString());
            ++next;
        } else if (next == 0) {
            c.select(QTextCursor::Document);
            c.removeSelectedText();
        } else {
            const QTextBlock kept = m_doc.findBlockByNumber(next - 1);
            c.setPosition(kept.position() + kept.length() - 1);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        if (next < n) {
            // All new rows in one insertion: a block of its own for each row
            // costs the document far less than an insertion for each.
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
            c.insertText(text);
            QTextBlock b = m_doc.findBlockByNumber(next);
            for (int i = next; i < n && b.isValid(); ++i, b = b.next()) {
                b.setUserState(rows[i].continuation ? kCarriesOn : 0);
                // A new row is laid out, then drawn as it comes into view:
                // keep its shaped glyphs for the drawing instead of shaping
                // it twice.
                b.layout()->setCacheEnabled(true);
            }
        }
    }
    c.endEditBlock();
    m_shownRows = n;
    m_area->markShown();
    return true;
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

QStringList ReceiveDocument::linesOf(const Edit &edit) const
{
    QStringList lines;
    for (QTextBlock b = edit.first;; b = b.next()) {
        if (b == edit.first || !edit.carriesOn(b))
            lines << b.text();
        else
            lines.last() += b.text();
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
        c.insertText(rows[r].text);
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
