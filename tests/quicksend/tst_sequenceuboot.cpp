/*
 * Drives a real boot loader with a sequence: what the board prints is read from the
 * pseudo-terminal in the event loop, kept for the final checks and handed to the runner, whose
 * sends are written back to the same descriptor. The test is skipped where the emulator or the
 * U-Boot image is absent.
 */
#include "quicksend/quicksendfile.h"
#include "quicksend/sequencerunner.h"
#include "ubootboard.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The bring-up sequence against U-Boot on an emulated board, on the
// pseudo-terminal QEMU makes for the board's serial port.
class tst_SequenceUBoot : public QObject
{
    Q_OBJECT

private slots:
    void stopsAutobootAndAsksVersion();
};

void tst_SequenceUBoot::stopsAutobootAndAsksVersion()
{
    if (!UBootBoard::available())
        QSKIP("qemu-system-arm and u-boot-qemu are not installed (scripts/deps.sh)");

    UBootBoard board;
    const QString path = board.launch();
    QVERIFY(!path.isEmpty());

    // Non-blocking, so a read with nothing to fetch returns at once and does not hold the event
    // loop.
    const int line = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(line >= 0);
    const auto closeLine = qScopeGuard([line] { ::close(line); });
    termios tio {};
    tcgetattr(line, &tio);
    // Without raw mode the terminal would echo, hold input until a line ends and translate CR, and
    // the runner would see other bytes than the board sent.
    cfmakeraw(&tio);
    tcsetattr(line, TCSANOW, &tio);

    QByteArray received;
    SequenceRunner runner([&](const QByteArray &bytes) {
        QCOMPARE_EQ(::write(line, bytes.constData(), size_t(bytes.size())), bytes.size());
    });
    QSocketNotifier arrivals(line, QSocketNotifier::Read);
    connect(&arrivals, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(line, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
            runner.incoming(QByteArrayView(buffer, n));
        }
    });
    QSignalSpy finished(&runner, &SequenceRunner::finished);

    const QuickSendFile::Parsed file = QuickSendFile::parse(R"([1]
name=U-Boot version
step1=expect text "Hit any key" 30000 stop
step2=send text " " none
step3=expect text "=> " 10000 stop
step4=send text "version" cr
step5=expect regex "U-Boot \d{4}\.\d\d" 10000 stop
step6=expect text "=> " 10000 stop
)"_ba);
    QVERIFY2(file.ok(), qPrintable(file.error));
    // Started before the board runs, so the first expect is already waiting when the countdown
    // appears.
    QVERIFY(runner.start(file.entries[0], file.entries));
    board.run();

    // The limit equals the four timeouts together: 30 + 10 + 10 + 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY2(finished[0].at(0).value<SequenceRunner::End>() == SequenceRunner::End::Done,
             qPrintable(finished[0].at(1).toString()));
    // Stopped before the countdown ran out: no boot command ran.
    QVERIFY2(!received.contains("starting USB"), received.constData());
    // The board's echo of the command, since a raw line echoes nothing itself.
    QVERIFY(received.contains("version\r\n"));
}

QTEST_GUILESS_MAIN(tst_SequenceUBoot)
#include "tst_sequenceuboot.moc"
