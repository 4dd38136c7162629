/*
 * Checks the store under the history: appended records come back in order, by byte offset or by
 * record number, with source and time. The offsets run on without gaps over all records, and
 * neither a dropped beginning nor a failed write changes the offsets of what is kept. Records live
 * in segments in a cache folder, and a limit drops the oldest of them. The tests keep their own
 * copy of the appended bytes and compare reads with it. The dropped and failed signals are watched
 * with spies.
 */
#include "history/historyrows.h"
#include "history/sessionrecord.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

class tst_SessionRecord : public QObject
{
    Q_OBJECT

private slots:
    void keepsOrderAndSources_data();
    void keepsOrderAndSources();
    void leavesNoFileBehind();
    void limitDropsOldestAndSaysSo();
    void fullDiskStopsWithOneMessage();
};

// What was appended, kept aside to compare with what the record returns.
struct Piece
{
    RecordSource source;
    QByteArray bytes;
};

void tst_SessionRecord::keepsOrderAndSources_data()
{
    QTest::addColumn<quint64>("segmentSize");
    QTest::addColumn<int>("pieces");
    // Pieces average about 155 bytes, so 3,000 of them fill over a hundred segments of 4096.
    QTest::newRow("one segment") << quint64(0) << 50;
    // Records never straddle segments; lookups cross them.
    QTest::newRow("many small segments") << quint64(4096) << 3000;
}

// Replies interleaved with every kind of write, some bytes long: the record
// gives back each one, in order, with its source and time.
void tst_SessionRecord::keepsOrderAndSources()
{
    QFETCH(quint64, segmentSize);
    QFETCH(int, pieces);
    QTemporaryDir dir;
    SessionRecord record(dir.path());
    record.setSegmentSize(segmentSize);
    QRandomGenerator random(7);
    std::vector<Piece> sent;
    QByteArray all;
    for (int i = 0; i < pieces; ++i) {
        const auto source = RecordSource(random.bounded(6));
        // The leading number makes each piece different, so one returned in another's place shows
        // up.
        QByteArray bytes = QByteArray::number(i) + ':';
        bytes += QByteArray(random.bounded(1, 300), char('a' + i % 26));
        record.append(source, bytes, 1'700'000'000'000 + i);
        sent.push_back({ source, bytes });
        all += bytes;
    }
    QCOMPARE(record.endNumber(), quint64(pieces));
    QCOMPARE(record.endOffset(), quint64(all.size()));
    // Asking for more than there is, here and for the entries below, gives what exists and no
    // error.
    QCOMPARE(record.read(0, all.size() + 10), all);
    const std::vector<RecordEntry> entries = record.records(0, pieces + 5);
    QCOMPARE(entries.size(), size_t(pieces));
    quint64 offset = 0;
    for (int i = 0; i < pieces; ++i) {
        const RecordEntry &e = entries[size_t(i)];
        QCOMPARE(e.number, quint64(i));
        // Each entry must start where the one before it ended, so the sizes add up to the offsets.
        QCOMPARE(e.offset, offset);
        QCOMPARE(e.size, quint64(sent[size_t(i)].bytes.size()));
        QCOMPARE(e.source, sent[size_t(i)].source);
        QCOMPARE(e.msecs, 1'700'000'000'000 + i);
        offset += e.size;
    }
    for (int i = 0; i < 200; ++i) {
        const quint64 at = random.bounded(quint64(all.size()));
        const std::optional<RecordEntry> e = record.recordAt(at);
        QVERIFY(e);
        // An entry covers its offset up to but not including end(); a byte on a border belongs to
        // the later record.
        QVERIFY(e->offset <= at && at < e->end());
        QCOMPARE(record.read(e->offset, qsizetype(e->size)), sent[size_t(e->number)].bytes);
    }
    // The end offset is where the next byte will go, so no record holds it yet.
    QVERIFY(!record.recordAt(quint64(all.size())));
}

// The files have no names: only the folder is left, empty, whatever way the
// program ends.
void tst_SessionRecord::leavesNoFileBehind()
{
    QTemporaryDir cache;
    // Must be set before the record is made, as the default constructor takes its folder from
    // here.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QCOMPARE(SessionRecord::cacheFolder(), cache.path() + u"/kervalo"_s);
    {
        SessionRecord record;
        record.append(RecordSource::Received, QByteArray(100'000, 'x'));
        // Only 10 of the 100 bytes asked for exist, from 99,990 to 99,999.
        QCOMPARE(record.read(99'990, 100), QByteArray(10, 'x'));
        QVERIFY(QDir(SessionRecord::cacheFolder()).exists());
        // Looked at while the record is still open and readable, hidden and system entries
        // included: the data is there but no name is.
        QVERIFY(
            QDir(SessionRecord::cacheFolder())
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
    qunsetenv("XDG_CACHE_HOME");
}

void tst_SessionRecord::limitDropsOldestAndSaysSo()
{
    QTemporaryDir dir;
    SessionRecord record(dir.path());
    record.setSegmentSize(4096);
    record.setLimit(16 * 1024);
    QSignalSpy dropped(&record, &SessionRecord::dropped);
    // Made before anything is dropped, so it has to follow the record as its beginning moves.
    HistoryRows rows(record, HistoryRows::View::Text);
    QByteArray all;
    for (int i = 0; all.size() < 100 * 1024; ++i) {
        // 第nnnnn行 in GB2312
        const QByteArray gb =
            "\xB5\xDA" + QByteArray::number(i).rightJustified(5, '0') + "\xD0\xD0\r\n";
        record.append(RecordSource::Received, gb);
        all += gb;
    }
    QVERIFY(!dropped.isEmpty());
    // Offsets are not renumbered after a drop: this one equals the count of bytes gone.
    const quint64 first = record.firstOffset();
    QCOMPARE(dropped.last().at(0).toULongLong(), first);
    QCOMPARE(record.endOffset(), quint64(all.size()));
    const quint64 kept = record.endOffset() - first;
    // Dropping goes by whole segments, so up to one segment of 4096 may stay above the limit, and
    // one line of 11 bytes more.
    QVERIFY2(kept >= 16 * 1024 && kept <= 16 * 1024 + 4096 + 11, qPrintable(QString::number(kept)));
    // A read from 0 starts at the first byte kept and does not fail.
    QCOMPARE(record.read(0, all.size()), all.mid(qsizetype(first)));
    QVERIFY(!record.recordAt(first - 1));
    QCOMPARE(record.records(record.firstNumber(), 1).front().offset, first);
    QVERIFY(rows.droppedNotice().contains(QString::number(first)));
    // The first row kept is a whole line, as it came.
    const QString number = QString::fromLatin1(all.mid(qsizetype(first) + 2, 5));
    // Offset 0 is long gone, so the row asked for there is the first one kept. Its number was
    // taken from the copy, 2 bytes past the start to skip the leading character.
    QCOMPARE(rows.rowsFrom(0, 1).front().text, u"第%1行\u2063"_s.arg(number));
}

// A small tmpfs as the cache folder: the record stops with one message and
// keeps what it had; appends go on being taken and dropped.
void tst_SessionRecord::fullDiskStopsWithOneMessage()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path());
    // Without the right to mount there is no small disk to fill, so the test is skipped, not
    // failed.
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("mounting a tmpfs needs root");
    // Runs on a failed check too, and before the temporary folder is removed. The inner block ends
    // the record first, so its files are closed by then.
    auto unmount = qScopeGuard([&] { ::umount2(path.constData(), MNT_DETACH); });
    {
        SessionRecord record(dir.path());
        QSignalSpy failed(&record, &SessionRecord::failed);
        QByteArray all;
        // 3,000,000 bytes go to a disk of 1 MiB, so writing must fail partway through the loop.
        for (int i = 0; i < 10'000; ++i) {
            const QByteArray bytes = QByteArray::number(i).rightJustified(300, '.');
            record.append(i % 7 ? RecordSource::Received : RecordSource::Manual, bytes);
            all += bytes;
        }
        QVERIFY(!record.isRecording());
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.first().at(0).toString().startsWith(u"会话记录写入失败"_s));
        const quint64 kept = record.endOffset();
        QVERIFY(kept > 0 && kept < 1024 * 1024);
        // What is left is an unbroken beginning of the data, with no hole where the write failed.
        QCOMPARE(record.read(0, qsizetype(kept)), all.first(qsizetype(kept)));
        // The last entry ends exactly at the end offset, so no half-written record is listed.
        QCOMPARE(record.records(record.endNumber() - 1, 1).front().end(), kept);
        record.append(RecordSource::Received, "more");
        QCOMPARE(record.endOffset(), kept);
        // Gives a second message time to arrive through the event loop before the count is checked
        // again.
        QTest::qWait(10);
        QCOMPARE(failed.size(), 1);
    }
}

// A QCoreApplication is enough: the waits need an event loop but no display.
QTEST_GUILESS_MAIN(tst_SessionRecord)
#include "tst_sessionrecord.moc"
