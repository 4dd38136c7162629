#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

// The frame of what changes at line rate on screen (the receive area, the
// traffic counters). The first change after a frame waits for the next one,
// and everything that asked for it meanwhile is called in that one go: the
// window paints and flushes once a frame. The frame comes in the first
// wake-up of the event loop from kSoonest on (on a steady stream, the
// arrival that woke it), or kHold after the first change if nothing woke
// the loop; so no change waits longer than kHold, and a stream costs no
// wake-ups of the clock's own.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    // Peers redraw 25 to 30 times a second; the eye sees no difference, and
    // a byte still reaches the screen well within 50 ms.
    static constexpr std::chrono::milliseconds kHold { 35 };
    static constexpr std::chrono::milliseconds kSoonest { 30 };

    static FrameClock &shared();

    // Calls show in the next frame, once however often asked before it, unless
    // context is gone by then. Never calls it right away.
    void request(QObject *context, std::function<void()> show);

private:
    explicit FrameClock(QObject *parent);
    void frame();
    void frameIfDue();

    struct Waiting
    {
        QPointer<QObject> context;
        std::function<void()> show;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_timer;
    QDeadlineTimer m_soonest;
};
