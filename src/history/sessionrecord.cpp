/*
 * Stores a stream of bytes in a queue of segments, addressed by offsets and record numbers that
 * run on through the whole session. append() starts a segment when the last one is full, adds the
 * bytes, flushes a large buffer and lets dropOldest() trim the front. m_dropped plus m_kept is the
 * end offset, so both change together with m_segments, under m_mutex. Readers flush the last
 * segment first and find theirs by offset or number; read() then copies outside the lock. The
 * first failure is final: later appends are ignored, while what was kept can still be read.
 */
#include "sessionrecord.h"

#include "core/apperror.h"
#include "recordsegment.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Appends gather this much before one write.
constexpr qsizetype kBufferSize = 256 * 1024;

} // namespace

SessionRecord::SessionRecord(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? cacheFolder() : folder)
{ }

SessionRecord::~SessionRecord() = default;

QString SessionRecord::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/kervalo"_s;
}

void SessionRecord::append(RecordSource source, QByteArrayView bytes)
{
    append(source, bytes, QDateTime::currentMSecsSinceEpoch());
}

void SessionRecord::append(RecordSource source, QByteArrayView bytes, qint64 msecsSinceEpoch)
{
    // An empty arrival leaves no record and emits nothing.
    if (bytes.isEmpty())
        return;
    quint64 end = 0;
    bool droppedAny = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_failed)
            return;
        const quint64 segmentSize = m_segmentSize
            ? m_segmentSize
            : std::clamp<quint64>(m_limit / 32, 64 * 1024, 64 * 1024 * 1024);
        // Fullness is checked before adding, so one arrival is never split across segments; a
        // segment may pass segmentSize by as much as its last arrival.
        if ((m_segments.empty() || m_segments.back()->size() >= segmentSize) && !startSegment())
            return;
        RecordSegment &segment = *m_segments.back();
        segment.add(source, bytes, msecsSinceEpoch);
        m_kept += quint64(bytes.size());
        // A failed flush has already corrected m_kept and posted failed(), so neither dropped nor
        // appended is emitted for this arrival.
        if (segment.buffered() >= kBufferSize && !flushLocked())
            return;
        const quint64 before = m_dropped;
        dropOldest();
        droppedAny = m_dropped != before;
        end = segment.endOffset();
    }
    // Signals go out after the lock is released: firstOffset() locks the same non-recursive mutex,
    // and so would a directly connected slot that calls back into the record.
    if (droppedAny)
        emit dropped(firstOffset());
    emit appended(end);
}

bool SessionRecord::startSegment()
{
    // The new segment begins exactly where the kept bytes end, and its numbers go on from the last
    // segment's, which keeps both sequences free of gaps.
    const quint64 offset = m_dropped + m_kept;
    const quint64 number = m_segments.empty() ? m_droppedRecords : m_segments.back()->endNumber();
    // Only the last segment may hold unwritten bytes. segmentsFor() and flushLocked() rely on
    // this, so the old last one is flushed before another follows it.
    if (!flushLocked())
        return false;
    try {
        if (!QDir().mkpath(m_folder))
            throw AppError(u"无法创建文件夹 %1"_s.arg(QDir::toNativeSeparators(m_folder)));
        m_segments.push_back(std::make_shared<RecordSegment>(m_folder, offset, number));
    } catch (const AppError &error) {
        fail(error.message());
        return false;
    }
    return true;
}

void SessionRecord::dropOldest()
{
    // The oldest goes only if the rest still reaches the limit. With a limit of 100 and segments
    // of 40, three (120) all stay, since 80 would be too few; a fourth makes 160, and dropping one
    // leaves 120. The last segment stays whatever its size, because append() is still using it.
    while (m_segments.size() > 1 && m_kept - m_segments.front()->size() >= m_limit) {
        const RecordSegment &oldest = *m_segments.front();
        m_kept -= oldest.size();
        m_dropped += oldest.size();
        m_droppedRecords += oldest.count();
        // A reader still holding it keeps its files until it lets go.
        m_segments.pop_front();
    }
}

void SessionRecord::fail(const QString &reason)
{
    // Only the first reason is reported.
    if (m_failed)
        return;
    m_failed = true;
    const QString message = u"会话记录写入失败，已停止记录: %1"_s.arg(reason);
    // Posted: this may run in a reader's thread, under the lock.
    QMetaObject::invokeMethod(
        this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}

void SessionRecord::setLimit(quint64 bytes)
{
    bool droppedAny = false;
    {
        QMutexLocker lock(&m_mutex);
        m_limit = std::max<quint64>(bytes, 1);
        const quint64 before = m_dropped;
        dropOldest();
        droppedAny = m_dropped != before;
    }
    if (droppedAny)
        emit dropped(firstOffset());
}

quint64 SessionRecord::limit() const
{
    QMutexLocker lock(&m_mutex);
    return m_limit;
}

void SessionRecord::setSegmentSize(quint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_segmentSize = bytes;
}

bool SessionRecord::isRecording() const
{
    QMutexLocker lock(&m_mutex);
    return !m_failed;
}

quint64 SessionRecord::firstOffset() const
{
    QMutexLocker lock(&m_mutex);
    return m_dropped;
}

quint64 SessionRecord::endOffset() const
{
    QMutexLocker lock(&m_mutex);
    return m_dropped + m_kept;
}

quint64 SessionRecord::firstNumber() const
{
    QMutexLocker lock(&m_mutex);
    return m_droppedRecords;
}

quint64 SessionRecord::endNumber() const
{
    QMutexLocker lock(&m_mutex);
    return m_segments.empty() ? m_droppedRecords : m_segments.back()->endNumber();
}

quint64 SessionRecord::diskSize() const
{
    QMutexLocker lock(&m_mutex);
    quint64 total = 0;
    for (const Segment &s : m_segments)
        total += s->diskSize();
    return total;
}

// Expects m_mutex to be held. It is const because the reading functions call it, yet a failure has
// to change the record, hence the cast below.
bool SessionRecord::flushLocked() const
{
    if (m_segments.empty() || m_segments.back()->isFlushed())
        return true;
    RecordSegment &last = *m_segments.back();
    const quint64 lost = last.size();
    if (last.flush())
        return true;
    auto *self = const_cast<SessionRecord *>(this);
    // What the segment could not write is gone from its size, so m_kept shrinks by the same
    // amount: 300 bytes before and 200 after take off 100.
    self->m_kept -= lost - last.size();
    self->fail(last.errorString());
    return false;
}

std::vector<SessionRecord::Segment> SessionRecord::segmentsFor(quint64 from, quint64 to) const
{
    std::vector<Segment> out;
    for (const Segment &s : m_segments) {
        if (s->endOffset() > from && s->firstOffset() < to)
            out.push_back(s);
    }
    // Earlier segments were flushed when their successor started, so only the last can need it.
    if (!out.empty() && out.back() == m_segments.back())
        flushLocked();
    return out;
}

QByteArray SessionRecord::read(quint64 offset, qsizetype maxSize) const
{
    QByteArray out;
    read(offset, maxSize, out);
    return out;
}

void SessionRecord::read(quint64 offset, qsizetype maxSize, QByteArray &out) const
{
    out.resize(0);
    std::vector<Segment> segments;
    std::vector<quint64> ends; // taken under the lock: the last segment grows
    quint64 from = 0;
    quint64 to = 0;
    {
        QMutexLocker lock(&m_mutex);
        from = std::max(offset, m_dropped);
        to = std::min(offset + quint64(std::max<qsizetype>(maxSize, 0)), m_dropped + m_kept);
        if (from >= to)
            return;
        // The shared pointers keep these segments alive if dropOldest() removes them while the
        // copying below runs without the lock.
        segments = segmentsFor(from, to);
        to = std::min(to, m_dropped + m_kept); // a failed flush keeps less
        for (const Segment &s : segments)
            ends.push_back(s->endOffset());
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment &s = segments[i];
        const quint64 a = std::max(from + quint64(out.size()), s->firstOffset());
        const quint64 b = std::min(to, ends[i]);
        // Stops at a gap, so the result is one unbroken run from `from`. For [150, 250) over
        // segments [100, 200) and [200, 300), the first pass copies 150 to 200 and the second
        // starts at 200, just where the output ends.
        if (a >= b || a != from + quint64(out.size()))
            break;
        const qsizetype at = out.size();
        out.resize(at + qsizetype(b - a));
        if (!s->readData(a, out.data() + at, qsizetype(b - a))) {
            // Takes back the space of the failed part; the bytes before it are still returned.
            out.resize(at);
            break;
        }
    }
}

// Expects m_mutex to be held. The search finds the first segment starting after the number, and
// the one before it is the candidate: with first numbers 0, 10 and 25, number 12 lands on 25 and
// steps back to 10. Null means the number was dropped or not yet given out.
SessionRecord::Segment SessionRecord::segmentOfNumber(quint64 number) const
{
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), number,
                               [](quint64 n, const Segment &s) { return n < s->firstNumber(); });
    if (it == m_segments.begin())
        return nullptr;
    const Segment &s = *std::prev(it);
    return number < s->endNumber() ? s : nullptr;
}

std::vector<RecordEntry> SessionRecord::records(quint64 number, qsizetype n) const
{
    QMutexLocker lock(&m_mutex);
    flushLocked();
    std::vector<RecordEntry> out;
    while (qsizetype(out.size()) < n) {
        const Segment s = segmentOfNumber(number);
        if (!s)
            break;
        const std::vector<RecordEntry> more = s->entries(number, n - qsizetype(out.size()));
        if (more.empty())
            break;
        out.insert(out.end(), more.begin(), more.end());
        // Going on from the last number returned carries the loop into the next segment.
        number = out.back().number + 1;
    }
    return out;
}

std::optional<RecordEntry> SessionRecord::recordAt(quint64 offset) const
{
    QMutexLocker lock(&m_mutex);
    flushLocked();
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), offset,
                               [](quint64 o, const Segment &s) { return o < s->firstOffset(); });
    // Offsets before the first kept byte, or at or past the end, have no record.
    if (it == m_segments.begin() || offset >= (*std::prev(it))->endOffset())
        return std::nullopt;
    const RecordSegment &s = **std::prev(it);
    const std::vector<RecordEntry> e = s.entries(s.numberAt(offset), 1);
    if (e.empty())
        return std::nullopt;
    return e.front();
}
