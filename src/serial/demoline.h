#pragma once

#include "pseudoterminal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// A private echo line for trying the program without an adapter: a
// pseudo-terminal pair made by this process, whose far end sends back every
// byte it receives. It lives and ends with the program, so its device can
// only be this pair: the kernel gives the number to no one else while the
// far end is held, and nothing of it outlives a crash.
class DemoLine : public QObject
{
    Q_OBJECT

public:
    // Makes the pair; throws AppError with a message when it cannot.
    DemoLine();
    ~DemoLine() override;

    // The device the program opens as its port.
    QString devicePath() const { return m_pty.devicePath(); }
    // Echoes from the event loop from now on (needs the application).
    void start();

private:
    void onReadable();
    void onWritable();

    PseudoTerminal m_pty;
    QByteArray m_unsent; // echoed bytes the line has not taken yet
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
};
