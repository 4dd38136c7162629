#pragma once

#include "serialport.h"
#include "settingsstring.h"

#include <memory>

class QSerialPort;

// SerialPort over Qt Serial Port. The only place that includes QSerialPort.
class SystemSerialPort final : public SerialPort
{
    Q_OBJECT

public:
    explicit SystemSerialPort(QObject *parent = nullptr);
    ~SystemSerialPort() override;

    void setCommPort(int port) override;
    int commPort() const override;
    void setSettings(const QString &settings) override;
    QString settings() const override;
    bool portOpen() const override;
    void setPortOpen(bool open) override;
    void setInBufferSize(int bytes) override;
    int inBufferCount() const override;
    void clearInBuffer() override;
    void clearOutBuffer() override;
    void setInputLen(int bytes) override;
    QByteArray input() override;
    void output(const QByteArray &bytes) override;
    void setRThreshold(int bytes) override;

    // The device paths of COM1 … COM16 on this machine, as the system reports them.
    static QStringList systemPorts();

private:
    void open();
    void close();
    void onReadyRead();
    void onError(int error);

    std::unique_ptr<QSerialPort> m_port;
    LineSettings m_settings;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_inBufferSize = 0;
};
