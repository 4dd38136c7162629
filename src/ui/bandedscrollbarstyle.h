#pragma once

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
// The bands are kept, and the groove apart from them: when only the handle
// moves or changes its length, only the bands it leaves and enters are drawn
// again, each as a copy of the groove with the handle and arrows on top.
class BandedScrollBarStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;

private:
    // Draws part of the bar on a band whose first pixel row is top, on the
    // window's background if onWindow.
    void drawBand(QImage &image, int top, const QStyleOptionSlider &part, const QWidget *widget,
                  bool onWindow) const;

    // The last scroll bar drawn, in bands.
    struct Drawn
    {
        const QWidget *widget = nullptr;
        qreal ratio = 0;
        bool opaque = false;
        QStyleOptionSlider option;
        QRect handle;
        std::vector<QImage> grooves; // the bands without the handle
        std::vector<QImage> bands;
    };
    mutable Drawn m_drawn;
};
