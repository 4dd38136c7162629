#pragma once

#include "viewportcorner.h"

// A red dot in the top right corner of a scroll area's viewport, shown while
// a capture runs: seen at a glance, with no caption changed. The mouse goes
// through it to the area below, whose tooltip names the capture.
class CaptureMarker : public ViewportCorner
{
    Q_OBJECT

public:
    static constexpr int kSize = 10; // the dot, with a pixel of room around it
    static constexpr int kMargin = 3; // from the viewport's edges

    explicit CaptureMarker(QWidget *viewport);

protected:
    void paintEvent(QPaintEvent *event) override;
};
