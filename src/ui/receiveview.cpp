#include "receiveview.h"

#include "receive/bytetext.h"

#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Block state of a row that carries on the line of the row above.
constexpr int kCarriesOn = 1;
constexpr int kFrameMs = 20;
// Room left at the right edge, so that the box never wraps a row again
// where shaping makes text a little wider than the sum of its characters.
constexpr qreal kSpareWidth = 4;

void setRowState(QTextCursor &cursor, const ReceiveArea::Row &row)
{
    cursor.block().setUserState(row.continuation ? kCarriesOn : 0);
}

} // namespace

ReceiveView::ReceiveView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false); // the area changes under the user's edits
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &ReceiveView::flush);
    connect(document(), &QTextDocument::contentsChange, this, &ReceiveView::onContentsChange);
    QEvent fontChange(QEvent::FontChange);
    changeEvent(&fontChange);
}

void ReceiveView::clear()
{
    m_area.clear();
    flush();
}

void ReceiveView::showChanges()
{
    if (!m_area.hasChanges())
        return;
    if (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= kFrameMs)
        flush();
    else if (!m_showTimer.isActive())
        m_showTimer.start(int(kFrameMs - m_sinceShown.elapsed()));
}

void ReceiveView::flush()
{
    m_showTimer.stop();
    if (!m_area.hasChanges())
        return;
    const auto &rows = m_area.rows();
    const int n = m_area.rowCount();
    QTextDocument *doc = document();
    m_applying = true;
    QTextCursor c(doc);
    c.beginEditBlock();
    int next = std::min(m_area.changedFrom(), m_shownRows); // blocks before it stay
    if (n == 0) {
        c.select(QTextCursor::Document);
        c.removeSelectedText();
    } else {
        // Mostly the first changed row has only grown: add what is new.
        const QTextBlock grown = doc->findBlockByNumber(next);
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
            const QTextBlock kept = doc->findBlockByNumber(next - 1);
            c.setPosition(kept.position() + kept.length() - 1);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        for (int i = next; i < n; ++i) {
            if (i > 0)
                c.insertBlock();
            c.insertText(rows[i].text);
            setRowState(c, rows[i]);
        }
    }
    c.endEditBlock();
    m_shownRows = n;
    m_area.markShown();
    m_applying = false;

    // The area follows the newest data.
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
    m_sinceShown.start();
    emit shown();
}

void ReceiveView::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (m_applying)
        return;
    // The user (or a program call such as setPlainText) changed the text:
    // read the touched lines back into the area and break them into rows.
    QTextDocument *doc = document();
    if (doc->isEmpty()) {
        m_area.clear();
        m_area.markShown();
        m_shownRows = 0;
        return;
    }
    const int oldBlocks = std::max(m_shownRows, 1);
    const int delta = doc->blockCount() - oldBlocks;
    // Blocks that the edit created are lines of their own.
    auto isNew = [&](const QTextBlock &b) {
        return b.position() > position && b.position() <= position + added;
    };
    auto carriesOn = [&](const QTextBlock &b) {
        return b.userState() == kCarriesOn && !isNew(b);
    };
    QTextBlock first = doc->findBlock(position);
    QTextBlock last = doc->findBlock(position + added);
    if (!last.isValid())
        last = doc->lastBlock();
    while (first.blockNumber() > 0 && carriesOn(first))
        first = first.previous();
    while (last.next().isValid() && carriesOn(last.next()))
        last = last.next();
    int firstRow = first.blockNumber();
    int blocks = last.blockNumber() - firstRow + 1;
    int oldCount = m_shownRows == 0 ? 0 : blocks - delta;
    if (oldCount < 0 || firstRow + oldCount > m_area.rowCount()) {
        // The text and the area no longer match row for row: read it all.
        first = doc->firstBlock();
        last = doc->lastBlock();
        firstRow = 0;
        blocks = doc->blockCount();
        oldCount = m_area.rowCount();
        m_area.markShown();
    }

    // Rows that changed since they were shown cannot take the edit: the area
    // wins, as it does when new data arrives.
    const bool pending = m_area.hasChanges();
    const int pendingFrom = m_area.changedFrom();
    if (pending && firstRow + oldCount > pendingFrom) {
        m_area.markChanged(firstRow);
        m_shownRows = doc->blockCount();
        flush();
        return;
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
    const int caretPos = textCursor().position();
    const int anchorPos = textCursor().anchor();
    const auto caret = toSpot(caretPos);
    const auto anchor = toSpot(anchorPos);

    const int newCount = m_area.replaceRows(firstRow, oldCount, lines);
    m_applying = true;
    replaceBlocks(firstRow, blocks, firstRow, newCount);
    m_applying = false;
    m_area.markShown();
    if (pending)
        m_area.markChanged(pendingFrom + newCount - oldCount);
    m_shownRows = doc->blockCount();

    const QTextBlock newLast = doc->findBlockByNumber(firstRow + newCount - 1);
    const int shift = newLast.position() + newLast.length() - 1 - rangeEnd;
    auto fromSpot = [&](int pos, const std::optional<Spot> &spot) {
        if (!spot)
            return pos > rangeEnd ? pos + shift : pos;
        int line = -1;
        int offset = 0;
        const auto &rows = m_area.rows();
        QTextBlock b = doc->findBlockByNumber(firstRow);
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
        return; // the whole text was set, and the caret goes back to its start
    QTextCursor moved(doc);
    moved.setPosition(fromSpot(anchorPos, anchor));
    moved.setPosition(fromSpot(caretPos, caret), QTextCursor::KeepAnchor);
    setTextCursor(moved);
}

void ReceiveView::replaceBlocks(int first, int blockCount, int rowFirst, int rowCount)
{
    const auto &rows = m_area.rows();
    QTextDocument *doc = document();
    auto same = [&](const QTextBlock &b, int row) {
        return (b.userState() == kCarriesOn) == rows[row].continuation
            && b.text() == rows[row].text;
    };
    // Leave the rows that did not change alone.
    int head = 0;
    for (QTextBlock b = doc->findBlockByNumber(first);
         head < blockCount && head < rowCount && same(b, rowFirst + head); b = b.next())
        ++head;
    int tail = 0;
    for (QTextBlock b = doc->findBlockByNumber(first + blockCount - 1); tail < blockCount - head
         && tail < rowCount - head && same(b, rowFirst + rowCount - 1 - tail);
         b = b.previous())
        ++tail;
    if (head == blockCount && head == rowCount)
        return;
    // Replace at least one block with at least one row.
    if (head == blockCount || head == rowCount) {
        if (head > 0)
            --head;
        else
            --tail;
    }
    const QTextBlock from = doc->findBlockByNumber(first + head);
    const QTextBlock to = doc->findBlockByNumber(first + blockCount - tail - 1);
    QTextCursor c(doc);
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

QString ReceiveView::textBetween(int from, int to) const
{
    // A row that carries a line on is no line break of the text.
    QString text;
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.position() > from && b.userState() != kCarriesOn)
            text += u'\n';
        const int start = std::max(from - b.position(), 0);
        const int end = std::min(to - b.position(), b.length() - 1);
        if (end > start)
            text += QStringView(b.text()).sliced(start, end - start);
    }
    return text;
}

QMimeData *ReceiveView::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    auto *mime = new QMimeData;
    mime->setText(textBetween(c.selectionStart(), c.selectionEnd()));
    return mime;
}

void ReceiveView::insertFromMimeData(const QMimeData *source)
{
    flush();
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    text.replace(u"\r\n"_s, u"\n"_s);
    // A CR inside a line is kept as the mark that received CRs get.
    text.replace(u'\r', QChar(0x240D));
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    insertPlainText(text);
}

void ReceiveView::keyPressEvent(QKeyEvent *event)
{
    flush();
    // Backspace and Delete across the end of a wrapped row act on the
    // character beyond it, not on the row break.
    QTextCursor c = textCursor();
    if (!c.hasSelection() && event->key() == Qt::Key_Backspace && c.atBlockStart()
        && c.block().userState() == kCarriesOn && c.block().previous().isValid()) {
        c.movePosition(QTextCursor::PreviousCharacter);
        setTextCursor(c);
    } else if (!c.hasSelection() && event->key() == Qt::Key_Delete && c.atBlockEnd()
               && c.block().next().isValid() && c.block().next().userState() == kCarriesOn) {
        c.movePosition(QTextCursor::NextCharacter);
        setTextCursor(c);
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ReceiveView::inputMethodEvent(QInputMethodEvent *event)
{
    flush();
    QPlainTextEdit::inputMethodEvent(event);
}

void ReceiveView::contextMenuEvent(QContextMenuEvent *event)
{
    flush();
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    // Its actions run after the menu closes, by when new data may have come.
    connect(menu.get(), &QMenu::aboutToHide, this, &ReceiveView::flush);
    menu->exec(event->globalPos());
}

void ReceiveView::dropEvent(QDropEvent *event)
{
    flush();
    QPlainTextEdit::dropEvent(event);
}

void ReceiveView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    updateMetrics();
}

void ReceiveView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Latin text needs no shaping: skipping it makes drawing several times
        // cheaper, and a row's width the sum of its characters' widths.
        if (!(font().styleStrategy() & QFont::PreferNoShaping)) {
            QFont f = font();
            f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
            setFont(f);
            return;
        }
        m_rowWidth = -1;
        updateMetrics();
    }
}

void ReceiveView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // Bytes without a character of their own (CR, other control bytes, a
    // lead byte alone) stand as marks that few fonts can draw: draw each as a
    // box with its byte's two hexadecimal digits one above the other.
    QPainter painter(viewport());
    const QTextCursor cursor = textCursor();
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > event->rect().bottom())
            break;
        const QString text = block.text();
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < text.size(); ++i) {
            if (!ByteText::isMark(text[i]))
                continue;
            const QTextLine line = layout->lineForTextPosition(i);
            if (!line.isValid())
                continue;
            const qreal left = line.cursorToX(i);
            const QRectF cell(box.left() + left, box.top() + line.y(), line.cursorToX(i + 1) - left,
                              line.height());
            const int position = block.position() + i;
            const bool selected =
                position >= cursor.selectionStart() && position < cursor.selectionEnd();
            painter.fillRect(cell,
                             palette().brush(selected ? QPalette::Highlight : QPalette::Base));
            painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
            QFont digits = font();
            digits.setPixelSize(std::max(5, int(cell.height() / 2)));
            painter.setFont(digits);
            const QString hex =
                u"%1"_s.arg(ByteText::markByte(text[i]), 2, 16, QChar(u'0')).toUpper();
            const QRectF top(cell.left(), cell.top(), cell.width(), cell.height() / 2);
            painter.drawText(top, Qt::AlignCenter, hex.left(1));
            painter.drawText(top.translated(0, cell.height() / 2), Qt::AlignCenter, hex.right(1));
        }
    }
}

RowMetrics ReceiveView::metrics() const
{
    RowMetrics m;
    const QFontMetricsF fm(font());
    m.advance = [fm](char16_t c) {
        if (QChar::isSurrogate(c))
            return QChar::isHighSurrogate(c) ? qCeil(fm.height() * 64) : 0;
        return qCeil(fm.horizontalAdvance(QChar(c)) * 64);
    };
    const qreal width =
        viewport()->width() - 2 * document()->documentMargin() - cursorWidth() - kSpareWidth;
    m.rowWidth = std::max(64, qFloor(width * 64));
    m.tabStop = std::max(1, qRound(tabStopDistance() * 64));
    return m;
}

void ReceiveView::updateMetrics()
{
    RowMetrics m = metrics();
    if (m.rowWidth == m_rowWidth)
        return;
    m_rowWidth = m.rowWidth;
    flush();
    m_area.setMetrics(std::move(m));
    flush();
}
