#include "childprocess.h"
#include "quicksend/quicksendfile.h"
#include "quicksend/sequencerunner.h"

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

namespace {
const QString kUBoot = u"/usr/lib/u-boot/qemu_arm/u-boot.bin"_s;
} // namespace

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
    const QString qemu = QStandardPaths::findExecutable(u"qemu-system-arm"_s);
    if (qemu.isEmpty() || !QFile::exists(kUBoot))
        QSKIP("qemu-system-arm and u-boot-qemu are not installed (scripts/deps.sh)");

    // Held at the first instruction (-S) until the line is open: QEMU drops
    // what the board writes while no one holds the pseudo-terminal.
    QProcess board;
    endWithTest(board);
    board.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray said;
    connect(&board, &QProcess::readyRead, [&] { said += board.readAll(); });
    board.start(qemu,
                { u"-M"_s, u"virt"_s, u"-m"_s, u"128"_s, u"-bios"_s, kUBoot, u"-nic"_s, u"none"_s,
                  u"-display"_s, u"none"_s, u"-S"_s, u"-monitor"_s, u"stdio"_s, u"-chardev"_s,
                  u"pty,id=line"_s, u"-serial"_s, u"chardev:line"_s });
    const auto stopBoard = qScopeGuard([&] {
        board.kill();
        board.waitForFinished();
    });
    QVERIFY(board.waitForStarted());
    const QRegularExpression ptyName(u"redirected to (/dev/pts/\\d+)"_s);
    QTRY_VERIFY_WITH_TIMEOUT(ptyName.match(QString::fromLocal8Bit(said)).hasMatch(), 20000);
    const QString path = ptyName.match(QString::fromLocal8Bit(said)).captured(1);

    const int line = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(line >= 0);
    const auto closeLine = qScopeGuard([line] { ::close(line); });
    termios tio {};
    tcgetattr(line, &tio);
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
    QVERIFY(runner.start(file.entries[0], file.entries));
    board.write("cont\n");

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY2(finished[0].at(0).value<SequenceRunner::End>() == SequenceRunner::End::Done,
             qPrintable(finished[0].at(1).toString()));
    // Stopped before the countdown ran out: no boot command ran.
    QVERIFY2(!received.contains("starting USB"), received.constData());
    QVERIFY(received.contains("version\r\n"));
}

QTEST_GUILESS_MAIN(tst_SequenceUBoot)
#include "tst_sequenceuboot.moc"
