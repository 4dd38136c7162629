/*
 * Holds one pending call and runs it once when a single-shot timer fires.
 */
#include "sequenceclock.h"

TimerClock::TimerClock()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // `due` may arm the next call: take it first.
        const std::function<void()> due = std::exchange(m_due, {});
        if (due)
            due();
    });
}

void TimerClock::arm(std::chrono::milliseconds delay, std::function<void()> due)
{
    m_due = std::move(due);
    // Starting a timer that already runs restarts it, so the earlier delay lapses.
    m_timer.start(delay);
}

void TimerClock::cancel()
{
    m_timer.stop();
    m_due = {};
}
