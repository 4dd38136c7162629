#include "ptypair.h"
#include "quicksend/quicksendfile.h"
#include "quicksend/sequencerunner.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The runner on a real line and the event loop's clock: the test plays a
// board whose boot loader waits for a key, on the master side.
class tst_SequencePty : public QObject
{
    Q_OBJECT

private slots:
    void bootLoader();
};

void tst_SequencePty::bootLoader()
{
    PtyPair pty;
    const int line =
        ::open(QFile::encodeName(pty.devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(line >= 0);
    const auto closeLine = qScopeGuard([line] { ::close(line); });

    QElapsedTimer clock;
    clock.start();
    QList<qint64> sentAt;
    SequenceRunner runner([&](const QByteArray &bytes) {
        sentAt.append(clock.elapsed());
        QCOMPARE_EQ(::write(line, bytes.constData(), size_t(bytes.size())), bytes.size());
    });
    QSocketNotifier arrivals(line, QSocketNotifier::Read);
    connect(&arrivals, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(line, buffer, sizeof buffer);
        if (n > 0)
            runner.incoming(QByteArrayView(buffer, n));
    });
    QSignalSpy finished(&runner, &SequenceRunner::finished);

    const QuickSendFile::Parsed file = QuickSendFile::parse(R"([1]
name=读保持寄存器
content=01 03 00 00 00 0A
format=hex
ending=none
checksum=crc16-modbus

[2]
name=U-Boot version
step1=expect text "Hit any key" 5000 stop
step2=send text " " none
step3=expect text "=> " 5000 stop
step4=send text "version" cr
step5=wait 50
step6=send hex "01 02" none
step7=send entry 1
)"_ba);
    QVERIFY2(file.ok(), qPrintable(file.error));
    QVERIFY(runner.start(file.entries[1], file.entries));

    pty.write("U-Boot 2023.01\r\nHit an");
    QTest::qWait(30);
    QVERIFY(sentAt.isEmpty());
    pty.write("y key to stop autoboot:  3 ");
    // The runner reads the line in the event loop: a blocking read of the
    // master waits only once it has sent.
    QTRY_COMPARE(sentAt.size(), 1);
    QCOMPARE(pty.read(1), " "_ba);
    pty.write("\r\n=");
    QTest::qWait(30);
    QCOMPARE(sentAt.size(), 1);
    pty.write("> ");
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(pty.read(18).toHex(' '), "76 65 72 73 69 6f 6e 0d 01 02 01 03 00 00 00 0a c5 cd"_ba);
    QCOMPARE(finished[0].at(0).value<SequenceRunner::End>(), SequenceRunner::End::Done);
    QCOMPARE(sentAt.size(), 4);
    QCOMPARE_GE(sentAt[2] - sentAt[1], 50);
}

QTEST_GUILESS_MAIN(tst_SequencePty)
#include "tst_sequencepty.moc"
