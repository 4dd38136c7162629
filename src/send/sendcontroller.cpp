#include "sendcontroller.h"

#include "pressbytes.h"
#include "sendperiod.h"
#include "sendtext.h"
#include "serial/portsession.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The period that ending a file send leaves in force.
constexpr int kStoppedInterval = 1000;

} // namespace

SendController::SendController(PortSession &session, TrafficCounters &counters, QObject *parent)
    : QObject(parent)
    , m_path(session, counters)
    , m_files(m_path, m_area)
{
    m_timer2.setObjectName(u"Timer2"_s);
    m_timer2.setInterval(m_period);
    connect(&session, &PortSession::stateChanged, this, &SendController::updateTimer);
    connect(&m_path, &SendPath::written, this, &SendController::written);
    connect(&m_path, &SendPath::expectedFailure, this, &SendController::expectedFailure);
    connect(&m_path, &SendPath::unexpectedFailure, this, &SendController::unexpectedFailure);
    connect(&m_files, &FileSends::timer2Taken, this, [this] { m_autoSend = false; });
    connect(&m_files, &FileSends::pacingChanged, this, [this](bool stopped) {
        if (stopped)
            m_period = kStoppedInterval;
        updateTimer();
    });
}

void SendController::updateTimer()
{
    const bool transfer = m_files.fileSending();
    // Eleven bytes a millisecond need the timer's full precision.
    const Qt::TimerType type = transfer ? Qt::PreciseTimer : Qt::CoarseTimer;
    if (m_timer2.timerType() != type) {
        m_timer2.stop();
        m_timer2.setTimerType(type);
    }
    const int interval = transfer ? int(m_files.tickInterval().count()) : m_period;
    if (m_timer2.interval() != interval)
        m_timer2.setInterval(interval);
    // Nothing to do while the device is missing: no wake-ups either.
    const bool run = (transfer || (m_autoSend && m_files.mode() == SendMode::Manual))
        && m_path.session().state() != PortState::Missing;
    if (run && !m_timer2.isActive())
        m_timer2.start();
    else if (!run)
        m_timer2.stop();
}

SendFormat SendController::format() const
{
    if (m_decimal)
        return SendFormat::Decimal;
    return m_hex ? SendFormat::Hex : SendFormat::Text;
}

void SendController::setHex(bool on)
{
    m_path.rearm();
    setOption(m_hex, on);
}

void SendController::setFormat(SendFormat format)
{
    m_decimal = format == SendFormat::Decimal;
    m_hex = format == SendFormat::Hex;
    emit formatChanged();
}

void SendController::sendOnce(Trigger trigger)
{
    const SendFormat format = this->format();
    QByteArray out = m_area.bytes(m_lineEnding);
    if (format == SendFormat::Text && m_appendEnding && !out.isEmpty() && !out.endsWith('\n')
        && !out.endsWith('\r'))
        out += SendText::bytes(u"\n", m_lineEnding);
    if (out.isEmpty() || !m_path.ready(trigger))
        return;
    if (format == SendFormat::Hex && !m_path.take(PressBytes::hex(m_area.hex()), out))
        return;
    // A decimal number goes out in at most four bytes.
    if (!m_path.fits(format == SendFormat::Decimal ? 4 : out.size(), trigger))
        return;
    if (format == SendFormat::Decimal && !m_path.take(PressBytes::decimal(out), out))
        return;
    m_path.write(out, trigger);
    if (trigger == Trigger::Press)
        remember(m_area.text(), format);
}

bool SendController::sendBytes(const QByteArray &bytes, const QString &text, SendFormat format,
                               Trigger trigger)
{
    if (bytes.isEmpty() || m_files.fileSending() || !m_path.ready(trigger)
        || !m_path.fits(bytes.size(), trigger))
        return false;
    m_path.write(bytes, trigger);
    if (trigger == Trigger::Press)
        remember(text, format);
    return true;
}

void SendController::remember(const QString &text, SendFormat format)
{
    if (m_recent.add(text, format))
        emit recentSendsChanged();
}

void SendController::tick()
{
    m_path.runTick([this] {
        if (m_files.fileSending())
            m_files.tick();
        else if (m_files.mode() == SendMode::Manual)
            sendOnce(Trigger::Tick);
    });
}

void SendController::setAutoSend(bool on, const QString &periodText)
{
    m_path.rearm();
    m_autoSend = on;
    updateTimer();
    // Started before the conversion: a text that is no number leaves the
    // timer running at the period set last.
    if (on) {
        m_period = SendPeriod::toInt(periodText);
        updateTimer();
    }
}

bool SendController::setPeriodText(const QString &text)
{
    if (!SendPeriod::allDigits(text)) {
        m_path.report(u"输入错误"_s, u"请输入数字!"_s);
        return false;
    }
    // An empty text, or one beyond 2147483647, throws: the period stays.
    const int period = SendPeriod::toInt(text);
    if (!SendPeriod::inRange(period)) {
        m_path.report(u"数据溢出"_s, u"定时范围:1~65535(ms)"_s);
        return false;
    }
    m_period = period;
    // A period typed while a file streams sets the stream's tick too.
    if (m_files.fileSending())
        m_files.setTickInterval(std::chrono::milliseconds(period));
    updateTimer();
    return true;
}

void SendController::textEdited()
{
    textChanged();
    m_path.rearm();
}
