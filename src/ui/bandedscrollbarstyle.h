#pragma once

#include <QProxyStyle>

// Draws a scroll bar in bands of a few dozen pixel rows. Qt's raster engine
// hands a fill of more than about a hundred rows (the gradients of Fusion's
// groove and handle) to its thread pool in pieces, and waking those threads
// costs far more than the fill; the receive area's scroll bar moves every
// frame. An opaque scroll bar (WA_OpaquePaintEvent) is drawn on the
// window's background, as it would be on its parents'.
class BandedScrollBarStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
};
