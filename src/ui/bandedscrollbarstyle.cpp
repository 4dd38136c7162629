#include "bandedscrollbarstyle.h"

#include "drawstats.h"

#include <QPainter>
#include <QWidget>

#include <tuple>

namespace {

// Qt splits fills of 96 rows or more across threads.
constexpr int kBand = 64;
// How far around its handle a style may draw (a shadow, an outline).
constexpr int kHandleReach = 2;

// The two draw the same but for where the handle is. The arrows may look
// different at either end.
bool sameBesidesHandle(const QStyleOptionSlider &a, const QStyleOptionSlider &b)
{
    const auto ends = [](const QStyleOptionSlider &o) {
        return std::tuple(o.sliderValue == o.minimum, o.sliderValue == o.maximum,
                          o.minimum == o.maximum);
    };
    return a.rect == b.rect && a.state == b.state && a.direction == b.direction
        && a.palette.cacheKey() == b.palette.cacheKey() && a.subControls == b.subControls
        && a.activeSubControls == b.activeSubControls && a.orientation == b.orientation
        && a.upsideDown == b.upsideDown && ends(a) == ends(b);
}

} // namespace

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex *option, QPainter *painter,
                                              const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !painter || !bar || option->rect.isEmpty()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each band is drawn on an image of its own: the style sets clips of its
    // own, so clipping the widget's painter to a band would not hold.
    const QRect all = option->rect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    const int band = std::max(1, int(kBand / ratio));
    const size_t bands = size_t((all.height() + band - 1) / band);
    // Qt paints nothing behind an opaque scroll bar.
    const bool opaque = widget && widget->testAttribute(Qt::WA_OpaquePaintEvent);
    // Where the style draws the handle.
    const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget)
                             .adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
    DrawStats::add(DrawStats::BarPaints);
    Drawn &d = m_drawn;
    if (d.widget != widget || d.ratio != ratio || d.opaque != opaque || d.bands.size() != bands
        || !sameBesidesHandle(d.option, *bar)) {
        d.grooves.assign(bands, QImage());
        d.bands.assign(bands, QImage());
        d.widget = widget;
        d.ratio = ratio;
        d.opaque = opaque;
    }
    // The groove is kept apart: a band the handle moves through takes a copy
    // of it and has only the handle and the arrows drawn on top, in the
    // order the style draws them.
    const SubControls onTop = SC_ScrollBarSlider | SC_ScrollBarAddLine | SC_ScrollBarSubLine;
    QStyleOptionSlider groove = *bar;
    groove.subControls &= ~onTop;
    QStyleOptionSlider rest = *bar;
    rest.subControls &= onTop;
    for (size_t i = 0; i < bands; ++i) {
        const int top = all.top() + int(i) * band;
        const QRect rows(all.left(), top, all.width(), band);
        const bool newGroove = d.grooves[i].isNull();
        if (newGroove) {
            d.grooves[i] = QImage((QSizeF(all.width(), band) * ratio).toSize(),
                                  QImage::Format_ARGB32_Premultiplied);
            d.grooves[i].setDevicePixelRatio(ratio);
            d.grooves[i].fill(Qt::transparent);
            drawBand(d.grooves[i], top, groove, widget, opaque);
        }
        if (newGroove || rows.intersects(handle) || rows.intersects(d.handle)) {
            d.bands[i] = d.grooves[i];
            drawBand(d.bands[i], top, rest, widget, false);
        }
        const int height = std::min(band, all.bottom() + 1 - top);
        painter->drawImage(QRectF(all.left(), top, all.width(), height), d.bands[i],
                           QRectF(0, 0, all.width() * ratio, height * ratio));
    }
    d.option = *bar;
    d.handle = handle;
}

void BandedScrollBarStyle::drawBand(QImage &image, int top, const QStyleOptionSlider &part,
                                    const QWidget *widget, bool onWindow) const
{
    DrawStats::add(DrawStats::BarBands);
    QPainter p(&image);
    p.translate(-part.rect.left(), -top);
    if (onWindow)
        p.fillRect(part.rect, part.palette.window());
    QProxyStyle::drawComplexControl(CC_ScrollBar, &part, &p, widget);
}
