#pragma once

#include "transport.h"

#include <functional>
#include <memory>

class QSerialPort;

// A local serial device through Qt Serial Port, the only file that includes
// it; what Qt does not offer goes to the kernel (PosixLine).
class QtSerialLine final : public Transport
{
    Q_OBJECT

public:
    using IsPseudoTerminal = std::function<bool(const QString &path)>;

    explicit QtSerialLine(IsPseudoTerminal isPseudoTerminal, QObject *parent = nullptr);
    ~QtSerialLine() override;

    // Only a pseudo-terminal, which has no line to set, runs at 8 data bits
    // and no parity in place of settings its driver refuses.
    Opening open(const QString &path, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    void changeSettings(const LineSettings &settings) override;
    void setReadBufferSize(qint64 bytes) override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 bytes) override;
    bool write(const QByteArray &bytes) override;
    qint64 bytesToWrite() const override;
    qint64 unreadBelow() const override;
    void clearInput() override;
    void clearOutput() override;
    QString errorString() const override;
    bool setControlLines(const ControlLines &lines) override;
    std::optional<ModemLines> modemLines() const override;
    void setBreak(bool on) override;

    // The serial devices of this machine, as Qt Serial Port reports them.
    static QList<PortDevice> systemDevices();

private:
    void applySettings(const LineSettings &settings);
    std::optional<RefusedSettingsError::Setting> trySettings(const LineSettings &settings);
    [[noreturn]] void fail();
    [[noreturn]] void findRefusal(const LineSettings &settings);
    void closeQuietly();
    void onError(int error);

    IsPseudoTerminal m_isPseudoTerminal;
    std::unique_ptr<QSerialPort> m_port;
    QString m_path;
    bool m_closing = false; // errors of a closing port are not a lost device
};
