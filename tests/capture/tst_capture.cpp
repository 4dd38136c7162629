/*
 * Drives a Capture from start() through take() to stop() and compares what lands in the file, or
 * in a fake sink, with the bytes that went in, along with the byte counts and the started, stopped
 * and failed signals. Long streams come from seeded generators and are cut into small takes, so a
 * failing run can be repeated. Bytes waiting in the buffer are written when it is full, at a stop,
 * on destruction, or from the event loop, which the QTRY_ macros run. The tests share no objects;
 * only the time zone set in initTestCase() holds for the whole run.
 */
#include "capture/capture.h"
#include "capture/capturefile.h"
#include "capture/capturestamp.h"
#include "core/apperror.h"
#include "fakecapturesink.h"
#include "stampedcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Opens the file anew on each call, so it sees what has been written so far, even while a capture
// runs. A file that cannot be opened gives "<missing>", which a comparison can tell from an empty
// file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lines, zero bytes, CRs and two-byte characters, with every byte value at
// least once.
QByteArray randomStream(QRandomGenerator &random, qsizetype size)
{
    QByteArray stream;
    while (stream.size() < size) {
        // Of ten kinds, 0 and 1 give a line feed, 2 a CR, 3 a zero byte, 4 to 6 a two-byte
        // character and 7 to 9 an arbitrary byte. Line feeds are this frequent so that a stamped
        // capture gets many short lines.
        const int kind = random.bounded(10);
        if (kind < 2)
            stream += '\n';
        else if (kind == 2)
            stream += '\r';
        else if (kind == 3)
            stream += '\0';
        else if (kind < 7)
            stream +=
                char(random.bounded(0x81, 0xFF)) + QByteArray(1, char(random.bounded(0x40, 0xFF)));
        else
            stream += char(random.bounded(256));
    }
    // These 256 bytes come on top of size, and the loop above may overshoot by one when a two-byte
    // character comes last: size 10 gives 266 or 267 bytes. A caller that needs an exact length
    // has to cut the result. The bound of size() + 1 lets a byte land at the very end too.
    for (int value = 0; value < 256; ++value)
        stream.insert(random.bounded(stream.size() + 1), char(value));
    return stream;
}

// The stream in takes of 1 to 40 bytes, so that two-byte characters and CR LF
// are split across takes, each take a millisecond after the one before.
void takeInChunks(Capture &capture, QRandomGenerator &random, const QByteArray &stream)
{
    const QDateTime start = QDateTime::currentDateTime();
    qsizetype pos = 0;
    for (int i = 0; pos < stream.size(); ++i) {
        // The upper bound is exclusive, so 41 gives at most 40; std::min shortens the last take to
        // what is left, which keeps sliced() in range.
        const qsizetype size = std::min<qsizetype>(random.bounded(1, 41), stream.size() - pos);
        // The time is computed, not waited for: take number i carries start plus i milliseconds,
        // however fast the loop runs.
        capture.take(QByteArrayView(stream).sliced(pos, size), start.addMSecs(i));
        pos += size;
    }
}

// A moment given in UTC, while the stamps are written in local time: 23:59:59.999 on 31 December
// is expected in the file as 07:59:59.999 on 1 January.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

} // namespace

class tst_Capture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileHoldsEveryByte_data();
    void fileHoldsEveryByte();
    void stampsStartTheLines();
    void stripRejectsWhatIsNotStamped_data();
    void stripRejectsWhatIsNotStamped();
    void startReplacesTheFileAndStopsTheLastCapture();
    void bytesReachTheFileWithoutStop();
    void aFullBufferIsWrittenAtOnce();
    void aFileThatCannotBeOpened_data();
    void aFileThatCannotBeOpened();
    void aFailedWriteStopsOnceKeepingThePrefix_data();
    void aFailedWriteStopsOnceKeepingThePrefix();
    void aFileOverTheSizeLimit();
    void anExistingFileIsReplaced();
    void aPathChangedAfterTheQuestion_data();
    void aPathChangedAfterTheQuestion();
    void aRemovedFolder();
};

// Qt Test calls this once before the other slots. In a POSIX TZ value the offset is what must be
// added to local time to get UTC, so east of Greenwich is negative: 11:04 local minus 8 hours is
// 03:04 UTC.
void tst_Capture::initTestCase()
{
    // Stamps are in local time: eight hours east of UTC, without a time
    // zone database.
    qputenv("TZ", "CST-8");
    // Makes the C library take over the TZ value just set.
    tzset();
}

void tst_Capture::fileHoldsEveryByte_data()
{
    QTest::addColumn<Capture::Form>("form");
    QTest::addColumn<quint32>("seed");
    // A fixed seed gives the same stream and the same cuts into takes on each run, so a failing
    // row can be run again by its name. Three seeds in two forms make six rows.
    for (const quint32 seed : { 1u, 2u, 3u }) {
        QTest::addRow("raw, seed %u", seed) << Capture::Form::Raw << seed;
        QTest::addRow("stamped, seed %u", seed) << Capture::Form::Stamped << seed;
    }
}

void tst_Capture::fileHoldsEveryByte()
{
    QFETCH(Capture::Form, form);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // Beyond the buffer, so that writes happen during the takes too.
    const QByteArray stream = randomStream(random, 3 * Capture::kFlushSize);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);

    Capture capture;
    capture.start(path, form);
    takeInChunks(capture, random, stream);
    capture.stop();

    const QByteArray file = fileBytes(path);
    if (form == Capture::Form::Raw) {
        QCOMPARE(file, stream);
    } else {
        // stripStamps() gives no value when a line lacks a proper stamp; the substitute text then
        // fails the comparison with something readable.
        QCOMPARE(stripStamps(file).value_or("<not stamped>"), stream);
        // A stamp is written with the first byte of a line, so a last line without its line feed
        // counts, but the empty rest after a final line feed does not: "a\nb" has two stamps,
        // "a\n" has one.
        const qsizetype lines = stream.count('\n') + (stream.endsWith('\n') ? 0 : 1);
        QCOMPARE(file.size(), stream.size() + lines * CaptureStamp::kLength);
    }
    // bytesCaptured() counts what was received, without stamps; bytesWritten() counts what went
    // into the file, stamps included. In the raw form the two are equal.
    QCOMPARE(capture.bytesCaptured(), quint64(stream.size()));
    QCOMPARE(capture.bytesWritten(), quint64(file.size()));
}

void tst_Capture::stampsStartTheLines()
{
    auto stamp = [](const char *text) {
        return QByteArray("[") + text + "] ";
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    Capture capture;
    capture.start(path, Capture::Form::Stamped);

    // This take opens the first line, so its time is the one the line keeps, although the rest of
    // the line comes with the next take.
    capture.take("ab", utc(2023, 12, 31, 23, 59, 59, 999));
    // One take that ends a line and begins another: "c\r\n" goes under the stamp already written,
    // and "d" gets a stamp of its own with 04:05.006.
    capture.take("c\r\nd", utc(2024, 1, 2, 3, 4, 5, 6));
    // The line feed ends a line; the next one is stamped by its first byte.
    capture.take("\n", utc(2024, 1, 2, 3, 4, 5, 7));
    // An empty take must leave no trace: it comes right after a line feed, where a stamp is due,
    // yet .008 appears nowhere in the expected file.
    capture.take("", utc(2024, 1, 2, 3, 4, 5, 8));
    // The _ba literal keeps its full length of three, zero byte included; a plain C string would
    // end at the zero. The line feed is an empty line with a stamp, and the zero byte opens the
    // next line, so .009 is expected twice.
    capture.take("\n\0e"_ba, utc(2024, 1, 2, 3, 4, 5, 9));
    capture.take("f\n", utc(2024, 1, 2, 3, 4, 5, 10));
    capture.stop();

    QCOMPARE(fileBytes(path),
             stamp("2024-01-01 07:59:59.999") + "abc\r\n" + stamp("2024-01-02 11:04:05.006") + "d\n"
                 + stamp("2024-01-02 11:04:05.009") + "\n" + stamp("2024-01-02 11:04:05.009")
                 + "\0ef\n"_ba);
}

void tst_Capture::stripRejectsWhatIsNotStamped_data()
{
    QTest::addColumn<QByteArray>("stamped");
    const QByteArray stamp = "[2024-01-02 11:04:05.006] ";
    QTest::newRow("no stamp at the start") << QByteArray("a\n");
    QTest::newRow("no stamp after a line feed") << stamp + "a\nb";
    // The writer puts a stamp down only together with the first byte of a line, so a stamp at the
    // very end is not something a capture leaves.
    QTest::newRow("a stamp without a byte") << stamp + "a\n" + stamp;
    QTest::newRow("a comma for the point") << QByteArray("[2024-01-02 11:04:05,006] a");
    // The seconds begin with the letter O, not with a zero.
    QTest::newRow("a letter for a digit") << QByteArray("[2024-01-02 11:04:O5.006] a");
    QTest::newRow("a cut stamp") << QByteArray("[2024-01-02 11:04");
}

void tst_Capture::stripRejectsWhatIsNotStamped()
{
    QFETCH(QByteArray, stamped);
    QVERIFY(!stripStamps(stamped).has_value());
}

void tst_Capture::startReplacesTheFileAndStopsTheLastCapture()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(u"first.log"_s);
    const QString second = dir.filePath(u"second.log"_s);
    QFile old(first);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old contents") > 0);
    old.close();

    // Held by pointer so that the test can destroy the capture at a moment of its choice and look
    // at the file afterwards.
    auto capture = std::make_unique<Capture>();
    QSignalSpy started(capture.get(), &Capture::started);
    QSignalSpy stopped(capture.get(), &Capture::stopped);
    // Nothing runs yet, so these bytes must be dropped, not kept for the first file: that file is
    // empty after the start and holds just "abc" later.
    capture->take("before the start", QDateTime::currentDateTime());
    capture->start(first, Capture::Form::Raw);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.at(0).at(0).toString(), first);
    QVERIFY(capture->isRunning());
    QCOMPARE(capture->fileName(), first);
    // The old contents are gone as soon as start() returns, before any byte is taken.
    QCOMPARE(fileBytes(first), QByteArray());

    capture->take("abc", QDateTime::currentDateTime());
    // Starting while a capture runs ends that one first: "abc", still waiting in the buffer, is
    // written to the first file and stopped() is raised, before the count begins again at zero for
    // the second.
    capture->start(second, Capture::Form::Stamped);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(started.size(), 2);
    QCOMPARE(fileBytes(first), "abc"_ba);
    QCOMPARE(capture->form(), Capture::Form::Stamped);
    QCOMPARE(capture->bytesCaptured(), quint64(0));

    capture->take("x", QDateTime::currentDateTime());
    capture->stop();
    // A stop without a running capture does nothing: stopped() has been raised twice in all, once
    // by the second start and once by the first of these two calls.
    capture->stop();
    QCOMPARE(stopped.size(), 2);
    QVERIFY(!capture->isRunning());
    capture->take("after the stop", QDateTime::currentDateTime());
    QCOMPARE(capture->bytesCaptured(), quint64(1));
    QCOMPARE(stripStamps(fileBytes(second)).value_or("<not stamped>"), "x"_ba);

    // Destruction writes what waits, without a signal.
    capture->start(first, Capture::Form::Raw);
    capture->take("last", QDateTime::currentDateTime());
    capture.reset();
    QCOMPARE(fileBytes(first), "last"_ba);
    QCOMPARE(stopped.size(), 2);
}

// Short takes stay far below the buffer size and no stop follows, so only the event loop can bring
// them to the file. QTRY_COMPARE runs that loop until the values agree or its time is up.
void tst_Capture::bytesReachTheFileWithoutStop()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    Capture capture;
    capture.start(path, Capture::Form::Raw);
    capture.take("abc", QDateTime::currentDateTime());
    QTRY_COMPARE(fileBytes(path), "abc"_ba);
    // The second round shows that the delayed write is set going again after the first one has
    // happened.
    capture.take("def", QDateTime::currentDateTime());
    QTRY_COMPARE(fileBytes(path), "abcdef"_ba);
    QCOMPARE(capture.bytesWritten(), quint64(6));
}

void tst_Capture::aFullBufferIsWrittenAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    Capture capture;
    capture.start(path, Capture::Form::Raw);
    const QByteArray bytes(Capture::kFlushSize, 'x');
    // One byte short of kFlushSize nothing is written; the one byte that follows makes the buffer
    // full. The count has to be read before anything runs the event loop, which would write the
    // bytes in its own time.
    capture.take(QByteArrayView(bytes).first(bytes.size() - 1), QDateTime::currentDateTime());
    QCOMPARE(capture.bytesWritten(), quint64(0));
    // No event loop ran: the take itself wrote.
    capture.take(QByteArrayView(bytes).last(1), QDateTime::currentDateTime());
    QCOMPARE(fileBytes(path), bytes);
}

void tst_Capture::aFileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: the system's
    QTest::newRow("missing folder") << u"missing/capture.log"_s << QString();
    QTest::newRow("a folder") << u"folder"_s << u"这是一个文件夹,记录只写入普通文件"_s;
    // Opening it would wait for a reader.
    QTest::newRow("a fifo") << u"fifo"_s << u"这是一个管道,记录只写入普通文件"_s;
    QTest::newRow("a link to a fifo") << u"link"_s << u"这是一个管道,记录只写入普通文件"_s;
    QTest::newRow("a device") << u"/dev/null"_s << u"这是一个设备,记录只写入普通文件"_s;
}

void tst_Capture::aFileThatCannotBeOpened()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"fifo"_s));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(QFile::link(dir.filePath(u"fifo"_s), dir.filePath(u"link"_s)));
    // filePath() returns an absolute name unchanged, so the row with /dev/null reaches the real
    // device while the other names land in the temporary folder.
    const QString path = QDir(dir.path()).filePath(name);
    Capture capture;
    QSignalSpy started(&capture, &Capture::started);

    // A blocking open fails the test instead of hanging it.
    ::alarm(10);
    // Cancels the alarm however the function is left, also when a failed check returns early;
    // otherwise the signal would end the process during a later test.
    const auto disarm = qScopeGuard([] { ::alarm(0); });
    QString message;
    try {
        capture.start(path, Capture::Form::Raw);
    } catch (const AppError &e) {
        message = e.message();
    }
    const QString prefix = u"无法创建记录文件 %1: "_s.arg(path);
    // Something must follow the prefix even in the row whose reason is left to the system, where
    // the exact text is not compared.
    QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
    if (!reason.isEmpty())
        QCOMPARE(message.mid(prefix.size()), reason);
    QVERIFY(!capture.isRunning());
    QCOMPARE(started.size(), 0);

    // Asking whether it would replace a file says the same.
    QString asked;
    try {
        CaptureFile::replaces(path);
    } catch (const AppError &e) {
        asked = e.message();
    }
    if (!reason.isEmpty())
        QCOMPARE(asked, message);
}

void tst_Capture::aFailedWriteStopsOnceKeepingThePrefix_data()
{
    QTest::addColumn<qsizetype>("failAt");
    QTest::newRow("at the first byte") << qsizetype(0);
    QTest::newRow("inside the first write") << qsizetype(1000);
    QTest::newRow("in a later write") << Capture::kFlushSize + 5000;
    // The stream is cut to exactly 3 * kFlushSize bytes, so this offset is its last byte: the sink
    // takes the whole stream except that one.
    QTest::newRow("at the stop") << 3 * Capture::kFlushSize - 1;
}

void tst_Capture::aFailedWriteStopsOnceKeepingThePrefix()
{
    QFETCH(qsizetype, failAt);
    QRandomGenerator random(7);
    // randomStream() returns at least 256 bytes more than asked, so first() always has enough to
    // cut from, and the offsets in the rows fit the length.
    const QByteArray stream =
        randomStream(random, 3 * Capture::kFlushSize).first(3 * Capture::kFlushSize);
    auto record = std::make_shared<FakeCaptureSink::Record>();
    Capture capture;
    QSignalSpy stopped(&capture, &Capture::stopped);
    QSignalSpy failed(&capture, &Capture::failed);
    // Pins the order of the signals: when stopped() arrives, failed() has not been raised yet and
    // the capture no longer counts as running.
    connect(&capture, &Capture::stopped, this,
            [&] { QVERIFY(failed.isEmpty() && !capture.isRunning()); });

    // The capture takes over the sink, so the test keeps the shared record to read afterwards what
    // the sink received. The path is only a name for the message here; no such file is opened.
    capture.start(std::make_unique<FakeCaptureSink>(record, failAt), u"/media/usb/capture.log"_s,
                  Capture::Form::Raw);
    takeInChunks(capture, random, stream);
    capture.stop();
    // Bytes that come after the failure must not reach the sink again: the record still shows one
    // failure and just the first failAt bytes of the stream.
    takeInChunks(capture, random, stream);

    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             u"记录文件 /media/usb/capture.log 写入失败: No space left on device"_s);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(record->failures, 1);
    QCOMPARE(record->bytes, stream.first(failAt));
    QVERIFY(!capture.isRunning());
}

void tst_Capture::aFileOverTheSizeLimit()
{
    // A file that takes no more bytes, for real: past the size limit a write
    // fails with EFBIG (and SIGXFSZ, ignored here).
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    rlimit before = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The limit and the signal handler belong to the whole process, so both are put back however
    // the test ends; later tests write files longer than two bytes.
    const auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
    });
    rlimit small = before;
    // Only the soft limit goes down. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 2;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);

    Capture capture;
    QSignalSpy failed(&capture, &Capture::failed);
    capture.start(path, Capture::Form::Raw);
    capture.take("abc", QDateTime::currentDateTime());
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"记录文件 %1 写入失败: File too large"_s.arg(path));
    QVERIFY(!capture.isRunning());
    // Of the three bytes two fit under the limit and stay in the file; the third is the one whose
    // write fails.
    QCOMPARE(fileBytes(path), "ab"_ba);
}

void tst_Capture::anExistingFileIsReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    QVERIFY(!CaptureFile::replaces(path));
    QFile old(path);
    // Longer than the "new" written later, so that a file overwritten without being emptied would
    // show the rest of the old text.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old contents, longer") > 0);
    old.close();
    QVERIFY(CaptureFile::replaces(path));
    // Through a link too: the file it names is replaced, the link stays.
    const QString link = dir.filePath(u"link.log"_s);
    QVERIFY(QFile::link(path, link));
    QVERIFY(CaptureFile::replaces(link));

    Capture capture;
    capture.start(link, Capture::Form::Raw);
    capture.take("new", QDateTime::currentDateTime());
    capture.stop();
    QCOMPARE(fileBytes(path), "new"_ba);
    QVERIFY(QFileInfo(link).isSymLink());
}

void tst_Capture::aPathChangedAfterTheQuestion_data()
{
    // What the path named when asked, and what it names at the start.
    QTest::addColumn<QString>("before"); // "", "file" or "link"
    QTest::addColumn<QString>("after"); // "same", "file", "link" or "link elsewhere"
    QTest::addColumn<bool>("taken");
    QTest::newRow("the same file") << u"file"_s << u"same"_s << true;
    QTest::newRow("the same link") << u"link"_s << u"same"_s << true;
    QTest::newRow("nothing, still nothing") << QString() << u"same"_s << true;
    QTest::newRow("a file, now a link") << u"file"_s << u"link"_s << false;
    // The path leads to a plain file both times, so its existence and kind do not give the change
    // away; it has to be recognised as a different file.
    QTest::newRow("a file, now another file") << u"file"_s << u"file"_s << false;
    QTest::newRow("nothing, now a link") << QString() << u"link"_s << false;
    QTest::newRow("nothing, now a file") << QString() << u"file"_s << false;
    QTest::newRow("a link, now leading elsewhere") << u"link"_s << u"link elsewhere"_s << false;
}

void tst_Capture::aPathChangedAfterTheQuestion()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    const QString mine = dir.filePath(u"mine"_s);
    const QString other = dir.filePath(u"other"_s);
    // Each file holds its own path as contents, so a capture that emptied or wrote to the wrong
    // one would show in the comparison below.
    for (const QString &name : { mine, other }) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QFile::encodeName(name)) > 0);
    }
    if (before == u"file"_s)
        QVERIFY(QFile::copy(mine, path));
    else if (before == u"link"_s)
        QVERIFY(QFile::link(mine, path));
    // Stands for the moment of the question: the result describes what the path leads to now, and
    // start() gets it later to compare with what it finds then.
    const CaptureFile::Target asked = CaptureFile::look(path);
    QCOMPARE(asked.exists, !before.isEmpty());

    // Whoever can write to the folder changes the path while the question is open.
    // Put in place whole, as a new file is made before the old one is freed.
    const QString swap = dir.filePath(u"swap"_s);
    // Were the old file removed first, the file system could give its inode number to the new one,
    // and the two might look the same. rename() then replaces the path in one step, and replaces a
    // link itself, not the file it names.
    if (after == u"file"_s)
        QVERIFY(QFile::copy(other, swap));
    else if (after != u"same"_s)
        QVERIFY(QFile::link(other, swap));
    if (after != u"same"_s)
        QCOMPARE(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(path).constData()),
                 0);

    Capture capture;
    QString message;
    try {
        capture.start(path, Capture::Form::Raw, asked);
    } catch (const AppError &e) {
        message = e.message();
    }
    QCOMPARE(capture.isRunning(), taken);
    // Holds in both outcomes: whatever the path was changed to, the file it was turned towards
    // keeps its contents.
    QCOMPARE(fileBytes(other), QFile::encodeName(other));
    if (taken) {
        capture.take("new", QDateTime::currentDateTime());
        capture.stop();
        QCOMPARE(fileBytes(path), "new"_ba);
    } else {
        QCOMPARE(message, u"无法创建记录文件 %1: 询问之后文件已被更换"_s.arg(path));
    }
}

void tst_Capture::aRemovedFolder()
{
    QTemporaryDir dir;
    QDir folder(dir.filePath(u"folder"_s));
    QVERIFY(folder.mkpath(u"."_s));
    const QString path = folder.filePath(u"capture.log"_s);
    Capture capture;
    QSignalSpy failed(&capture, &Capture::failed);
    capture.start(path, Capture::Form::Raw);
    capture.take("written\n", QDateTime::currentDateTime());
    // Waits until the 8 bytes of "written\n" are in the file, so that the folder is removed only
    // after a write has succeeded.
    QTRY_COMPARE(capture.bytesWritten(), quint64(8));

    QVERIFY(folder.removeRecursively());
    // On Unix an open file can still be written after its name is gone, so the write alone would
    // report no error; the capture has to notice the removal and fail with a message of its own.
    capture.take("lost\n", QDateTime::currentDateTime());
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"记录文件 %1 写入失败: 文件已被删除"_s.arg(path));
    QVERIFY(!capture.isRunning());
}

// Sets up a QCoreApplication: an event loop for the delayed writes, without a display.
QTEST_GUILESS_MAIN(tst_Capture)
#include "tst_capture.moc"
