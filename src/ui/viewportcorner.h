#pragma once

#include <QWidget>

// A small widget held in one corner of a scroll area's viewport, whatever
// the viewport's size and however its text scrolls.
class ViewportCorner : public QWidget
{
    Q_OBJECT

public:
    // size square, margin pixels from the viewport's edges.
    ViewportCorner(QWidget *viewport, Qt::Corner corner, int size, int margin);

protected:
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPoint place() const;

    Qt::Corner m_corner;
    int m_margin;
};
