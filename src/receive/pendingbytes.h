#pragma once

#include "displayrules.h"
#include "linemarks.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Received bytes that wait to be shown. drain() shows them all at once and
// leaves the area exactly as one byte per tick would, both trims after each
// byte included; only a lead byte whose second byte has not come yet waits.
//
// Each append() is one arrival: its bytes came together, at one time. With
// line marks a line's stamp is the time of its first byte, and only the
// first byte of an arrival can follow a silence.
//
// Bytes the program sent may go in among the received ones (the echo of
// sent data): they show in their place, marked as sent in the area, each
// source's characters whole. A sent byte is no arrival: only received bytes
// end a silence.
class PendingBytes
{
public:
    void append(QByteArrayView bytes, Arrival at = {}, bool sent = false);
    void clear()
    {
        m_bytes.clear();
        m_arrivals.clear();
        m_leadShownAlone = false;
        m_holdsSent = false;
    }
    qsizetype size() const { return m_bytes.size(); }
    // Sent bytes that drains have shown since the start.
    quint64 sentShown() const { return m_sentShown; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Returns how many bytes it took. With showLoneLead a lead byte at the
    // end is shown alone instead of waiting; a byte above 128 that comes
    // next then takes no ASCII byte as its second byte.
    qsizetype drain(ReceiveArea &area, DisplayRules::Mode mode, bool autoClear, bool showLoneLead,
                    const LineMarks &marks = {});

private:
    struct Chunk
    {
        qsizetype start; // index in m_bytes
        Arrival at;
        bool sent = false;
    };
    // Bytes from..to of one source; a lead byte at its end may wait for a
    // second byte only when no later bytes of its source wait.
    struct Run
    {
        qsizetype from;
        qsizetype to;
        bool sent;
        bool lastOfSource;
    };
    struct Drain
    {
        ReceiveArea &area;
        DisplayRules::Mode mode;
        bool autoClear;
        bool showLoneLead;
        const LineMarks &marks;
    };
    // Shows the bytes of a run up to a lead byte that waits; returns where it stopped.
    qsizetype drainRun(const Drain &d, const Run &run, std::size_t &arrival);
    // Shows the runs of both sources in order.
    qsizetype drainRuns(const Drain &d);
    // A character whose second byte came after the other source's bytes
    // shows whole where its first byte is.
    void joinSplitCharacters();
    qsizetype runEnd(std::size_t chunk, std::size_t &next) const;
    // Before the byte at the start of a unit (a byte, or the two of a
    // character) that arrived at `at`: a cut after silence, a stamp.
    void markUnit(ReceiveArea &area, bool firstOfArrival, const Arrival &at,
                  const LineMarks &marks);
    // Where the arrival after `arrival` starts (the end when none follows).
    qsizetype arrivalEnd(std::size_t arrival) const;
    // Moves `arrival` to the one that holds byte i and marks the unit there;
    // returns where the next arrival starts.
    qsizetype markArrival(ReceiveArea &area, qsizetype i, std::size_t &arrival,
                          const LineMarks &marks);
    void forget(qsizetype taken);

    QByteArray m_bytes;
    std::vector<Chunk> m_arrivals; // the first starts at 0
    bool m_lineStarts = true; // the next byte shown begins a line
    QTime m_lineTime; // when the line being shown began, if it is stamped
    QTime m_stampTime;
    QString m_stamp; // of m_stampTime
    qint64 m_lastShownMs = -1; // when the last byte shown arrived
    bool m_leadShownAlone = false; // the last received byte shown, as no second byte had come
    bool m_holdsSent = false; // some chunk is sent bytes
    quint64 m_sentShown = 0;
};
