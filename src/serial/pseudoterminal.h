#pragma once

#include <QString>

// A pseudo-terminal pair made by this process, to play a serial device on:
// a program opens devicePath(), the maker reads and writes master(). The
// slave is held open in raw mode, so the master never reads a hang-up while
// the program has the port closed, the kernel neither echoes nor edits
// lines, and no pair made meanwhile can take the number. Both ends are
// non-blocking and closed on exec.
class PseudoTerminal
{
public:
    // Throws AppError with the system's reason when it cannot.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString devicePath() const { return m_path; }
    int master() const { return m_master; }
    // The held slave: its settings are those the program set.
    int slave() const { return m_slave; }
    // The far end goes away, as an unplugged adapter does.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
