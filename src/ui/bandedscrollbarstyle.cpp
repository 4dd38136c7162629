#include "bandedscrollbarstyle.h"

#include "drawstats.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace {

// Qt splits fills of 96 rows or more across threads.
constexpr int kBand = 64;
// How far around its handle a style may draw (a shadow, an outline).
constexpr int kHandleReach = 2;
// The looks kept: a bar that follows new data changes between two of them
// (the handle at the end, no handle after a clear), hovering adds more.
constexpr size_t kLooks = 4;
// Bytes of kept bands: a few hundred bands of a bar 14 pixels wide, enough
// for every length the handle takes between two clears of the area.
constexpr qsizetype kKeptBytes = 2 << 20;
// What the bar draws over its groove.
constexpr QStyle::SubControls kOnTop =
    QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;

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

bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return false;
    }
    return true;
}

} // namespace

BandedScrollBarStyle::BandedScrollBarStyle()
    : m_bands(kKeptBytes)
{ }

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex *option, QPainter *painter,
                                              const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !painter || !slider || option->rect.isEmpty()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each band is drawn on an image of its own: the style sets clips of its
    // own, so clipping the widget's painter to a band would not hold.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // Qt paints nothing behind an opaque scroll bar.
    Bar bar { *slider,
              widget,
              ratio,
              widget && widget->testAttribute(Qt::WA_OpaquePaintEvent),
              std::max(1, int(kBand / ratio)),
              0 };
    bar.look = lookOf(bar);
    const QRect all = option->rect;
    // Where the style draws the handle.
    const QRect handle = subControlRect(control, slider, SC_ScrollBarSlider, widget)
                             .adjusted(-kHandleReach, -kHandleReach, kHandleReach, kHandleReach);
    DrawStats::add(DrawStats::BarPaints);
    const int bands = (all.height() + bar.bandHeight - 1) / bar.bandHeight;
    for (int i = 0; i < bands; ++i) {
        const int top = all.top() + i * bar.bandHeight;
        const QRect rows(all.left(), top, all.width(), bar.bandHeight);
        // A band the handle does not reach looks the same wherever it is.
        const QImage image =
            band(bar, { bar.look, i, rows.intersects(handle) ? handle : QRect(), false });
        const int height = std::min(bar.bandHeight, all.bottom() + 1 - top);
        painter->drawImage(QRectF(all.left(), top, all.width(), height), image,
                           QRectF(0, 0, all.width() * ratio, height * ratio));
    }
}

quint64 BandedScrollBarStyle::lookOf(const Bar &bar) const
{
    const auto same = [&](const Look &l) {
        return l.widget == bar.widget && l.ratio == bar.ratio && l.opaque == bar.opaque
            && sameBesidesHandle(l.option, bar.option);
    };
    auto found = std::find_if(m_looks.begin(), m_looks.end(), same);
    if (found == m_looks.end()) {
        // The bands of a look let go age out of the kept ones.
        if (m_looks.size() == kLooks)
            m_looks.erase(m_looks.begin());
        m_looks.push_back({ bar.widget, bar.ratio, bar.opaque, bar.option, ++m_lastLook });
        return m_lastLook;
    }
    std::rotate(found, found + 1, m_looks.end());
    return m_looks.back().id;
}

QImage BandedScrollBarStyle::band(const Bar &bar, const BandKey &key) const
{
    if (const QImage *kept = m_bands.object(key))
        return *kept;
    const int top = bar.option.rect.top() + key.band * bar.bandHeight;
    // The groove is kept apart: a band takes a copy of it and has only the
    // handle and the arrows drawn on top, in the order the style draws them.
    const BandKey grooveKey { key.look, key.band, QRect(), true };
    QImage groove;
    if (const QImage *kept = m_bands.object(grooveKey)) {
        groove = *kept;
    } else {
        groove = QImage((QSizeF(bar.option.rect.width(), bar.bandHeight) * bar.ratio).toSize(),
                        QImage::Format_ARGB32_Premultiplied);
        groove.setDevicePixelRatio(bar.ratio);
        groove.fill(Qt::transparent);
        QStyleOptionSlider part = bar.option;
        part.subControls &= ~kOnTop;
        drawBand(groove, top, part, bar.widget, bar.opaque);
        m_bands.insert(grooveKey, new QImage(groove), groove.sizeInBytes());
    }
    QImage image = groove;
    QStyleOptionSlider rest = bar.option;
    rest.subControls &= kOnTop;
    drawBand(image, top, rest, bar.widget, false);
    // An opaque band is copied onto the window, not blended.
    if (bar.opaque && isOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    m_bands.insert(key, new QImage(image), image.sizeInBytes());
    return image;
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
