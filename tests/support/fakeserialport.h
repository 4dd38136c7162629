#pragma once

#include "serial/serialport.h"

#include <QSet>
#include <QStringList>

// An in-memory serial port that records what it was asked and can fail a
// chosen call, for what a pseudo-terminal cannot show.
class FakeSerialPort final : public SerialPort
{
    Q_OBJECT

public:
    using SerialPort::SerialPort;

    void setCommPort(int port) override;
    int commPort() const override { return m_commPort; }
    void setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool portOpen() const override { return m_open; }
    void setPortOpen(bool open) override;
    void setInBufferSize(int bytes) override { m_inBufferSize = bytes; }
    int inBufferCount() const override;
    void clearInBuffer() override;
    void clearOutBuffer() override { }
    void setInputLen(int bytes) override { m_inputLen = bytes; }
    QByteArray input() override;
    void output(const QByteArray &bytes) override;
    void setRThreshold(int bytes) override { m_rThreshold = bytes; }

    // Bytes arrive from the device; raises comm() as the real port does.
    void feed(const QByteArray &bytes);

    // Names of calls that throw: "setCommPort", "setSettings", "open", "close",
    // "inBufferCount", "input", "output".
    QSet<QString> failing;
    // The output() that writes this byte (0-based, over the whole run) throws.
    qsizetype failOutputAtByte = -1;
    // Ports that do not exist: opening them throws.
    QSet<int> missingPorts;

    QStringList openedWith; // settings in force at each opening
    int closeCount = 0;
    QByteArray written;
    int outputCalls = 0;

private:
    void failIf(const QString &call) const;

    QString m_settings = QStringLiteral("9600,N,8,1");
    QByteArray m_waiting;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_inBufferSize = 0;
    bool m_open = false;
};
