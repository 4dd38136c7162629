#pragma once

#include "writesource.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

// A send that takes the line for a while: the text file of the send area,
// a file sent as it is, a protocol such as XMODEM. Timer2 paces it: each
// tick while it runs hands it the room the bound on unsent bytes leaves.
// It writes through the TransferLine it was made with, and acts only inside
// tick() and incoming(), so whoever runs it sees every change of its state
// when the call returns.
class Transfer : public QObject
{
    Q_OBJECT

public:
    ~Transfer() override;

    // One tick of Timer2: at most `room` bytes (more than 0) go out. A write
    // the port refuses throws; the bytes not written are tried again at the
    // next tick.
    virtual void tick(int room) = 0;

    // How far it has come, for the progress line: bytes gone and in all.
    virtual qint64 sent() const = 0;
    virtual qint64 total() const = 0;
    // Bytes a second to expect at this tick period until a pace is measured.
    virtual double expectedPace(std::chrono::milliseconds tick) const = 0;
    // Whether a pause shows as a send stopped part-way; one that stands at
    // its start or end shows nothing.
    virtual bool underWay() const { return true; }

    // A transfer that must see the far end's replies (XMODEM's ACK and NAK)
    // takes the line's arrivals while it runs: they come to incoming() and
    // go neither to the display nor to the RX counter.
    virtual bool needsReplies() const { return false; }
    virtual void incoming(const QByteArray &bytes) { Q_UNUSED(bytes) }
    // What the progress line adds for a protocol: blocks, retries.
    virtual QString progressNote() const { return {}; }
    // Once finished: what the user is told of the result; empty for nothing.
    virtual QString endNote() const { return {}; }

    // What the session's record calls its writes.
    virtual WriteSource writeSource() const { return WriteSource::Transfer; }

    // Send_Files: a paused transfer keeps its place and sends nothing.
    // A transfer starts paused.
    bool running() const { return m_running; }
    void pause() { m_running = false; }
    void resume() { m_running = true; }

signals:
    // Every byte went: nothing more to do.
    void finished();
    // It stopped where it was, paused; resuming tries again.
    void failed(const QString &message);

protected:
    void finish();
    void fail(const QString &message);

private:
    bool m_running = false;
};
