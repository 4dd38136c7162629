#include "receiver.h"

#include "serial/portsession.h"

#include <QScopedValueRollback>

using namespace std::chrono_literals;

namespace {

constexpr int kQuietCharacters = 3;
// USB serial adapters hand bytes over in packets up to 16 ms apart.
constexpr auto kMinQuiet = 20ms;

} // namespace

Receiver::Receiver(PortSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_arrivals(session.port())
{
    m_arrivals.setDisplay([this](const QByteArray &bytes) { take(bytes); },
                          [this] { return DisplayOn && m_session.portWanted(); });
    m_arrivals.addRecorder([this](const QByteArray &bytes) { record(bytes); });
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(1);
    m_timer1.setSingleShot(true);
    connect(&m_session.port(), &SerialPort::portOpenChanged, this, &Receiver::startTicks);
    m_steady.start();
    // The steady time is cheap and always taken, so that silence before a
    // frame gap was turned on counts; the local time only for the stamps.
    m_clock = [this] {
        return Arrival { m_lineMarks.timestamps ? QTime::currentTime() : QTime(),
                         m_steady.elapsed() };
    };
}

void Receiver::setTimestamps(bool on)
{
    if (m_lineMarks.timestamps == on)
        return;
    m_lineMarks.timestamps = on;
    emit lineMarksChanged();
}

void Receiver::setFrameGap(std::chrono::milliseconds gap)
{
    if (gap.count() != 0)
        gap = std::clamp(gap, LineMarks::kMinFrameGap, LineMarks::kMaxFrameGap);
    if (m_lineMarks.frameGap == gap)
        return;
    m_lineMarks.frameGap = gap;
    emit lineMarksChanged();
}

std::chrono::milliseconds Receiver::quietTime(const LineSettings &line)
{
    if (line.baud <= 0)
        return kMinQuiet;
    const int bits = line.bitsPerCharacter();
    const auto characters = std::chrono::milliseconds(
        (qint64(kQuietCharacters) * bits * 1000 + line.baud - 1) / line.baud);
    return std::max(characters, std::chrono::milliseconds(kMinQuiet));
}

void Receiver::startTicks()
{
    if (!m_timer1.isActive())
        m_timer1.start(0);
}

bool Receiver::waiting() const
{
    return !m_queue.isEmpty() || m_session.port().inBufferCount() > 0;
}

void Receiver::setEchoSent(bool on)
{
    if (m_echoSent == on)
        return;
    m_echoSent = on;
    emit echoSentChanged();
}

void Receiver::echo(const QByteArray &bytes)
{
    if (!m_echoSent || !DisplayOn || m_arrivals.isClaimed() || bytes.isEmpty())
        return;
    // Written by a sink of the arrival being handed on (a quick-send
    // sequence answering it): shown after that arrival.
    if (m_arrivals.delivering()) {
        m_echoAfterArrival += bytes;
        return;
    }
    {
        // What came in before the write shows before it.
        const QScopedValueRollback ticking(m_ticking, true);
        m_arrivals.deliver();
    }
    m_queue.append(bytes, m_clock(), true);
    // A sent lead byte waits for its second byte, as a received one does.
    m_sinceArrival.start();
    if (!m_ticking)
        show();
}

void Receiver::take(const QByteArray &bytes)
{
    const Arrival at = m_clock();
    m_queue.append(bytes, at);
    if (!m_echoAfterArrival.isEmpty()) {
        m_queue.append(m_echoAfterArrival, at, true);
        m_echoAfterArrival.clear();
    }
    m_sinceArrival.start();
    if (!m_ticking)
        show();
}

void Receiver::record(const QByteArray &bytes)
{
    if (m_capture.isRunning())
        m_capture.take(bytes, QDateTime::currentDateTime());
}

void Receiver::tick()
{
    if (m_session.port().inBufferCount() == 0 && m_queue.isEmpty())
        return;
    {
        const QScopedValueRollback ticking(m_ticking, true);
        m_arrivals.deliver();
    }
    show();
}

void Receiver::show()
{
    SerialPort &port = m_session.port();
    qsizetype shown = m_queue.drain(m_area, DisplayMode, m_autoClear, false, m_lineMarks);
    // What is left is a lead byte whose second byte has not come (yet). A
    // program held up past the quiet time may find it already in the driver.
    if (!m_queue.isEmpty()
        && (!port.portOpen() || !m_sinceArrival.isValid()
            || (m_sinceArrival.hasExpired(quietTime(m_session.lineSettings()).count())
                && port.driverInCount() == 0)))
        shown += m_queue.drain(m_area, DisplayMode, m_autoClear, true, m_lineMarks);
    // The trims run on every pass that found bytes waiting, shown or not.
    if (shown == 0)
        DisplayRules::trim(m_area, m_autoClear);
    m_shown += quint64(shown);
    if (waiting())
        m_timer1.start(1);
}

void Receiver::setDisplayOn(bool on)
{
    if (!on && DisplayOn) {
        // What arrived but was not shown is dropped.
        m_session.dropReceived();
        m_queue.clear();
        m_echoAfterArrival.clear();
    }
    DisplayOn = on;
    if (on)
        startTicks(); // for the bytes that came while stopped
}
