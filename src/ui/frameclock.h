#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

// The frame of what changes at line rate on screen (the receive area, the
// traffic counters). The first change after a frame waits kHold for the
// next one, and everything that asked for it meanwhile is called in that one
// go: the window paints and flushes once a frame, and no change waits longer
// than kHold. On a steady stream the frames come about kHold plus the time
// between two arrivals apart.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    // Peers redraw 25 to 30 times a second; the eye sees no difference, and
    // a byte still reaches the screen well within 50 ms.
    static constexpr std::chrono::milliseconds kHold { 35 };

    static FrameClock &shared();

    // Calls show in the next frame, once however often asked before it, unless
    // context is gone by then. Never calls it right away.
    void request(QObject *context, std::function<void()> show);

private:
    explicit FrameClock(QObject *parent);
    void frame();

    struct Waiting
    {
        QPointer<QObject> context;
        std::function<void()> show;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_timer;
};
