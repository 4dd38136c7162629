#include "frameclock.h"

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

FrameClock::FrameClock(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::frame);
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(thread()))
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &FrameClock::frameIfDue);
}

void FrameClock::request(QObject *context, std::function<void()> show)
{
    for (const Waiting &w : m_waiting) {
        if (w.context == context)
            return;
    }
    m_waiting.push_back({ context, std::move(show) });
    if (!m_timer.isActive()) {
        m_timer.start(kHold);
        m_soonest.setRemainingTime(kSoonest, Qt::PreciseTimer);
    }
}

void FrameClock::frameIfDue()
{
    // The loop is done with what woke it and about to wait: a frame that is
    // nearly due comes now rather than from a wake-up of its own.
    if (m_timer.isActive() && m_soonest.hasExpired()) {
        m_timer.stop();
        frame();
    }
}

void FrameClock::frame()
{
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &w : waiting) {
        if (w.context)
            guarded(w.show);
    }
}
