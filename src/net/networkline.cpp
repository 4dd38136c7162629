/*
 * Runs a serial line over a TCP socket, with a codec between socket and caller when the address
 * carries line control. Received bytes pass through the codec into m_input, where read() takes
 * them; written bytes are encoded into m_queue, and flush() hands them to the socket. Settings,
 * control lines and break are remembered here and given to the codec, whose commands
 * sendCommands() sends once the state is Open. Every end of a connection goes through
 * dropConnection(), which discards socket, codec and queue but leaves m_input.
 */
#include "networkline.h"

#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How long a server may take to agree to the com-port option.
constexpr std::chrono::milliseconds kComPortWait { 1000 };

QString commandName(Rfc2217Codec::Command command)
{
    switch (command) {
    case Rfc2217Codec::Command::Baud:
        return u"波特率"_s;
    case Rfc2217Codec::Command::DataSize:
        return u"数据位"_s;
    case Rfc2217Codec::Command::Parity:
        return u"校验位"_s;
    case Rfc2217Codec::Command::StopSize:
        return u"停止位"_s;
    case Rfc2217Codec::Command::Dtr:
        return u"DTR"_s;
    case Rfc2217Codec::Command::Rts:
        return u"RTS"_s;
    case Rfc2217Codec::Command::Break:
        return u"中断信号"_s;
    }
    return {};
}

} // namespace

NetworkLine::NetworkLine(const NetworkAddress &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(kConnectTimeout);
    // end() does nothing unless the state is still Connecting, so a late timeout cannot end an
    // open connection.
    connect(&m_connectTimer, &QTimer::timeout, this,
            [this] { end(State::Connecting, u"连接超时"_s); });
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &NetworkLine::checkAnswers);
    m_comPortTimer.setSingleShot(true);
    m_comPortTimer.setInterval(kComPortWait);
    connect(&m_comPortTimer, &QTimer::timeout, this, &NetworkLine::checkComPort);
}

NetworkLine::~NetworkLine()
{
    close();
}

QString NetworkLine::noLineControlText()
{
    return u"原始 TCP 连接(socket://)只传送数据: 设置和控制信号无法传到服务器的串口"_s;
}

void NetworkLine::open()
{
    // Received bytes not yet read outlast this; close() and clearInput() are what discard them.
    dropConnection();
    m_socket = new QTcpSocket(this);
    QTcpSocket *socket = m_socket;
    // Ignoring a socket already let go of. The events that end or start a
    // connection are queued, so that none comes from within open() or close();
    // data comes directly, as it comes often.
    const auto mine = [this, socket](auto member) {
        return [this, socket, member] {
            if (socket == m_socket)
                (this->*member)();
        };
    };
    connect(socket, &QTcpSocket::connected, this, mine(&NetworkLine::onConnected),
            Qt::QueuedConnection);
    connect(socket, &QTcpSocket::errorOccurred, this, mine(&NetworkLine::onError),
            Qt::QueuedConnection);
    connect(socket, &QTcpSocket::disconnected, this, mine(&NetworkLine::onDisconnected),
            Qt::QueuedConnection);
    connect(socket, &QTcpSocket::readyRead, this, mine(&NetworkLine::onReadyRead));
    connect(socket, &QTcpSocket::bytesWritten, this, mine(&NetworkLine::flush));
    m_warnedAnswers = false;
    m_warnedComPort = false;
    if (carriesLineControl()) {
        // A new codec knows nothing of earlier calls, so it gets the remembered state. Its
        // commands wait until onConnected() calls sendCommands().
        m_codec.emplace();
        m_codec->setLineSettings(m_settings);
        m_codec->setControlLines(m_lines);
        m_codec->setBreak(m_break);
    }
    m_state = State::Connecting;
    m_connectTimer.start();
    socket->connectToHost(m_address.host, m_address.port);
}

void NetworkLine::close()
{
    dropConnection();
    m_input.clear();
}

void NetworkLine::dropConnection()
{
    m_connectTimer.stop();
    m_answerTimer.stop();
    m_comPortTimer.stop();
    if (m_socket) {
        // Disconnected before abort(), so that the signals abort() emits do not come back into
        // this object.
        m_socket->disconnect(this);
        m_socket->abort();
        // Not deleted at once, since this can run inside a slot called by the socket's own
        // readyRead.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_codec.reset();
    m_queue.clear();
    m_state = State::Closed;
}

// Does nothing unless the line is still in the state the caller means to end. The connection is
// dropped before the signal, so a handler may call open() straight away.
void NetworkLine::end(State from, const QString &reason)
{
    if (m_state != from)
        return;
    // What was received stays readable.
    dropConnection();
    if (from == State::Connecting)
        emit failed(reason);
    else
        emit lost(reason);
}

void NetworkLine::onConnected()
{
    if (m_state != State::Connecting)
        return;
    m_connectTimer.stop();
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Set before sendCommands(), which sends nothing in any other state.
    m_state = State::Open;
    if (m_codec) {
        sendCommands();
        m_comPortTimer.start();
    }
    emit connected();
}

void NetworkLine::onReadyRead()
{
    const QByteArray raw = m_socket->readAll();
    QByteArray data = raw;
    bool modemChanged = false;
    if (m_codec) {
        const std::optional<ModemLines> before = m_codec->modemLines();
        data = m_codec->receive(raw);
        modemChanged = m_codec->modemLines() != before;
        sendCommands();
    }
    m_input += data;
    // The handlers of the signals below may close or reopen the line. Comparing the socket after
    // each one keeps news of the old connection from being announced for a new one.
    QTcpSocket *socket = m_socket;
    if (m_codec && m_codec->comPortRefused())
        checkComPort();
    if (modemChanged && socket == m_socket)
        emit modemLinesChanged();
    if (!data.isEmpty() && socket == m_socket)
        emit bytesArrived();
}

void NetworkLine::onError()
{
    // Passing the current state makes the guard in end() hold: an error while connecting emits
    // failed(), a later one lost(). When the peer closes, the socket reports both an error and a
    // disconnection; whichever is handled first drops the socket, and the other is then ignored.
    end(m_state, errorText());
}

void NetworkLine::onDisconnected()
{
    end(State::Open, u"对方关闭了连接"_s);
}

QString NetworkLine::errorText() const
{
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return u"对方拒绝连接(该端口没有服务)"_s;
    case QAbstractSocket::HostNotFoundError:
        return u"找不到主机 %1"_s.arg(m_address.host);
    case QAbstractSocket::RemoteHostClosedError:
        return u"对方关闭了连接"_s;
    case QAbstractSocket::SocketTimeoutError:
        return u"连接超时"_s;
    case QAbstractSocket::NetworkError:
        return u"网络错误: %1"_s.arg(m_socket->errorString());
    default:
        return m_socket->errorString();
    }
}

void NetworkLine::write(QByteArrayView data)
{
    // Data written while the line is not open is discarded, not kept for the next connection.
    if (m_state != State::Open || data.isEmpty())
        return;
    m_queue += m_codec ? m_codec->encode(data) : data.toByteArray();
    flush();
}

void NetworkLine::flush()
{
    // Qt's buffer cannot be taken back, so bytes stay here until it is empty:
    // clearOutput() can still drop them.
    if (m_socket && !m_queue.isEmpty() && m_socket->bytesToWrite() == 0)
        m_socket->write(std::exchange(m_queue, QByteArray()));
}

// Adds up the three places where output can wait: m_queue, Qt's buffer and the kernel's send
// queue. 100, 20 and 5 bytes give 125. With a codec these are encoded bytes, commands included.
qint64 NetworkLine::bytesToWrite() const
{
    if (!m_socket)
        return 0;
    int kernel = 0;
    if (m_state != State::Open
        || ::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &kernel) != 0)
        kernel = 0;
    return m_queue.size() + m_socket->bytesToWrite() + kernel;
}

// Counts what has not been taken from the socket yet; bytes already in m_input are not part of it.
qint64 NetworkLine::bytesUnread() const
{
    if (m_state != State::Open)
        return 0;
    const int fd = int(m_socket->socketDescriptor());
    int kernel = 0;
    if (::ioctl(fd, FIONREAD, &kernel) != 0)
        kernel = 0;
    if (!m_codec)
        return m_socket->bytesAvailable() + kernel;
    // Only the data counts: what waits is read by a copy of the codec.
    QByteArray raw = m_socket->peek(m_socket->bytesAvailable());
    const qsizetype before = raw.size();
    raw.resize(before + kernel);
    // MSG_PEEK leaves the bytes for the real read. Qt's buffer comes first because its bytes are
    // older than the kernel's. A failed recv() returns -1, which counts as none.
    const ssize_t peeked = ::recv(fd, raw.data() + before, size_t(kernel), MSG_PEEK | MSG_DONTWAIT);
    raw.resize(before + std::max<ssize_t>(peeked, 0));
    // Decoding changes the codec's state, so a copy does it and the real one meets these bytes
    // fresh in onReadyRead().
    Rfc2217Codec reader = *m_codec;
    return reader.receive(raw).size();
}

QByteArray NetworkLine::read(qint64 max)
{
    // A negative max takes everything.
    if (max < 0 || max >= m_input.size())
        return std::exchange(m_input, QByteArray());
    QByteArray head = m_input.left(max);
    m_input.remove(0, max);
    return head;
}

void NetworkLine::sendCommands()
{
    if (!m_codec || m_state != State::Open)
        return;
    const QByteArray out = m_codec->takeOutgoing();
    // Commands go straight to the socket, so they overtake data still waiting in m_queue.
    if (!out.isEmpty())
        m_socket->write(out);
    const std::optional<Rfc2217Codec::Clock::time_point> deadline = m_codec->nextAnswerDeadline();
    // A timer already running is left alone; checkAnswers() comes back here to set the next one.
    // Rounding up keeps it from firing just short of the deadline (0.4 ms left waits 1 ms), and a
    // deadline already past waits 0.
    if (deadline && !m_warnedAnswers && !m_answerTimer.isActive()) {
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - Rfc2217Codec::Clock::now());
        m_answerTimer.start(std::max(wait, 0ms));
    }
}

void NetworkLine::checkAnswers()
{
    if (!m_codec || m_warnedAnswers)
        return;
    const QList<Rfc2217Codec::Command> late = m_codec->unanswered(Rfc2217Codec::Clock::now());
    if (late.isEmpty()) {
        sendCommands(); // waits for the next one, if any
        return;
    }
    QStringList names;
    for (const Rfc2217Codec::Command command : late)
        names << commandName(command);
    // One warning per connection: open() clears the flag, and while it is set sendCommands()
    // starts no more answer timers.
    m_warnedAnswers = true;
    emit warning(u"服务器 %1 没有在 1 秒内确认 %2 的设置, 它们可能没有生效"_s.arg(
        m_address.text(), names.join(u"、"_s)));
}

// Runs when the wait is over, or earlier from onReadyRead() if the server refuses. The flag keeps
// the two from warning twice, and the connection stays open for data.
void NetworkLine::checkComPort()
{
    if (!m_codec || m_codec->comPortAgreed() || m_warnedComPort)
        return;
    m_warnedComPort = true;
    emit warning(u"服务器 %1 不接受 RFC 2217 的串口控制: 设置和控制信号无法传到它的串口"_s.arg(
        m_address.text()));
}

void NetworkLine::setLineSettings(const LineSettings &settings)
{
    // Remembered even without a codec, so that the next open() can pass it on; the same goes for
    // the control lines and the break.
    m_settings = settings;
    if (m_codec) {
        m_codec->setLineSettings(settings);
        sendCommands();
    }
}

void NetworkLine::setControlLines(const ControlLines &lines)
{
    m_lines = lines;
    if (m_codec) {
        m_codec->setControlLines(lines);
        sendCommands();
    }
}

void NetworkLine::setBreak(bool on)
{
    m_break = on;
    if (m_codec) {
        m_codec->setBreak(on);
        sendCommands();
    }
}

void NetworkLine::clearInput()
{
    m_input.clear();
    if (m_codec) {
        m_codec->purge(Rfc2217Codec::Purge::Receive);
        sendCommands();
    }
}

void NetworkLine::clearOutput()
{
    // Drops only what flush() has not yet handed to the socket.
    m_queue.clear();
    if (m_codec) {
        m_codec->purge(Rfc2217Codec::Purge::Transmit);
        sendCommands();
    }
}

std::optional<ModemLines> NetworkLine::modemLines() const
{
    // The codec lives only as long as a connection with line control, so a closed or raw line
    // reports nothing.
    return m_codec ? m_codec->modemLines() : std::nullopt;
}

std::optional<LineSettings> NetworkLine::reportedSettings() const
{
    return m_codec ? m_codec->serverSettings() : std::nullopt;
}
