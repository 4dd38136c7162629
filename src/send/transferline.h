#pragma once

#include <QByteArray>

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

private:
    PortSession &m_session;
    TrafficCounters &m_counters;
};
