#pragma once

#include "devicesearch.h"
#include "serialport.h"
#include "settingsstring.h"
#include "transport.h"

#include <QElapsedTimer>
#include <QMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The serial component over a Transport: which device COMn is, the buffers'
// bookkeeping, and the device kept across its loss (the wait for it, the
// reopening, the bytes read before). What is known only of a local device,
// its USB identity and its node number, lives here and not in the transport.
class SystemSerialPort final : public SerialPort
{
    Q_OBJECT

public:
    // What the port asks of the machine besides the device; a test puts
    // made-up adapters, a different answer about pseudo-terminals or a
    // transport of its own here.
    struct Host
    {
        PortDevices::SystemDevices devices = &SystemSerialPort::systemDevices;
        std::function<bool(const QString &path)> isPseudoTerminal =
            &SystemSerialPort::isPseudoTerminal;
        // The line for a device path or an address, made at each opening;
        // none given: a local device (QtSerialLine).
        std::function<std::unique_ptr<Transport>(const QString &address)> makeTransport;
    };

    // A lost network port is tried again at once, then at intervals that
    // double up to this.
    static constexpr std::chrono::milliseconds kMaxRetryWait { 5000 };

    explicit SystemSerialPort(QObject *parent = nullptr);
    explicit SystemSerialPort(Host host, QObject *parent = nullptr);
    ~SystemSerialPort() override;

    // COMn → device path, as given on the command line: each works as the
    // variable KERVALO_COMn would, and overrides it.
    void setPortPaths(const QMap<int, QString> &paths) { m_paths = paths; }

    void setCommPort(int port) override { m_commPort = port; }
    int commPort() const override { return m_commPort; }
    void setLineSettings(const LineSettings &settings) override { m_settings = settings; }
    LineSettings lineSettings() const override { return m_settings; }
    void changeLineSettings(const LineSettings &settings) override;
    bool portOpen() const override;
    void setPortOpen(bool open) override;
    void setInBufferSize(int bytes) override;
    int inBufferCount() const override;
    int driverInCount() const override;
    void clearInBuffer() override;
    void clearOutBuffer() override;
    void setInputLen(int bytes) override { m_inputLen = bytes; }
    QByteArray input() override;
    void output(const QByteArray &bytes) override;
    void setOutBufferSize(int bytes) override { m_outBufferSize = bytes; }
    int outBufferSize() const override { return m_outBufferSize; }
    int outBufferCount() const override;
    void setRThreshold(int bytes) override { m_rThreshold = bytes; }
    ChosenDevice deviceFor(int port) const override;
    void setDevice(const ChosenDevice &device) override { m_chosen = device; }
    QString devicePath() const override;
    QList<PortDevice> portDevices() const override;
    bool deviceReturned() override;
    bool reopen() override;
    bool lostForGood() const override;
    QString lineNote() const override;
    QString noLinesReason() const override;
    void setControlLines(const ControlLines &lines) override;
    std::optional<ModemLines> modemLines() const override;
    void setBreak(bool on) override;

    // The serial devices of this machine, as Qt Serial Port reports them.
    static QList<PortDevice> systemDevices();
    // A Unix98 pseudo-terminal slave, links followed.
    static bool isPseudoTerminal(const QString &path);

private:
    void open();
    // The line at path, opened with the settings in force; false while the
    // opening is still under way.
    bool openLine(const QString &path);
    void useLine(std::unique_ptr<Transport> line);
    void close();
    void loseDevice();
    void onOpened();
    void onOpenFailed();
    void onReadyRead();
    // An address is tried again at growing intervals, not at every look.
    bool retryDue() const;
    void retried();

    Host m_host;
    QMap<int, QString> m_paths;
    std::unique_ptr<Transport> m_line;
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
    // The path of an opening still under way: the caller's, or while an
    // address is lost, deviceReturned()'s new connection.
    QString m_pending;
    QByteArray m_kept; // read before the device was lost, not yet taken
    QString m_failure; // why a network port's last opening failed or it dropped
    QString m_warning; // of the server, once for each opening
    QElapsedTimer m_sinceRetry; // of a lost address
    std::chrono::milliseconds m_retryWait { 0 };
};
