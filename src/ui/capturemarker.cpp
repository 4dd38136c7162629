/*
 * Paints an antialiased dot with a darker outline, leaving size and place to ViewportCorner.
 */
#include "capturemarker.h"

#include "style.h"

#include <QPainter>

CaptureMarker::CaptureMarker(QWidget *viewport)
    : ViewportCorner(viewport, Qt::TopRightCorner, kSize, kMargin)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CaptureMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Style::kLampOn.darker(150), 1));
    painter.setBrush(Style::kLampOn);
    // A 10 pixel widget gets a 7 pixel ellipse, which the pen widens to 8.
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}
