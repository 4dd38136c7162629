#pragma once

#include "pressbytes.h"
#include "sendmessagegate.h"
#include "transferline.h"
#include "writesource.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class PortSession;
class TrafficCounters;

// The one way out of every send: the manual and automatic send and the
// quick sends (SendController), and the transfers (FileSends, through
// line()). It checks that a send may go, counts it and tells of every write
// (written()). Messages for the user arrive through the two failure
// signals; those of Timer2's ticks are kept to one box while a failure
// repeats tick after tick (SendMessageGate). SendController repeats the
// three signals: the window connects there.
class SendPath : public QObject
{
    Q_OBJECT

public:
    // Who asks for a send: the user, or a tick of Timer2. While the device is
    // missing or the line cannot keep up, a press is told why nothing went
    // out and a tick skips without a word.
    enum class Trigger { Press, Tick };

    SendPath(PortSession &session, TrafficCounters &counters, QObject *parent = nullptr);

    PortSession &session() { return m_session; }
    TransferLine &line() { return m_line; }

    // Each false, after its message, when the send cannot go: the port is
    // not wanted (no message) or its device is missing; the line has no
    // room for `needed` more bytes.
    bool ready(Trigger trigger);
    bool fits(qsizetype needed, Trigger trigger);
    // The bytes to send, or false after the message that refuses them.
    bool take(const PressBytes::Result &result, QByteArray &out);
    // A send of the send area or a quick send: one write a byte, one
    // transmission however many bytes; a press's are manual, a tick's automatic.
    void write(const QByteArray &bytes, Trigger trigger);

    // A message for the user, unless this tick's failure showed one already.
    void report(const QString &title, const QString &text);
    // The user changed the text or started sending over: the next failure shows.
    void rearm() { m_messages.rearm(); }
    // One tick of Timer2; what it throws becomes one unexpectedFailure.
    void runTick(const std::function<void()> &work);

signals:
    // Bytes went to the line, as written (after the line ending and the
    // hex or decimal conversion); a transfer's too.
    void written(const QByteArray &bytes, WriteSource source);
    void expectedFailure(const QString &title, const QString &text);
    void unexpectedFailure(const QString &text);

private:
    PortSession &m_session;
    TrafficCounters &m_counters;
    TransferLine m_line;
    SendMessageGate m_messages;
};
