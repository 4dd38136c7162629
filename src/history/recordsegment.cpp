/*
 * Keeps consecutive records in two nameless files, one for their bytes and one for a table of
 * fixed-size entries. Adding a record only fills two memory buffers; a flush writes them out, and
 * the reading methods see just what was flushed. A record's place in the table follows from its
 * number, while an offset is looked up first in a sparse index in memory and then in one block of
 * the table. Entries store no size: it is the distance to the next record's offset.
 */
#include "recordsegment.h"

#include "core/apperror.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file in the folder with no name: O_TMPFILE where the file system has it,
// else a named one unlinked at once.
int openNameless(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These errors mean that the kernel or the file system lacks O_TMPFILE; another one, such as a
    // missing permission, would hit the named file too and is returned.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    QByteArray name = path + "/session-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // mkostemp() has put the real name into the buffer. Once unlinked, the file lives until its
    // descriptor is closed.
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

} // namespace

// The layout of one table entry on disk. Only the process that wrote it reads it back, so the
// machine's own byte order will do.
struct RecordSegment::Stored
{
    quint64 offset;
    qint64 stamp; // msecs << 8 | source
};

RecordSegment::RecordSegment(const QString &folder, quint64 firstOffset, quint64 firstNumber)
    : m_firstOffset(firstOffset)
    , m_firstNumber(firstNumber)
{
    m_data = openNameless(folder);
    if (m_data >= 0)
        m_table = openNameless(folder);
    // The table is not tried when the data file failed and stays at -1, so this test covers both.
    if (m_table < 0) {
        // Saved first, as close() may change errno. The data file is closed by hand because a
        // constructor that throws gets no destructor call.
        const int error = errno;
        if (m_data >= 0)
            ::close(m_data);
        throw AppError(u"无法在 %1 创建会话记录: %2"_s.arg(folder, systemError(error)));
    }
}

RecordSegment::~RecordSegment()
{
    ::close(m_data);
    ::close(m_table);
}

void RecordSegment::add(RecordSource source, QByteArrayView bytes, qint64 msecs)
{
    static_assert(sizeof(Stored) == kEntrySize);
    // Element i holds the offset of record 512 * i of this segment.
    if (m_count % kSparse == 0)
        m_sparse.push_back(endOffset());
    // The end offset is this record's start only until m_size grows below. A time of 1000 with
    // source File (3) is stored as 256003; shifting right by 8 gives 1000 back, and the low byte
    // gives 3.
    const Stored entry { endOffset(), msecs * 256 + qint64(source) };
    m_tableBuffer.append(reinterpret_cast<const char *>(&entry), sizeof entry);
    m_dataBuffer.append(bytes);
    m_size += quint64(bytes.size());
    ++m_count;
}

bool RecordSegment::writeAll(int fd, QByteArray &buffer)
{
    qsizetype done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.constData() + done, size_t(buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            m_error = systemError(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    // Unlike clear(), this keeps the memory for the next records.
    buffer.resize(0);
    return true;
}

bool RecordSegment::flush()
{
    if (writeAll(m_data, m_dataBuffer) && writeAll(m_table, m_tableBuffer)) {
        m_flushedSize = m_size;
        m_flushedCount = m_count;
        return true;
    }
    // Bytes past the last flush may be on disk in part; nothing reads them.
    m_size = m_flushedSize;
    m_count = m_flushedCount;
    // Rounds up to the index elements still needed: 1000 records keep two, for records 0 and 512.
    m_sparse.resize(size_t((m_count + kSparse - 1) / kSparse));
    m_dataBuffer.clear();
    m_tableBuffer.clear();
    return false;
}

bool RecordSegment::readData(quint64 offset, char *to, qsizetype size) const
{
    off_t at = off_t(offset - m_firstOffset);
    while (size > 0) {
        // pread() takes its own position and leaves the one that write() uses alone. It may return
        // less than asked, hence the loop; 0 means that the file ended too early.
        const ssize_t n = ::pread(m_data, to, size_t(size), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        at += n;
        size -= n;
    }
    return true;
}

bool RecordSegment::readEntriesRaw(quint64 index, qsizetype n, Stored *to) const
{
    const size_t bytes = size_t(n) * sizeof(Stored);
    return ::pread(m_table, to, bytes, off_t(index * sizeof(Stored))) == ssize_t(bytes);
}

std::vector<RecordEntry> RecordSegment::entries(quint64 number, qsizetype n) const
{
    std::vector<RecordEntry> out;
    if (number < m_firstNumber || number >= endNumber())
        return out;
    const quint64 index = number - m_firstNumber;
    // Cut to what the segment holds. At least one entry must be asked for, as the last one is
    // looked at below.
    n = qsizetype(std::min<quint64>(quint64(n), m_count - index));
    std::vector<Stored> stored(size_t(n), Stored {});
    if (!readEntriesRaw(index, n, stored.data()))
        return out;
    out.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const Stored &s = stored[size_t(i)];
        RecordEntry e;
        e.number = number + quint64(i);
        e.offset = s.offset;
        e.msecs = s.stamp >> 8;
        e.source = RecordSource(s.stamp & 0xFF);
        out.push_back(e);
        // Each entry settles the size of the one before it.
        if (i > 0)
            out[size_t(i - 1)].size = e.offset - out[size_t(i - 1)].offset;
    }
    RecordEntry &last = out.back();
    if (last.number + 1 == endNumber()) {
        last.size = endOffset() - last.offset;
    } else {
        // The last entry asked for is not the segment's last, so one more is read for its offset
        // alone. If that fails, the size stays 0.
        Stored next;
        if (readEntriesRaw(index + quint64(n), 1, &next))
            last.size = next.offset - last.offset;
    }
    return out;
}

quint64 RecordSegment::numberAt(quint64 offset) const
{
    // The last block whose first record starts at or before the offset.
    auto block = std::upper_bound(m_sparse.begin(), m_sparse.end(), offset);
    // The offset must not lie before the segment, or there would be no block to step back to. With
    // index offsets 0 and 9000, offset 5000 falls in block 0 and offset 9000 in block 1.
    const quint64 first = quint64(std::distance(m_sparse.begin(), block) - 1) * kSparse;
    const qsizetype n = qsizetype(std::min(kSparse, m_count - first));
    std::vector<Stored> stored(size_t(n), Stored {});
    if (!readEntriesRaw(first, n, stored.data()))
        return m_firstNumber + first;
    auto at = std::upper_bound(stored.begin(), stored.end(), offset,
                               [](quint64 o, const Stored &s) { return o < s.offset; });
    return m_firstNumber + first + quint64(std::distance(stored.begin(), at) - 1);
}
