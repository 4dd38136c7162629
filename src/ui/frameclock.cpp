#include "frameclock.h"

#include "drawstats.h"
#include "eventguard.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

FrameClock &FrameClock::shared()
{
    // Lives as long as the application, whose event loop drives it.
    static QPointer<FrameClock> clock;
    if (!clock)
        clock = new FrameClock(QCoreApplication::instance());
    return *clock;
}

FrameClock::FrameClock(QObject *parent, std::function<Clock::time_point()> now)
    : QObject(parent)
    , m_now(std::move(now))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &FrameClock::frameIfDue);
    // The loop is done with what woke it and about to wait: a frame that is
    // due comes now rather than from a wake-up of its own.
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(thread()))
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &FrameClock::frameIfDue);
}

void FrameClock::request(QObject *context, std::function<void()> show)
{
    for (const Waiting &w : m_waiting) {
        if (w.context == context)
            return;
    }
    const bool first = m_waiting.empty();
    m_waiting.push_back({ context, std::move(show) });
    if (!first)
        return;
    const Clock::time_point now = m_now();
    m_dueAtOnce = !m_lastFrame || now - *m_lastFrame >= kPeriod;
    if (m_dueAtOnce) {
        m_due = now;
        // Only for a loop that never waits (a nested processEvents, say): the
        // loop's next wait normally comes first and stops it.
        m_timer->start(0);
    } else if (m_lastAtOnce) {
        m_due = std::max(now, *m_lastFrame + kFollow);
        m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(m_due - now));
    } else {
        m_due = *m_lastFrame + kPeriod;
        m_timer->start(
            std::chrono::ceil<std::chrono::milliseconds>(m_due + kLatest - kPeriod - now));
    }
}

void FrameClock::frameIfDue()
{
    if (m_waiting.empty())
        return;
    const Clock::time_point now = m_now();
    if (now < m_due) {
        if (!m_timer->isActive())
            m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(m_due - now));
        return;
    }
    m_timer->stop();
    m_lastFrame = now;
    m_lastAtOnce = m_dueAtOnce;
    DrawStats::add(DrawStats::Frames);
    DrawStats::add(DrawStats::ReplyFrames, m_dueAtOnce);
    frame();
}

void FrameClock::frame()
{
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &w : waiting) {
        if (w.context)
            guarded(w.show);
    }
}
