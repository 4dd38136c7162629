#include "sendpath.h"

#include "core/trafficcounters.h"
#include "serial/portsession.h"
#include "serial/serialport.h"

#include <QScopeGuard>

#include <limits>

using namespace Qt::Literals::StringLiterals;

SendPath::SendPath(PortSession &session, TrafficCounters &counters, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_counters(counters)
    , m_line(session, counters)
{
    m_line.setWritten(
        [this](const QByteArray &bytes, WriteSource source) { emit written(bytes, source); });
}

bool SendPath::ready(Trigger trigger)
{
    if (m_line.ready())
        return true;
    if (trigger == Trigger::Press && m_session.portWanted())
        report(PressBytes::kSystemError, m_session.missingText() + u",数据未发送!"_s);
    return false;
}

bool SendPath::fits(qsizetype needed, Trigger trigger)
{
    // Any number fits while nothing waits: a press goes out whole.
    const int waiting = m_session.port().outBufferCount();
    const int room = waiting == 0 ? std::numeric_limits<int>::max() : m_line.room();
    // The bound is on what waits and what this send adds, so the queue
    // need not be full for a long send not to fit.
    if (room < needed && trigger == Trigger::Press)
        report(PressBytes::kSystemError,
               PressBytes::noRoom(m_session.portName(), waiting, needed, room));
    return room >= needed;
}

bool SendPath::take(const PressBytes::Result &result, QByteArray &out)
{
    if (!result.message.isEmpty())
        report(result.title, result.message);
    out = result.bytes;
    return !out.isEmpty();
}

void SendPath::write(const QByteArray &bytes, Trigger trigger)
{
    for (char byte : bytes)
        m_session.port().output(QByteArray(1, byte));
    m_counters.countTransmission();
    emit written(bytes, trigger == Trigger::Press ? WriteSource::Manual : WriteSource::Automatic);
}

void SendPath::report(const QString &title, const QString &text)
{
    if (m_messages.admit())
        emit expectedFailure(title, text);
}

void SendPath::runTick(const std::function<void()> &work)
{
    m_messages.tickStarted();
    const auto ended = qScopeGuard([this] { m_messages.tickEnded(); });
    // Failures are reported here rather than by the event guard, so that a
    // failure repeating at every tick opens one box.
    try {
        work();
    } catch (const std::exception &e) {
        if (m_messages.admit())
            emit unexpectedFailure(QString::fromUtf8(e.what()));
    }
}
