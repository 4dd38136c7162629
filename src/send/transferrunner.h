#pragma once

#include "sendmode.h"
#include "sendprogress.h"
#include "textfilestream.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class SendArea;
class TransferLine;

// Runs one transfer at a time on the line: the text file of the send area
// (always there, so its position lasts) or another one started over it,
// such as a file sent as it is. Measures the pace of the one under way and
// says how far it has come. The mode follows from the transfer and from
// whether the area holds a file.
class TransferRunner : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::milliseconds()>;
    static constexpr std::chrono::milliseconds kTickInterval { 1 };

    TransferRunner(SendArea &area, TransferLine &line, QObject *parent = nullptr);
    ~TransferRunner() override;

    SendMode mode() const;
    // A transfer is under way: Timer2 runs at tickInterval().
    bool running() const;
    qint32 filePos() const { return m_text.filePos(); }
    // The period of Timer2's ticks while a transfer runs: 1 ms from each
    // start, or a period typed meanwhile.
    std::chrono::milliseconds tickInterval() const { return m_tickInterval; }
    void setTickInterval(std::chrono::milliseconds interval) { m_tickInterval = interval; }

    // Runs `transfer` (not null) in place of another one, under way or
    // stopped; the area's file, if any, waits for it to end.
    void start(std::unique_ptr<Transfer> transfer);
    // Send_Files: stops the transfer under way, or starts or resumes one.
    void toggle();
    // A file was loaded into the area: any other transfer is given up.
    void fileLoaded();
    // The area was edited or cleared: a transfer under way goes on, one
    // stopped or the area's file is given up. True when the area held a file.
    bool leave();
    // One tick of Timer2 for the transfer under way, with the room the line leaves.
    void tick();
    // The line's arrivals while the transfer under way needs replies.
    bool claimsLine() const;
    void incoming(const QByteArray &bytes);

    // Progress of the transfer shown, its time left at the pace measured on
    // the clock (milliseconds from any fixed point; tests set their own).
    SendProgress progress() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Tells what changed since the last call: progress and the line's claim.
    void announce();

signals:
    // The progress changed its state or by a thousandth.
    void progressChanged(const SendProgress &progress);
    void lineClaimChanged(bool claimed);
    // A transfer stopped on a failure it reports itself.
    void failed(const QString &message);
    // A transfer finished with a result to tell (Transfer::endNote()).
    void ended(const QString &note);

private:
    // The transfer under way or stopped, else the area's file; null without either.
    const Transfer *current() const;
    Transfer *current();
    void run(Transfer &transfer);
    void dropOther();

    SendArea &m_area;
    TransferLine &m_line;
    TextFileStream m_text;
    Transfer *m_other = nullptr; // a child; given up with deleteLater()
    std::chrono::milliseconds m_tickInterval = kTickInterval;
    QElapsedTimer m_steady;
    Clock m_clock;
    PaceMeter m_pace;
    SendProgress::State m_shownState = SendProgress::State::None;
    int m_shownPermille = -1;
    bool m_shownClaim = false;
};
