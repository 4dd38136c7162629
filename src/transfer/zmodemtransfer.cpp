/*
 * Joins a ZmodemRelay to the line: begin() starts the child in the chosen direction, and whatever
 * the child writes is taken from the relay at once and queued.
 */
#include "zmodemtransfer.h"

ZmodemTransfer::ZmodemTransfer(ZmodemRelay::Direction direction, const QString &path,
                               TransferLine &line)
    : ProtocolTransfer(line)
    , m_direction(direction)
    , m_path(path)
{
    // The child's bytes wait here for the next tick's room.
    connect(&m_relay, &ZmodemRelay::outgoingReady, this,
            [this] { queue(m_relay.takeOutgoing(m_relay.outgoingPending())); });
}

void ZmodemTransfer::begin()
{
    if (m_direction == ZmodemRelay::Direction::Send)
        m_relay.startSend(m_path);
    else
        m_relay.startReceive(m_path);
}
