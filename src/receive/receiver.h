#pragma once

#include "arrivaldispatcher.h"
#include "capture/capture.h"
#include "pendingbytes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class PortSession;
struct LineSettings;

// The receive display's loop. Owns the receive area, the capture, the
// dispatcher that hands it each arrival, and Timer1, which ticks only while
// received bytes wait: each arrival is shown at once, an opening with bytes
// queued starts Timer1, and each tick re-arms it while bytes remain to be
// shown, so an idle line costs nothing. A lead byte whose second byte has
// not come waits without blocking until the line has been quiet for
// quietTime(), then shows alone.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // Reads the session's port; stopping the display has the session drop
    // what was not taken.
    explicit Receiver(PortSession &session, QObject *parent = nullptr);

    ReceiveArea &area() { return m_area; }
    const ReceiveArea &area() const { return m_area; }
    QTimer &timer() { return m_timer1; }
    // Every byte taken from the line, shown or claimed, also goes to the
    // capture while one runs.
    Capture &capture() { return m_capture; }
    const Capture &capture() const { return m_capture; }
    // Where a transfer claims the line and a recorder subscribes.
    ArrivalDispatcher &arrivals() { return m_arrivals; }
    const ArrivalDispatcher &arrivals() const { return m_arrivals; }

    bool displayOn() const { return DisplayOn; }
    DisplayRules::Mode displayMode() const { return DisplayMode; }
    void setDisplayMode(DisplayRules::Mode mode) { DisplayMode = mode; }

    // T_AutoClear: the area is cleared once it grows past 62 rows.
    void setAutoClear(bool on) { m_autoClear = on; }
    bool autoClear() const { return m_autoClear; }

    // The echo of sent data: while on, the bytes the program writes to the
    // line show among the received ones, marked as sent, in the order they
    // went out; they count as no received bytes and no rows for automatic
    // clearing. Off at start.
    void setEchoSent(bool on);
    bool echoSent() const { return m_echoSent; }
    // Bytes just written to the line. Shown while the echo and the display
    // are on and nothing claims the line (a transfer's bytes are its
    // protocol's, as are the replies it takes).
    void echo(const QByteArray &bytes);

    // Time stamps at the start of lines and lines cut by silence; a change
    // applies from the next line.
    const LineMarks &lineMarks() const { return m_lineMarks; }
    void setTimestamps(bool on);
    // 0 turns the cut off; otherwise kMinFrameGap to kMaxFrameGap.
    void setFrameGap(std::chrono::milliseconds gap);
    // Where a tick's arrival time comes from; tests set their own.
    void setClock(std::function<Arrival()> clock) { m_clock = std::move(clock); }

    // One tick of Timer1: the bytes that waited in the port (after an
    // opening, or while the display was stopped) come as an arrival, and
    // what waits in the display is shown. Bytes are taken for the display
    // only while it is on and the port is wanted.
    void tick();
    // Stopping drops every byte that arrived but was not shown; continuing
    // shows what came while stopped.
    void setDisplayOn(bool on);
    // Empties the receive area.
    void clear() { m_area.clear(); }

    // Received bytes handled by the display since the start.
    quint64 bytesShown() const { return m_shown - m_queue.sentShown(); }
    // Sent bytes the echo showed since the start.
    quint64 sentBytesShown() const { return m_queue.sentShown(); }

    // A few character times at these line settings, and never less than a
    // USB adapter's delivery interval.
    static std::chrono::milliseconds quietTime(const LineSettings &line);

signals:
    void lineMarksChanged();
    void echoSentChanged();

private:
    // The display path of an arrival.
    void take(const QByteArray &bytes);
    void record(const QByteArray &bytes);
    // Shows what waits, trims the area and re-arms Timer1 while bytes wait.
    void show();
    void startTicks();
    bool waiting() const;

    PortSession &m_session;
    ReceiveArea m_area;
    QTimer m_timer1;
    bool DisplayOn = true;
    DisplayRules::Mode DisplayMode = DisplayRules::Mode::Text;
    bool m_autoClear = false;
    PendingBytes m_queue;
    Capture m_capture;
    ArrivalDispatcher m_arrivals;
    bool m_ticking = false; // a tick shows what it took once, at its end
    QElapsedTimer m_sinceArrival; // since bytes last went into m_queue
    bool m_echoSent = false;
    QByteArray m_echoAfterArrival; // written while an arrival was handed on
    quint64 m_shown = 0;
    LineMarks m_lineMarks;
    QElapsedTimer m_steady;
    std::function<Arrival()> m_clock;
};
