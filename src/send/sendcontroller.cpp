#include "sendcontroller.h"

#include "binaryfilesend.h"
#include "core/trafficcounters.h"
#include "pressbytes.h"
#include "sendperiod.h"
#include "sendtext.h"
#include "serial/portsession.h"
#include "serial/serialport.h"

#include <QScopeGuard>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kInputError = u"输入错误"_s;
const QString kDataOverflow = u"数据溢出"_s;
// The period that ending a file send leaves in force.
constexpr int kStoppedInterval = 1000;

bool streaming(SendMode mode)
{
    return mode == SendMode::FileStreaming || mode == SendMode::BinaryStreaming;
}

} // namespace

SendController::SendController(PortSession &session, TrafficCounters &counters, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_counters(counters)
    , m_line(session, counters)
    , m_transfers(m_area, m_line)
{
    m_timer2.setObjectName(u"Timer2"_s);
    m_timer2.setInterval(m_period);
    connect(&m_session, &PortSession::stateChanged, this, &SendController::updateTimer);
    connect(&m_transfers, &TransferRunner::progressChanged, this, &SendController::progressChanged);
    connect(&m_transfers, &TransferRunner::lineClaimChanged, this,
            &SendController::lineClaimChanged);
    connect(&m_transfers, &TransferRunner::ended, this,
            [this](const QString &note) { emit transferEnded(u"文件传输"_s, note); });
    connect(&m_transfers, &TransferRunner::failed, this,
            [this](const QString &message) { reportExpected(PressBytes::kSystemError, message); });
    m_line.setWritten(
        [this](const QByteArray &bytes, WriteSource source) { emit written(bytes, source); });
}

SendController::~SendController() = default;

void SendController::updateTimer()
{
    const bool transfer = fileSending();
    // Eleven bytes a millisecond need the timer's full precision.
    const Qt::TimerType type = transfer ? Qt::PreciseTimer : Qt::CoarseTimer;
    if (m_timer2.timerType() != type) {
        m_timer2.stop();
        m_timer2.setTimerType(type);
    }
    const int interval = transfer ? int(m_transfers.tickInterval().count()) : m_period;
    if (m_timer2.interval() != interval)
        m_timer2.setInterval(interval);
    // Nothing to do while the device is missing: no wake-ups either.
    const bool run = (transfer || (m_autoSend && mode() == SendMode::Manual))
        && m_session.state() != PortState::Missing;
    if (run && !m_timer2.isActive())
        m_timer2.start();
    else if (!run)
        m_timer2.stop();
}

template<typename Change> void SendController::change(Change &&apply)
{
    const SendMode before = mode();
    apply();
    const SendMode now = mode();
    // A file send that stops, ends or is left leaves Timer2 at 1000 ms.
    if ((streaming(before) && !streaming(now))
        || (now == SendMode::Manual && before != SendMode::Manual))
        m_period = kStoppedInterval;
    updateTimer();
    if (now != before)
        emit modeChanged(now);
    m_transfers.announce();
}

SendFormat SendController::format() const
{
    if (m_decimal)
        return SendFormat::Decimal;
    return m_hex ? SendFormat::Hex : SendFormat::Text;
}

void SendController::setDecimal(bool on)
{
    m_decimal = on;
    emit formatChanged();
}

void SendController::setHex(bool on)
{
    m_messages.rearm();
    m_hex = on;
    emit formatChanged();
}

void SendController::setFormat(SendFormat format)
{
    m_decimal = format == SendFormat::Decimal;
    m_hex = format == SendFormat::Hex;
    emit formatChanged();
}

void SendController::setLineEnding(LineEnding ending)
{
    m_lineEnding = ending;
    emit formatChanged();
}

void SendController::reportExpected(const QString &title, const QString &text)
{
    if (m_messages.admit())
        emit expectedFailure(title, text);
}

bool SendController::deviceThere(Trigger trigger)
{
    if (m_session.state() != PortState::Missing)
        return true;
    if (trigger == Trigger::Press)
        reportExpected(PressBytes::kSystemError, m_session.missingText() + u",数据未发送!"_s);
    return false;
}

bool SendController::fits(qsizetype needed, Trigger trigger)
{
    // Any number fits while nothing waits: a press goes out whole.
    const int waiting = m_session.port().outBufferCount();
    const int room = waiting == 0 ? std::numeric_limits<int>::max() : m_line.room();
    // The bound is on what waits and what this send adds, so the queue
    // need not be full for a long send not to fit.
    if (room < needed && trigger == Trigger::Press)
        reportExpected(PressBytes::kSystemError,
                       PressBytes::noRoom(m_session.portName(), waiting, needed, room));
    return room >= needed;
}

bool SendController::take(const PressBytes::Result &result, QByteArray &out)
{
    if (!result.message.isEmpty())
        reportExpected(result.title, result.message);
    out = result.bytes;
    return !out.isEmpty();
}

void SendController::sendOnce(Trigger trigger)
{
    const SendFormat format = this->format();
    QByteArray out = m_area.bytes(m_lineEnding);
    if (format == SendFormat::Text && m_appendEnding && !out.isEmpty() && !out.endsWith('\n')
        && !out.endsWith('\r'))
        out += SendText::bytes(u"\n", m_lineEnding);
    if (out.isEmpty() || !m_session.portWanted() || !deviceThere(trigger))
        return;
    if (format == SendFormat::Hex && !take(PressBytes::hex(m_area.hex()), out))
        return;
    // A decimal number goes out in at most four bytes.
    if (!fits(format == SendFormat::Decimal ? 4 : out.size(), trigger))
        return;
    if (format == SendFormat::Decimal && !take(PressBytes::decimal(out), out))
        return;
    for (char byte : out)
        m_session.port().output(QByteArray(1, byte));
    m_counters.countTransmission();
    emit written(out, trigger == Trigger::Press ? WriteSource::Manual : WriteSource::Automatic);
    if (trigger == Trigger::Press && m_recent.add(m_area.text(), format))
        emit recentSendsChanged();
}

void SendController::tick()
{
    m_messages.tickStarted();
    const auto ended = qScopeGuard([this] { m_messages.tickEnded(); });
    // Failures are reported here rather than by the event guard, so that a
    // failure repeating at every tick opens one box.
    try {
        if (fileSending())
            change([this] { m_transfers.tick(); });
        else if (mode() == SendMode::Manual)
            sendOnce(Trigger::Tick);
    } catch (const std::exception &e) {
        if (m_messages.admit())
            emit unexpectedFailure(QString::fromUtf8(e.what()));
    }
}

void SendController::setAutoSend(bool on, const QString &periodText)
{
    m_messages.rearm();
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
        reportExpected(kInputError, u"请输入数字!"_s);
        return false;
    }
    // An empty text, or one beyond 2147483647, throws: the period stays.
    const int period = SendPeriod::toInt(text);
    if (!SendPeriod::inRange(period)) {
        reportExpected(kDataOverflow, u"定时范围:1~65535(ms)"_s);
        return false;
    }
    m_period = period;
    // A period typed while a file streams sets the stream's tick too.
    if (fileSending())
        m_transfers.setTickInterval(std::chrono::milliseconds(period));
    updateTimer();
    return true;
}

void SendController::textEdited()
{
    textChanged();
    m_messages.rearm();
}

void SendController::fileLoaded()
{
    m_messages.rearm();
    textChanged();
    // Taken now, while the user waits for the load anyway, not in the first tick.
    m_area.bytes();
    m_autoSend = false;
    change([this] { m_transfers.fileLoaded(); });
}

void SendController::toggleFileSend()
{
    m_messages.rearm();
    change([this] { m_transfers.toggle(); });
}

bool SendController::leaveFileMode()
{
    bool left = false;
    change([this, &left] { left = m_transfers.leave(); });
    return left;
}

void SendController::start(std::unique_ptr<Transfer> transfer)
{
    m_messages.rearm();
    m_autoSend = false;
    change([this, &transfer] { m_transfers.start(std::move(transfer)); });
}

void SendController::startBinaryFile(const QString &path)
{
    start(std::make_unique<BinaryFileSend>(path, m_line));
}

void SendController::incoming(const QByteArray &bytes)
{
    change([this, &bytes] { m_transfers.incoming(bytes); });
}

bool SendController::sendBytes(const QByteArray &bytes, const QString &text, SendFormat format,
                               Trigger trigger)
{
    if (bytes.isEmpty() || fileSending() || !m_session.portWanted() || !deviceThere(trigger)
        || !fits(bytes.size(), trigger))
        return false;
    for (char byte : bytes)
        m_session.port().output(QByteArray(1, byte));
    m_counters.countTransmission();
    emit written(bytes, trigger == Trigger::Press ? WriteSource::Manual : WriteSource::Automatic);
    if (trigger == Trigger::Press && m_recent.add(text, format))
        emit recentSendsChanged();
    return true;
}

void SendController::setAppendEnding(bool on)
{
    m_appendEnding = on;
    emit formatChanged();
}
