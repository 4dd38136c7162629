/*
 * Runs one local serial device through a QSerialPort that lives as long as the object, and turns
 * its errors into exceptions or the lost() signal. open() hands the settings over before the
 * device opens and then asks PosixLine whether the driver really runs at them; changeSettings()
 * sets them one by one on the open device. For a pseudo-terminal both fall back to 8 data bits and
 * no parity. Closing goes through closeQuietly(), so that errors raised by closing are not taken
 * for a lost device.
 */
#include "qtserialline.h"

#include "core/apperror.h"
#include "posixline.h"

#include <QSerialPort>
#include <QSerialPortInfo>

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
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when an enumerator is added.
    return QSerialPort::NoParity;
}

QSerialPort::StopBits toQtStopBits(int stopBits)
{
    // Any count but 2 gives one stop bit.
    return stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

// A pseudo-terminal has no line: it runs at 8 data bits and no parity, and
// what it takes is as good as what was asked.
LineSettings asPseudoTerminal(LineSettings settings)
{
    // Baud and stop bits stay as asked: 9600,E,7,2 becomes 9600,N,8,2.
    settings.parity = LineSettings::Parity::None;
    settings.dataBits = 8;
    return settings;
}

} // namespace

QtSerialLine::QtSerialLine(IsPseudoTerminal isPseudoTerminal, QObject *parent)
    : Transport(parent)
    , m_isPseudoTerminal(std::move(isPseudoTerminal))
    , m_port(std::make_unique<QSerialPort>())
{
    connect(m_port.get(), &QSerialPort::readyRead, this, &QtSerialLine::readyRead);
    // onError() takes an int, so the header needs no more than a forward declaration of
    // QSerialPort.
    connect(m_port.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(e); });
}

// Defined here because the unique_ptr can delete a QSerialPort only where its type is complete.
QtSerialLine::~QtSerialLine() = default;

QList<PortDevice> QtSerialLine::systemDevices()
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

Transport::Opening QtSerialLine::open(const QString &path, const LineSettings &settings)
{
    m_path = path;
    m_port->setPortName(path);
    // The port is closed here, so QSerialPort only stores the values and applies them while
    // opening: a refused setting shows as a failed open().
    applySettings(settings);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    const bool pty = m_isPseudoTerminal(path);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // UnsupportedOperationError is taken for a refused setting; other errors, such as a
        // missing device or no permission, end here with Qt's text. fail() does not return.
        if (m_port->error() != QSerialPort::UnsupportedOperationError)
            fail();
        // findRefusal() always throws, so the second attempt below is made for a pseudo-terminal
        // only.
        if (!pty)
            findRefusal(settings);
        applySettings(asPseudoTerminal(settings));
        if (!m_port->open(QIODevice::ReadWrite))
            fail();
        return Opening::Opened;
    }
    // A driver may take the settings and quietly run at others; a pty always
    // runs at 8 data bits and no parity.
    if (!pty) {
        if (const auto refused = PosixLine::refusedSetting(m_port->handle(), settings)) {
            // The device must not stay open at settings nobody asked for. The refused setting is
            // already held in a local, so closing first loses nothing.
            closeQuietly();
            throw RefusedSettingsError(*refused, settings);
        }
    }
    return Opening::Opened;
}

void QtSerialLine::fail()
{
    // Copied first, because clearError() resets the text.
    const QString reason = m_port->errorString();
    m_port->clearError();
    throw AppError(reason);
}

void QtSerialLine::findRefusal(const LineSettings &settings)
{
    // Which setting it was: open at the defaults, then set each.
    const QString reason = m_port->errorString();
    m_port->clearError();
    applySettings(LineSettings {});
    // When the device does not open at the defaults either, or then takes the settings one by one,
    // no single setting is to blame and the first opening's reason is thrown.
    if (m_port->open(QIODevice::ReadWrite)) {
        // Has to come before closing, since it works on the open handle.
        const auto refused = trySettings(settings);
        closeQuietly();
        if (refused)
            throw RefusedSettingsError(*refused, settings);
    }
    throw AppError(reason);
}

void QtSerialLine::applySettings(const LineSettings &settings)
{
    m_port->setBaudRate(settings.baud);
    m_port->setParity(toQt(settings.parity));
    m_port->setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits));
    m_port->setStopBits(toQtStopBits(settings.stopBits));
}

// Needs an open port. It stops at the first refusal, so the line may be left at a mix: when the
// baud is taken and the parity refused, the new baud runs with the old parity, data bits and stop
// bits. The last check finds a driver that accepted the calls but runs at other values.
std::optional<RefusedSettingsError::Setting> QtSerialLine::trySettings(const LineSettings &settings)
{
    using Setting = RefusedSettingsError::Setting;
    if (!m_port->setBaudRate(settings.baud))
        return Setting::Baud;
    if (!m_port->setParity(toQt(settings.parity)))
        return Setting::Parity;
    if (!m_port->setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)))
        return Setting::DataBits;
    if (!m_port->setStopBits(toQtStopBits(settings.stopBits)))
        return Setting::StopBits;
    return PosixLine::refusedSetting(m_port->handle(), settings);
}

void QtSerialLine::changeSettings(const LineSettings &settings)
{
    if (!m_port->isOpen())
        return;
    const auto refused = trySettings(settings);
    // A refusal leaves its error on the port; cleared here, it cannot be mistaken for the result
    // of a later call.
    m_port->clearError();
    if (!refused)
        return;
    // Only these two are replaced by asPseudoTerminal(). A refused baud or stop bits therefore
    // throws for a pseudo-terminal too.
    const bool ptyTakesIt = *refused == RefusedSettingsError::Setting::Parity
        || *refused == RefusedSettingsError::Setting::DataBits;
    if (ptyTakesIt && m_isPseudoTerminal(m_path)) {
        // As at an opening.
        applySettings(asPseudoTerminal(settings));
        m_port->clearError();
        return;
    }
    throw RefusedSettingsError(*refused, settings);
}

void QtSerialLine::close()
{
    // Dropping what waits also keeps close() from waiting for a slow line to
    // send it.
    m_closing = true;
    // The flag is already up because clear() can fail on a vanished device, and onError() would
    // report that as a loss. closeQuietly() takes it down again.
    if (m_port->isOpen())
        m_port->clear(QSerialPort::AllDirections);
    closeQuietly();
}

void QtSerialLine::closeQuietly()
{
    m_closing = true;
    m_port->close();
    m_closing = false;
    m_port->clearError();
}

bool QtSerialLine::isOpen() const
{
    return m_port->isOpen();
}

void QtSerialLine::setReadBufferSize(qint64 bytes)
{
    m_port->setReadBufferSize(bytes);
}

qint64 QtSerialLine::bytesAvailable() const
{
    return m_port->isOpen() ? m_port->bytesAvailable() : 0;
}

QByteArray QtSerialLine::read(qint64 bytes)
{
    if (!m_port->isOpen())
        return {};
    // A negative count takes the whole buffer.
    return bytes < 0 ? m_port->readAll() : m_port->read(bytes);
}

bool QtSerialLine::write(const QByteArray &bytes)
{
    // True means the bytes were queued whole, not that they have left; bytesToWrite() tells what
    // remains.
    return m_port->write(bytes) == bytes.size();
}

qint64 QtSerialLine::bytesToWrite() const
{
    if (!m_port->isOpen())
        return 0;
    // Two queues follow one another, Qt's and the driver's: 300 bytes in the first and 40 in the
    // second give 340.
    return m_port->bytesToWrite() + PosixLine::unsentInDriver(m_port->handle());
}

qint64 QtSerialLine::unreadBelow() const
{
    return m_port->isOpen() ? PosixLine::unreadInDriver(m_port->handle()) : 0;
}

void QtSerialLine::clearInput()
{
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Input);
}

void QtSerialLine::clearOutput()
{
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Output);
}

QString QtSerialLine::errorString() const
{
    return m_port->errorString();
}

bool QtSerialLine::setControlLines(const ControlLines &lines)
{
    return m_port->isOpen() && PosixLine::setControlLines(m_port->handle(), lines);
}

std::optional<ModemLines> QtSerialLine::modemLines() const
{
    if (!m_port->isOpen())
        return std::nullopt;
    return PosixLine::modemLines(m_port->handle());
}

void QtSerialLine::setBreak(bool on)
{
    if (m_port->isOpen())
        PosixLine::setBreak(m_port->handle(), on);
}

void QtSerialLine::onError(int error)
{
    // A vanished device (pty far end closed, adapter unplugged) keeps reporting
    // these errors in a tight loop until the port is closed.
    if (m_closing || !m_port->isOpen())
        return;
    // Other errors, such as a setting refused in trySettings(), leave the device in place and are
    // reported by the call that caused them.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError)
        emit lost();
}
