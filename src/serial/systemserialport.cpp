#include "systemserialport.h"

#include "app/apperror.h"
#include "portdevices.h"

#include <QProcessEnvironment>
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
    return QSerialPort::NoParity;
}

QString deviceFor(int port)
{
#ifdef Q_OS_WIN
    return port >= 1 ? u"COM%1"_s.arg(port) : QString();
#else
    return PortDevices::deviceFor(port, QProcessEnvironment::systemEnvironment(),
                                  &SystemSerialPort::systemPorts);
#endif
}

} // namespace

SystemSerialPort::SystemSerialPort(QObject *parent)
    : SerialPort(parent)
    , m_port(std::make_unique<QSerialPort>())
{
    connect(m_port.get(), &QSerialPort::readyRead, this, &SystemSerialPort::onReadyRead);
    connect(m_port.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(e); });
}

SystemSerialPort::~SystemSerialPort() = default;

QStringList SystemSerialPort::systemPorts()
{
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports << info.systemLocation();
    return ports;
}

void SystemSerialPort::setCommPort(int port)
{
    m_commPort = port;
}

int SystemSerialPort::commPort() const
{
    return m_commPort;
}

void SystemSerialPort::setSettings(const QString &settings)
{
    const auto parsed = SettingsString::parse(settings);
    if (!parsed)
        throw AppError(u"Invalid property value: \"%1\""_s.arg(settings));
    m_settings = *parsed;
}

QString SystemSerialPort::settings() const
{
    return SettingsString::format(m_settings);
}

bool SystemSerialPort::portOpen() const
{
    return m_port->isOpen();
}

void SystemSerialPort::setPortOpen(bool open)
{
    if (open == m_port->isOpen())
        return;
    if (open)
        this->open();
    else
        close();
}

void SystemSerialPort::open()
{
    const QString device = deviceFor(m_commPort);
    if (device.isEmpty())
        throw AppError(u"Port COM%1 does not exist"_s.arg(m_commPort));

    m_port->setPortName(device);
    m_port->setReadBufferSize(m_inBufferSize);
    // Settings given to a closed port are applied by open(); a virtual line
    // (pty) refuses some of them, so fall back to opening with what it takes.
    m_port->setBaudRate(m_settings.baud);
    m_port->setParity(toQt(m_settings.parity));
    m_port->setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits));
    m_port->setStopBits(m_settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const bool refusedSettings = m_port->error() == QSerialPort::UnsupportedOperationError;
        if (refusedSettings) {
            m_port->setParity(QSerialPort::NoParity);
            m_port->setDataBits(QSerialPort::Data8);
        }
        if (!refusedSettings || !m_port->open(QIODevice::ReadWrite)) {
            const QString reason = m_port->errorString();
            m_port->clearError();
            throw AppError(u"Cannot open COM%1 (%2): %3"_s.arg(m_commPort).arg(device, reason));
        }
    }
    emit portOpenChanged(true);
}

void SystemSerialPort::close()
{
    m_port->close();
    m_port->clearError();
    emit portOpenChanged(false);
}

void SystemSerialPort::setInBufferSize(int bytes)
{
    m_inBufferSize = bytes;
    m_port->setReadBufferSize(bytes);
}

int SystemSerialPort::inBufferCount() const
{
    return m_port->isOpen() ? static_cast<int>(m_port->bytesAvailable()) : 0;
}

void SystemSerialPort::clearInBuffer()
{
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
    if (!m_port->isOpen())
        throw AppError(u"Operation valid only when the port is open"_s);
    return m_inputLen > 0 ? m_port->read(m_inputLen) : m_port->readAll();
}

void SystemSerialPort::output(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        throw AppError(u"Operation valid only when the port is open"_s);
    if (m_port->write(bytes) != bytes.size())
        throw AppError(u"Cannot write to COM%1: %2"_s.arg(m_commPort).arg(m_port->errorString()));
}

void SystemSerialPort::setRThreshold(int bytes)
{
    m_rThreshold = bytes;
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
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
        && m_port->isOpen())
        close();
}
