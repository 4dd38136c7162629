#pragma once

#include "linechoices.h"
#include "linesignals.h"
#include "serialport.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the lamp and the open button show: whether the user wants the port,
// and whether its device is there.
enum class PortState {
    Closed, // not wanted
    Open, // wanted
    Missing, // wanted, but the device went away: looked for until it is back
};

// The port as the user drives it: which port and settings are chosen,
// whether it is wanted open, and the opening itself. Owns the serial
// component (MSComm1) and is the only one to open, close or reopen it; the
// others read and write through port(). Failures the user is told about
// arrive as refused(); the window shows them.
class PortSession : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of port.
    explicit PortSession(SerialPort *port, QObject *parent = nullptr);
    ~PortSession() override;

    SerialPort &port() const { return *m_port; }

    // DTR, RTS, the break and the modem inputs; handed to every opening.
    LineSignals &lineSignals() { return m_signals; }
    const LineSignals &lineSignals() const { return m_signals; }

    // How often a missing device is looked for.
    static constexpr std::chrono::milliseconds kSearchInterval { 250 };

    bool portWanted() const { return PortWanted; }
    PortState state() const;
    // "COM3 (/dev/ttyUSB0)": the port and, where known, its device.
    QString portName() const;
    // While the device is missing: "COM3 (/dev/ttyUSB0) 的设备已断开,正在等待它
    // 重新连接", or "… 的设备已关闭" for one that cannot come back by itself.
    QString missingText() const;
    quint8 portNumber() const { return PortNumber; }
    // The settings as the boxes hold them.
    const ChosenLine &chosenLine() const { return m_chosen; }
    // The settings in force: those of the boxes as last accepted.
    const LineSettings &lineSettings() const { return m_line; }

    // The component's start-up configuration, in its order.
    void configure();
    // The port and settings the first apply() opens, as if chosen in the boxes.
    void preset(quint8 portNumber, const LineSettings &line);
    // Hands the settings to the component and opens the port; when it cannot
    // be opened the port is no longer wanted, also when the component tells
    // so later (a network port's connect).
    void apply();
    // The open button: wanted ↔ not wanted, opening or closing to match.
    void toggleWanted();
    // Drops every received byte not yet taken, those kept from a lost device
    // included.
    void dropReceived();

    // A choice in one of the settings boxes, then apply(). Picking a port
    // also works out afresh which device it stands for. Nothing: the box
    // holds what the line cannot take (LineChoices reads a box's text).
    void choosePort(quint8 number);
    void chooseBaud(std::optional<int> baud);
    void chooseParity(std::optional<LineSettings::Parity> parity);
    void chooseDataBits(std::optional<int> bits);
    void chooseStopBits(std::optional<int> bits);

signals:
    void stateChanged(PortState state);
    // A failure of the settings, of the opening or of a line signal, as the
    // user reads it.
    void refused(const QString &message);
    // DTR, RTS, a break, the port opened or closed, or a modem input changed
    // while watched: what the line's signals show may have changed.
    void lineSignalsChanged();

private:
    enum class Opening {
        Afresh, // opened as chosen
        Again, // an open port closed and opened
        Returned, // the lost device, where it was found again
    };
    // Every opening goes through here, handing the component first what must
    // hold across a reopen: the settings in force and the chosen device (DTR
    // and RTS follow each opening, onPortOpenChanged()). False when it did
    // not open: an Afresh failure is told to the user and ends the wish.
    bool open(Opening how);
    // With the port open, wanted and still on the chosen port: the settings
    // go to the open line, which is not closed, so DTR and RTS do not pulse.
    // False when the settings must take the opening path (a refused setting
    // gets its message and the port closed there).
    bool applyToOpenLine(const std::optional<LineSettings> &line);
    // Every opening, also one that completes later: the line signals go to
    // it, and a missing device that opened is back.
    void onPortOpenChanged(bool open);
    // Not wanted from now on, so nothing is sent meanwhile; the message is
    // shown before the lamp changes.
    void refuse(const QString &message);
    void setWanted(bool wanted);
    void onDeviceLost();
    void searchDevice();
    // A choice of the user ends the wait for a missing device.
    void endSearch();
    // The device of the port, fixed at the first opening after a pick.
    const ChosenDevice &chosenDevice();

    std::unique_ptr<SerialPort> m_port;
    LineSignals m_signals;
    QTimer m_search;
    bool m_missing = false;
    bool PortWanted = true;
    quint8 PortNumber = 1; // 1 = COM1 … 16 = COM16; 0 when no item of U_Port is selected
    ChosenLine m_chosen;
    LineSettings m_line;
    // What the port was picked on (at start-up, or when the user picks a
    // port): every opening, reopenings included, uses it and no other, so an
    // adapter pulled or plugged meanwhile cannot take its place. Empty: not
    // fixed yet, or the port had no device then.
    ChosenDevice m_device;
};
