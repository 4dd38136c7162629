#pragma once

#include "hextext.h"
#include "recentsends.h"
#include "sendformat.h"
#include "sendmessagegate.h"
#include "sendprogress.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BinaryFile;
class PortSession;
class TrafficCounters;

// What the send side is doing. A loaded file replaces the manual send until
// the user edits or clears the send area.
enum class SendMode {
    Manual, // the send button and the automatic send
    FileLoaded, // a file waits in the send area, ready to stream
    FileStreaming, // Timer2 streams it out
    // A file chosen to go out as it is, from disk: streaming, or stopped
    // where Send_Files resumes it. The send area is not involved.
    BinaryStreaming,
    BinaryStopped,
};

// The manual, automatic and file sends over the serial component. Owns
// Timer2, whose one job at a time follows from the mode and the automatic
// send: streaming a file (at 1 ms, or at a period typed meanwhile),
// repeating the manual send at the period typed, or nothing. Messages for
// the user arrive through the two failure signals; those of Timer2's ticks
// are kept to one box while a failure repeats tick after tick
// (SendMessageGate).
class SendController : public QObject
{
    Q_OBJECT

public:
    SendController(PortSession &session, TrafficCounters &counters, QObject *parent = nullptr);
    ~SendController() override;

    // Where the send area's text comes from; read once per text (see textChanged()).
    void setTextSource(std::function<QString()> source) { m_textSource = std::move(source); }

    SendMode mode() const { return m_mode; }
    bool fileSending() const
    {
        return m_mode == SendMode::FileStreaming || m_mode == SendMode::BinaryStreaming;
    }
    // The window's named state of a file send; tests read it, nothing shows it.
    qint32 filePos() const { return FilePos; }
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
    void textChanged();
    void textEdited();
    // A file was put into the send area.
    void fileLoaded();
    // Send_Files: starts, stops or resumes streaming the loaded file.
    void toggleFileSend();
    // Back to the manual send, as an edit of the send area asks; true when
    // a file loaded into the area was left, which the area then drops.
    bool leaveFileMode();

    // Starts sending a file as it is, replacing a binary send that was
    // stopped; throws AppError (nothing changed) when it cannot be opened.
    // The automatic send stops, as loading a file stops it.
    void startBinaryFile(const QString &path);
    // The file of the binary send under way or stopped; empty when none.
    QString binaryFilePath() const;

    // The progress of a file send, the time left at the pace measured on
    // the clock (milliseconds from any fixed point; tests set their own).
    SendProgress progress() const;
    using Clock = std::function<std::chrono::milliseconds()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void modeChanged(SendMode mode);
    // Decimal, hex or the line ending changed.
    void formatChanged();
    void recentSendsChanged();
    // The progress changed its state or by a thousandth.
    void progressChanged(const SendProgress &progress);
    void expectedFailure(const QString &title, const QString &text);
    void unexpectedFailure(const QString &text);

private:
    QByteArray sendAreaBytes(LineEnding ending = LineEnding::CrLf) const;
    const HexText::Result &hexBytes();
    void sendFileTick();
    void sendBinaryTick();
    void endFileSend();
    void endBinarySend();
    // Bytes of the file send gone and in all; (0, 0) without one.
    std::pair<qint64, qint64> fileBytes() const;
    // The pace a send is expected to take until one is measured.
    double expectedPace() const;
    void announceProgress();
    void setMode(SendMode mode);
    void updateTimer();
    void write(const QByteArray &bytes);
    // How many more unsent bytes may be queued: any number when none wait
    // (a press goes out whole), else what the component's bound leaves.
    int room() const;
    void reportExpected(const QString &title, const QString &text);

    PortSession &m_session;
    TrafficCounters &m_counters;
    std::function<QString()> m_textSource;
    QTimer m_timer2;
    SendMode m_mode = SendMode::Manual;
    bool m_decimal = false;
    bool m_hex = false;
    LineEnding m_lineEnding = LineEnding::CrLf;
    RecentSends m_recent;
    bool m_autoSend = false;
    int m_period = 1000; // ms between automatic sends
    int m_streamInterval = 1; // ms between the ticks of a file send
    qint32 FilePos = 1; // 1-based position of the next byte a file send writes
    // The send area as it goes out, taken once for each text it holds.
    mutable QByteArray m_sendBytes;
    mutable bool m_sendBytesValid = false;
    mutable LineEnding m_sendBytesEnding = LineEnding::CrLf;
    std::optional<HexText::Result> m_hexBytes;
    SendMessageGate m_messages;

    std::unique_ptr<BinaryFile> m_binary;
    // What a binary send returns to when it ends: the manual send or a file
    // loaded into the area.
    SendMode m_areaMode = SendMode::Manual;
    QElapsedTimer m_steady;
    Clock m_clock;
    PaceMeter m_pace;
    SendProgress::State m_shownState = SendProgress::State::None;
    int m_shownPermille = -1;
};
