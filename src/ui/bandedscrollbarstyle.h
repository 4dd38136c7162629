#pragma once

#include <QCache>
#include <QImage>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <vector>

// Draws a scroll bar in bands of a few dozen pixel rows. Qt's raster engine
// hands a fill of more than about a hundred rows (the gradients of Fusion's
// groove and handle) to its thread pool in pieces, and waking those threads
// costs far more than the fill; the receive area's scroll bar moves every
// frame. An opaque scroll bar (WA_OpaquePaintEvent) is drawn on the
// window's background, as it would be on its parents'.
// Drawn bands are kept, each under the look of the bar (all it shows but
// its handle), the band's place and where the handle stood in it, and the
// groove apart from them: a band drawn before, as a handle of one length
// at the end of the bar comes back after every clear of the area, is a
// copy; a band drawn new is a copy of the kept groove with the handle and
// the arrows drawn on top.
class BandedScrollBarStyle : public QProxyStyle
{
public:
    BandedScrollBarStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;

private:
    // A band as drawn: the look it belongs to, its place, and where the
    // handle stood if it reached into the band; or the groove alone.
    struct BandKey
    {
        quint64 look = 0;
        int band = 0;
        QRect handle;
        bool groove = false;

        friend bool operator==(const BandKey &a, const BandKey &b)
        {
            return a.look == b.look && a.band == b.band && a.handle == b.handle
                && a.groove == b.groove;
        }
        friend size_t qHash(const BandKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.look, key.band, key.handle.top(), key.handle.bottom(),
                              key.handle.left(), key.handle.right(), key.groove);
        }
    };

    // What a bar looks like besides where its handle is, as drawn on one
    // widget; id names it in the kept bands.
    struct Look
    {
        const QWidget *widget = nullptr;
        qreal ratio = 0;
        bool opaque = false;
        QStyleOptionSlider option;
        quint64 id = 0;
    };
    // The bar being drawn.
    struct Bar
    {
        const QStyleOptionSlider &option;
        const QWidget *widget;
        qreal ratio;
        bool opaque;
        int bandHeight;
        quint64 look = 0;
    };
    quint64 lookOf(const Bar &bar) const;
    // The band as it is kept, drawn first if it is not.
    QImage band(const Bar &bar, const BandKey &key) const;
    // Draws part of the bar on a band whose first pixel row is top, on the
    // window's background if onWindow.
    void drawBand(QImage &image, int top, const QStyleOptionSlider &part, const QWidget *widget,
                  bool onWindow) const;

    mutable std::vector<Look> m_looks; // the latest last
    mutable quint64 m_lastLook = 0;
    mutable QCache<BandKey, QImage> m_bands;
};
