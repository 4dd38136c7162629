#pragma once

#include "serial/serialport.h"
#include "serial/settingsstring.h"

#include <QSet>
#include <QStringList>

// An in-memory serial port that records what it was asked and can fail a
// chosen call, for what a pseudo-terminal cannot show. It answers like the
// system port: the interface test runs against both.
class FakeSerialPort final : public SerialPort
{
    Q_OBJECT

public:
    explicit FakeSerialPort(QObject *parent = nullptr);

    void setCommPort(int port) override;
    int commPort() const override { return m_commPort; }
    void setLineSettings(const LineSettings &settings) override;
    LineSettings lineSettings() const override { return m_settings; }
    void changeLineSettings(const LineSettings &settings) override;
    bool portOpen() const override { return m_open; }
    void setPortOpen(bool open) override;
    void setInBufferSize(int bytes) override { m_inBufferSize = bytes; }
    int inBufferCount() const override;
    int driverInCount() const override { return m_open ? driverHolds : 0; }
    void clearInBuffer() override;
    void clearOutBuffer() override;
    void setInputLen(int bytes) override { m_inputLen = bytes; }
    QByteArray input() override;
    void output(const QByteArray &bytes) override;
    void setOutBufferSize(int bytes) override { m_outBufferSize = bytes; }
    int outBufferSize() const override { return m_outBufferSize; }
    int outBufferCount() const override { return int(m_unsent.size()); }
    void setRThreshold(int bytes) override { m_rThreshold = bytes; }
    ChosenDevice deviceFor(int port) const override;
    void setDevice(const ChosenDevice &device) override { chosen = device; }
    QString devicePath() const override;
    QList<PortDevice> portDevices() const override;
    bool deviceReturned() override;
    bool reopen() override;
    // The fake's device is no pseudo-terminal node: returnDevice() brings it back.
    bool lostForGood() const override { return false; }
    void setControlLines(const ControlLines &lines) override;
    std::optional<ModemLines> modemLines() const override;
    void setBreak(bool on) override;

    // Bytes arrive from the device; raises comm() as the real port does.
    void feed(const QByteArray &bytes);
    // Bytes the driver holds that the program has not read yet.
    int driverHolds = 0;

    // The adapter is pulled: an open port closes, keeping what it had read,
    // dropping what it had not sent, and raises deviceLost().
    void loseDevice();
    // The adapter is plugged back: deviceReturned() turns true, reopen() opens.
    void returnDevice();

    // A line that sends nothing: output() queues in outBufferCount() until
    // drain() lets bytes through to `written`.
    bool stalled = false;
    void drain(qsizetype bytes = -1);

    // A driver that refuses a value, given as the settings string spells it
    // ({ Parity, "M" }): opening with it fails with RefusedSettingsError, but
    // on a pseudo-terminal a refused parity or data bits runs at N and 8.
    struct Refusal
    {
        RefusedSettingsError::Setting setting;
        QString value;
    };
    QList<Refusal> refusals;
    bool pseudoTerminal = false;

    // Whether the device has control lines; a pseudo-terminal has none.
    bool hasControlLines = true;
    // What the device drives on its inputs.
    ModemLines inputs;

    // Names of calls that throw: "setCommPort", "setLineSettings", "open",
    // "close", "inBufferCount", "input", "output", "DTR", "RTS" (setting the
    // line on a device that has it), "break"; "reopen" makes reopen() fail.
    QSet<QString> failing;
    // The output() that writes this byte (0-based, over the whole run) throws.
    qsizetype failOutputAtByte = -1;
    // Ports that do not exist: opening them throws.
    QSet<int> missingPorts;
    // COM1 … COM16 as the system would report them; a missing port has no path.
    QList<PortDevice> devices;
    // Given by setDevice(): when set, opening fails with AbsentDeviceError
    // while no present port has its path, and waits for returnDevice().
    ChosenDevice chosen;

    QStringList openedWith; // settings in force at each opening, reopenings included
    QList<ControlLines> linesAtOpen; // DTR and RTS first set after each opening
    QStringList changedLive; // settings changed on the open line
    // What the line did, in order: "DTR off", "RTS on", "break on", "break off".
    QStringList lineEvents;
    int closeCount = 0;
    QByteArray written; // what reached the device
    int outputCalls = 0;

private:
    void failIf(const QString &call) const;
    void checkRefusals() const;
    bool exists(int port) const;
    bool chosenPresent() const;

    LineSettings m_settings;
    bool m_justOpened = false; // the next DTR and RTS are those right after an opening
    QByteArray m_waiting;
    QByteArray m_unsent;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_inBufferSize = 0;
    int m_outBufferSize = 8192;
    bool m_open = false;
    bool m_lost = false;
    bool m_deviceBack = false;
    int m_devicePort = 0; // port of the open or lost device
};
