#include "fakeserialport.h"

#include "app/apperror.h"
#include "serial/settingsstring.h"

using namespace Qt::Literals::StringLiterals;

void FakeSerialPort::failIf(const QString &call) const
{
    if (failing.contains(call))
        throw AppError(u"%1 failed"_s.arg(call));
}

void FakeSerialPort::setCommPort(int port)
{
    failIf(u"setCommPort"_s);
    m_commPort = port;
}

void FakeSerialPort::setSettings(const QString &settings)
{
    failIf(u"setSettings"_s);
    if (!SettingsString::parse(settings))
        throw AppError(u"Invalid property value"_s);
    m_settings = settings;
}

void FakeSerialPort::setPortOpen(bool open)
{
    if (open == m_open)
        return;
    if (open) {
        failIf(u"open"_s);
        if (m_commPort < 1 || missingPorts.contains(m_commPort))
            throw AppError(u"Port does not exist"_s);
        openedWith << m_settings;
    } else {
        failIf(u"close"_s);
        ++closeCount;
        m_waiting.clear();
    }
    m_open = open;
    emit portOpenChanged(open);
}

int FakeSerialPort::inBufferCount() const
{
    failIf(u"inBufferCount"_s);
    return m_open ? static_cast<int>(m_waiting.size()) : 0;
}

void FakeSerialPort::clearInBuffer()
{
    m_waiting.clear();
}

QByteArray FakeSerialPort::input()
{
    failIf(u"input"_s);
    const qsizetype n =
        m_inputLen > 0 ? qMin<qsizetype>(m_inputLen, m_waiting.size()) : m_waiting.size();
    const QByteArray out = m_waiting.left(n);
    m_waiting.remove(0, n);
    return out;
}

void FakeSerialPort::output(const QByteArray &bytes)
{
    failIf(u"output"_s);
    if (!m_open)
        throw AppError(u"Operation valid only when the port is open"_s);
    ++outputCalls;
    for (char byte : bytes) {
        if (written.size() == failOutputAtByte)
            throw AppError(u"Write failed"_s);
        written.append(byte);
    }
}

void FakeSerialPort::feed(const QByteArray &bytes)
{
    if (!m_open)
        return;
    m_waiting.append(bytes);
    if (m_rThreshold > 0)
        emit comm();
}
