/*
 * Pins a small child widget to a corner of a viewport. place() works out the position, which is
 * applied at construction, when the viewport resizes and when the widget is moved. It starts
 * hidden, so its user has to show it.
 */
#include "viewportcorner.h"

#include <QEvent>

ViewportCorner::ViewportCorner(QWidget *viewport, Qt::Corner corner, int size, int margin)
    : QWidget(viewport)
    , m_corner(corner)
    , m_margin(margin)
{
    setFixedSize(size, size);
    viewport->installEventFilter(this);
    move(place());
    hide();
}

QPoint ViewportCorner::place() const
{
    const QWidget *viewport = parentWidget();
    const bool right = m_corner == Qt::TopRightCorner || m_corner == Qt::BottomRightCorner;
    const bool bottom = m_corner == Qt::BottomLeftCorner || m_corner == Qt::BottomRightCorner;
    // For a 400 by 300 viewport, size 16 and margin 2, the bottom right corner gives (382, 282).
    return { right ? viewport->width() - m_margin - width() : m_margin,
             bottom ? viewport->height() - m_margin - height() : m_margin };
}

// move() sends another move event, but the position then matches and the recursion ends.
void ViewportCorner::moveEvent(QMoveEvent *)
{
    // The viewport scrolls its children with the text: back to the corner.
    if (pos() != place())
        move(place());
}

bool ViewportCorner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        move(place());
    return QWidget::eventFilter(watched, event);
}
