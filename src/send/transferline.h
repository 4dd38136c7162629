#pragma once

#include "writesource.h"

#include <QByteArray>

#include <functional>

class PortSession;
class TrafficCounters;
struct LineSettings;

// The line as a transfer uses it: the session's port, with every byte
// written counted as one transmission.
class TransferLine
{
public:
    TransferLine(PortSession &session, TrafficCounters &counters);

    // Whether a transfer may go on now: the port wanted and its device there.
    bool ready() const;
    // How many bytes may be written now: what the component's bound on
    // unsent bytes leaves, so the queue never holds more than the bound.
    int room() const;
    // One write to the port; each byte counts once when the write returns.
    void write(const QByteArray &bytes);
    const LineSettings &settings() const;

    // Told of every write, with the source of the transfer that writes now.
    using Written = std::function<void(const QByteArray &bytes, WriteSource source)>;
    void setWritten(Written written) { m_written = std::move(written); }
    void setSource(WriteSource source) { m_source = source; }

private:
    PortSession &m_session;
    TrafficCounters &m_counters;
    Written m_written;
    WriteSource m_source = WriteSource::Transfer;
};
