#pragma once

#include "recordsource.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class RecordSegment;

// Everything that crossed the line in this run, in order: each arrival and
// each write with its time and source. The bytes live in nameless files
// under $XDG_CACHE_HOME/kervalo/, a ring of segments: past the limit the
// oldest segment goes, and firstOffset() says how much went before what is
// kept. Memory holds a few numbers a segment and one write buffer.
//
// Appends come from the thread that owns the record; the reading functions
// may be called from any thread (a search runs in a worker) and see every
// byte appended before they were called.
class SessionRecord : public QObject
{
    Q_OBJECT

public:
    static constexpr quint64 kDefaultLimit = quint64(1) << 30;

    // The record's files go in folder; an empty one means the cache folder.
    explicit SessionRecord(const QString &folder = {}, QObject *parent = nullptr);
    ~SessionRecord() override;

    static QString cacheFolder();

    void append(RecordSource source, QByteArrayView bytes, qint64 msecsSinceEpoch);
    void append(RecordSource source, QByteArrayView bytes);

    // The bytes kept: at least this many once the run has had them, and at
    // most one segment more. The bytes past the limit go at once.
    void setLimit(quint64 bytes);
    quint64 limit() const;
    // Set before the first append; tests use small ones.
    void setSegmentSize(quint64 bytes);

    // False once the record stopped on a failure.
    bool isRecording() const;

    // Offsets and numbers of the whole run; what lies before the first ones
    // was dropped.
    quint64 firstOffset() const;
    quint64 endOffset() const;
    quint64 firstNumber() const;
    quint64 endNumber() const;
    quint64 diskSize() const;

    // The kept bytes of [offset, offset + maxSize); short at the ends.
    QByteArray read(quint64 offset, qsizetype maxSize) const;
    // The same into a buffer that keeps its memory from one read to the next.
    void read(quint64 offset, qsizetype maxSize, QByteArray &into) const;
    // Up to n records from that number on.
    std::vector<RecordEntry> records(quint64 number, qsizetype n) const;
    // The record holding the byte at that offset, if it is kept.
    std::optional<RecordEntry> recordAt(quint64 offset) const;

signals:
    void appended(quint64 endOffset);
    // Bytes before firstOffset went to keep the record within its limit.
    void dropped(quint64 firstOffset);
    // The record stopped: one message for the user.
    void failed(const QString &message);

private:
    using Segment = std::shared_ptr<RecordSegment>;
    bool startSegment();
    void dropOldest();
    void fail(const QString &reason);
    // The segments holding [from, to), flushed; called under the lock.
    std::vector<Segment> segmentsFor(quint64 from, quint64 to) const;
    Segment segmentOfNumber(quint64 number) const;
    bool flushLocked() const;

    mutable QMutex m_mutex;
    QString m_folder;
    quint64 m_limit = kDefaultLimit;
    quint64 m_segmentSize = 0; // 0: from the limit
    std::deque<Segment> m_segments;
    quint64 m_kept = 0; // bytes in m_segments
    quint64 m_dropped = 0; // bytes before the first segment
    quint64 m_droppedRecords = 0;
    bool m_failed = false;
};
