#pragma once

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
    QString devicePath() const { return m_path; }
    // Echoes from the event loop from now on (needs the application).
    void start();

private:
    void onReadable();
    void onWritable();

    int m_master = -1;
    // Held so that the far end never reads an end of line while the program
    // has the port closed; it also fixes the line in raw mode.
    int m_device = -1;
    QString m_path;
    QByteArray m_unsent; // echoed bytes the line has not taken yet
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
};
