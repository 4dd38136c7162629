#pragma once

#include "devicesearch.h"
#include "serialport.h"
#include "settingsstring.h"

#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class QSerialPort;

// SerialPort over Qt Serial Port. The only place that includes QSerialPort.
class SystemSerialPort final : public SerialPort
{
    Q_OBJECT

public:
    // What the port asks of the machine besides the device; a test puts
    // made-up adapters or a different answer about pseudo-terminals here.
    struct Host
    {
        PortDevices::SystemDevices devices = &SystemSerialPort::systemDevices;
        std::function<bool(const QString &path)> isPseudoTerminal =
            &SystemSerialPort::isPseudoTerminal;
    };

    explicit SystemSerialPort(QObject *parent = nullptr);
    explicit SystemSerialPort(Host host, QObject *parent = nullptr);
    ~SystemSerialPort() override;

    // COMn → device path, as given on the command line: each works as the
    // variable KERVALO_COMn would, and overrides it.
    void setPortPaths(const QMap<int, QString> &paths) { m_paths = paths; }

    void setCommPort(int port) override;
    int commPort() const override;
    void setLineSettings(const LineSettings &settings) override;
    LineSettings lineSettings() const override;
    void changeLineSettings(const LineSettings &settings) override;
    bool portOpen() const override;
    void setPortOpen(bool open) override;
    void setInBufferSize(int bytes) override;
    int inBufferCount() const override;
    int driverInCount() const override;
    void clearInBuffer() override;
    void clearOutBuffer() override;
    void setInputLen(int bytes) override;
    QByteArray input() override;
    void output(const QByteArray &bytes) override;
    void setOutBufferSize(int bytes) override;
    int outBufferSize() const override;
    int outBufferCount() const override;
    void setRThreshold(int bytes) override;
    ChosenDevice deviceFor(int port) const override;
    void setDevice(const ChosenDevice &device) override { m_chosen = device; }
    QString devicePath() const override;
    QList<PortDevice> portDevices() const override;
    bool deviceReturned() override;
    bool reopen() override;
    bool lostForGood() const override;
    void setControlLines(const ControlLines &lines) override;
    ControlLines controlLines() const override { return m_lines; }
    std::optional<ModemLines> modemLines() const override;
    void setBreak(bool on) override;

    // The serial devices of this machine, as Qt Serial Port reports them.
    static QList<PortDevice> systemDevices();
    // A Unix98 pseudo-terminal slave, links followed.
    static bool isPseudoTerminal(const QString &path);

private:
    void open();
    void openDevice(const QString &path);
    void applySettings(const LineSettings &settings);
    std::optional<RefusedSettingsError::Setting> trySettings();
    std::optional<RefusedSettingsError::Setting> readBack() const;
    // Right after each opening: the kernel has just raised DTR and RTS.
    void holdControlLines();
    // False where the device has no control lines; throws on other failures.
    bool driveControlLines();
    void close();
    void closeQuietly();
    void loseDevice();
    void onReadyRead();
    void onError(int error);

    Host m_host;
    QMap<int, QString> m_paths;
    std::unique_ptr<QSerialPort> m_port;
    LineSettings m_settings;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_inBufferSize = 0;
    int m_outBufferSize = 8192;
    ChosenDevice m_chosen; // by the caller, for every opening
    PortDevice m_device; // of the open or lost port
    bool m_byIdentity = false;
    std::optional<quint64> m_ptyNode; // device number, while a pseudo-terminal is open
    std::optional<DeviceSearch> m_search; // while the device is lost
    QByteArray m_kept; // read before the device was lost, not yet taken
    bool m_closing = false; // errors of a closing port are not a lost device
    ControlLines m_lines;
};
