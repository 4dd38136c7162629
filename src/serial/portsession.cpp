#include "portsession.h"

#include "core/apperror.h"
#include "settingsstring.h"

#include <QThread>

using namespace Qt::Literals::StringLiterals;

PortSession::PortSession(SerialPort *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    m_search.setInterval(kSearchInterval);
    connect(m_port.get(), &SerialPort::deviceLost, this, &PortSession::onDeviceLost);
    connect(&m_search, &QTimer::timeout, this, &PortSession::searchDevice);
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
    if (!m_missing || !m_port->deviceReturned() || !m_port->reopen())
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

void PortSession::apply()
{
    endSearch();
    SerialPort &port = *m_port;
    if (port.portOpen())
        port.setPortOpen(false);
    try {
        port.setSettings(SettingsString::build(BaudText, ParityText, DataBitsText, StopBitsText));
    } catch (const AppError &) {
        emit refused(u"设置不正确!请检查..."_s);
    }
    port.setCommPort(PortNumber);
    try {
        port.setPortOpen(true);
    } catch (const RefusedSettingsError &e) {
        // Never run the line at settings the user did not choose.
        setWanted(false);
        emit refused(e.message());
        return;
    } catch (const AppError &) {
        setWanted(false);
        emit refused(u"该串口不存在或串口被占用!请检查..."_s);
        return;
    }
    // Opened once more after a short pause, so the line starts afresh with
    // the settings in force.
    port.setPortOpen(false);
    QThread::msleep(10);
    port.setPortOpen(true);
    if (!PortWanted)
        port.setPortOpen(false);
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

void PortSession::setWanted(bool wanted)
{
    PortWanted = wanted;
    emit stateChanged(state());
}

void PortSession::choosePort(quint8 number)
{
    PortNumber = number;
    apply();
}

void PortSession::chooseBaud(const QString &text)
{
    BaudText = text;
    apply();
}

void PortSession::chooseParity(const QString &text)
{
    ParityText = text;
    apply();
}

void PortSession::chooseDataBits(const QString &text)
{
    DataBitsText = text;
    apply();
}

void PortSession::chooseStopBits(const QString &text)
{
    StopBitsText = text;
    apply();
}
