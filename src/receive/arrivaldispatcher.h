#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class SerialPort;

// Hands each arrival on the line on, once: to every recorder (the capture, a
// session history), then to the display path, or, while something claims
// the line (a file transfer that must see the replies), to that alone.
// Bytes nobody takes now stay in the port: while the display is stopped and
// nothing claims the line, they wait there until deliver() is called again.
// The sinks run from the port's signal and must not throw: a failure of
// theirs is announced by a signal of their own.
class ArrivalDispatcher : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(const QByteArray &bytes)>;

    explicit ArrivalDispatcher(SerialPort &port, QObject *parent = nullptr);

    // The display path, and whether it takes bytes now.
    void setDisplay(Sink display, std::function<bool()> taking);
    // Sees every byte taken from the line, shown or claimed, in order.
    void addRecorder(Sink recorder);

    // From now on every arrival goes to sink alone, not to the display; a
    // claim replaces the one before. release() gives the line back.
    void claim(Sink sink);
    void release();
    bool isClaimed() const { return bool(m_claim); }
    // True while an arrival is being handed to the sinks.
    bool delivering() const { return m_delivering; }

    // Takes every byte that waits now and hands it on as one arrival; the
    // bytes taken, 0 when nobody takes any now.
    qsizetype deliver();

private:
    SerialPort &m_port;
    Sink m_display;
    std::function<bool()> m_displayTaking;
    QList<Sink> m_recorders;
    Sink m_claim;
    bool m_delivering = false;
};
