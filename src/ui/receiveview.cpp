#include "receiveview.h"

#include "drawstats.h"
#include "frameclock.h"
#include "newdatamarker.h"
#include "receive/bytetext.h"
#include "widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCarriesOn = ReceiveDocument::kCarriesOn;
// Room left at the right edge, so that the box never wraps a row again
// where shaping makes text a little wider than the sum of its characters.
constexpr qreal kSpareWidth = 4;

} // namespace

ReceiveView::ReceiveView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_document(*document())
{
    setUndoRedoEnabled(false); // the area changes under the user's edits
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QScrollBar *bar = verticalScrollBar();
    bar->setStyle(&m_scrollBarStyle);
    // Opaque, so that Qt does not paint what lies behind it each time it
    // changes, which is every frame; one that lies over the text shows it.
    bar->setAttribute(Qt::WA_OpaquePaintEvent,
                      !bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar));
    connect(document(), &QTextDocument::contentsChange, this, &ReceiveView::onContentsChange);
    connect(bar, &QScrollBar::valueChanged, this, &ReceiveView::onScrolled);
    m_newBelow = new NewDataMarker(viewport());
    connect(m_newBelow, &NewDataMarker::clicked, this, &ReceiveView::showEnd);
    QEvent fontChange(QEvent::FontChange);
    changeEvent(&fontChange);
}

ReceiveView::~ReceiveView()
{
    // The scroll bar outlives this class's members.
    verticalScrollBar()->setStyle(nullptr);
}

void ReceiveView::setArea(ReceiveArea *area)
{
    disconnect(m_areaChanged);
    m_document.setArea(area);
    if (!area)
        return;
    // The frame clock shows a tick's changes after it.
    m_areaChanged = connect(area, &ReceiveArea::changed, this, &ReceiveView::showChanges);
    m_rowWidth = -1;
    updateMetrics();
    flush();
}

void ReceiveView::showChanges()
{
    const ReceiveArea *area = m_document.area();
    if (area && area->hasChanges())
        FrameClock::shared().request(this, [this] { flush(); });
}

void ReceiveView::flush()
{
    const ReceiveArea *area = m_document.area();
    if (!area || !area->hasChanges())
        return;
    const int firstChanged = area->changedFrom();
    const bool cleared = takeClears();
    DrawStats::add(DrawStats::Clears, cleared);
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    {
        // The text box repaints all of itself for a change of more than one
        // block; left to itself it would do so on nearly every frame.
        const QSignalBlocker quiet(layout);
        if (!m_document.show())
            return;
    }
    emit layout->documentSizeChanged(layout->documentSize());
    placeView(cleared);
    repaintFrom(firstChanged);
    emit shown();
}

bool ReceiveView::takeClears()
{
    const quint64 clears = m_document.area()->clearCount();
    const bool cleared = clears != m_clearsShown;
    m_clearsShown = clears;
    return cleared;
}

bool ReceiveView::followsEnd() const
{
    return m_atEnd && !textCursor().hasSelection();
}

void ReceiveView::placeView(bool cleared)
{
    if (cleared || followsEnd()) {
        showEnd();
        return;
    }
    // The user reads back: the view and the selection stay, rows grow below.
    const QScrollBar *bar = verticalScrollBar();
    m_atEnd = bar->value() >= bar->maximum();
    m_newBelow->setVisible(!m_atEnd);
}

void ReceiveView::showEnd()
{
    // The view follows the newest data: the box scrolls what it shows
    // already and paints only what comes into view. A caret at the end
    // stays there as text goes in before it; only one the user moved needs
    // setting, which costs a layout of its row.
    if (const QTextCursor caret = textCursor(); caret.hasSelection() || !caret.atEnd()) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    m_atEnd = true;
    m_newBelow->hide();
}

void ReceiveView::onScrolled(int value)
{
    m_atEnd = value >= verticalScrollBar()->maximum();
    if (m_atEnd)
        m_newBelow->hide();
}

void ReceiveView::repaintFrom(int row)
{
    const QRect all = viewport()->rect();
    const QTextBlock first = firstVisibleBlock();
    if (!first.isValid() || row <= first.blockNumber()) {
        viewport()->update();
        return;
    }
    // A row past the last block (rows removed) repaints below the last one.
    const QTextBlock block = document()->findBlockByNumber(row);
    const QRectF box = blockBoundingGeometry(block.isValid() ? block : document()->lastBlock())
                           .translated(contentOffset());
    const int top = qFloor(block.isValid() ? box.top() : box.bottom());
    if (top < all.bottom())
        viewport()->update(all.adjusted(0, std::max(0, top), 0, 0));
}

void ReceiveView::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (m_document.applying())
        return;
    // The user (or a program call such as setPlainText) changed the text.
    const QTextCursor cursor = textCursor();
    ReceiveDocument::Selection selection { cursor.anchor(), cursor.position() };
    switch (m_document.readBack(position, added, selection)) {
    case ReceiveDocument::ReadBack::ShowArea:
        flush();
        break;
    case ReceiveDocument::ReadBack::KeepSelection:
        break;
    case ReceiveDocument::ReadBack::MoveSelection: {
        QTextCursor moved(document());
        moved.setPosition(selection.anchor);
        moved.setPosition(selection.position, QTextCursor::KeepAnchor);
        setTextCursor(moved);
        break;
    }
    }
}

QMimeData *ReceiveView::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    auto *mime = new QMimeData;
    mime->setText(m_document.copiedText(c.selectionStart(), c.selectionEnd()));
    return mime;
}

void ReceiveView::insertFromMimeData(const QMimeData *source)
{
    flush();
    if (!source || !source->hasText())
        return;
    insertPlainText(ReceiveDocument::pastedText(source->text()));
}

void ReceiveView::keyPressEvent(QKeyEvent *event)
{
    flush();
    // End and Ctrl+End end reading back; otherwise End keeps Qt's meaning.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_End && (mods == Qt::NoModifier || mods == Qt::ControlModifier)
        && !followsEnd()) {
        showEnd();
        return;
    }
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
    const std::unique_ptr<QMenu> menu = standardMenuWith(this, event->pos(), m_menuActions);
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
    DrawStats::add(DrawStats::Paints);
    DrawStats::add(DrawStats::PixelRows, event->rect().height());
    DrawStats::add(DrawStats::TallPaints, event->rect().height() >= 96);
    // Bytes without a character of their own (CR, other control bytes, a
    // lead byte alone) stand as marks that few fonts can draw: draw each as a
    // box with its byte's two hexadecimal digits one above the other. Most
    // frames have none, and need no painter of their own.
    std::optional<QPainter> marks;
    const QTextCursor cursor = textCursor();
    // Each row lies below the one before, as the text box lays them out
    // when it paints; asking for each row's place walks from the top again.
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingRect(block).translated(offset);
        offset.ry() += box.height();
        if (box.top() > event->rect().bottom())
            break;
        if (box.bottom() < event->rect().top())
            continue;
        DrawStats::add(DrawStats::RowsDrawn);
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
            if (!marks)
                marks.emplace(viewport());
            QPainter &painter = *marks;
            painter.fillRect(cell,
                             palette().brush(selected ? QPalette::Highlight : QPalette::Base));
            painter.setPen(selected ? palette().color(QPalette::HighlightedText)
                                    : markColor(block, i));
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

QColor ReceiveView::markColor(const QTextBlock &block, int i) const
{
    // A sent byte's mark in the sent text's colour.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (block.position() + i < f.position() + f.length())
            return ReceiveDocument::isSent(f.charFormat()) ? f.charFormat().foreground().color()
                                                           : palette().color(QPalette::Text);
    }
    return palette().color(QPalette::Text);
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
    if (ReceiveArea *area = m_document.area())
        area->setMetrics(std::move(m));
    flush();
}
