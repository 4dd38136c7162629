#include "portsession.h"

#include "app/apperror.h"
#include "settingsstring.h"

#include <QThread>

using namespace Qt::Literals::StringLiterals;

PortSession::PortSession(SerialPort *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{ }

PortSession::~PortSession() = default;

void PortSession::configure()
{
    SerialPort &port = *m_port;
    port.setInputLen(0); // each tick takes every byte that waits
    port.setInBufferSize(8192);
    port.clearInBuffer();
    port.clearOutBuffer();
    port.setCommPort(1);
    // Input always arrives as bytes, and no event is raised for the transmit side.
    port.setRThreshold(1);
    port.clearInBuffer();
    port.clearOutBuffer();
}

void PortSession::apply()
{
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
    if (!PortWanted) {
        setWanted(true);
        if (!m_port->portOpen())
            apply();
    } else {
        setWanted(false);
        if (m_port->portOpen())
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
