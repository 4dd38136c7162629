/*
 * Passes a transfer's writes to the session's port, then counts them and tells the listener, if
 * one is set.
 */
#include "transferline.h"

#include "core/trafficcounters.h"
#include "serial/portsession.h"
#include "serial/serialport.h"

TransferLine::TransferLine(PortSession &session, TrafficCounters &counters)
    : m_session(session)
    , m_counters(counters)
{ }

bool TransferLine::ready() const
{
    return m_session.portWanted() && m_session.state() != PortState::Missing;
}

int TransferLine::room() const
{
    const SerialPort &port = m_session.port();
    return port.outBufferSize() - port.outBufferCount();
}

void TransferLine::write(const QByteArray &bytes)
{
    // The port goes first: if it throws, neither the counter nor the listener hears of the refused
    // bytes.
    m_session.port().output(bytes);
    m_counters.countTransmissions(quint64(bytes.size()));
    if (m_written)
        m_written(bytes, m_source);
}

const LineSettings &TransferLine::settings() const
{
    return m_session.lineSettings();
}
