#pragma once

#include "recordsource.h"

#include <QByteArray>
#include <QString>

#include <vector>

class SessionRecord;

struct HistoryRow
{
    quint64 offset = 0; // of its first byte in the run
    quint64 size = 0;
    RecordSource source = RecordSource::Received;
    qint64 msecs = 0; // of the record holding its first byte
    bool firstOfRecord = false; // the row a hex view puts the time on
    QString text; // as the receive area shows it, or the hex bytes
    QString chars; // hex: the bytes as text beside them
};

// The rows of a history view, worked out from the record only where they
// are asked for, so opening at the end of a huge record reads only its end.
//
// A row is addressed by the offset of its first byte. Text rows end after a
// line feed, where the direction changes (a write after arrivals, an arrival
// after writes) and, for a long line, near each 1 KiB of the run. Hex rows
// hold 16 bytes of one record; each record starts a row.
class HistoryRows
{
public:
    enum class View { Text, Hex };

    HistoryRows(const SessionRecord &record, View view);

    View view() const { return m_view; }
    // The start of the row holding the byte at offset.
    quint64 rowStart(quint64 offset) const;
    // Up to count rows from the row holding offset on.
    std::vector<HistoryRow> rowsFrom(quint64 offset, int count) const;
    // Up to count rows that end at or before offset, in order.
    std::vector<HistoryRow> rowsBefore(quint64 offset, int count) const;
    std::vector<HistoryRow> lastRows(int count) const;

    // What the top of the history says once old data went; empty before.
    QString droppedNotice() const;

    // Bytes as a text row shows them.
    static QString textOf(QByteArrayView bytes);

    static constexpr quint64 kLongRow = 1024;
    static constexpr quint64 kHexWidth = 16;
    static constexpr quint64 kLongRun = 64 * 1024;

private:
    struct Window;
    Window load(quint64 lo, quint64 hi) const;
    std::vector<quint64> starts(const Window &w, quint64 from, quint64 to) const;
    bool breaksLongRow(const Window &w, quint64 p) const;
    HistoryRow row(const Window &w, quint64 start, quint64 end) const;
    quint64 widest() const { return m_view == View::Text ? kLongRow + 1 : kHexWidth; }

    const SessionRecord &m_record;
    View m_view;
};
