#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

// The time a sequence keeps: one call pending at a time. Tests set their own
// clock and move it by hand, so a wait is checked to the millisecond.
class SequenceClock
{
public:
    virtual ~SequenceClock() = default;
    // Calls `due` once, `delay` from now; replaces what was pending.
    virtual void arm(std::chrono::milliseconds delay, std::function<void()> due) = 0;
    virtual void cancel() = 0;
};

// The event loop's clock; precise, since a wait of a bring-up script is
// often a few milliseconds.
class TimerClock final : public SequenceClock
{
public:
    TimerClock();
    void arm(std::chrono::milliseconds delay, std::function<void()> due) override;
    void cancel() override;

private:
    QTimer m_timer;
    std::function<void()> m_due;
};
