#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The program's one door to the serial line. Each call mirrors a property of
// the classic comm control the window was designed around: CommPort,
// Settings, PortOpen, InBufferSize, InBufferCount, InputLen, Input, Output
// and RThreshold, with OnComm as the comm() signal.
//
// Refusals (bad settings string, a port that cannot be opened, a write to a
// closed port) throw AppError with a message for the user.
class SerialPort : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setCommPort(int port) = 0;
    virtual int commPort() const = 0;

    // "baud,parity,data,stop"; a refused string leaves the old settings in force.
    virtual void setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;

    virtual bool portOpen() const = 0;
    virtual void setPortOpen(bool open) = 0;

    // Most bytes that wait to be read; the rest stays with the driver.
    virtual void setInBufferSize(int bytes) = 0;
    // Bytes waiting; answers without failing while the port is closed.
    virtual int inBufferCount() const = 0;
    virtual void clearInBuffer() = 0;
    virtual void clearOutBuffer() = 0;

    // How many bytes one input() takes at most; 0 takes all that wait.
    virtual void setInputLen(int bytes) = 0;
    virtual QByteArray input() = 0;
    virtual void output(const QByteArray &bytes) = 0;

    // comm() is raised once bytes have arrived while this is 1 or more.
    virtual void setRThreshold(int bytes) = 0;

signals:
    void comm();
    // Every opening and closing, including the close after the device went away.
    void portOpenChanged(bool open);
};
