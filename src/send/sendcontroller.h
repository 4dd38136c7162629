#pragma once

#include "pressbytes.h"
#include "recentsends.h"
#include "sendarea.h"
#include "sendformat.h"
#include "sendmessagegate.h"
#include "sendmode.h"
#include "sendprogress.h"
#include "transferline.h"
#include "transferrunner.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class PortSession;
class TrafficCounters;
class Transfer;

// The manual and automatic sends over the serial component, and the
// transfers (the send area's file, a file sent as it is) run beside them.
// Owns Timer2, whose one job at a time follows from the mode and the
// automatic send: pacing a transfer (at 1 ms, or at a period typed
// meanwhile), repeating the manual send at the period typed, or nothing.
// Messages for the user arrive through the two failure signals; those of
// Timer2's ticks are kept to one box while a failure repeats tick after
// tick (SendMessageGate).
class SendController : public QObject
{
    Q_OBJECT

public:
    SendController(PortSession &session, TrafficCounters &counters, QObject *parent = nullptr);
    ~SendController() override;

    // Where the send area's text comes from; read once per text (see textChanged()).
    void setTextSource(std::function<QString()> source) { m_area.setTextSource(std::move(source)); }

    SendMode mode() const { return m_transfers.mode(); }
    bool fileSending() const { return m_transfers.running(); }
    // The window's named state of a file send; tests read it, nothing shows it.
    qint32 filePos() const { return m_transfers.filePos(); }
    QTimer &timer() { return m_timer2; }

    // Who asks for a send: the user, or a tick of Timer2. While the device is
    // missing or the line cannot keep up, a press is told why nothing went
    // out and a tick skips without a word.
    enum class Trigger { Press, Tick };

    // The format of the manual and automatic sends; a file send goes out as
    // loaded. Decimal (Dec_Send) wins over hex while both are on.
    void setDecimal(bool on);
    void setHex(bool on);
    bool decimal() const { return m_decimal; }
    bool hex() const { return m_hex; }
    SendFormat format() const;
    // Exactly this format from now on (a recent send chosen again).
    void setFormat(SendFormat format);
    // What a line break becomes in a text send.
    void setLineEnding(LineEnding ending);
    LineEnding lineEnding() const { return m_lineEnding; }
    // A text send (manual or automatic) ends with the line ending once,
    // unless the area's text already ends with a line break.
    void setAppendEnding(bool on);
    bool appendEnding() const { return m_appendEnding; }
    // The automatic send's period in force, in ms.
    int period() const { return m_period; }
    // The presses that went out, with their format.
    const RecentSends &recentSends() const { return m_recent; }

    // The send button (and a tick of the automatic send): the send area in
    // the format set.
    void sendOnce(Trigger trigger = Trigger::Press);
    // One tick of Timer2.
    void tick();

    void setAutoSend(bool on, const QString &periodText);
    // False when the text is refused (after its message) and must be reset.
    bool setPeriodText(const QString &text);

    // The send area's text changed: by the program, or edited by the user.
    void textChanged() { m_area.changed(); }
    void textEdited();
    // A file was put into the send area.
    void fileLoaded();
    // Send_Files: starts, stops or resumes the file send.
    void toggleFileSend();
    // Back to the manual send, as an edit of the send area asks; true when
    // a file loaded into the area was left, which the area then drops.
    bool leaveFileMode();

    // Runs a transfer made on line(), in place of one under way or stopped.
    // The automatic send stops, as loading a file stops it.
    void start(std::unique_ptr<Transfer> transfer);
    TransferLine &line() { return m_line; }
    // Starts sending a file as it is; throws AppError (nothing changed) when
    // it cannot be opened.
    void startBinaryFile(const QString &path);

    // A transfer under way that needs the far end's replies takes the line's
    // arrivals (lineClaimChanged()); they are handed to incoming().
    bool claimsLine() const { return m_transfers.claimsLine(); }
    void incoming(const QByteArray &bytes);

    // The progress of a file send, the time left at the pace measured on
    // the clock (milliseconds from any fixed point; tests set their own).
    SendProgress progress() const { return m_transfers.progress(); }
    using Clock = TransferRunner::Clock;
    void setClock(Clock clock) { m_transfers.setClock(std::move(clock)); }

    // Bytes made elsewhere (a quick send) through the send button's path:
    // the port and the unsent-byte bound with the same messages, the TX
    // count, and, for a press, the recent sends as `text` in `format`.
    // Refused while a file send holds the line, as the send button is.
    // False when nothing went out.
    bool sendBytes(const QByteArray &bytes, const QString &text, SendFormat format,
                   Trigger trigger = Trigger::Press);

signals:
    void modeChanged(SendMode mode);
    // Decimal, hex, the line ending or its appending changed.
    void formatChanged();
    void recentSendsChanged();
    // The progress changed its state or by a thousandth.
    void progressChanged(const SendProgress &progress);
    void lineClaimChanged(bool claimed);
    // Bytes went to the line, as written (after the line ending and the
    // hex or decimal conversion); a transfer's too.
    void written(const QByteArray &bytes, WriteSource source);
    // A transfer finished with a result to tell: a box titled `title`.
    void transferEnded(const QString &title, const QString &text);
    void expectedFailure(const QString &title, const QString &text);
    void unexpectedFailure(const QString &text);

private:
    // Each false, after its message, when the press cannot go.
    bool deviceThere(Trigger trigger);
    bool fits(qsizetype needed, Trigger trigger);
    bool take(const PressBytes::Result &result, QByteArray &out);
    // Runs a change of the transfers and shows what it changed.
    template<typename Change> void change(Change &&apply);
    void updateTimer();
    void reportExpected(const QString &title, const QString &text);

    PortSession &m_session;
    TrafficCounters &m_counters;
    QTimer m_timer2;
    SendArea m_area;
    TransferLine m_line;
    TransferRunner m_transfers;
    bool m_decimal = false;
    bool m_hex = false;
    LineEnding m_lineEnding = LineEnding::CrLf;
    bool m_appendEnding = false;
    RecentSends m_recent;
    bool m_autoSend = false;
    int m_period = 1000; // ms between automatic sends
    SendMessageGate m_messages;
};
