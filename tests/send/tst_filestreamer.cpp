#include "core/apperror.h"
#include "send/filestreamer.h"
#include "send/sendfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Wire
{
    QByteArray written;
    qsizetype failAt = -1; // this write and every later one throw

    std::function<void(char)> writer()
    {
        return [this](char c) {
            if (failAt >= 0 && written.size() >= failAt)
                throw AppError(u"write failed"_s);
            written.append(c);
        };
    }
};

} // namespace

class tst_FileStreamer : public QObject
{
    Q_OBJECT

private slots:
    void ticksFromAPosition_data();
    void ticksFromAPosition();
    void aFailedWriteIsTriedAgain();
    void loads_data();
    void loads();
    void refusesWhatItCannotLoad_data();
    void refusesWhatItCannotLoad();
    void loadsUpTo16MiB();
};

void tst_FileStreamer::ticksFromAPosition_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint32>("position");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<qint32>("after");

    const QByteArray text = "0123456789abcdefghij"_ba;
    QTest::newRow("first tick") << text << 1 << "0123456789a"_ba << false << 12;
    QTest::newRow("last bytes") << text << 12 << "bcdefghij"_ba << true << 1;
    QTest::newRow("at the end") << text << 21 << QByteArray() << true << 1;
    QTest::newRow("far past the end") << text << 500 << QByteArray() << true << 1;
    QTest::newRow("exactly eleven left") << text << 10 << "9abcdefghij"_ba << false << 21;
    QTest::newRow("empty") << QByteArray() << 1 << QByteArray() << true << 1;
}

void tst_FileStreamer::ticksFromAPosition()
{
    QFETCH(QByteArray, text);
    QFETCH(qint32, position);
    QFETCH(QByteArray, written);
    QFETCH(bool, ended);
    QFETCH(qint32, after);
    Wire wire;
    QCOMPARE(FileStreamer::tick(text, position, wire.writer()), ended);
    QCOMPARE(wire.written, written);
    QCOMPARE(position, after);
}

void tst_FileStreamer::aFailedWriteIsTriedAgain()
{
    const QByteArray text = "0123456789abcdef"_ba;
    Wire wire;
    wire.failAt = 3;
    qint32 position = 1;
    QVERIFY_THROWS_EXCEPTION(AppError, FileStreamer::tick(text, position, wire.writer()));
    QVERIFY_THROWS_EXCEPTION(AppError, FileStreamer::tick(text, position, wire.writer()));
    QCOMPARE(position, 4);
    wire.failAt = -1;
    while (!FileStreamer::tick(text, position, wire.writer())) { }
    QCOMPARE(wire.written, text);
}

void tst_FileStreamer::loads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("LF") << "A\nB\n"_ba << u"A\nB\n"_s;
    QTest::newRow("CR") << "A\rB\r"_ba << u"A\nB\n"_s;
    QTest::newRow("CR LF") << "A\r\nB"_ba << u"A\nB"_s;
    QTest::newRow("CR CR LF") << "A\r\r\nB"_ba << u"A\n\nB"_s;
    QTest::newRow("cut at a zero byte") << "AB\0C\nD"_ba << u"AB"_s;
    QTest::newRow("zero byte first") << "\0AB"_ba << QString();
    QTest::newRow("GB2312") << "\xd6\xd0\xce\xc4\r\n"_ba << u"中文\n"_s;
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_FileStreamer::loads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QFile f(dir.filePath(u"a.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    QCOMPARE(SendFile::load(f.fileName()), text);
}

void tst_FileStreamer::refusesWhatItCannotLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size"); // -1: no file; -2: a directory
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << u"none.txt"_s << qint64(-1) << u"none.txt"_s;
    QTest::newRow("directory") << u"dir.txt"_s << qint64(-2) << u"dir.txt"_s;
    QTest::newRow("one byte over 16 MiB") << u"big.txt"_s << SendFile::kMaxBytes + 1 << u"16 MiB"_s;
}

void tst_FileStreamer::refusesWhatItCannotLoad()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (size == -2) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (size >= 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
    }
    try {
        SendFile::load(path);
        QFAIL("loaded");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void tst_FileStreamer::loadsUpTo16MiB()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"a.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(SendFile::kMaxBytes, 'a'));
    f.close();
    QCOMPARE(SendFile::load(f.fileName()).size(), SendFile::kMaxBytes);
}

QTEST_APPLESS_MAIN(tst_FileStreamer)
#include "tst_filestreamer.moc"
