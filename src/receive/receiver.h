#pragma once

#include "receivedisplay.h"

#include <QElapsedTimer>

#include <chrono>

class SerialPort;

// The receive display's tick: takes every byte that waits in the port and
// shows it. A lead byte whose second byte has not come waits without blocking
// until the line has been quiet for quietTime(), then shows alone.
class Receiver
{
public:
    struct Options
    {
        bool take = true; // the display runs and the port is wanted
        quint8 mode = ReceiveDisplay::Text;
        bool autoClear = true;
    };

    // Returns true while bytes still wait, so that another tick should follow.
    bool tick(SerialPort &port, ReceiveArea &area, const Options &options);
    // True when bytes wait in the port or here.
    bool waiting(const SerialPort &port) const;
    // Forgets the bytes taken but not shown yet (a lead byte).
    void dropWaiting() { m_queue.clear(); }

    // Bytes handled by the display since the start.
    quint64 bytesShown() const { return m_shown; }

    // A few character times at the port's line settings, and never less than
    // a USB adapter's delivery interval.
    static std::chrono::milliseconds quietTime(const QString &settings);

private:
    ReceiveQueue m_queue;
    QElapsedTimer m_sinceArrival;
    quint64 m_shown = 0;
};
