#pragma once

#include "filesends.h"
#include "recentsends.h"
#include "sendarea.h"
#include "sendformat.h"
#include "sendpath.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class PortSession;
class TrafficCounters;

// The manual and automatic sends over the serial component, with the
// transfers (files()) beside them. Owns Timer2, whose one job at a time
// follows from the transfers and the automatic send: pacing a transfer,
// which asks for it (at 1 ms, or at a period typed meanwhile), repeating the
// manual send at the period typed, or nothing. Every send goes out through
// one SendPath, whose written() and failures this class repeats.
class SendController : public QObject
{
    Q_OBJECT

public:
    using Trigger = SendPath::Trigger;

    SendController(PortSession &session, TrafficCounters &counters, QObject *parent = nullptr);

    // Where the send area's text comes from; read once per text (see textChanged()).
    void setTextSource(std::function<QString()> source) { m_area.setTextSource(std::move(source)); }
    FileSends &files() { return m_files; }
    QTimer &timer() { return m_timer2; }

    // The format of the manual and automatic sends; a file send goes out as
    // loaded. Decimal (Dec_Send) wins over hex while both are on.
    void setDecimal(bool on) { setOption(m_decimal, on); }
    void setHex(bool on);
    bool decimal() const { return m_decimal; }
    bool hex() const { return m_hex; }
    SendFormat format() const;
    // Exactly this format from now on (a recent send chosen again).
    void setFormat(SendFormat format);
    // What a line break becomes in a text send.
    void setLineEnding(LineEnding ending) { setOption(m_lineEnding, ending); }
    LineEnding lineEnding() const { return m_lineEnding; }
    // A text send (manual or automatic) ends with the line ending once,
    // unless the area's text already ends with a line break.
    void setAppendEnding(bool on) { setOption(m_appendEnding, on); }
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

    // Bytes made elsewhere (a quick send) through the send button's path:
    // the port and the unsent-byte bound with the same messages, the TX
    // count, written(), and, for a press, the recent sends as `text` in
    // `format`. Refused while a file send holds the line, as the send
    // button is. False when nothing went out.
    bool sendBytes(const QByteArray &bytes, const QString &text, SendFormat format,
                   Trigger trigger = Trigger::Press);

signals:
    // Decimal, hex, the line ending or its appending changed.
    void formatChanged();
    void recentSendsChanged();
    // Every write to the line, as written (after the line ending and the hex
    // or decimal conversion): the sends', the quick sends' and the transfers'.
    void written(const QByteArray &bytes, WriteSource source);
    void expectedFailure(const QString &title, const QString &text);
    void unexpectedFailure(const QString &text);

private:
    // Sets one option of the format and announces it.
    template<typename T> void setOption(T &option, T value)
    {
        option = value;
        emit formatChanged();
    }
    void updateTimer();
    // A press that went out, into the recent sends.
    void remember(const QString &text, SendFormat format);

    SendPath m_path;
    SendArea m_area;
    QTimer m_timer2;
    FileSends m_files;
    bool m_decimal = false;
    bool m_hex = false;
    LineEnding m_lineEnding = LineEnding::CrLf;
    bool m_appendEnding = false;
    RecentSends m_recent;
    bool m_autoSend = false;
    int m_period = 1000; // ms between automatic sends
};
