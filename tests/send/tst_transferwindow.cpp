#include "menukeys.h"
#include "sendwindow.h"
#include "testfiles.h"

#include "transfer/xymodemframe.h"
#include "ui/transfermenu.h"

#include "childprocess.h"
#include "transfer/zmodemrelay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// lrzsz on the master side of the window's line: the window opens the
// slave as COM1, the test does not read the master meanwhile.
struct FarEnd
{
    QTemporaryDir dir;
    QProcess lrzsz;

    ~FarEnd()
    {
        if (lrzsz.state() != QProcess::NotRunning) {
            lrzsz.kill();
            lrzsz.waitForFinished(5000);
        }
    }

    void start(int master, const QString &program, const QStringList &arguments)
    {
        lrzsz.setWorkingDirectory(dir.path());
        lrzsz.setStandardErrorFile(dir.filePath(u"lrzsz.err"_s));
        lrzsz.setChildProcessModifier([master] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(master, STDIN_FILENO);
            ::dup2(master, STDOUT_FILENO);
            // lrzsz reads as a line reads: blocking.
            ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) & ~O_NONBLOCK);
        });
        lrzsz.start(program, arguments);
        QVERIFY2(lrzsz.waitForStarted(5000), qPrintable(lrzsz.errorString()));
    }

    QString errors() const
    {
        return QString::fromLocal8Bit(readFile(dir.filePath(u"lrzsz.err"_s)));
    }
};

} // namespace

class tst_TransferWindow : public QObject
{
    Q_OBJECT

private slots:
    void ymodemSendByKeyboard();
    void zmodemSendKeepsThePortOpen();
    void receiveFromLrzsz_data();
    void receiveFromLrzsz();
};

// Shift+F10, 文件传输(&F), YMODEM 发送(&Y): rb takes the file whole, and the
// end's message gives its CRC-32.
void tst_TransferWindow::ymodemSendByKeyboard()
{
    SendWindow w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTRY_VERIFY(w.form->MSComm1().portOpen());
    QTemporaryDir here;
    const QByteArray content = randomBytes(30000);
    const QString path = here.filePath(u"image.bin"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();

    FarEnd end;
    end.start(w.pty.masterHandle(), u"rb"_s, { u"-q"_s });
    w.desktop.fileAnswers << path;
    QVERIFY(menuKeys(w.ui().Send_Box, { Qt::Key_F, Qt::Key_Y }));
    QVERIFY(w.form->sendController().files().claimsLine());
    QVERIFY(!w.ui().U_Bond->isEnabled());

    QTRY_VERIFY2_WITH_TIMEOUT(end.lrzsz.state() == QProcess::NotRunning, qPrintable(end.errors()),
                              60000);
    QCOMPARE(readFile(end.dir.filePath(u"image.bin"_s)), content);
    // rb empties its output as it exits: on a pseudo-terminal the ACK of
    // the batch's end may be lost, and the sender would wait for it. The
    // cancel, by keyboard too, ends it then.
    if (!QTest::qWaitFor([&] { return !w.desktop.messages.isEmpty(); }, 3000)) {
        QVERIFY(w.form->sendPresenter().transfers().cancelAction()->isVisible());
        QVERIFY(menuKeys(w.ui().Send_Box, { Qt::Key_F, Qt::Key_C }));
        QTRY_VERIFY(!w.desktop.messages.isEmpty());
        QVERIFY2(w.desktop.messages.constFirst().text.contains(u"取消"_s),
                 qPrintable(w.desktop.messages.constFirst().text));
    } else {
        QCOMPARE(w.desktop.messages.constFirst().title, u"文件传输"_s);
        QVERIFY2(w.desktop.messages.constFirst().text.startsWith(u"30000 字节, CRC-32 "_s),
                 qPrintable(w.desktop.messages.constFirst().text));
    }
    QTRY_VERIFY(!w.form->sendController().files().claimsLine());
    QVERIFY(w.ui().U_Bond->isEnabled());
}

// sz runs as our child and rz at the far end: the port is opened once,
// before the transfer, and never again.
void tst_TransferWindow::zmodemSendKeepsThePortOpen()
{
    if (!ZmodemRelay::available())
        QSKIP("lrzsz is not installed");
    SendWindow w;
    QSignalSpy opens(&w.form->MSComm1(), &SerialPort::portOpenChanged);
    QTRY_VERIFY(w.form->MSComm1().portOpen());
    opens.clear();
    QTemporaryDir here;
    const QByteArray content = randomBytes(100000);
    const QString path = here.filePath(u"zfile.bin"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();

    FarEnd end;
    end.start(w.pty.masterHandle(), u"rz"_s, { u"-q"_s });
    w.desktop.fileAnswers << path;
    w.form->sendPresenter().transferMenu()->actions().at(2)->trigger();

    QTRY_VERIFY_WITH_TIMEOUT(!w.desktop.messages.isEmpty(), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(end.lrzsz.state() == QProcess::NotRunning, qPrintable(end.errors()),
                              20000);
    QCOMPARE(readFile(end.dir.filePath(u"zfile.bin"_s)), content);
    QCOMPARE(w.desktop.messages.constFirst().title, u"文件传输"_s);
    QCOMPARE(opens.count(), 0);
    QVERIFY(w.form->MSComm1().portOpen());
}

void tst_TransferWindow::receiveFromLrzsz_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Qt::Key>("item");
    QTest::addColumn<QList<bool>>("answers"); // to the questions asked
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("kept");

    // 156 blocks of 128 and 69 bytes: XMODEM pads the last one.
    const QByteArray file = randomBytes(20037);
    const QByteArray padded = file + QByteArray(128 - 69, 0x1A);
    QTest::newRow("YMODEM 接收 from sb") << u"sb"_s << Qt::Key_2 << QList<bool>() << file << file;
    QTest::newRow("XMODEM 接收 from sx, padding kept")
        << u"sx"_s << Qt::Key_1 << QList<bool> { false } << file << padded;
    QTest::newRow("XMODEM 接收 from sx, padding stripped")
        << u"sx"_s << Qt::Key_1 << QList<bool> { true } << file << file;
}

// Shift+F10, 文件传输(&F), then the receive: YMODEM files go into the folder
// picked, under the name block 0 gives, at its exact size; XMODEM into the
// file picked, whole blocks unless the padding is stripped.
void tst_TransferWindow::receiveFromLrzsz()
{
    QFETCH(QString, program);
    QFETCH(Qt::Key, item);
    QFETCH(QList<bool>, answers);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, kept);
    SendWindow w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTRY_VERIFY(w.form->MSComm1().portOpen());
    QTemporaryDir ours;
    const bool ymodem = item == Qt::Key_2;
    const QString saved = ours.filePath(ymodem ? u"image.bin"_s : u"got.bin"_s);

    FarEnd end;
    writeFile(end.dir.filePath(u"image.bin"_s), file);
    end.start(w.pty.masterHandle(), program, { u"-q"_s, u"image.bin"_s });
    w.desktop.fileAnswers << (ymodem ? ours.path() : saved);
    w.desktop.questionAnswers = answers;
    QVERIFY(menuKeys(w.ui().Send_Box, { Qt::Key_F, item }));

    QTRY_VERIFY_WITH_TIMEOUT(!w.desktop.messages.isEmpty(), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(end.lrzsz.state() == QProcess::NotRunning, qPrintable(end.errors()),
                              20000);
    QCOMPARE(end.lrzsz.exitCode(), 0);
    QCOMPARE(QDir(ours.path()).entryList(QDir::Files), { QFileInfo(saved).fileName() });
    QCOMPARE(readFile(saved), kept);
    QCOMPARE(w.desktop.questions.size(), answers.size());
    if (!ymodem)
        QVERIFY(w.desktop.questions.constFirst().text.contains(u"0x1A"_s));
    // The end gives what was kept, for a comparison with the sender's file.
    QCOMPARE(w.desktop.messages.constFirst().title, u"文件传输"_s);
    const QString summary =
        u"%1 字节, CRC-32 %2, "_s.arg(kept.size()).arg(XyModem::crc32(kept), 8, 16, QChar(u'0'));
    QVERIFY2(w.desktop.messages.constFirst().text.startsWith(summary),
             qPrintable(w.desktop.messages.constFirst().text));
    QVERIFY(w.ui().U_Bond->isEnabled());
}

QTEST_MAIN(tst_TransferWindow)
#include "tst_transferwindow.moc"
