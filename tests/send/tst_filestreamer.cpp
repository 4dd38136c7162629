/*
 * Checks how FileStreamer::tick sends a text in pieces of up to eleven bytes through a writer
 * callback. The caller keeps the position, counted from 1, and hands it to each tick, which moves
 * it on. A tick that reaches the end returns true and sets the position back to 1. Wire is the
 * receiving end: it collects the bytes and can be told to throw.
 */
#include "core/apperror.h"
#include "send/filestreamer.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Wire
{
    QByteArray written;
    qsizetype failAt = -1; // this write and every later one throw

    std::function<void(char)> writer()
    {
        // The lambda holds a pointer to this Wire, so the Wire must outlive it, and failAt is read
        // afresh at each byte.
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
    // Bytes 10 to 20 fill the tick, so no end is reported yet; the next tick, from 21, sends
    // nothing and ends.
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
    // The first tick wrote three bytes and threw on the fourth, which the position now names; the
    // second threw at once and moved nothing.
    QCOMPARE(position, 4);
    wire.failAt = -1;
    while (!FileStreamer::tick(text, position, wire.writer())) { }
    // No byte is lost or doubled: 3 before the failure, then 11, then 2 make the 16.
    QCOMPARE(wire.written, text);
}

QTEST_APPLESS_MAIN(tst_FileStreamer)
#include "tst_filestreamer.moc"
