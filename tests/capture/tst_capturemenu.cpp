// The capture from the receive area's context menu, and its marker.
#include "fakeserialport.h"
#include "scripteddesktop.h"
#include "ui/capturemarker.h"
#include "ui/receiveview.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// "<missing>" stands for a file that cannot be opened, so that it differs from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The main window on a fake port, shown offscreen.
struct Window
{
    // Members are built in this order and destroyed in reverse, so the scripted desktop is in
    // place before the form is built and is still there while the form is destroyed.
    ScriptedDesktop desktop;
    // Handed to the form's constructor, so it must come before form; the pointer is kept to feed
    // bytes in receive().
    FakeSerialPort *port = new FakeSerialPort;
    TForm1 form { port };

    Window() { form.show(); }

    Capture &capture() { return form.receiver().capture(); }
    CaptureMarker *marker() { return form.findChild<CaptureMarker *>(); }
    QWidget *viewport() { return form.ui().DISPLAY->viewport(); }

    // Compares the whole text, with the & of the shortcut and the ellipsis, so a renamed menu item
    // is not found and gives null.
    QAction *action(const QString &text)
    {
        const auto actions = form.findChildren<QAction *>();
        for (QAction *a : actions) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    // Feeds the port and runs the event loop until the form's counter has grown by the number of
    // bytes, for at most five seconds. With 8 bytes already shown, feeding 3 waits for 11. The
    // result is false when the counter falls short or goes beyond.
    bool receive(const QByteArray &bytes)
    {
        const quint64 target = form.receivedBytesShown() + quint64(bytes.size());
        port->feed(bytes);
        QDeadlineTimer deadline(5000);
        while (form.receivedBytesShown() < target && !deadline.hasExpired())
            QTest::qWait(1);
        form.ui().DISPLAY->flush();
        return form.receivedBytesShown() == target;
    }
};

} // namespace

// Answers are queued in the scripted desktop before an action is triggered, because trigger()
// returns only after the form has asked its questions; messages and questions can be checked right
// after it.
class tst_CaptureMenu : public QObject
{
    Q_OBJECT

private slots:
    void whatTakesNoCaptureIsRefusedAtOnce_data();
    void whatTakesNoCaptureIsRefusedAtOnce();
    void anExistingFileIsAskedAboutOnce();
    void theMarkerShowsARunningCapture();
};

// The reasons are only the beginnings of the messages, which the test compares with startsWith().
// The stamped row goes through the other menu item, to show that it refuses in the same way.
void tst_CaptureMenu::whatTakesNoCaptureIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << u"folder"_s << u"开始记录(&L)…"_s << u"这是一个文件夹"_s;
    QTest::newRow("a fifo without a reader")
        << u"fifo"_s << u"开始记录(&L)…"_s << u"这是一个管道"_s;
    QTest::newRow("a fifo, stamped")
        << u"fifo"_s << u"开始记录(带时间)(&M)…"_s << u"这是一个管道"_s;
    QTest::newRow("a device") << u"/dev/null"_s << u"开始记录(&L)…"_s << u"这是一个设备"_s;
}

void tst_CaptureMenu::whatTakesNoCaptureIsRefusedAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, menuItem);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600), 0);
    const QString path = QDir(dir.path()).filePath(name);
    Window w;
    QAction *start = w.action(menuItem);
    QVERIFY(start);

    // A blocking open fails the test instead of hanging it.
    ::alarm(10);
    const auto disarm = qScopeGuard([] { ::alarm(0); });
    w.desktop.fileAnswers << path;
    start->trigger();
    QCOMPARE(w.desktop.messages.size(), 1);
    const QString text = w.desktop.messages[0].text;
    QVERIFY2(text.startsWith(u"无法创建记录文件 %1: %2"_s.arg(path, reason)), qPrintable(text));
    QVERIFY(w.desktop.questions.isEmpty()); // nothing to replace
    QVERIFY(!w.capture().isRunning());
    QVERIFY(!w.marker()->isVisible());
    // The refusal leaves the window working: bytes from the port still arrive and are counted.
    QVERIFY(w.receive("still shown"));
}

void tst_CaptureMenu::anExistingFileIsAskedAboutOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.log"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old contents") > 0);
    old.close();
    Window w;
    QAction *start = w.action(u"开始记录(&L)…"_s);

    // No: the file stays as it was, and no capture runs.
    w.desktop.fileAnswers << path;
    // The answer to whether the existing file may be replaced; false has to leave it untouched.
    w.desktop.questionAnswers << false;
    start->trigger();
    QCOMPARE(w.desktop.questions.size(), 1);
    QVERIFY2(w.desktop.questions[0].text.contains(QDir::toNativeSeparators(path)),
             qPrintable(w.desktop.questions[0].text));
    QVERIFY(!w.capture().isRunning());
    QCOMPARE(fileBytes(path), "old contents"_ba);

    // Yes: replaced.
    w.desktop.fileAnswers << path;
    w.desktop.questionAnswers << true;
    start->trigger();
    QCOMPARE(w.desktop.questions.size(), 2);
    QVERIFY(w.capture().isRunning());
    QVERIFY(w.receive("new"));
    // The same action ends a running capture, which also writes the waiting bytes, so the file can
    // be compared at once.
    start->trigger(); // stops
    QCOMPARE(fileBytes(path), "new"_ba);

    // A new file: nothing to ask.
    w.desktop.fileAnswers << dir.filePath(u"new.log"_s);
    start->trigger();
    QVERIFY(w.capture().isRunning());
    // Still two, one from each round before: a name that does not exist yet is taken without a
    // question.
    QCOMPARE(w.desktop.questions.size(), 2);
    QVERIFY(w.desktop.messages.isEmpty());
}

void tst_CaptureMenu::theMarkerShowsARunningCapture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rx.log"_s);
    Window w;
    CaptureMarker *marker = w.marker();
    QVERIFY(marker);
    // The geometry and the grabbed picture mean something only once the window is really up.
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QVERIFY(!marker->isVisible());

    w.form.startCapture(path, Capture::Form::Raw);
    QVERIFY(marker->isVisible());
    // Lines enough to scroll the area, which moves what the viewport holds.
    QByteArray lines;
    // Ten lines of 8 bytes, ninety of 9 and a hundred of 10 make 1890 bytes, the number the
    // tooltip has to show later.
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    QVERIFY(w.receive(lines));
    // Gives pending scrolling and painting time to finish before the marker's place is checked.
    QTest::qWait(50);

    // Top right of the viewport, red, over the text.
    const QRect corner(w.viewport()->width() - CaptureMarker::kMargin - CaptureMarker::kSize,
                       CaptureMarker::kMargin, CaptureMarker::kSize, CaptureMarker::kSize);
    QCOMPARE(marker->geometry(), corner);
    const QImage shot = w.viewport()->grab().toImage();
    const QColor centre = shot.pixelColor(corner.center());
    // Limits instead of an exact colour, so that a slightly different shade of red still passes.
    QVERIFY2(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60,
             qPrintable(centre.name()));

    // Its tooltip is the area's: the file and the bytes so far.
    QHelpEvent help(QEvent::ToolTip, corner.center(), w.viewport()->mapToGlobal(corner.center()));
    // Sent straight to the viewport, as if the mouse rested on the marker, so the test needs no
    // real pointer or hover delay.
    QApplication::sendEvent(w.viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    QVERIFY2(tip.contains(QDir::toNativeSeparators(path))
                 && tip.contains(u"已记录 %1 字节"_s.arg(lines.size())),
             qPrintable(tip));
    QToolTip::hideText();

    // Stops the capture itself, not through the menu: the marker has to follow the capture's
    // state, whoever ends it.
    w.capture().stop();
    QVERIFY(!marker->isVisible());
    // Nothing of the dot is left behind.
    QTest::qWait(50);
    const QColor after = w.viewport()->grab().toImage().pixelColor(corner.center());
    // Red alone proves nothing, since a white background has a high red value too; only high red
    // with low green means the dot is still there.
    QVERIFY2(!(after.red() > 200 && after.green() < 60), qPrintable(after.name()));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_CaptureMenu)
#include "tst_capturemenu.moc"
