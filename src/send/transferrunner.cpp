/*
 * Keeps one current transfer and drives it from timer ticks. What current() picks decides the
 * rest: another transfer while there is one, else the area's file if one is loaded, else nothing;
 * mode, ticks, arrivals and progress follow from that choice. run() sets a transfer going and
 * restarts the pace, dropOther() gives up a started one. Listeners hear of progress only through
 * announce(), which has to be called after ticks and state changes.
 */
#include "transferrunner.h"

#include "sendarea.h"
#include "transferline.h"

#include <cmath>
#include <utility>

TransferRunner::TransferRunner(SendArea &area, TransferLine &line, QObject *parent)
    : QObject(parent)
    , m_area(area)
    , m_line(line)
    , m_text(area, line)
{
    m_steady.start();
    m_clock = [this] {
        return std::chrono::milliseconds(m_steady.elapsed());
    };
}

TransferRunner::~TransferRunner() = default;

const Transfer *TransferRunner::current() const
{
    if (m_other)
        return m_other;
    return m_area.holdsFile() ? &m_text : nullptr;
}

Transfer *TransferRunner::current()
{
    // Shares the choice with the const overload. Casting const away is defined here, since this
    // overload runs on a non-const runner that owns m_text.
    return const_cast<Transfer *>(std::as_const(*this).current());
}

SendMode TransferRunner::mode() const
{
    if (m_other)
        return m_other->running() ? SendMode::BinaryStreaming : SendMode::BinaryStopped;
    if (!m_area.holdsFile())
        return SendMode::Manual;
    return m_text.running() ? SendMode::FileStreaming : SendMode::FileLoaded;
}

bool TransferRunner::running() const
{
    const Transfer *transfer = current();
    return transfer && transfer->running();
}

void TransferRunner::run(Transfer &transfer)
{
    transfer.resume();
    m_tickInterval = kTickInterval;
    // The time it stood still is not measured.
    m_pace.restart(m_clock(), transfer.sent());
}

void TransferRunner::dropOther()
{
    if (!m_other)
        return;
    // It may be the sender of the signal being handled.
    disconnect(m_other, nullptr, this, nullptr);
    m_other->deleteLater();
    m_other = nullptr;
}

void TransferRunner::start(std::unique_ptr<Transfer> transfer)
{
    dropOther();
    // When the other transfer ends, the file becomes current again; paused here, it waits for
    // toggle() instead of streaming on by itself.
    m_text.pause();
    m_other = transfer.release();
    m_other->setParent(this);
    connect(m_other, &Transfer::finished, this, [this] {
        // Read before it is given up.
        if (const QString note = m_other->endNote(); !note.isEmpty())
            emit ended(note);
        dropOther();
    });
    connect(m_other, &Transfer::failed, this, &TransferRunner::failed);
    run(*m_other);
}

void TransferRunner::toggle()
{
    Transfer *transfer = current();
    if (!transfer)
        return;
    if (transfer->running())
        transfer->pause();
    else
        run(*transfer);
}

void TransferRunner::fileLoaded()
{
    dropOther();
    m_text.pause();
    m_area.setHoldsFile(true);
}

bool TransferRunner::leave()
{
    const bool heldFile = m_area.holdsFile();
    m_area.setHoldsFile(false);
    // Another transfer under way does not come from the area.
    if (m_other && m_other->running())
        return heldFile;
    dropOther();
    m_text.pause();
    return heldFile;
}

void TransferRunner::tick()
{
    Transfer *transfer = current();
    // Paused, at the same place, while the device is missing or the line
    // has not taken what was queued.
    if (!transfer || !transfer->running() || !m_line.ready())
        return;
    const int room = m_line.room();
    if (room <= 0)
        return;
    m_line.setSource(transfer->writeSource());
    transfer->tick(room);
    // The tick may have finished the transfer and dropped it. The pointer still holds, as
    // deleteLater() waits for the event loop, and running() is then false, so no pace is noted.
    if (transfer->running())
        m_pace.note(m_clock(), transfer->sent());
}

bool TransferRunner::claimsLine() const
{
    const Transfer *transfer = current();
    return transfer && transfer->running() && transfer->needsReplies();
}

void TransferRunner::incoming(const QByteArray &bytes)
{
    if (!claimsLine())
        return;
    // Set before the call because a transfer may write its answer from within incoming().
    m_line.setSource(current()->writeSource());
    current()->incoming(bytes);
}

SendProgress TransferRunner::progress() const
{
    const Transfer *transfer = current();
    SendProgress p;
    if (!transfer || (!transfer->running() && !transfer->underWay()))
        return p;
    p.state = transfer->running() ? SendProgress::State::Running : SendProgress::State::Stopped;
    p.sent = transfer->sent();
    p.total = transfer->total();
    const double pace = m_pace.bytesPerSecond(transfer->expectedPace(m_tickInterval));
    // Rounded up: 600 bytes left at 250 a second is 2.4, shown as 3. A pace of 0 leaves the field
    // at its default and avoids the division.
    if (pace > 0)
        p.secondsLeft = qint64(std::ceil(double(p.total - p.sent) / pace));
    p.note = transfer->progressNote();
    if (!p.note.isEmpty())
        p.bytesPerSecond = m_pace.bytesPerSecond(0);
    return p;
}

void TransferRunner::announce()
{
    const SendProgress p = progress();
    // The new values are stored before the signal goes out, so a handler that calls announce()
    // again does not set off the same news twice.
    if (p.state != m_shownState || p.permille() != m_shownPermille) {
        m_shownState = p.state;
        m_shownPermille = p.permille();
        emit progressChanged(p);
    }
    if (const bool claimed = claimsLine(); claimed != m_shownClaim) {
        m_shownClaim = claimed;
        emit lineClaimChanged(claimed);
    }
}
