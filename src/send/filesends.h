#pragma once

#include "sendmode.h"
#include "sendprogress.h"
#include "transferrunner.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <memory>

class SendArea;
class SendPath;
class Transfer;
class TransferLine;

// The sends that take the line for a while: the send area's file, a file
// sent as it is, and the protocols of src/transfer, run one at a time by a
// TransferRunner and written through the SendPath's line. Timer2 belongs
// to the automatic send (SendController); this side asks for it: it
// announces with pacingChanged() that its job may have changed, and Timer2's
// owner reads fileSending() and tickInterval() and hands back the ticks
// (tick()). Every change is announced when the call returns: the mode, the
// progress and the line's claim.
class FileSends : public QObject
{
    Q_OBJECT

public:
    using Clock = TransferRunner::Clock;

    FileSends(SendPath &path, SendArea &area, QObject *parent = nullptr);
    ~FileSends() override;

    SendMode mode() const { return m_runner.mode(); }
    // A transfer is under way: Timer2 paces it.
    bool fileSending() const { return m_runner.running(); }
    // The window's named state of a file send; tests read it, nothing shows it.
    qint32 filePos() const { return m_runner.filePos(); }
    // What a transfer is made on.
    TransferLine &line();

    // A file was put into the send area.
    void fileLoaded();
    // Send_Files: starts, stops or resumes the file send.
    void toggleFileSend();
    // Back to the manual send, as an edit of the send area asks; true when
    // a file loaded into the area was left, which the area then drops.
    bool leaveFileMode();
    // Runs a transfer made on line(), in place of one under way or stopped.
    void start(std::unique_ptr<Transfer> transfer);
    // Starts sending a file as it is; throws AppError (nothing changed) when
    // it cannot be opened.
    void startBinaryFile(const QString &path);

    // A transfer under way that needs the far end's replies takes the line's
    // arrivals (lineClaimChanged()); they are handed to incoming().
    bool claimsLine() const { return m_runner.claimsLine(); }
    void incoming(const QByteArray &bytes);

    // The progress of a file send, the time left at the pace measured on
    // the clock (milliseconds from any fixed point; tests set their own).
    SendProgress progress() const { return m_runner.progress(); }
    void setClock(Clock clock) { m_runner.setClock(std::move(clock)); }

    // Timer2's period while a transfer runs: 1 ms from each start, or a
    // period typed meanwhile.
    std::chrono::milliseconds tickInterval() const { return m_runner.tickInterval(); }
    void setTickInterval(std::chrono::milliseconds interval) { m_runner.setTickInterval(interval); }
    // One tick of Timer2 while a transfer runs.
    void tick();

signals:
    // A file loaded or a transfer started: the automatic send stops.
    void timer2Taken();
    // Timer2's job may have changed; `stopped` when a file send stopped,
    // ended or was left, which leaves Timer2's period at 1000 ms.
    void pacingChanged(bool stopped);
    void modeChanged(SendMode mode);
    // The progress changed its state or by a thousandth.
    void progressChanged(const SendProgress &progress);
    void lineClaimChanged(bool claimed);
    // A transfer finished with a result to tell: a box titled `title`.
    void transferEnded(const QString &title, const QString &text);

private:
    // Runs a change of the transfers and announces what it changed.
    template<typename Change> void change(Change &&apply);

    SendPath &m_path;
    SendArea &m_area;
    TransferRunner m_runner;
};
