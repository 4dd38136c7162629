#include "systemserialport.h"

#include "core/apperror.h"
#include "portdevices.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <tuple>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

QSerialPort::Parity toQt(LineSettings::Parity p)
{
    switch (p) {
    case LineSettings::Parity::None:
        return QSerialPort::NoParity;
    case LineSettings::Parity::Odd:
        return QSerialPort::OddParity;
    case LineSettings::Parity::Even:
        return QSerialPort::EvenParity;
    case LineSettings::Parity::Mark:
        return QSerialPort::MarkParity;
    case LineSettings::Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits toQtStopBits(int stopBits)
{
    return stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

// A pseudo-terminal has no line: it runs at 8 data bits and no parity, and
// what it takes is as good as what was asked.
LineSettings asPseudoTerminal(LineSettings settings)
{
    settings.parity = LineSettings::Parity::None;
    settings.dataBits = 8;
    return settings;
}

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
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        env.insert(PortDevices::variableFor(it.key()), it.value());
    return env;
#endif
}

#ifdef Q_OS_UNIX
// The kernel's speed codes; a custom rate has none and is left to Qt's check.
constexpr std::pair<int, speed_t> kSpeedCodes[] = {
    { 50, B50 },           { 75, B75 },           { 110, B110 },         { 134, B134 },
    { 150, B150 },         { 200, B200 },         { 300, B300 },         { 600, B600 },
    { 1200, B1200 },       { 1800, B1800 },       { 2400, B2400 },       { 4800, B4800 },
    { 9600, B9600 },       { 19200, B19200 },     { 38400, B38400 },     { 57600, B57600 },
    { 115200, B115200 },   { 230400, B230400 },   { 460800, B460800 },
#ifdef Q_OS_LINUX
    { 500000, B500000 },   { 576000, B576000 },
#endif
    { 921600, B921600 },
#ifdef Q_OS_LINUX
    { 1000000, B1000000 }, { 1152000, B1152000 }, { 1500000, B1500000 }, { 2000000, B2000000 },
    { 2500000, B2500000 }, { 3000000, B3000000 }, { 3500000, B3500000 }, { 4000000, B4000000 },
#endif
};

std::optional<speed_t> speedCode(int baud)
{
    for (const auto &[rate, code] : kSpeedCodes) {
        if (rate == baud)
            return code;
    }
    return std::nullopt;
}

bool isSpeedCode(speed_t running)
{
    return std::ranges::any_of(kSpeedCodes,
                               [&](const auto &entry) { return entry.second == running; });
}
#endif

// The device number of an open node: what a pseudo-terminal is known by.
template<typename Handle> std::optional<quint64> deviceNumber(Handle fd)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return quint64(st.st_rdev);
#else
    Q_UNUSED(fd);
    return std::nullopt;
#endif
}

} // namespace

SystemSerialPort::SystemSerialPort(QObject *parent)
    : SystemSerialPort(Host {}, parent)
{ }

SystemSerialPort::SystemSerialPort(Host host, QObject *parent)
    : SerialPort(parent)
    , m_host(std::move(host))
    , m_port(std::make_unique<QSerialPort>())
{
    connect(m_port.get(), &QSerialPort::readyRead, this, &SystemSerialPort::onReadyRead);
    connect(m_port.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(e); });
}

SystemSerialPort::~SystemSerialPort() = default;

QList<PortDevice> SystemSerialPort::systemDevices()
{
    QList<PortDevice> devices;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        devices << PortDevice {
            .path = info.systemLocation(),
            .description = info.description(),
            .manufacturer = info.manufacturer(),
            .serialNumber = info.serialNumber(),
            .vendorId = info.hasVendorIdentifier() ? info.vendorIdentifier() : quint16(0),
            .productId = info.hasProductIdentifier() ? info.productIdentifier() : quint16(0),
        };
    }
    return devices;
}

bool SystemSerialPort::isPseudoTerminal(const QString &path)
{
#ifdef Q_OS_LINUX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // UNIX98_PTY_SLAVE_MAJOR and the seven majors after it.
    const unsigned int m = major(st.st_rdev);
    return m >= 136 && m <= 143;
#else
    Q_UNUSED(path);
    return false;
#endif
}

void SystemSerialPort::setCommPort(int port)
{
    m_commPort = port;
}

int SystemSerialPort::commPort() const
{
    return m_commPort;
}

void SystemSerialPort::setLineSettings(const LineSettings &settings)
{
    m_settings = settings;
}

LineSettings SystemSerialPort::lineSettings() const
{
    return m_settings;
}

bool SystemSerialPort::portOpen() const
{
    return m_port->isOpen();
}

void SystemSerialPort::setPortOpen(bool open)
{
    // The caller's choice ends the wait for a lost device.
    if (m_search) {
        m_search.reset();
        m_kept.clear();
    }
    if (open == m_port->isOpen())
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
    if (path.isEmpty()) {
        m_ptyNode.reset();
        m_search.emplace(m_device, m_byIdentity, m_host.devices);
        throw AbsentDeviceError(
            u"The device of COM%1 (%2) is not there"_s.arg(m_commPort).arg(m_device.path));
    }
    openDevice(path);
    holdControlLines();
    m_device.path = path;
    emit portOpenChanged(true);
}

ChosenDevice SystemSerialPort::deviceFor(int port) const
{
    const QProcessEnvironment env = portEnvironment(m_paths);
    return { PortDevices::deviceFor(port, env, m_host.devices),
             !PortDevices::mappedByVariables(env) };
}

void SystemSerialPort::openDevice(const QString &path)
{
    m_port->setPortName(path);
    m_port->setReadBufferSize(m_inBufferSize);
    // Settings given to a closed port are applied by open().
    applySettings(m_settings);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    const bool pty = m_host.isPseudoTerminal(path);
    const auto remember = [&] {
        m_ptyNode = pty ? deviceNumber(m_port->handle()) : std::nullopt;
    };

    const auto fail = [&] {
        const QString reason = m_port->errorString();
        m_port->clearError();
        throw AppError(u"Cannot open COM%1 (%2): %3"_s.arg(m_commPort).arg(path, reason));
    };
    const auto refuse = [&](RefusedSettingsError::Setting setting) {
        closeQuietly();
        throw RefusedSettingsError(setting, m_settings);
    };

    if (!m_port->open(QIODevice::ReadWrite)) {
        if (m_port->error() != QSerialPort::UnsupportedOperationError)
            fail();
        if (pty) {
            applySettings(asPseudoTerminal(m_settings));
            if (!m_port->open(QIODevice::ReadWrite))
                fail();
            remember();
            return;
        }
        // Find out which setting it was: open at the defaults, then set each.
        const QString reason = m_port->errorString();
        m_port->clearError();
        applySettings(LineSettings {});
        if (m_port->open(QIODevice::ReadWrite)) {
            if (const auto refused = trySettings())
                refuse(*refused);
            closeQuietly();
        }
        throw AppError(u"Cannot open COM%1 (%2): %3"_s.arg(m_commPort).arg(path, reason));
    }
    // A driver may take the settings and quietly run at others; a pty always
    // runs at 8 data bits and no parity.
    if (!pty) {
        if (const auto refused = readBack())
            refuse(*refused);
    }
    remember();
}

void SystemSerialPort::applySettings(const LineSettings &settings)
{
    m_port->setBaudRate(settings.baud);
    m_port->setParity(toQt(settings.parity));
    m_port->setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits));
    m_port->setStopBits(toQtStopBits(settings.stopBits));
}

void SystemSerialPort::changeLineSettings(const LineSettings &settings)
{
    m_settings = settings;
    if (!m_port->isOpen())
        return;
    const auto refused = trySettings();
    if (!refused)
        return;
    const bool ptyTakesIt = *refused == RefusedSettingsError::Setting::Parity
        || *refused == RefusedSettingsError::Setting::DataBits;
    if (m_host.isPseudoTerminal(m_device.path) && ptyTakesIt) {
        // As at an opening.
        m_port->clearError();
        applySettings(asPseudoTerminal(m_settings));
        m_port->clearError();
        return;
    }
    m_port->clearError();
    throw RefusedSettingsError(*refused, m_settings);
}

std::optional<RefusedSettingsError::Setting> SystemSerialPort::trySettings()
{
    using Setting = RefusedSettingsError::Setting;
    if (!m_port->setBaudRate(m_settings.baud))
        return Setting::Baud;
    if (!m_port->setParity(toQt(m_settings.parity)))
        return Setting::Parity;
    if (!m_port->setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits)))
        return Setting::DataBits;
    if (!m_port->setStopBits(toQtStopBits(m_settings.stopBits)))
        return Setting::StopBits;
    return readBack();
}

std::optional<RefusedSettingsError::Setting> SystemSerialPort::readBack() const
{
    using Setting = RefusedSettingsError::Setting;
#ifdef Q_OS_UNIX
    termios tio {};
    if (::tcgetattr(m_port->handle(), &tio) != 0)
        return std::nullopt;

    const std::optional<speed_t> asked = speedCode(m_settings.baud);
    const speed_t running = ::cfgetospeed(&tio);
    if (asked && isSpeedCode(running) && running != *asked)
        return Setting::Baud;

    static constexpr tcflag_t sizes[] = { CS5, CS6, CS7, CS8 };
    if ((tio.c_cflag & CSIZE) != sizes[m_settings.dataBits - 5])
        return Setting::DataBits;

    using Parity = LineSettings::Parity;
    const Parity parity = m_settings.parity;
    const bool enabled = tio.c_cflag & PARENB;
    const bool odd = tio.c_cflag & PARODD;
    const bool stick = tio.c_cflag & CMSPAR;
    const bool parityHeld = parity == Parity::None
        ? !enabled
        : enabled && odd == (parity == Parity::Odd || parity == Parity::Mark)
            && stick == (parity == Parity::Mark || parity == Parity::Space);
    if (!parityHeld)
        return Setting::Parity;

    if (bool(tio.c_cflag & CSTOPB) != (m_settings.stopBits == 2))
        return Setting::StopBits;
#endif
    return std::nullopt;
}

namespace {

#ifdef Q_OS_UNIX
// What a device without modem control lines answers (a pseudo-terminal:
// ENOTTY; some USB adapters: EINVAL).
bool noControlLines(int error)
{
    return error == ENOTTY || error == EINVAL;
}
#endif

} // namespace

void SystemSerialPort::holdControlLines()
{
    // The opening stands even if the lines cannot be set: the session sets
    // them again and tells the user which one failed.
    try {
        driveControlLines();
    } catch (const AppError &) { }
}

bool SystemSerialPort::driveControlLines()
{
#ifdef Q_OS_UNIX
    const int fd = m_port->handle();
    for (const auto &[bit, on, name] :
         { std::tuple(TIOCM_DTR, m_lines.dtr, "DTR"), std::tuple(TIOCM_RTS, m_lines.rts, "RTS") }) {
        const int bits = bit;
        if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
            continue;
        const int error = errno;
        if (noControlLines(error))
            return false;
        throw AppError(u"该串口无法设置 %1 信号!请检查..."_s.arg(QLatin1StringView(name)));
    }
    return true;
#else
    return false;
#endif
}

void SystemSerialPort::setControlLines(const ControlLines &lines)
{
    m_lines = lines;
    if (m_port->isOpen())
        driveControlLines();
}

std::optional<ModemLines> SystemSerialPort::modemLines() const
{
#ifdef Q_OS_UNIX
    int bits = 0;
    if (!m_port->isOpen() || ::ioctl(m_port->handle(), TIOCMGET, &bits) != 0)
        return std::nullopt;
    return ModemLines {
        .cts = (bits & TIOCM_CTS) != 0,
        .dsr = (bits & TIOCM_DSR) != 0,
        .dcd = (bits & TIOCM_CD) != 0,
        .ri = (bits & TIOCM_RI) != 0,
    };
#else
    return std::nullopt;
#endif
}

void SystemSerialPort::setBreak(bool on)
{
#ifdef Q_OS_UNIX
    if (!m_port->isOpen())
        return;
    if (::ioctl(m_port->handle(), on ? TIOCSBRK : TIOCCBRK) != 0 && !noControlLines(errno))
        throw AppError(u"该串口无法发送中断信号!请检查..."_s);
#else
    Q_UNUSED(on);
#endif
}

void SystemSerialPort::close()
{
    // Dropping what waits also keeps close() from waiting for a slow line to
    // send it.
    m_closing = true;
    m_port->clear(QSerialPort::AllDirections);
    closeQuietly();
    emit portOpenChanged(false);
}

void SystemSerialPort::closeQuietly()
{
    m_closing = true;
    m_port->close();
    m_closing = false;
    m_port->clearError();
}

void SystemSerialPort::loseDevice()
{
    m_kept += m_port->readAll();
    closeQuietly();
    m_search.emplace(m_device, m_byIdentity, m_host.devices, m_ptyNode);
    emit portOpenChanged(false);
    emit deviceLost();
}

void SystemSerialPort::setInBufferSize(int bytes)
{
    m_inBufferSize = bytes;
    m_port->setReadBufferSize(bytes);
}

int SystemSerialPort::inBufferCount() const
{
    const qint64 waiting = m_kept.size() + (m_port->isOpen() ? m_port->bytesAvailable() : 0);
    return static_cast<int>(std::min<qint64>(waiting, INT_MAX));
}

int SystemSerialPort::driverInCount() const
{
    int inDriver = 0;
    if (!m_port->isOpen() || ::ioctl(m_port->handle(), FIONREAD, &inDriver) != 0)
        return 0;
    return inDriver;
}

void SystemSerialPort::clearInBuffer()
{
    m_kept.clear();
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Input);
}

void SystemSerialPort::clearOutBuffer()
{
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Output);
}

void SystemSerialPort::setInputLen(int bytes)
{
    m_inputLen = bytes;
}

QByteArray SystemSerialPort::input()
{
    if (!m_port->isOpen() && m_kept.isEmpty())
        throw AppError(u"Operation valid only when the port is open"_s);
    qsizetype wanted = m_inputLen > 0 ? m_inputLen : std::numeric_limits<qsizetype>::max();
    QByteArray bytes = m_kept.left(wanted);
    m_kept.remove(0, bytes.size());
    wanted -= bytes.size();
    if (wanted > 0 && m_port->isOpen())
        bytes += m_inputLen > 0 ? m_port->read(wanted) : m_port->readAll();
    return bytes;
}

void SystemSerialPort::output(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        throw AppError(u"Operation valid only when the port is open"_s);
    if (m_port->write(bytes) != bytes.size())
        throw AppError(u"Cannot write to COM%1: %2"_s.arg(m_commPort).arg(m_port->errorString()));
}

void SystemSerialPort::setOutBufferSize(int bytes)
{
    m_outBufferSize = bytes;
}

int SystemSerialPort::outBufferSize() const
{
    return m_outBufferSize;
}

int SystemSerialPort::outBufferCount() const
{
    if (!m_port->isOpen())
        return 0;
    qint64 unsent = m_port->bytesToWrite();
#ifdef Q_OS_UNIX
    int inDriver = 0;
    if (::ioctl(m_port->handle(), TIOCOUTQ, &inDriver) == 0)
        unsent += inDriver;
#endif
    return static_cast<int>(std::min<qint64>(unsent, INT_MAX));
}

void SystemSerialPort::setRThreshold(int bytes)
{
    m_rThreshold = bytes;
}

QString SystemSerialPort::devicePath() const
{
    return m_port->isOpen() || m_search ? m_device.path : QString();
}

QList<PortDevice> SystemSerialPort::portDevices() const
{
    return PortDevices::describe(portEnvironment(m_paths), m_host.devices);
}

bool SystemSerialPort::deviceReturned()
{
    return m_search && !m_search->find().isEmpty();
}

bool SystemSerialPort::reopen()
{
    if (!m_search)
        return m_port->isOpen();
    const QString path = m_search->find();
    if (path.isEmpty())
        return false;
    try {
        openDevice(path);
    } catch (const AppError &) {
        return false;
    }
    holdControlLines();
    m_device.path = path;
    m_search.reset();
    emit portOpenChanged(true);
    return true;
}

bool SystemSerialPort::lostForGood() const
{
    return m_search && m_ptyNode;
}

void SystemSerialPort::onReadyRead()
{
    if (m_rThreshold > 0)
        emit comm();
}

void SystemSerialPort::onError(int error)
{
    // A vanished device (pty far end closed, adapter unplugged) keeps reporting
    // these errors in a tight loop until the port is closed.
    if (m_closing || !m_port->isOpen())
        return;
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError)
        loseDevice();
}
