/*
 * Moves bytes between a TransferLine and the protocol a subclass speaks. Arrivals gather in m_in
 * and act() hands them to react(); what the protocol queues gathers in m_out and leaves only in
 * tick(). Both incoming() and tick() go through act(), which lets no second handler in while one
 * runs. Once the status is finished or cancel() was called, the tick that finds m_out empty ends
 * the transfer.
 */
#include "protocoltransfer.h"

#include "send/transferline.h"
#include "serial/settingsstring.h"

#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

ProtocolTransfer::ProtocolTransfer(TransferLine &line)
    : m_line(line)
{
    m_silence.setSingleShot(true);
    // The timer just sets a flag: act() calls timedOut() later, so it cannot cut into a running
    // handler.
    connect(&m_silence, &QTimer::timeout, this, [this] { m_timedOut = true; });
}

ProtocolTransfer::~ProtocolTransfer() = default;

qint64 ProtocolTransfer::total() const
{
    return std::max(status().bytesTotal, status().bytesDone);
}

double ProtocolTransfer::expectedPace(std::chrono::milliseconds) const
{
    // Characters per second: 115200 baud at 10 bits per character gives 11520.
    const LineSettings &line = m_line.settings();
    return double(line.baud) / double(line.bitsPerCharacter());
}

QString ProtocolTransfer::progressNote() const
{
    const TransferStatus &s = status();
    const qint64 blocks = blocksTotal();
    QString note =
        blocks >= 0 ? u"第 %1 / %2 块"_s.arg(s.block).arg(blocks) : u"第 %1 块"_s.arg(s.block);
    return note + u", 重试 %1 次"_s.arg(s.retries);
}

void ProtocolTransfer::incoming(const QByteArray &bytes)
{
    m_in += bytes;
    m_arrived.start();
    act();
}

void ProtocolTransfer::cancel()
{
    if (m_cancelled || status().finished())
        return;
    m_cancelled = true;
    m_in.clear();
    queue(cancelBytes());
    resume();
}

void ProtocolTransfer::armTimer()
{
    if (timeoutInterval().count() > 0 && !status().finished())
        m_silence.start(timeoutInterval());
    else
        m_silence.stop();
}

void ProtocolTransfer::act()
{
    if (m_busy || m_cancelled)
        return;
    const QScopedValueRollback busy(m_busy, true);
    if (!m_begun) {
        m_begun = true;
        m_took.start();
        begin();
        armTimer();
    }
    while (!m_in.isEmpty() && !status().finished()) {
        // m_in is emptied before react() runs, so bytes that arrive during it wait for the next
        // round.
        const QByteArray bytes = std::exchange(m_in, {});
        react(bytes);
        armTimer();
    }
    if (m_timedOut && !status().finished()) {
        m_timedOut = false;
        timedOut();
        armTimer();
    }
}

void ProtocolTransfer::tick(int room)
{
    act();
    // A tick from an event loop inside a handler stops here, before it could send or end under
    // that handler.
    if (m_busy)
        return;
    const bool turning = m_arrived.isValid()
        && m_arrived.nsecsElapsed()
            < std::chrono::duration_cast<std::chrono::nanoseconds>(kTurnaround).count();
    if (!m_out.isEmpty() && !turning) {
        const QByteArray piece = m_out.left(room);
        m_line.write(piece); // throws when refused: the piece goes again
        m_out.remove(0, piece.size());
    }
    if (m_out.isEmpty() && (status().finished() || m_cancelled))
        end();
}

void ProtocolTransfer::end()
{
    m_silence.stop();
    const TransferStatus &s = status();
    if (s.phase == TransferStatus::Phase::Done) {
        m_summary = transferSummary(s, std::chrono::milliseconds(m_took.elapsed()));
    } else {
        fail(s.message.isEmpty() ? u"已在第 %1 块取消传输"_s.arg(s.block) : s.message);
    }
    finish();
}
