#include "bandedscrollbarstyle.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace {

// Qt splits fills of 96 rows or more across threads.
constexpr int kBand = 64;

} // namespace

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex *option, QPainter *painter,
                                              const QWidget *widget) const
{
    if (control != CC_ScrollBar || !painter || !option || option->rect.isEmpty()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each band is drawn on an image of its own: the style sets clips of its
    // own, so clipping the widget's painter to a band would not hold.
    const QRect all = option->rect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    const int band = std::max(1, int(kBand / ratio));
    QImage image((QSizeF(all.width(), band) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Qt paints nothing behind an opaque scroll bar.
    const bool opaque = widget && widget->testAttribute(Qt::WA_OpaquePaintEvent);
    for (int top = all.top(); top <= all.bottom(); top += band) {
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.translate(-all.left(), -top);
            if (opaque)
                p.fillRect(all, option->palette.window());
            QProxyStyle::drawComplexControl(control, option, &p, widget);
        }
        const int rows = std::min(band, all.bottom() + 1 - top);
        painter->drawImage(QRectF(all.left(), top, all.width(), rows), image,
                           QRectF(0, 0, all.width() * ratio, rows * ratio));
    }
}
