/*
 * Shows a growing session record as rows of text or hex, reading only the rows around the screen.
 * The position is a byte offset, m_top, with m_follow for staying at the end, so it holds while
 * data is appended and across a change of view. Keys, wheel and scroll bar change these two and
 * ask for a paint; shownRows() then fetches the rows and writes the real top back. The vertical
 * bar only mirrors that offset, scaled to a fixed range. Selections are byte ranges too, which the
 * mouse extends by whole rows.
 */
#include "historyview.h"

#include "history/sessionrecord.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSteps = 100000; // of the scroll bar over the whole record
const QColor kSentColour(0x00, 0x55, 0xC8);
const QColor kTimeColour(0x80, 0x80, 0x80);

QString hexOf(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

} // namespace

HistoryView::HistoryView(const SessionRecord &record, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_record(record)
    , m_textRows(record, HistoryRows::View::Text)
    , m_hexRows(record, HistoryRows::View::Hex)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setRange(0, kSteps);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &HistoryView::scrollBarAction);
    // A paint reads what it shows: one update a frame, however many appends.
    connect(&m_record, &SessionRecord::appended, viewport(), [this] {
        // New data changes no row on screen while the view stands still; only its relative place
        // in the record shifts, and the bar with it.
        if (m_follow)
            viewport()->update();
        else
            updateScrollBar();
    });
    connect(&m_record, &SessionRecord::dropped, viewport(), [this] { viewport()->update(); });
}

void HistoryView::setView(HistoryRows::View view)
{
    m_hex = view == HistoryRows::View::Hex;
    // The old top can lie in the middle of a row of the new view, so it moves to a row start.
    m_top = rows().rowStart(m_top);
    viewport()->update();
}

int HistoryView::lineHeight() const
{
    return fontMetrics().lineSpacing();
}

int HistoryView::visibleRows() const
{
    return std::max(1, viewport()->height() / lineHeight());
}

void HistoryView::scrollToEnd()
{
    m_follow = true;
    viewport()->update();
}

// Const, yet it moves m_top: off data that has been dropped, and then to the first row shown, so a
// view that stops following stays where it is.
std::vector<HistoryRow> HistoryView::shownRows() const
{
    std::vector<HistoryRow> shown;
    if (m_follow) {
        shown = rows().lastRows(visibleRows());
    } else {
        if (m_top < m_record.firstOffset())
            m_top = rows().rowStart(m_record.firstOffset());
        shown = rows().rowsFrom(m_top, visibleRows());
    }
    if (!shown.empty())
        m_top = shown.front().offset;
    return shown;
}

void HistoryView::scrollRows(int n)
{
    if (m_follow)
        shownRows(); // the top of the end
    if (n > 0) {
        const auto last = rows().lastRows(visibleRows());
        // One row more than the step, since ahead[n] becomes the top: a step of 3 reads 4 rows. If
        // the record ends sooner, or that row is at or past the first of the last page, the view
        // follows the end instead.
        const auto ahead = rows().rowsFrom(m_top, n + 1);
        if (last.empty() || int(ahead.size()) <= n || ahead[n].offset >= last.front().offset)
            m_follow = true;
        else
            m_top = ahead[n].offset;
    } else if (n < 0) {
        const auto back = rows().rowsBefore(m_top, -n);
        if (!back.empty())
            m_top = back.front().offset;
        m_follow = false;
    }
    updateScrollBar();
    viewport()->update();
}

void HistoryView::scrollBarAction(int action)
{
    QScrollBar *bar = verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return scrollRows(1);
    case QAbstractSlider::SliderSingleStepSub:
        return scrollRows(-1);
    case QAbstractSlider::SliderPageStepAdd:
        // One row of the old page stays in sight: with 10 visible rows the view moves by 9.
        return scrollRows(visibleRows() - 1);
    case QAbstractSlider::SliderPageStepSub:
        return scrollRows(1 - visibleRows());
    case QAbstractSlider::SliderToMaximum:
        return scrollToEnd();
    default:
        break;
    }
    const quint64 first = m_record.firstOffset();
    const quint64 span = m_record.endOffset() - first;
    // actionTriggered comes before the bar takes over its new value, so only sliderPosition()
    // tells where the user wants to go.
    const int pos = bar->sliderPosition();
    if (pos >= kSteps) {
        scrollToEnd();
        return;
    }
    m_follow = false;
    // With first 1000, a span of 8000 and pos 25000 this is offset 3000, moved to the start of its
    // row.
    m_top = rows().rowStart(first + quint64(double(span) * pos / kSteps));
    viewport()->update();
}

void HistoryView::updateScrollBar()
{
    const quint64 first = m_record.firstOffset();
    const quint64 span = m_record.endOffset() - first;
    int value = kSteps;
    // The reverse of scrollBarAction(): offset 3000 in a record from 1000 to 9000 gives 25000. A
    // top already dropped counts as 0, where the plain unsigned difference would wrap round.
    if (!m_follow && span > 0)
        value = int(double(m_top - std::min(m_top, first)) * kSteps / double(span));
    QScrollBar *bar = verticalScrollBar();
    // Painting calls this, and a bar that signalled its change would have the viewport scrolled
    // and painted again.
    const QSignalBlocker block(bar);
    bar->setPageStep(std::max(1, kSteps / 100));
    bar->setValue(value);
    bar->setSliderPosition(value);
}

QString HistoryView::rowLabel(const HistoryRow &row) const
{
    const QString time = QDateTime::fromMSecsSinceEpoch(row.msecs).toString(u"HH:mm:ss.zzz"_s);
    if (!m_hex)
        return time + (isSent(row.source) ? u" TX "_s : u" RX "_s);
    const QString offset = u"%1  "_s.arg(row.offset, 10, 16, QLatin1Char('0')).toUpper();
    // Later rows of a record get blanks as many as the time has characters, which keeps the
    // columns in line.
    return offset + (row.firstOfRecord ? time : QString(time.size(), u' ')) + u' '
        + (isSent(row.source) ? u"TX "_s : u"RX "_s);
}

void HistoryView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const auto shown = shownRows();
    updateScrollBar();
    const int lh = lineHeight();
    const int ascent = fontMetrics().ascent();
    // The characters start this far after the label however few bytes the row holds, so a short
    // row lines up too.
    const int hexWidth = fontMetrics().horizontalAdvance(QString(48, u' '));
    const int x0 = 4 - horizontalScrollBar()->value();
    for (size_t i = 0; i < shown.size(); ++i) {
        const HistoryRow &row = shown[i];
        const int y = int(i) * lh;
        // Two half-open ranges that overlap: for a selection of 110 to 120 the row 100 to 116 is
        // marked whole, a row starting at 120 not at all.
        const bool selected = row.offset < m_selTo && row.offset + row.size > m_selFrom;
        if (selected)
            p.fillRect(0, y, viewport()->width(), lh, palette().highlight());
        const QString label = rowLabel(row);
        p.setPen(selected ? palette().highlightedText().color() : kTimeColour);
        p.drawText(x0, y + ascent, label);
        const int x = x0 + fontMetrics().horizontalAdvance(label);
        const QColor ink = isSent(row.source) ? kSentColour : palette().text().color();
        p.setPen(selected ? palette().highlightedText().color() : ink);
        QString text = row.text;
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        p.drawText(x, y + ascent, text);
        if (m_hex)
            p.drawText(x + hexWidth + 8, y + ascent, row.chars);
    }
}

void HistoryView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    horizontalScrollBar()->setRange(0, 2000);
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void HistoryView::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 40;
    if (steps)
        scrollRows(-steps);
    event->accept();
}

std::optional<HistoryRow> HistoryView::rowAt(const QPoint &pos) const
{
    const auto shown = shownRows();
    if (shown.empty())
        return std::nullopt;
    // Above or below the rows: the nearest one, so a drag can reach the edge.
    const int i = std::clamp(pos.y() / lineHeight(), 0, int(shown.size()) - 1);
    return shown[size_t(pos.y() < 0 ? 0 : i)];
}

void HistoryView::mousePressEvent(QMouseEvent *event)
{
    const auto row = rowAt(event->position().toPoint());
    if (!row || event->button() != Qt::LeftButton)
        return;
    if (event->modifiers() & Qt::ShiftModifier) {
        mouseMoveEvent(event);
        return;
    }
    // Both ends of the pressed row are kept, so a drag either way includes it: from row 100 to 116
    // up to row 40 to 56 selects 40 to 116.
    m_anchorFrom = row->offset;
    m_anchorTo = row->offset + row->size;
    m_selFrom = m_anchorFrom;
    m_selTo = m_anchorTo;
    // rowAt() has just set m_top through shownRows(), so the rows stay under the mouse when
    // following ends.
    m_follow = false;
    viewport()->update();
    emit selectionChanged();
}

void HistoryView::mouseMoveEvent(QMouseEvent *event)
{
    const auto row = rowAt(event->position().toPoint());
    if (!row)
        return;
    m_follow = false;
    m_selFrom = std::min(m_anchorFrom, row->offset);
    m_selTo = std::max(m_anchorTo, row->offset + row->size);
    viewport()->update();
    emit selectionChanged();
}

void HistoryView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        return scrollRows(-1);
    case Qt::Key_Down:
        return scrollRows(1);
    case Qt::Key_PageUp:
        return scrollRows(1 - visibleRows());
    case Qt::Key_PageDown:
        return scrollRows(visibleRows() - 1);
    case Qt::Key_End:
        return scrollToEnd();
    case Qt::Key_Home:
        m_follow = false;
        m_top = rows().rowStart(m_record.firstOffset());
        updateScrollBar();
        viewport()->update();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void HistoryView::select(quint64 from, quint64 to)
{
    // The anchors move along, so a later Shift+click extends this range.
    m_selFrom = m_anchorFrom = from;
    m_selTo = m_anchorTo = to;
    m_follow = false;
    m_top = rows().rowStart(from);
    // A few rows of what came before, above the match.
    const auto back = rows().rowsBefore(m_top, visibleRows() / 3);
    if (!back.empty())
        m_top = back.front().offset;
    updateScrollBar();
    viewport()->update();
    emit selectionChanged();
}

QString HistoryView::selectedText() const
{
    if (!hasSelection())
        return {};
    // Compared as 64-bit numbers before narrowing; a longer selection yields its first kMaxCopy
    // bytes.
    const qsizetype size = qsizetype(std::min<quint64>(m_selTo - m_selFrom, kMaxCopy));
    const QByteArray bytes = m_record.read(m_selFrom, size);
    return m_hex ? hexOf(bytes) : HistoryRows::textOf(bytes);
}
