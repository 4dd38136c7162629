#pragma once

#include "serialport.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The line's signals as the user drives them: DTR and RTS as chosen, the
// break, and the watch of the modem inputs. The one owner of DTR and RTS:
// the kernel raises both at every opening, and the session hands them to the
// line right after each one (handToOpening()).
class LineSignals : public QObject
{
    Q_OBJECT

public:
    explicit LineSignals(SerialPort &port, QObject *parent = nullptr);

    // How long a break holds the line.
    static constexpr std::chrono::milliseconds kBreakLength { 250 };
    // How often the modem inputs are read while someone watches them.
    static constexpr std::chrono::milliseconds kModemPoll { 100 };

    // DTR and RTS as chosen (both on unless the user turns them off); they
    // hold at every opening and reopening.
    const ControlLines &controlLines() const { return m_lines; }
    void setDtr(bool on);
    void setRts(bool on);
    // Right after an opening: the chosen DTR and RTS go to the line. A line
    // that cannot be set is told as from the menu, unless that same failure
    // was the last one told.
    void handToOpening();

    // A break of kBreakLength on the open line; the window goes on meanwhile.
    void sendBreak();
    bool breakRunning() const { return m_break.isActive(); }

    // The modem inputs read now; nothing while closed or without control lines.
    std::optional<ModemLines> modemLines() const { return m_port.modemLines(); }
    // The inputs are read every kModemPoll, and a change announced, for as
    // long as whileLooked answers true (no function: stop now); nobody
    // looking, an idle program never wakes for them.
    void watchModemLines(std::function<bool()> whileLooked);

signals:
    // A line or the break could not be set, as the user reads it.
    void refused(const QString &message);
    // DTR, RTS, a break, or a modem input changed while watched.
    void changed();

private:
    void drive();
    void endBreak();
    void pollModemLines();

    SerialPort &m_port;
    ControlLines m_lines;
    QString m_told; // the failure to set a line told last; empty after a success
    QTimer m_break;
    QTimer m_modemPoll;
    std::optional<ModemLines> m_modemSeen; // as last read while watched
    std::function<bool()> m_modemLooked;
};
