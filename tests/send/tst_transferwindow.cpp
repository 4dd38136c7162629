#include "sendwindow.h"
#include "testfiles.h"

#include "ui/transfermenu.h"

#include "childprocess.h"
#include "transfer/zmodemrelay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator { quint32(size) };
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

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

// Opens the send area's context menu with Shift+F10 and hands each popup
// (the menu, then the submenu its key opens) the next key.
[[nodiscard]] bool menuKeys(SendWindow &w, QList<Qt::Key> keys)
{
    w.form->activateWindow();
    w.ui().Send_Box->setFocus();
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == w.ui().Send_Box; }))
        return false;
    QWidget *served = nullptr;
    std::function<void()> next = [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (keys.isEmpty() || !popup)
            return;
        if (popup == served) { // a submenu opens a moment after its key
            QTimer::singleShot(10, next);
            return;
        }
        served = popup;
        const Qt::Key key = keys.takeFirst();
        if (!keys.isEmpty())
            QTimer::singleShot(10, next);
        QTest::keyClick(popup, key);
    };
    QTimer::singleShot(0, next);
    QTest::keyClick(w.ui().Send_Box, Qt::Key_F10, Qt::ShiftModifier);
    return keys.isEmpty();
}

} // namespace

class tst_TransferWindow : public QObject
{
    Q_OBJECT

private slots:
    void ymodemSendByKeyboard();
    void zmodemSendKeepsThePortOpen();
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
    QVERIFY(menuKeys(w, { Qt::Key_F, Qt::Key_Y }));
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
        QVERIFY(menuKeys(w, { Qt::Key_F, Qt::Key_C }));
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

QTEST_MAIN(tst_TransferWindow)
#include "tst_transferwindow.moc"
