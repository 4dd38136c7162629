#include "frameclock.h"

#include "eventguard.h"

#include <QCoreApplication>

FrameClock &FrameClock::shared()
{
    // Lives as long as the application, whose event loop drives it.
    static QPointer<FrameClock> clock;
    if (!clock)
        clock = new FrameClock(QCoreApplication::instance());
    return *clock;
}

FrameClock::FrameClock(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::frame);
}

void FrameClock::request(QObject *context, std::function<void()> show)
{
    for (const Waiting &w : m_waiting) {
        if (w.context == context)
            return;
    }
    m_waiting.push_back({ context, std::move(show) });
    if (m_timer.isActive())
        return;
    // A timer, even when the frame is due: what else the same arrival changes
    // joins this frame.
    const auto since =
        std::chrono::milliseconds(m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : kFrame.count());
    m_timer.start(std::max(std::chrono::milliseconds(0), kFrame - since));
}

void FrameClock::frame()
{
    m_sinceFrame.start();
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &w : waiting) {
        if (w.context)
            guarded(w.show);
    }
}
