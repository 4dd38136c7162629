#pragma once

#include <QWidget>

// A thin line along the bottom edge of a scroll area's viewport, filled as
// far as a file send has come: seen at a glance, with no caption changed.
// Grey while the send stands stopped. The mouse goes through it.
class SendProgressLine : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 3;

    // A child of area, over the bottom of its viewport.
    explicit SendProgressLine(QWidget *area, QWidget *viewport);

    // permille from 0 to 1000.
    void showProgress(int permille, bool stopped);
    int permille() const { return m_permille; }
    bool stopped() const { return m_stopped; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_viewport;
    int m_permille = 0;
    bool m_stopped = false;
};
