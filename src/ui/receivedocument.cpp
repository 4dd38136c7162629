#include "receivedocument.h"

#include "receive/bytetext.h"
#include "receive/receivearea.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
            c.insertText(QStringView(rows[next].text).sliced(grown.length() - 1).toString());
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
            c.insertText(text);
            QTextBlock b = m_doc.findBlockByNumber(next);
            for (int i = next; i < n && b.isValid(); ++i, b = b.next())
                b.setUserState(rows[i].continuation ? kCarriesOn : 0);
        }
    }
    c.endEditBlock();
    m_shownRows = n;
    m_area->markShown();
    return true;
}

ReceiveDocument::ReadBack ReceiveDocument::readBack(int position, int added, Selection &selection)
{
    if (!m_area)
        return ReadBack::KeepSelection;
    ReceiveArea &area = *m_area;
    if (m_doc.isEmpty()) {
        area.clear();
        area.markShown();
        m_shownRows = 0;
        return ReadBack::KeepSelection;
    }
    const int oldBlocks = std::max(m_shownRows, 1);
    const int delta = m_doc.blockCount() - oldBlocks;
    // Blocks that the edit created are lines of their own.
    auto isNew = [&](const QTextBlock &b) {
        return b.position() > position && b.position() <= position + added;
    };
    auto carriesOn = [&](const QTextBlock &b) {
        return b.userState() == kCarriesOn && !isNew(b);
    };
    QTextBlock first = m_doc.findBlock(position);
    QTextBlock last = m_doc.findBlock(position + added);
    if (!last.isValid())
        last = m_doc.lastBlock();
    while (first.blockNumber() > 0 && carriesOn(first))
        first = first.previous();
    while (last.next().isValid() && carriesOn(last.next()))
        last = last.next();
    int firstRow = first.blockNumber();
    int blocks = last.blockNumber() - firstRow + 1;
    int oldCount = m_shownRows == 0 ? 0 : blocks - delta;
    if (oldCount < 0 || firstRow + oldCount > area.rowCount()) {
        // The text and the area no longer match row for row: read it all.
        first = m_doc.firstBlock();
        last = m_doc.lastBlock();
        firstRow = 0;
        blocks = m_doc.blockCount();
        oldCount = area.rowCount();
        area.markShown();
    }

    // Rows that changed since they were shown cannot take the edit: the area
    // wins, as it does when new data arrives.
    const bool pending = area.hasChanges();
    const int pendingFrom = area.changedFrom();
    if (pending && firstRow + oldCount > pendingFrom) {
        area.markChanged(firstRow);
        m_shownRows = m_doc.blockCount();
        return ReadBack::ShowArea;
    }

    QStringList lines;
    for (QTextBlock b = first;; b = b.next()) {
        if (b == first || !carriesOn(b))
            lines << b.text();
        else
            lines.last() += b.text();
        if (b == last)
            break;
    }

    // Where the caret and the anchor stand in those lines, as line and offset.
    const int rangeStart = first.position();
    const int rangeEnd = last.position() + last.length() - 1;
    struct Spot
    {
        int line;
        int offset;
    };
    auto toSpot = [&](int pos) -> std::optional<Spot> {
        if (pos < rangeStart || pos > rangeEnd)
            return std::nullopt;
        int line = -1;
        int offset = 0;
        for (QTextBlock b = first;; b = b.next()) {
            if (b == first || !carriesOn(b)) {
                ++line;
                offset = 0;
            }
            if (pos < b.position() + b.length() || b == last)
                return Spot { line, offset + pos - b.position() };
            offset += b.length() - 1;
        }
    };
    const int caretPos = selection.position;
    const int anchorPos = selection.anchor;
    const auto caret = toSpot(caretPos);
    const auto anchor = toSpot(anchorPos);

    const int newCount = area.replaceRows(firstRow, oldCount, lines);
    {
        const Applying applying(m_applying);
        replaceBlocks(firstRow, blocks, firstRow, newCount);
    }
    area.markShown();
    if (pending)
        area.markChanged(pendingFrom + newCount - oldCount);
    m_shownRows = m_doc.blockCount();

    const QTextBlock newLast = m_doc.findBlockByNumber(firstRow + newCount - 1);
    const int shift = newLast.position() + newLast.length() - 1 - rangeEnd;
    auto fromSpot = [&](int pos, const std::optional<Spot> &spot) {
        if (!spot)
            return pos > rangeEnd ? pos + shift : pos;
        int line = -1;
        int offset = 0;
        const auto &rows = area.rows();
        QTextBlock b = m_doc.findBlockByNumber(firstRow);
        for (int r = firstRow; r < firstRow + newCount; ++r, b = b.next()) {
            if (!rows[r].continuation || r == firstRow) {
                ++line;
                offset = 0;
            }
            const int length = int(rows[r].text.size());
            const bool lastOfLine = r + 1 >= firstRow + newCount || !rows[r + 1].continuation;
            if (line == spot->line && (spot->offset < offset + length || lastOfLine))
                return b.position() + std::min(spot->offset - offset, length);
            offset += length;
        }
        return newLast.position() + newLast.length() - 1;
    };
    if (caretPos < 0)
        return ReadBack::KeepSelection; // the whole text was set: the caret is at its start
    selection.anchor = fromSpot(anchorPos, anchor);
    selection.position = fromSpot(caretPos, caret);
    return ReadBack::MoveSelection;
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
