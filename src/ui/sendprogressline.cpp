/*
 * Paints a thin two-coloured bar over the bottom edge of a viewport. An event filter keeps its
 * geometry in step with the viewport, while showProgress() only stores the new state and requests
 * a repaint, which paintEvent() turns into a filled width.
 */
#include "sendprogressline.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>

SendProgressLine::SendProgressLine(QWidget *area, QWidget *viewport)
    : QWidget(area)
    , m_viewport(viewport)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The viewport moves and resizes as scroll bars come and go.
    viewport->installEventFilter(this);
    place();
    hide();
}

void SendProgressLine::showProgress(int permille, bool stopped)
{
    if (permille == m_permille && stopped == m_stopped)
        return;
    m_permille = permille;
    m_stopped = stopped;
    update();
}

void SendProgressLine::place()
{
    const QRect v = m_viewport->geometry();
    // QRect::bottom() is the last row inside, hence the + 1: a viewport at 0 and 100 high has
    // bottom 99, so the line covers rows 97 to 99.
    setGeometry(v.left(), v.bottom() + 1 - kHeight, v.width(), kHeight);
    raise();
}

void SendProgressLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Widened to 64 bits before multiplying, then rounded down: 333 permille of 200 pixels fills
    // 66.
    const int filled = int(qint64(width()) * m_permille / 1000);
    const QColor done = m_stopped ? QColor(Qt::gray) : palette().color(QPalette::Highlight);
    painter.fillRect(0, 0, filled, height(), done);
    painter.fillRect(filled, 0, width() - filled, height(), palette().color(QPalette::Midlight));
}

bool SendProgressLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QWidget::eventFilter(watched, event);
}
