#pragma once

#include "serialport.h"
#include "settingsstring.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

// One kind of line under the serial component: a local device
// (QtSerialLine) or a TCP connection to a port server (NetworkTransport). SystemSerialPort
// keeps the device (which one COMn is, the wait for a lost one, the reopening)
// and the buffers' bookkeeping; a transport only moves bytes and signals.
//
// What an implementation must do:
// - open(): start opening `address` at `settings`. Answer Opened when the line
//   is open on return, Pending when the result comes later from the event
//   loop (a TCP connect): then opened(), or openFailed() with the reason,
//   which the port takes as the opening's failure (or, for a lost line tried
//   again, as still away). Never block the window's thread. A failure known
//   at once throws AppError with the reason alone (the port names the port
//   and address around it), or RefusedSettingsError for a setting the far
//   end will not run.
// - close(): drop what waits in both directions and close; raise nothing.
//   Also ends a Pending opening.
// - read()/write(): bytes as they come and go, never transformed for the user
//   (a protocol's own escaping is the transport's business). write() queues
//   the bytes whole; false when it cannot, with errorString() saying why.
//   bytesToWrite() counts every byte not yet on the wire, the kernel's or
//   socket's queue included: the sender's bound relies on it.
// - readyRead() when bytes arrived; lost() once when the open line went away
//   by itself (unplugged, far end closed, connection dropped); the port keeps
//   what was read and retries through a new opening.
// - Where the far end has no control lines or they cannot reach it (a
//   pseudo-terminal, raw TCP): setControlLines() answers false, modemLines()
//   nothing, setBreak() does nothing. A line that exists and refuses throws
//   (ControlLineError for DTR and RTS).
// - carriesSettings(): false when line settings cannot reach the far end (raw
//   TCP): changeSettings() then only keeps them.
// No USB identity, node numbers or COMn mapping here: they are the port's.
class Transport : public QObject
{
    Q_OBJECT

public:
    enum class Opening { Opened, Pending };

    using QObject::QObject;

    virtual Opening open(const QString &address, const LineSettings &settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // On the open line; throws RefusedSettingsError, and the line may then
    // run at part of them.
    virtual void changeSettings(const LineSettings &settings) = 0;
    virtual bool carriesSettings() const { return true; }

    // Most bytes read ahead of read(); 0: no bound.
    virtual void setReadBufferSize(qint64 bytes) = 0;
    virtual qint64 bytesAvailable() const = 0;
    // At most `bytes`; all that waits when negative.
    virtual QByteArray read(qint64 bytes) = 0;
    virtual bool write(const QByteArray &bytes) = 0;
    virtual qint64 bytesToWrite() const = 0;
    // Bytes that arrived and wait below bytesAvailable(), in the kernel's or
    // the socket's queue: a busy program may not have read them yet.
    virtual qint64 unreadBelow() const { return 0; }
    virtual void clearInput() = 0;
    virtual void clearOutput() = 0;
    virtual QString errorString() const = 0;

    virtual bool setControlLines(const ControlLines &lines) = 0;
    virtual std::optional<ModemLines> modemLines() const = 0;
    virtual void setBreak(bool on) = 0;
    // Why the control lines cannot reach the far end, where a reason is known
    // (raw TCP); empty otherwise.
    virtual QString noLinesReason() const { return {}; }

signals:
    void readyRead();
    void opened();
    void openFailed(const QString &reason);
    void lost();
    // Something the user should know that does not stop the line (a server
    // that leaves commands unanswered): once for each kind and opening.
    void noted(const QString &text);
};
