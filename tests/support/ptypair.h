#pragma once

#include "serial/pseudoterminal.h"

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair that plays a serial device: the program opens
// devicePath(), the test reads and writes the master side.
class PtyPair
{
public:
    QString devicePath() const { return m_pty.devicePath(); }
    // The master side's descriptor (non-blocking), for a test that plays a
    // protocol on it with its own loop.
    int masterHandle() const { return m_pty.master(); }

    void write(const QByteArray &bytes);
    // Reads until `count` bytes came or `timeoutMs` passed since the last byte.
    QByteArray read(int count, int timeoutMs = 2000);
    // What has arrived by now, waiting at most `settleMs` for more.
    QByteArray readAvailable(int settleMs = 50);
    // Reads while the event loop runs (a window's writes leave through it)
    // until `count` bytes came or `timeoutMs` passed.
    QByteArray readWhileEventsRun(qsizetype count, int timeoutMs);
    // The line's speed code as the program set it (B9600 …), read with tcgetattr.
    unsigned int speedCode() const;
    // The line's control flags (CSIZE, PARENB, PARODD, CSTOPB …) as set.
    unsigned int controlFlags() const;
    // The device goes away, as an unplugged adapter does.
    void closeMaster() { m_pty.closeMaster(); }

private:
    PseudoTerminal m_pty;
};

// Maps COM ports to devices for the program: sets KERVALO_COMn for the given
// ports and clears the others, so no test ever opens a system port.
void mapPorts(std::initializer_list<std::pair<int, QString>> ports);
