/*
 * Runs ZmodemRelay against a real rz or sz over a pseudo-terminal and checks both ends. Bytes read
 * from the master go into relay.incoming(), and what the relay has pending is taken out and
 * written to the line when it signals. This happens inside the event loop, so the tests wait with
 * QTRY macros while a transfer runs. Besides a transfer each way, a cancel in mid-transfer and a
 * PATH without lrzsz are tried.
 */
#include "lineplayer.h"
#include "ptypair.h"
#include "testfiles.h"
#include "transfer/xymodemframe.h"
#include "transfer/zmodemrelay.h"
#include "transferloop.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The relay on the master side of a pseudo-terminal pair, joined to it as
// the program joins it to the port; lrzsz on the slave side works in far/.
struct RelayLine
{
    // player and notifier take their handle from pty, so pty must be declared above them.
    PtyPair pty;
    QTemporaryDir dir;
    QProcess lrzsz;
    ZmodemRelay relay;
    LinePlayer player { pty.masterHandle() };
    QSocketNotifier notifier { pty.masterHandle(), QSocketNotifier::Read };

    RelayLine()
    {
        QDir(dir.path()).mkdir(u"far"_s);
        QDir(dir.path()).mkdir(u"ours"_s);
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] {
            char buffer[4096];
            // One read per activation is enough: the notifier fires again while bytes remain.
            const ssize_t n = ::read(pty.masterHandle(), buffer, sizeof buffer);
            if (n > 0)
                relay.incoming(QByteArrayView(buffer, n));
        });
        // What the send tick does with the room the bound leaves.
        const auto pass = [this] {
            while (relay.outgoingPending() > 0)
                player.give(relay.takeOutgoing(8192));
        };
        QObject::connect(&relay, &ZmodemRelay::outgoingReady, pass);
        // Bytes still pending when the relay finishes are written too, so that the far end is not
        // left without them.
        QObject::connect(&relay, &ZmodemRelay::finished, pass);
    }
    ~RelayLine()
    {
        if (lrzsz.state() != QProcess::NotRunning) {
            lrzsz.kill();
            lrzsz.waitForFinished(5000);
        }
    }

    // QTRY_ runs the event loop, which may have seen the end already.
    bool farEnded()
    {
        // waitForFinished() returns false for a process that is already gone, so the state is
        // checked first.
        return lrzsz.state() == QProcess::NotRunning || lrzsz.waitForFinished(15000);
    }
    QString far(const QString &name = {}) const { return dir.filePath(u"far/"_s + name); }
    QString ours(const QString &name = {}) const { return dir.filePath(u"ours/"_s + name); }

    void start(const QString &program, const QStringList &arguments)
    {
        startFarEnd(lrzsz, pty.devicePath(), far(), dir.filePath(u"lrzsz.err"_s), program,
                    arguments);
    }
};

} // namespace

class tst_ZmodemRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sendsThroughSz();
    void receivesThroughRz();
    void cancelEndsBothEnds();
    void missingLrzszIsSaid();
};

void tst_ZmodemRelay::initTestCase()
{
    // A failure here keeps the other tests from running.
    QVERIFY2(ZmodemRelay::available(), "lrzsz is a test dependency (scripts/deps.sh)");
}

void tst_ZmodemRelay::sendsThroughSz()
{
    RelayLine line;
    const QByteArray file = randomBytes(300000);
    writeFile(line.ours(u"image.bin"_s), file);
    line.start(u"rz"_s, { u"-q"_s });
    // The spy is attached before the start so that early signals count.
    QSignalSpy progress(&line.relay, &ZmodemRelay::progressChanged);
    line.relay.startSend(line.ours(u"image.bin"_s));

    QTRY_VERIFY_WITH_TIMEOUT(line.relay.status().finished(), 60000);
    QCOMPARE(line.relay.status().message, QString());
    QCOMPARE(line.relay.status().phase, TransferStatus::Phase::Done);
    QVERIFY(line.farEnded());
    QCOMPARE(line.lrzsz.exitCode(), 0);
    QCOMPARE(readFile(line.far(u"image.bin"_s)), file);
    QCOMPARE(line.relay.status().bytesDone, file.size());
    QCOMPARE(line.relay.status().crc32, XyModem::crc32(file));
    QVERIFY(progress.count() > 0);
}

void tst_ZmodemRelay::receivesThroughRz()
{
    RelayLine line;
    // The trailing 0x1A bytes must survive: 300003 bytes are expected, with nothing trimmed as
    // filler.
    const QByteArray file = randomBytes(300000, 7) + QByteArray(3, 0x1A);
    writeFile(line.far(u"image.bin"_s), file);
    line.start(u"sz"_s, { u"-q"_s, u"image.bin"_s });
    line.relay.startReceive(line.ours());

    QTRY_VERIFY_WITH_TIMEOUT(line.relay.status().finished(), 60000);
    QCOMPARE(line.relay.status().message, QString());
    QVERIFY(line.farEnded());
    QCOMPARE(line.lrzsz.exitCode(), 0);
    QCOMPARE(readFile(line.ours(u"image.bin"_s)), file);
    // startReceive() was given only a folder, so this name came from sz.
    QCOMPARE(line.relay.status().fileName, u"image.bin"_s);
    QCOMPARE(line.relay.status().bytesDone, file.size());
    QCOMPARE(line.relay.status().crc32, XyModem::crc32(file));
}

void tst_ZmodemRelay::cancelEndsBothEnds()
{
    RelayLine line;
    // Large enough that the transfer should still be under way when the first progress shows.
    writeFile(line.far(u"image.bin"_s), randomBytes(20'000'000));
    line.start(u"sz"_s, { u"-q"_s, u"image.bin"_s });
    QSignalSpy finished(&line.relay, &ZmodemRelay::finished);
    line.relay.startReceive(line.ours());
    QTRY_VERIFY_WITH_TIMEOUT(line.relay.status().bytesDone > 0, 30000);

    // cancel() hands back bytes that the caller has to put on the line. The message and the one
    // finished signal are expected at once, without a wait.
    line.player.give(line.relay.cancel());
    QCOMPARE(line.relay.status().message, u"已取消传输"_s);
    QCOMPARE(finished.count(), 1);
    // The loop keeps reading the line meanwhile, as the program does.
    QTRY_COMPARE_WITH_TIMEOUT(line.lrzsz.state(), QProcess::NotRunning, 15000);
    QVERIFY(line.lrzsz.exitCode() != 0);
}

void tst_ZmodemRelay::missingLrzszIsSaid()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    const bool available = ZmodemRelay::available();
    ZmodemRelay relay;
    QSignalSpy finished(&relay, &ZmodemRelay::finished);
    relay.startReceive(QDir::tempPath());
    // Restored before the checks, because a failed one returns at once and would leave later code
    // without a usable PATH.
    qputenv("PATH", path);

    QVERIFY(!available);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(relay.status().message, ZmodemRelay::missingText());
}

QTEST_GUILESS_MAIN(tst_ZmodemRelay)
#include "tst_zmodemrelay.moc"
