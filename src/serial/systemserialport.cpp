/*
 * Implements the port over a Transport that is replaced at each opening, by default a
 * NetworkTransport for an address and a QtSerialLine for a node. Two members carry the state
 * besides the line itself: m_search is set while a lost or absent device is awaited, and m_pending
 * holds the path of an opening under way. After a loss the unread bytes move to m_kept, and the
 * owner polls deviceReturned() and then calls reopen(). setPortOpen() ends either wait before it
 * acts.
 */
#include "systemserialport.h"

#include "core/apperror.h"
#include "networktransport.h"
#include "portdevices.h"
#include "posixline.h"
#include "qtserialline.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <climits>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// On Windows COMn is the system's own name for the port.
QProcessEnvironment portEnvironment(const QMap<int, QString> &paths)
{
#ifdef Q_OS_WIN
    Q_UNUSED(paths);
    QProcessEnvironment env;
    for (int n = 1; n <= PortDevices::kMaxPort; ++n)
        env.insert(u"KERVALO_COM%1"_s.arg(n), u"COM%1"_s.arg(n));
    return env;
#else
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert() replaces, so a path given here wins over a variable of the same name in the
    // system's environment.
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        env.insert(PortDevices::variableFor(it.key()), it.value());
    return env;
#endif
}

// A network address (rfc2217://host:port) rather than a node: it has no node
// to watch, so a lost one is simply opened again.
bool isAddress(const QString &path)
{
    return path.contains(u"://"_s);
}

} // namespace

SystemSerialPort::SystemSerialPort(QObject *parent)
    : SystemSerialPort(Host {}, parent)
{ }

SystemSerialPort::SystemSerialPort(Host host, QObject *parent)
    : SerialPort(parent)
    , m_host(std::move(host))
{
    if (!m_host.makeTransport) {
        // Captures its own copy of isPseudoTerminal, so the function does not refer back to
        // m_host.
        m_host.makeTransport = [isPty = m_host.isPseudoTerminal](
                                   const QString &address) -> std::unique_ptr<Transport> {
            if (isAddress(address))
                return std::make_unique<NetworkTransport>();
            return std::make_unique<QtSerialLine>(isPty);
        };
    }
    // Gives the port a line before the first opening, so that methods can use m_line without a
    // null check.
    useLine(m_host.makeTransport(QString()));
}

SystemSerialPort::~SystemSerialPort() = default;

void SystemSerialPort::useLine(std::unique_ptr<Transport> line)
{
    // The old line may be inside one of its own signals: it goes from the
    // event loop, or with the port.
    if (m_line) {
        // Cut off first, so that a late signal of the old line is not taken for one of the new.
        // The parent deletes it should the event loop not run again.
        m_line->disconnect(this);
        Transport *old = m_line.release();
        old->setParent(this);
        old->deleteLater();
    }
    m_line = std::move(line);
    // A new line knows nothing of an earlier setInBufferSize().
    m_line->setReadBufferSize(m_inBufferSize);
    connect(m_line.get(), &Transport::readyRead, this, &SystemSerialPort::onReadyRead);
    connect(m_line.get(), &Transport::lost, this, &SystemSerialPort::loseDevice);
    connect(m_line.get(), &Transport::opened, this, &SystemSerialPort::onOpened);
    connect(m_line.get(), &Transport::openFailed, this, &SystemSerialPort::onOpenFailed);
    connect(m_line.get(), &Transport::noted, this, [this](const QString &text) {
        // The first note wins until openLine() clears it for the next opening.
        if (m_warning.isEmpty())
            m_warning = text;
    });
}

QList<PortDevice> SystemSerialPort::systemDevices()
{
    return QtSerialLine::systemDevices();
}

bool SystemSerialPort::isPseudoTerminal(const QString &path)
{
    return PosixLine::isPseudoTerminal(path);
}

bool SystemSerialPort::portOpen() const
{
    // A lost address's new connection is not the port's until reopen() takes it.
    return !m_search && m_line->isOpen();
}

void SystemSerialPort::setPortOpen(bool open)
{
    // The caller's choice ends the wait for a lost device.
    m_failure.clear();
    m_retryWait = {};
    m_sinceRetry.invalidate();
    if (m_search) {
        m_search.reset();
        m_kept.clear();
        if (m_line->isOpen())
            m_line->close(); // a lost address's new connection
    }
    if (!m_pending.isEmpty()) {
        // Emptied before the close, so that an openFailed() raised by it is ignored in
        // onOpenFailed().
        m_pending.clear();
        m_line->close();
    }
    // After a loss portOpen() is already false, so closing then emits nothing more: loseDevice()
    // has announced it.
    if (open == portOpen())
        return;
    m_kept.clear();
    if (open)
        this->open();
    else
        close();
}

void SystemSerialPort::open()
{
    const bool fixed = !m_chosen.device.path.isEmpty();
    const ChosenDevice chosen = fixed ? m_chosen : deviceFor(m_commPort);
    if (chosen.device.path.isEmpty())
        throw AppError(u"Port COM%1 does not exist"_s.arg(m_commPort));
    m_device = chosen.device;
    m_byIdentity = chosen.byIdentity;
    // A fixed adapter is opened where it is now; no other stands in for it.
    const QString path =
        fixed && m_byIdentity ? PortDevices::findAgain(m_device, m_host.devices()) : m_device.path;
    // The search is set up before the throw, which lets deviceReturned() and reopen() wait for a
    // device that was never opened. Dropping the old m_ptyNode keeps lostForGood() from answering
    // for an earlier device.
    if (path.isEmpty()) {
        m_ptyNode.reset();
        m_search.emplace(m_device, m_byIdentity, m_host.devices);
        throw AbsentDeviceError(
            u"The device of COM%1 (%2) is not there"_s.arg(m_commPort).arg(m_device.path));
    }
    // False means the opening is still under way; onOpened() then emits the signal.
    if (!openLine(path))
        return;
    // An adapter found again may have a new node, say /dev/ttyUSB1 where it was /dev/ttyUSB0.
    m_device.path = path;
    emit portOpenChanged(true);
}

bool SystemSerialPort::openLine(const QString &path)
{
    useLine(m_host.makeTransport(path));
    m_warning.clear();
    Transport::Opening how = Transport::Opening::Pending;
    try {
        // Settings given to a closed port are applied here.
        how = m_line->open(path, m_settings);
    } catch (const RefusedSettingsError &) {
        // Passed on as it is: wrapped below, it would lose its type and its setting(). It derives
        // from AppError, so this handler has to come first.
        throw;
    } catch (const AppError &e) {
        throw AppError(u"Cannot open COM%1 (%2): %3"_s.arg(m_commPort).arg(path, e.message()));
    }
    if (how == Transport::Opening::Pending) {
        // Marks the opening as under way. onOpened() and onOpenFailed() ignore signals while this
        // is empty, so a line that returns Pending has to signal after open() has returned.
        m_pending = path;
        return false;
    }
    // Set for a pseudo-terminal alone; loseDevice() hands it to the search, and lostForGood()
    // rests on it.
    m_ptyNode = m_host.isPseudoTerminal(path) ? PosixLine::deviceNumber(path) : std::nullopt;
    return true;
}

void SystemSerialPort::onOpened()
{
    // Empty when setPortOpen() has ended the opening meanwhile.
    if (m_pending.isEmpty())
        return;
    m_device.path = std::exchange(m_pending, QString());
    // A lost address is back: deviceReturned() says so, and reopen() takes it.
    if (m_search)
        return;
    m_ptyNode.reset();
    m_failure.clear();
    m_retryWait = {};
    m_sinceRetry.invalidate();
    emit portOpenChanged(true);
}

void SystemSerialPort::onOpenFailed()
{
    if (m_pending.isEmpty())
        return;
    const QString path = std::exchange(m_pending, QString());
    // A lost address still away: tried again later.
    if (m_search) {
        // No signal here: the owner is polling deviceReturned(), which tries again once retryDue()
        // allows, and lineNote() shows this text.
        m_failure = m_line->errorString();
        return;
    }
    // What the opening would have thrown had it known at once.
    m_failure = u"%1: %2"_s.arg(path, m_line->errorString());
    emit openFailed();
}

ChosenDevice SystemSerialPort::deviceFor(int port) const
{
    const QProcessEnvironment env = portEnvironment(m_paths);
    // A port mapped by a variable is not followed by identity: open() then uses its path as it
    // stands instead of asking findAgain().
    return { PortDevices::deviceFor(port, env, m_host.devices),
             !PortDevices::mappedByVariables(env) };
}

void SystemSerialPort::changeLineSettings(const LineSettings &settings)
{
    // Stored before the line tries them, so they stay in force for the next opening even when the
    // line throws.
    m_settings = settings;
    if (portOpen())
        m_line->changeSettings(settings);
}

void SystemSerialPort::setControlLines(const ControlLines &lines)
{
    if (portOpen())
        m_line->setControlLines(lines);
}

std::optional<ModemLines> SystemSerialPort::modemLines() const
{
    return portOpen() ? m_line->modemLines() : std::nullopt;
}

void SystemSerialPort::setBreak(bool on)
{
    if (portOpen())
        m_line->setBreak(on);
}

void SystemSerialPort::close()
{
    m_line->close();
    emit portOpenChanged(false);
}

void SystemSerialPort::loseDevice()
{
    // Read before closing, which drops the line's buffer. Appended, because bytes from an earlier
    // loss may still wait after a reopen().
    m_kept += m_line->read(-1);
    // Taken before close() too, which may reset the text.
    m_failure = isAddress(m_device.path) ? m_line->errorString() : QString();
    m_line->close();
    // A lost address's new connection dropped before it was taken: still away.
    if (m_search)
        return;
    // Set before the signals, so that their slots find portOpen() false and devicePath() still
    // naming the device.
    m_search.emplace(m_device, m_byIdentity, m_host.devices, m_ptyNode);
    emit portOpenChanged(false);
    emit deviceLost();
}

void SystemSerialPort::setInBufferSize(int bytes)
{
    m_inBufferSize = bytes;
    m_line->setReadBufferSize(bytes);
}

int SystemSerialPort::inBufferCount() const
{
    // Kept bytes count even while the port is closed: 20 kept and 100 on the open line give 120.
    const qint64 waiting = m_kept.size() + (portOpen() ? m_line->bytesAvailable() : 0);
    return static_cast<int>(std::min<qint64>(waiting, INT_MAX));
}

int SystemSerialPort::driverInCount() const
{
    if (!portOpen())
        return 0;
    return static_cast<int>(std::min<qint64>(m_line->unreadBelow(), INT_MAX));
}

void SystemSerialPort::clearInBuffer()
{
    m_kept.clear();
    m_line->clearInput();
}

void SystemSerialPort::clearOutBuffer()
{
    m_line->clearOutput();
}

QByteArray SystemSerialPort::input()
{
    if (!portOpen() && m_kept.isEmpty())
        throw AppError(u"Operation valid only when the port is open"_s);
    // Kept bytes are older and go first. With an input length of 10 and 4 bytes kept, those 4 are
    // taken and at most 6 read from the line. A length of 0 sets no limit, and the line is then
    // read with -1.
    qsizetype wanted = m_inputLen > 0 ? m_inputLen : std::numeric_limits<qsizetype>::max();
    QByteArray bytes = m_kept.left(wanted);
    m_kept.remove(0, bytes.size());
    wanted -= bytes.size();
    if (wanted > 0 && portOpen())
        bytes += m_line->read(m_inputLen > 0 ? wanted : -1);
    return bytes;
}

void SystemSerialPort::output(const QByteArray &bytes)
{
    if (!portOpen())
        throw AppError(u"Operation valid only when the port is open"_s);
    if (!m_line->write(bytes))
        throw AppError(u"Cannot write to COM%1: %2"_s.arg(m_commPort).arg(m_line->errorString()));
}

int SystemSerialPort::outBufferCount() const
{
    if (!portOpen())
        return 0;
    return static_cast<int>(std::min<qint64>(m_line->bytesToWrite(), INT_MAX));
}

QString SystemSerialPort::devicePath() const
{
    // m_device keeps its value after a close, so the path is given only in these three states.
    return portOpen() || m_search || !m_pending.isEmpty() ? m_device.path : QString();
}

QList<PortDevice> SystemSerialPort::portDevices() const
{
    return PortDevices::describe(portEnvironment(m_paths), m_host.devices);
}

bool SystemSerialPort::deviceReturned()
{
    // A connection under way is not a return yet; onOpened() or onOpenFailed() settles it.
    if (!m_search || !m_pending.isEmpty())
        return false;
    if (!isAddress(m_device.path))
        return !m_search->find().isEmpty();
    // An address is only seen by connecting: a connection made here, at
    // growing intervals, is what reopen() takes.
    if (m_line->isOpen())
        return true;
    if (retryDue()) {
        // Counted before the attempt, so that one failing at once also has to wait for the next.
        retried();
        try {
            openLine(m_device.path);
        } catch (const AppError &e) {
            m_failure = e.message();
        }
    }
    return m_line->isOpen();
}

bool SystemSerialPort::reopen()
{
    // With no device awaited there is nothing to open, and the answer is simply whether the port
    // is open.
    if (!m_search)
        return portOpen();
    if (!m_pending.isEmpty())
        return false;
    if (isAddress(m_device.path)) {
        if (!m_line->isOpen())
            return false;
        m_line->changeSettings(m_settings); // chosen meanwhile
    } else {
        const QString path = m_search->find();
        try {
            if (path.isEmpty() || !openLine(path))
                return false;
        } catch (const AppError &) {
            // A refused setting counts as "not yet" as well. m_search stays set, so the caller can
            // ask again.
            return false;
        }
        m_device.path = path;
    }
    // Has to go before the signal and onReadyRead(), since portOpen() is false while a search is
    // set. m_kept stays, and input() hands it out ahead of new bytes.
    m_search.reset();
    m_failure.clear();
    m_retryWait = {};
    m_sinceRetry.invalidate();
    emit portOpenChanged(true);
    // Bytes may have come on a connection before it was taken.
    if (m_line->bytesAvailable() > 0)
        onReadyRead();
    return true;
}

bool SystemSerialPort::lostForGood() const
{
    return m_search && m_ptyNode;
}

void SystemSerialPort::onReadyRead()
{
    // The threshold only switches comm() on or off: 1 and 100 act alike.
    if (m_rThreshold > 0 && portOpen())
        emit comm();
}

bool SystemSerialPort::retryDue() const
{
    // An invalid timer means no attempt since the wait began or was reset, so the first one is due
    // at once.
    return !m_sinceRetry.isValid() || m_sinceRetry.elapsed() >= m_retryWait.count();
}

void SystemSerialPort::retried()
{
    using namespace std::chrono_literals;
    m_sinceRetry.start();
    // Doubles from zero with a floor: the first wait is 250 ms, the next 500 ms, and so on until
    // kMaxRetryWait caps it.
    m_retryWait = std::clamp(m_retryWait * 2, 250ms, kMaxRetryWait);
}

QString SystemSerialPort::lineNote() const
{
    // While open this is the line's own warning; otherwise it is why the last opening failed or
    // the connection dropped.
    return portOpen() ? m_warning : m_failure;
}

QString SystemSerialPort::noLinesReason() const
{
    return m_line->noLinesReason();
}
