#pragma once

#include "core/apperror.h"
#include "core/linevalues.h"
#include "portdevices.h"
#include "settingsstring.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

// The program's one door to the serial line. Each call mirrors a property of
// the classic comm control the window was designed around: CommPort,
// Settings, PortOpen, InBufferSize, InBufferCount, OutBufferSize,
// OutBufferCount, InputLen, Input, Output and RThreshold, with OnComm as the
// comm() signal.
//
// Refusals (bad settings string, a port that cannot be opened, a read or
// write on a closed port) throw AppError with a message for the user.
class SerialPort : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setCommPort(int port) = 0;
    virtual int commPort() const = 0;

    // Given to a closed port, they are used by the next opening.
    virtual void setLineSettings(const LineSettings &settings) = 0;
    virtual LineSettings lineSettings() const = 0;
    // The same as the string "baud,parity,data,stop"; a refused string
    // leaves the old settings in force. settings() gives them back
    // normalised ("9600,e,08,1" reads "9600,E,8,1").
    void setSettings(const QString &settings);
    QString settings() const { return SettingsString::format(lineSettings()); }

    // Runs the open line at these settings without closing it, so DTR and
    // RTS do not drop. A setting the driver refuses throws
    // RefusedSettingsError as opening would (a pseudo-terminal takes what an
    // opening takes), and the line may run at part of them: close it then.
    // On a closed port the same as setLineSettings().
    virtual void changeLineSettings(const LineSettings &settings) = 0;

    virtual bool portOpen() const = 0;
    // Opening uses the device given to setDevice(), or, when none is, works
    // out afresh which device COMn is. A device whose driver
    // refuses a setting fails the open with RefusedSettingsError; only a
    // pseudo-terminal, which has no line to set, runs at 8 data bits and no
    // parity in its place. A network port's opening completes later: the
    // port opens then (portOpenChanged()) or raises openFailed(). Closing
    // drops the bytes of both buffers, and either call ends the wait for a
    // lost device or an opening under way.
    virtual void setPortOpen(bool open) = 0;

    // Most bytes that wait to be read; the rest stays with the driver.
    virtual void setInBufferSize(int bytes) = 0;
    // Bytes waiting; answers without failing while the port is closed.
    virtual int inBufferCount() const = 0;
    // Bytes the driver holds beyond those, not read yet because the program
    // was busy; 0 while closed.
    virtual int driverInCount() const = 0;
    // Both act on an open port only, except that clearInBuffer() also drops
    // the bytes kept from a lost device.
    virtual void clearInBuffer() = 0;
    virtual void clearOutBuffer() = 0;

    // How many bytes one input() takes at most; 0 takes all that wait.
    virtual void setInputLen(int bytes) = 0;
    // Throws on a closed port, unless bytes kept from a lost device wait.
    virtual QByteArray input() = 0;
    // Queues the bytes whole; they leave through the event loop.
    virtual void output(const QByteArray &bytes) = 0;

    // Nothing bounds the queue of unsent bytes but the sender: on a line
    // slower than the sender it grows without end. The sender holds back
    // while outBufferCount() is at outBufferSize(); the port only reports.
    virtual void setOutBufferSize(int bytes) = 0;
    virtual int outBufferSize() const = 0;
    // Bytes queued and not yet sent, the driver's queue included; 0 while closed.
    virtual int outBufferCount() const = 0;

    // comm() is raised once bytes have arrived while this is 1 or more.
    virtual void setRThreshold(int bytes) = 0;

    // What COMn stands for now, to hand to setDevice(). Asks the system.
    virtual ChosenDevice deviceFor(int port) const = 0;
    // The device the openings use from now on, and no other: when it is away
    // an opening fails with AbsentDeviceError. An empty path: each opening
    // works out which device COMn is.
    virtual void setDevice(const ChosenDevice &device) = 0;

    // The device of the open port, or of the lost one; empty otherwise.
    virtual QString devicePath() const = 0;
    // COM1 … COM16 (index 0 is COM1) as an opening would map them now, with
    // what the system knows of each adapter. Asks the system: not for every tick.
    virtual QList<PortDevice> portDevices() const = 0;

    // After deviceLost(): whether the same device is there again. Cheap
    // enough to ask a few times a second; a pulled USB adapter is found again
    // under a new node name by its serial number, and a different adapter is
    // never taken for it. A network address is only seen by connecting:
    // asking starts a connection now and then, and it is "returned" once one
    // is made.
    virtual bool deviceReturned() = 0;
    // Opens the lost device again where deviceReturned() found it, with the
    // settings in force, keeping the bytes kept from before the loss. False
    // while it is away or does not open yet (udev may still be setting it
    // up): ask again later.
    virtual bool reopen() = 0;
    // After deviceLost(): the device cannot come back by itself. A
    // pseudo-terminal that went away never does: the kernel gives its number
    // to the next pair made, someone else's. Only a link that now leads to
    // another node is followed; otherwise the caller's own opening is needed.
    virtual bool lostForGood() const = 0;
    // What the line has to say beside its state, for the lamp's tooltip: why
    // the last opening of a network port failed (with its address) or its
    // connection dropped, until the next opening or closing; a warning of its
    // server while open. Empty for a local device.
    virtual QString lineNote() const { return {}; }
    // Why the control lines cannot reach the far end, where a reason is
    // known (raw TCP); empty otherwise.
    virtual QString noLinesReason() const { return {}; }

    // DTR and RTS on the open line, now; a closed port takes them without
    // effect, and the kernel raises both at every opening: whoever owns the
    // choice hands it to each opening. A device without control lines takes
    // them without effect. Throws ControlLineError when a device with lines
    // does not set one.
    virtual void setControlLines(const ControlLines &lines) = 0;
    // The inputs of the open device, read now; nothing while the port is
    // closed or when the device has no control lines (a pseudo-terminal,
    // some USB adapters).
    virtual std::optional<ModemLines> modemLines() const = 0;
    // Holds the transmit line in the break state, or ends it; an open port
    // with control lines only.
    virtual void setBreak(bool on) = 0;

signals:
    void comm();
    // Every opening and closing, including the close after the device went away.
    void portOpenChanged(bool open);
    // The device of the open port went away (adapter pulled, far end gone):
    // raised once, right after portOpenChanged(false). The bytes read before
    // stay readable until taken, cleared, or the port is opened or closed.
    // It comes from within the port's own error handling: look for the
    // device again from a timer, not from a slot of this signal.
    void deviceLost();
    // An opening that setPortOpen(true) left under way (a network port's
    // connect) did not complete: what it would have thrown had it known at
    // once. The port stays closed and nothing is waited for; lineNote() says why.
    void openFailed();
};

// The device given to setDevice() is not there. The port waits for it as
// for a lost one (deviceReturned(), reopen()) until it is next opened or
// closed.
class AbsentDeviceError : public AppError
{
public:
    using AppError::AppError;
};

// A device with control lines would not set one.
class ControlLineError : public AppError
{
public:
    // "DTR" or "RTS".
    explicit ControlLineError(QStringView line);
};

// A driver would not run the line at a chosen setting.
class RefusedSettingsError : public AppError
{
public:
    enum class Setting { Baud, Parity, DataBits, StopBits };

    // The message names the setting and the value asked for, as the settings
    // column shows them ("校验位 MARK").
    RefusedSettingsError(Setting setting, const LineSettings &asked);

    Setting setting() const { return m_setting; }

private:
    Setting m_setting;
};
