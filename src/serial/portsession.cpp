#include "portsession.h"

#include "core/apperror.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoPort = u"该串口不存在或串口被占用!请检查..."_s;
const QString kBadSettings = u"设置不正确!请检查..."_s;

} // namespace

PortSession::PortSession(SerialPort *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_signals(*m_port)
{
    m_search.setInterval(kSearchInterval);
    connect(m_port.get(), &SerialPort::deviceLost, this, &PortSession::onDeviceLost);
    // An opening that completed later fails as one that failed at once.
    connect(m_port.get(), &SerialPort::openFailed, this, [this] { refuse(kNoPort); });
    connect(&m_search, &QTimer::timeout, this, &PortSession::searchDevice);
    connect(m_port.get(), &SerialPort::portOpenChanged, this, &PortSession::onPortOpenChanged);
    connect(m_port.get(), &SerialPort::portOpenChanged, this, &PortSession::lineSignalsChanged);
    connect(&m_signals, &LineSignals::changed, this, &PortSession::lineSignalsChanged);
    connect(&m_signals, &LineSignals::refused, this, &PortSession::refused);
}

PortState PortSession::state() const
{
    if (!PortWanted)
        return PortState::Closed;
    return m_missing ? PortState::Missing : PortState::Open;
}

QString PortSession::portName() const
{
    const QString device = m_port->devicePath();
    const QString port = u"COM%1"_s.arg(m_port->commPort());
    return device.isEmpty() ? port : u"%1 (%2)"_s.arg(port, device);
}

QString PortSession::missingText() const
{
    // A pseudo-terminal that went away is not waited for.
    return m_port->lostForGood() ? u"%1 的设备已关闭"_s.arg(portName())
                                 : u"%1 的设备已断开,正在等待它重新连接"_s.arg(portName());
}

void PortSession::onDeviceLost()
{
    // The component has closed the port; a port nobody wants is not waited for.
    if (!PortWanted)
        return;
    m_missing = true;
    m_search.start();
    emit stateChanged(state());
}

void PortSession::searchDevice()
{
    if (m_missing && m_port->deviceReturned())
        open(Opening::Returned);
}

void PortSession::onPortOpenChanged(bool open)
{
    if (!open)
        return;
    m_signals.handToOpening();
    if (!PortWanted) {
        // An opening that completed later, made only to find the port there
        // (apply()): closed once everyone has heard it open.
        QTimer::singleShot(0, this, [this] {
            if (!PortWanted && m_port->portOpen())
                m_port->setPortOpen(false);
        });
        return;
    }
    if (!m_missing)
        return;
    m_missing = false;
    m_search.stop();
    emit stateChanged(state());
}

void PortSession::endSearch()
{
    m_search.stop();
    if (!m_missing)
        return;
    m_missing = false;
    emit stateChanged(state());
}

PortSession::~PortSession() = default;

void PortSession::configure()
{
    SerialPort &port = *m_port;
    port.setInputLen(0); // each tick takes every byte that waits
    port.setInBufferSize(8192);
    port.clearInBuffer();
    // Unsent bytes beyond this hold the sender back.
    port.setOutBufferSize(8192);
    port.clearOutBuffer();
    port.setCommPort(1);
    // Input always arrives as bytes, and no event is raised for the transmit side.
    port.setRThreshold(1);
    port.clearInBuffer();
    port.clearOutBuffer();
}

void PortSession::preset(quint8 portNumber, const LineSettings &line)
{
    PortNumber = portNumber;
    m_chosen = ChosenLine(line);
}

void PortSession::apply()
{
    // New settings while the device is away wait for it: nothing else is
    // opened in its place, a pseudo-terminal's old number above all. A pick
    // has cleared the device, and ends the wait.
    const bool awaited = m_missing && !m_device.device.path.isEmpty();
    if (!awaited)
        endSearch();
    const std::optional<LineSettings> line = m_chosen.settings();
    if (applyToOpenLine(line))
        return;
    if (m_port->portOpen())
        m_port->setPortOpen(false);
    if (line)
        m_line = *line;
    else
        emit refused(kBadSettings);
    m_port->setCommPort(PortNumber);
    if (awaited)
        return;
    // One still under way is closed when it opens (onPortOpenChanged()).
    if (open(Opening::Afresh) && !PortWanted && m_port->portOpen())
        m_port->setPortOpen(false);
}

bool PortSession::applyToOpenLine(const std::optional<LineSettings> &line)
{
    if (!PortWanted || !m_port->portOpen() || PortNumber != m_port->commPort())
        return false;
    if (!line) {
        // The settings in force stay on the line.
        emit refused(kBadSettings);
        return true;
    }
    try {
        m_port->changeLineSettings(*line);
    } catch (const AppError &) {
        return false;
    }
    m_line = *line;
    return true;
}

bool PortSession::open(Opening how)
{
    SerialPort &port = *m_port;
    port.setLineSettings(m_line);
    port.setDevice(chosenDevice());
    switch (how) {
    case Opening::Returned:
        return port.reopen();
    case Opening::Again:
        port.setPortOpen(false);
        try {
            port.setPortOpen(true);
        } catch (const AbsentDeviceError &) {
            onDeviceLost();
            return false;
        }
        return true;
    case Opening::Afresh:
        break;
    }
    try {
        port.setPortOpen(true);
    } catch (const RefusedSettingsError &e) {
        // Never run the line at settings the user did not choose.
        refuse(e.message());
        return false;
    } catch (const AbsentDeviceError &) {
        // The device the port was picked on is away: waited for while wanted.
        if (PortWanted) {
            onDeviceLost();
            return false;
        }
        port.setPortOpen(false); // ends the component's wait
        refuse(kNoPort);
        return false;
    } catch (const AppError &) {
        refuse(kNoPort);
        return false;
    }
    return true;
}

void PortSession::refuse(const QString &message)
{
    PortWanted = false;
    emit refused(message);
    emit stateChanged(state());
}

void PortSession::toggleWanted()
{
    endSearch();
    if (!PortWanted) {
        setWanted(true);
        if (!m_port->portOpen())
            apply();
    } else {
        setWanted(false);
        // Also ends the component's wait for a lost device.
        m_port->setPortOpen(false);
    }
}

void PortSession::dropReceived()
{
    // The kernel keeps its queue across a reopen: clearing empties that too,
    // and the bytes kept from a device that went away.
    if (m_port->portOpen())
        open(Opening::Again);
    m_port->clearInBuffer();
}

void PortSession::setWanted(bool wanted)
{
    PortWanted = wanted;
    emit stateChanged(state());
}

void PortSession::choosePort(quint8 number)
{
    PortNumber = number;
    m_device = {};
    // A port picked is a device chosen: it is opened afresh, even the same one.
    if (m_port->portOpen())
        m_port->setPortOpen(false);
    apply();
}

const ChosenDevice &PortSession::chosenDevice()
{
    if (m_device.device.path.isEmpty())
        m_device = m_port->deviceFor(PortNumber);
    return m_device;
}

void PortSession::chooseBaud(std::optional<int> baud)
{
    m_chosen.baud = baud;
    apply();
}

void PortSession::chooseParity(std::optional<LineSettings::Parity> parity)
{
    m_chosen.parity = parity;
    apply();
}

void PortSession::chooseDataBits(std::optional<int> bits)
{
    m_chosen.dataBits = bits;
    apply();
}

void PortSession::chooseStopBits(std::optional<int> bits)
{
    m_chosen.stopBits = bits;
    apply();
}
