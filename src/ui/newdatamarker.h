#pragma once

#include "viewportcorner.h"

// A small down arrow in the bottom right corner of a scroll area's viewport,
// shown while the user reads back and new data has come in below. A click
// on it goes back to the end, as the End key does.
class NewDataMarker : public ViewportCorner
{
    Q_OBJECT

public:
    static constexpr int kSize = 18;
    static constexpr int kMargin = 4; // from the viewport's edges

    explicit NewDataMarker(QWidget *viewport);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
