#pragma once

#include "send/transfer.h"
#include "transfer/transferstatus.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

class TransferLine;

// How long a reply waits after the arrival it answers. A peer may empty its
// input right after it writes an answer (lrzsz does): a reply sooner than
// this could be lost where the line itself adds no delay (a pseudo-terminal).
inline constexpr std::chrono::microseconds kTurnaround { 2000 };

// A transfer that speaks a protocol with the far end: what arrives is kept
// until the transfer may act on it, what the protocol answers waits here and
// goes out at the next tick within the room given, and the far end's silence
// is timed by a single-shot timer. It ends once its last bytes are written:
// finished with a summary (size, CRC-32, time, retries), or failed with the
// protocol's message and given up, since trying again means starting anew.
class ProtocolTransfer : public Transfer
{
    Q_OBJECT

public:
    ~ProtocolTransfer() override;

    void tick(int room) override;
    qint64 sent() const override { return status().bytesDone; }
    qint64 total() const override;
    double expectedPace(std::chrono::milliseconds tick) const override;
    bool needsReplies() const override { return true; }
    void incoming(const QByteArray &bytes) override;
    QString progressNote() const override;
    QString endNote() const override { return m_summary; }

    // The user stops it: the protocol's cancel goes out at the next tick,
    // paused or not, and it ends.
    void cancel();

    virtual const TransferStatus &status() const = 0;

protected:
    explicit ProtocolTransfer(TransferLine &line);

    // Bytes for the far end.
    void queue(const QByteArray &bytes) { m_out += bytes; }
    // Each runs only while no other does (a question asked inside one runs
    // the event loop); each queues what the protocol answers.
    virtual void begin() { }
    virtual void react(QByteArrayView bytes) = 0;
    virtual void timedOut() { }
    virtual QByteArray cancelBytes() = 0;
    // 0: the far end is not timed here.
    virtual std::chrono::milliseconds timeoutInterval() const { return {}; }
    // Of the whole file, when known; -1 otherwise.
    virtual qint64 blocksTotal() const { return -1; }

private:
    void act();
    void armTimer();
    void end();

    TransferLine &m_line;
    QByteArray m_in; // arrived, not yet handed to the protocol
    QByteArray m_out;
    QTimer m_silence;
    QElapsedTimer m_took;
    QElapsedTimer m_arrived; // the last arrival, for the turnaround
    QString m_summary;
    bool m_begun = false;
    bool m_timedOut = false;
    bool m_busy = false;
    bool m_cancelled = false;
};
