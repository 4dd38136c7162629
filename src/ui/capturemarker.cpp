#include "capturemarker.h"

#include "style.h"

#include <QEvent>
#include <QPainter>

CaptureMarker::CaptureMarker(QWidget *viewport)
    : QWidget(viewport)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSize, kSize);
    viewport->installEventFilter(this);
    move(corner());
    hide();
}

QPoint CaptureMarker::corner() const
{
    return { parentWidget()->width() - kMargin - kSize, kMargin };
}

void CaptureMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Style::kLampOn.darker(150), 1));
    painter.setBrush(Style::kLampOn);
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

void CaptureMarker::moveEvent(QMoveEvent *)
{
    // The viewport scrolls its children with the text: back to the corner.
    if (pos() != corner())
        move(corner());
}

bool CaptureMarker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        move(corner());
    return QWidget::eventFilter(watched, event);
}
