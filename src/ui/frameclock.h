#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The frame of what changes at line rate on screen (the receive area, the
// traffic counters): everything that asks for a frame before it comes is
// called in that one go, so the window paints and flushes once a frame.
// When the frame comes follows the moment:
// - a change when the last frame is kPeriod old or more (a reply after a
//   quiet line, or the head of a stream) is what the user waits for: its
//   frame comes before the event loop next waits, in the wake-up that
//   brought it; the rest of the reply, which a line hands on in pieces,
//   comes in one more frame kFollow later;
// - while changes keep coming, frames come kPeriod apart: in the first
//   wake-up of the loop from then on (on a stream, an arrival, so the clock
//   costs no wake-ups of its own), or from its timer at kLatest if nothing
//   woke the loop.
// Nothing asked for, no timer runs.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // A stream scrolls faster than anyone reads, so more than about a dozen
    // frames a second show the eye nothing more, while each costs the program
    // and the X server alike; CuteCom draws every 72 to 87 ms. 80 ms keeps the
    // longest wait for a frame, kLatest plus a stall of a busy machine (about
    // 20 ms), within 120 ms.
    // The quiet that makes a change a reply is the same time: a change that
    // comes later than that after a frame would wait for nothing, and a
    // shorter quiet would let a stream draw faster than the period.
    static constexpr std::chrono::milliseconds kPeriod { 80 };
    // On a stream some arrival nearly always wakes the loop within 10 ms of
    // the period (a line at 115200 baud brings a byte every 0.1 ms, an
    // adapter hands them on every 1 to 16 ms).
    static constexpr std::chrono::milliseconds kLatest = kPeriod + std::chrono::milliseconds(10);
    // A reply of 200 bytes takes 17 ms on a line at 115200 baud, and an
    // adapter hands it on in packets at most 16 ms apart: its tail waits no
    // longer than this, at the cost of one more frame at a stream's head.
    static constexpr std::chrono::milliseconds kFollow { 20 };

    static FrameClock &shared();

    // A clock of its own, driven by the event loop of the current thread; now
    // tells the time (tests set it).
    explicit FrameClock(QObject *parent, std::function<Clock::time_point()> now = Clock::now);

    // Calls show in the next frame, once however often asked before it, unless
    // context is gone by then. Never calls it right away.
    void request(QObject *context, std::function<void()> show);

private:
    void frameIfDue();
    void frame();

    struct Waiting
    {
        QPointer<QObject> context;
        std::function<void()> show;
    };
    std::function<Clock::time_point()> m_now;
    std::vector<Waiting> m_waiting;
    QTimer *m_timer;
    Clock::time_point m_due;
    bool m_dueAtOnce = false;
    std::optional<Clock::time_point> m_lastFrame;
    bool m_lastAtOnce = false;
};
