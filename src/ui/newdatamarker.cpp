/*
 * Paints a rounded box with an arrow in the palette's highlight colours and turns a left click on
 * it into clicked(); the corner, size and margin go to ViewportCorner.
 */
#include "newdatamarker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

NewDataMarker::NewDataMarker(QWidget *viewport)
    : ViewportCorner(viewport, Qt::BottomRightCorner, kSize, kMargin)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"下方有新数据\n按 End 键或点击这里回到末尾"_s);
}

void NewDataMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the outline on whole pixels, so antialiasing doesn't blur
    // it.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(palette().brush(QPalette::Highlight));
    painter.drawRoundedRect(box, 4, 4);
    // A down arrow.
    const QPointF c = box.center();
    // With kSize 18 this is 4.5: the arrow is 9 wide and reaches from 2.25 above the centre to 4.5
    // below.
    const qreal w = kSize / 4.0;
    QPainterPath arrow;
    arrow.moveTo(c.x() - w, c.y() - w / 2);
    arrow.lineTo(c.x() + w, c.y() - w / 2);
    arrow.lineTo(c.x(), c.y() + w);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().brush(QPalette::HighlightedText));
    painter.drawPath(arrow);
}

void NewDataMarker::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the box cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
