#pragma once

#include "recordsource.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// One piece of the session record's ring: the bytes of consecutive records
// and a table of where each starts, in two files that have no name (created
// unlinked, so nothing is left behind whatever way the program ends).
//
// The writer's side buffers and is called under the record's lock; reading
// bytes that were written is safe from any thread, as pread() is.
class RecordSegment
{
public:
    // Throws AppError when the files cannot be made in the folder.
    RecordSegment(const QString &folder, quint64 firstOffset, quint64 firstNumber);
    ~RecordSegment();
    RecordSegment(const RecordSegment &) = delete;
    RecordSegment &operator=(const RecordSegment &) = delete;

    void add(RecordSource source, QByteArrayView bytes, qint64 msecs);
    // Writes what the buffers hold; false (with errorString()) when the
    // system refused, and the segment then holds what the last flush left.
    bool flush();
    QString errorString() const { return m_error; }
    qsizetype buffered() const { return m_dataBuffer.size() + m_tableBuffer.size(); }

    quint64 firstOffset() const { return m_firstOffset; }
    quint64 firstNumber() const { return m_firstNumber; }
    // All that was added; what a reader may use once flush() succeeded.
    quint64 size() const { return m_size; }
    quint64 count() const { return m_count; }
    quint64 endOffset() const { return m_firstOffset + m_size; }
    quint64 endNumber() const { return m_firstNumber + m_count; }
    // Bytes on disk: the data and the table.
    quint64 diskSize() const { return m_size + m_count * kEntrySize; }
    bool isFlushed() const { return m_dataBuffer.isEmpty() && m_tableBuffer.isEmpty(); }

    // Reads flushed bytes at an offset of the run; false on a system error.
    bool readData(quint64 offset, char *to, qsizetype size) const;
    // The flushed entry with that number of the run. Its size needs the next
    // entry, so entries come in a run: [number, number + n).
    std::vector<RecordEntry> entries(quint64 number, qsizetype n) const;
    // The number of the record holding a byte of the segment.
    quint64 numberAt(quint64 offset) const;

    static constexpr quint64 kEntrySize = 16;

private:
    struct Stored;
    bool writeAll(int fd, QByteArray &buffer);
    bool readEntriesRaw(quint64 index, qsizetype n, Stored *to) const;

    int m_data = -1;
    int m_table = -1;
    quint64 m_firstOffset;
    quint64 m_firstNumber;
    quint64 m_size = 0;
    quint64 m_count = 0;
    quint64 m_flushedSize = 0;
    quint64 m_flushedCount = 0;
    QByteArray m_dataBuffer;
    QByteArray m_tableBuffer;
    // Every kSparse-th entry's offset, so a lookup reads one small block.
    std::vector<quint64> m_sparse;
    QString m_error;

    static constexpr quint64 kSparse = 512;
};
