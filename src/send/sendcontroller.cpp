#include "sendcontroller.h"

#include "binaryfile.h"
#include "core/apperror.h"
#include "core/trafficcounters.h"
#include "decimalvalue.h"
#include "filestreamer.h"
#include "hextext.h"
#include "sendperiod.h"
#include "sendtext.h"
#include "serial/portsession.h"
#include "serial/serialport.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kInputError = u"输入错误"_s;
const QString kDataOverflow = u"数据溢出"_s;
const QString kSystemError = u"系统错误"_s;
// The period that ending a file send leaves in force.
constexpr int kStoppedInterval = 1000;
constexpr int kFileTickInterval = 1;

} // namespace

SendController::SendController(PortSession &session, TrafficCounters &counters, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_counters(counters)
{
    m_timer2.setObjectName(u"Timer2"_s);
    m_timer2.setInterval(m_period);
    connect(&m_session, &PortSession::stateChanged, this, &SendController::updateTimer);
    m_steady.start();
    m_clock = [this] {
        return std::chrono::milliseconds(m_steady.elapsed());
    };
}

SendController::~SendController() = default;

void SendController::updateTimer()
{
    const bool streaming = fileSending();
    // Eleven bytes a millisecond need the timer's full precision.
    const Qt::TimerType type = streaming ? Qt::PreciseTimer : Qt::CoarseTimer;
    if (m_timer2.timerType() != type) {
        m_timer2.stop();
        m_timer2.setTimerType(type);
    }
    const int interval = streaming ? m_streamInterval : m_period;
    if (m_timer2.interval() != interval)
        m_timer2.setInterval(interval);
    // Nothing to do while the device is missing: no wake-ups either.
    const bool run = (streaming || (m_autoSend && m_mode == SendMode::Manual))
        && m_session.state() != PortState::Missing;
    if (run && !m_timer2.isActive())
        m_timer2.start();
    else if (!run)
        m_timer2.stop();
}

void SendController::setMode(SendMode mode)
{
    const bool changed = mode != m_mode;
    m_mode = mode;
    updateTimer();
    if (changed && fileSending())
        m_pace.restart(m_clock(), fileBytes().first);
    if (changed)
        emit modeChanged(mode);
    announceProgress();
}

QByteArray SendController::sendAreaBytes(LineEnding ending) const
{
    if (!m_sendBytesValid || m_sendBytesEnding != ending) {
        m_sendBytes = m_textSource ? SendText::bytes(m_textSource(), ending) : QByteArray();
        m_sendBytesEnding = ending;
        m_sendBytesValid = true;
    }
    return m_sendBytes;
}

const HexText::Result &SendController::hexBytes()
{
    if (!m_hexBytes)
        m_hexBytes = HexText::parse(m_textSource ? m_textSource() : QString());
    return *m_hexBytes;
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

void SendController::write(const QByteArray &bytes)
{
    for (char byte : bytes)
        m_session.port().output(QByteArray(1, byte));
}

int SendController::room() const
{
    const SerialPort &port = m_session.port();
    const int waiting = port.outBufferCount();
    return waiting == 0 ? std::numeric_limits<int>::max() : port.outBufferSize() - waiting;
}

void SendController::sendOnce(Trigger trigger)
{
    const SendFormat format = this->format();
    const bool decimal = format == SendFormat::Decimal;
    QByteArray out = sendAreaBytes(m_lineEnding);
    if (out.isEmpty() || !m_session.portWanted())
        return;
    if (m_session.state() == PortState::Missing) {
        if (trigger == Trigger::Press)
            reportExpected(kSystemError,
                           m_session.port().lostForGood()
                               // A pseudo-terminal that went away is not waited for.
                               ? u"%1 的设备已关闭,数据未发送!"_s.arg(m_session.portName())
                               : u"%1 的设备已断开,正在等待它重新连接,数据未发送!"_s.arg(
                                   m_session.portName()));
        return;
    }
    if (format == SendFormat::Hex) {
        const HexText::Result &hex = hexBytes();
        switch (hex.verdict) {
        case HexText::Verdict::NotHex:
            reportExpected(kInputError,
                           u"第%1个字符%2不是十六进制数字!"_s.arg(hex.position)
                               .arg(HexText::quoted(hex.character)));
            return;
        case HexText::Verdict::Unpaired:
            reportExpected(kInputError,
                           u"第%1个字符%2缺少另一位:每个字节要两位十六进制数字!"_s.arg(hex.position)
                               .arg(HexText::quoted(hex.character)));
            return;
        case HexText::Verdict::Valid:
            break;
        }
        // Only separators: nothing to send, as for an empty area.
        if (hex.bytes.isEmpty())
            return;
        out = hex.bytes;
    }
    if (const qsizetype needed = decimal ? 4 : out.size(); room() < needed) {
        // The bound is on what waits and what this send adds, so the queue
        // need not be full for a long send not to fit.
        if (trigger == Trigger::Press)
            reportExpected(kSystemError,
                           u"%1 的发送缓冲区放不下这次发送: %2 字节尚未发出, 这次发送 %3 字节, "
                           "只剩 %4 字节的空间, 数据未发送!"_s.arg(m_session.portName())
                               .arg(m_session.port().outBufferCount())
                               .arg(needed)
                               .arg(std::max(room(), 0)));
        return;
    }
    if (decimal) {
        const DecimalValue::Result value = DecimalValue::parse(out);
        switch (value.verdict) {
        case DecimalValue::Verdict::NotDigits:
            reportExpected(kInputError, u"请输入合法数字!"_s);
            return;
        case DecimalValue::Verdict::Overflow:
            reportExpected(kInputError, u"数值溢出!"_s);
            return;
        case DecimalValue::Verdict::Valid:
            break;
        }
        out = value.bytes;
    }
    write(out);
    m_counters.countTransmission();
    if (trigger == Trigger::Press && m_textSource && m_recent.add(m_textSource(), format))
        emit recentSendsChanged();
}

void SendController::tick()
{
    m_messages.tickStarted();
    const auto ended = qScopeGuard([this] { m_messages.tickEnded(); });
    // Failures are reported here rather than by the event guard, so that a
    // failure repeating at every tick opens one box.
    try {
        if (m_mode == SendMode::FileStreaming && m_session.portWanted())
            sendFileTick();
        else if (m_mode == SendMode::BinaryStreaming && m_session.portWanted())
            sendBinaryTick();
        else if (m_mode == SendMode::Manual)
            sendOnce(Trigger::Tick);
    } catch (const std::exception &e) {
        if (m_messages.admit())
            emit unexpectedFailure(QString::fromUtf8(e.what()));
    }
}

void SendController::sendFileTick()
{
    // Paused, at the same position, while the device is missing or the line
    // has not taken what was queued.
    if (m_session.state() == PortState::Missing)
        return;
    const int bytes = room();
    if (bytes <= 0)
        return;
    const QByteArray text = sendAreaBytes();
    const bool ended = FileStreamer::tick(
        text, FilePos,
        [this](char byte) {
            m_session.port().output(QByteArray(1, byte));
            m_counters.countTransmission();
        },
        bytes);
    if (ended)
        endFileSend();
    else
        m_pace.note(m_clock(), FilePos - 1);
    announceProgress();
}

void SendController::sendBinaryTick()
{
    if (m_session.state() == PortState::Missing)
        return;
    const SerialPort &port = m_session.port();
    // A piece at most as large as the bound, and only once the line has
    // taken what waited: the queue never holds more than the bound.
    const int bytes = std::min(room(), port.outBufferSize());
    if (bytes <= 0)
        return;
    QByteArray piece;
    try {
        piece = m_binary->read(bytes);
    } catch (const AppError &e) {
        setMode(SendMode::BinaryStopped);
        reportExpected(kSystemError, e.message());
        return;
    }
    if (!piece.isEmpty()) {
        m_session.port().output(piece);
        m_binary->advance(piece.size());
        m_counters.countTransmissions(quint64(piece.size()));
    }
    if (m_binary->atEnd()) {
        endBinarySend();
        return;
    }
    m_pace.note(m_clock(), m_binary->position());
    announceProgress();
}

void SendController::endFileSend()
{
    m_period = kStoppedInterval;
    setMode(SendMode::FileLoaded);
}

void SendController::endBinarySend()
{
    m_binary.reset();
    m_period = kStoppedInterval;
    setMode(m_areaMode);
}

void SendController::startBinaryFile(const QString &path)
{
    auto file = std::make_unique<BinaryFile>(path);
    m_messages.rearm();
    if (m_mode != SendMode::BinaryStopped)
        m_areaMode = m_mode == SendMode::FileLoaded || m_mode == SendMode::FileStreaming
            ? SendMode::FileLoaded
            : SendMode::Manual;
    m_binary = std::move(file);
    m_autoSend = false;
    m_streamInterval = kFileTickInterval;
    if (m_mode == SendMode::BinaryStreaming)
        m_pace.restart(m_clock(), 0);
    setMode(SendMode::BinaryStreaming);
    announceProgress();
}

QString SendController::binaryFilePath() const
{
    return m_binary ? m_binary->path() : QString();
}

std::pair<qint64, qint64> SendController::fileBytes() const
{
    if (m_binary)
        return { m_binary->position(), m_binary->size() };
    if (m_mode != SendMode::FileLoaded && m_mode != SendMode::FileStreaming)
        return { 0, 0 };
    const qint64 total = sendAreaBytes().size();
    return { std::min<qint64>(FilePos - 1, total), total };
}

double SendController::expectedPace() const
{
    if (m_binary) {
        const LineSettings &line = m_session.lineSettings();
        return double(line.baud) / double(line.bitsPerCharacter());
    }
    return FileStreamer::kBytesPerTick * 1000.0 / std::max(m_streamInterval, 1);
}

SendProgress SendController::progress() const
{
    SendProgress p;
    const auto [sent, total] = fileBytes();
    switch (m_mode) {
    case SendMode::FileStreaming:
    case SendMode::BinaryStreaming:
        p.state = SendProgress::State::Running;
        break;
    case SendMode::BinaryStopped:
        p.state = SendProgress::State::Stopped;
        break;
    case SendMode::FileLoaded:
        // A text file stopped part-way; at its start it has no progress.
        if (sent > 0 && sent < total)
            p.state = SendProgress::State::Stopped;
        break;
    case SendMode::Manual:
        break;
    }
    if (p.state == SendProgress::State::None)
        return p;
    p.sent = sent;
    p.total = total;
    if (const double pace = m_pace.bytesPerSecond(expectedPace()); pace > 0)
        p.secondsLeft = qint64(std::ceil(double(total - sent) / pace));
    return p;
}

void SendController::announceProgress()
{
    const SendProgress p = progress();
    if (p.state == m_shownState && p.permille() == m_shownPermille)
        return;
    m_shownState = p.state;
    m_shownPermille = p.permille();
    emit progressChanged(p);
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
        m_streamInterval = period;
    updateTimer();
    return true;
}

void SendController::textChanged()
{
    m_sendBytesValid = false;
    m_hexBytes.reset();
}

void SendController::textEdited()
{
    textChanged();
    m_messages.rearm();
}

void SendController::fileLoaded()
{
    m_binary.reset();
    m_messages.rearm();
    textChanged();
    // Taken now, while the user waits for the load anyway, not in the first tick.
    sendAreaBytes();
    m_autoSend = false;
    setMode(SendMode::FileLoaded);
}

void SendController::toggleFileSend()
{
    m_messages.rearm();
    if (m_mode == SendMode::FileStreaming) {
        endFileSend();
    } else if (m_mode == SendMode::BinaryStreaming) {
        m_period = kStoppedInterval;
        setMode(SendMode::BinaryStopped);
    } else if (m_mode == SendMode::BinaryStopped) {
        m_streamInterval = kFileTickInterval;
        setMode(SendMode::BinaryStreaming);
    } else {
        m_streamInterval = kFileTickInterval;
        setMode(SendMode::FileStreaming);
    }
}

bool SendController::leaveFileMode()
{
    // A binary send under way goes on: it does not come from the area. One
    // stopped is given up, as a loaded file is.
    if (m_mode == SendMode::BinaryStreaming) {
        const bool left = m_areaMode == SendMode::FileLoaded;
        m_areaMode = SendMode::Manual;
        return left;
    }
    const bool areaHeldAFile = m_mode == SendMode::FileLoaded || m_mode == SendMode::FileStreaming
        || (m_mode == SendMode::BinaryStopped && m_areaMode == SendMode::FileLoaded);
    if (!areaHeldAFile && m_mode != SendMode::BinaryStopped)
        return false;
    m_binary.reset();
    m_areaMode = SendMode::Manual;
    m_period = kStoppedInterval;
    setMode(SendMode::Manual);
    return areaHeldAFile;
}
