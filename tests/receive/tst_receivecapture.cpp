/*
 * Sends bytes through a whole window and checks the file that a capture writes beside the display.
 * send puts bytes on the line and waits until the display has taken them; the capture must end up
 * with the same bytes, whatever modes, clears and row limits do to the view. A capture starts from
 * startCapture or a menu action, and the file is read only after it has stopped. The desktop
 * object answers file dialogs and questions and records messages.
 */
#include "receivewindow.h"

#include "capture/capturestamp.h"
#include "receive/displayrules.h"
#include "stampedcapture.h"

#include <QAction>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails in the
// usual way.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds an action by its exact current label, mnemonic included. The label of the start action
// changes while a capture runs, so the caller looks it up once and keeps the pointer.
QAction *menuAction(TForm1 &form, const QString &text)
{
    const auto actions = form.findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Random bytes of every value, with line feeds often enough to pass the
// receive area's limits and lead bytes whose second byte comes in the next write.
QByteArray randomStream(QRandomGenerator &random, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // On average at least one byte in eight is a line feed: a chunk of 2000 holds about 250 of
    // them, well past the 62 rows that auto-clear allows.
    for (char &b : bytes)
        b = char(random.bounded(8) == 0 ? '\n' : random.bounded(256));
    return bytes;
}

} // namespace

// Every byte the display takes goes to the capture, whatever the display
// makes of it.
class tst_ReceiveCapture : public QObject
{
    Q_OBJECT

private slots:
    void everyByteAcrossModesClearsAndLimits_data();
    void everyByteAcrossModesClearsAndLimits();
    void menuStartsAndStops();
    void stoppedDisplayCapturesNothing();
    void aFailedWriteShowsOneMessageAndTheDisplayGoesOn();
};

void tst_ReceiveCapture::everyByteAcrossModesClearsAndLimits_data()
{
    QTest::addColumn<bool>("stamped");
    QTest::newRow("raw") << false;
    QTest::newRow("stamped") << true;
}

void tst_ReceiveCapture::everyByteAcrossModesClearsAndLimits()
{
    QFETCH(bool, stamped);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    ReceiveWindow w;
    w.form->startCapture(path, stamped ? Capture::Form::Stamped : Capture::Form::Raw);

    QRandomGenerator random(7);
    QByteArray sent;
    for (int round = 0; round < 12; ++round) {
        const QByteArray chunk = randomStream(random, random.bounded(1, 3000));
        // A write may end inside a two-byte character, which then shows alone.
        QVERIFY(w.send(chunk));
        sent += chunk;
        switch (round % 4) {
        case 0:
            w.ui().T_TypeSet->click(); // text ↔ formatted
            break;
        case 1:
            w.ui().T_Clear->click();
            break;
        case 2:
            w.ui().T_AutoClear->click(); // off: the hard limit clears
            break;
        default:
            w.ui().T_Type_Dec->click();
        }
    }
    // Past the hard limit, where the area keeps only its message.
    if (w.ui().T_AutoClear->isChecked())
        w.ui().T_AutoClear->click();
    if (w.ui().T_TypeSet->isChecked())
        w.ui().T_TypeSet->click();
    // In text mode each line feed opens a row, so 4100 of them pass the limit of 4096 rows
    // whatever the area held before. In the number modes they would show as digits and start no
    // line.
    const QByteArray lines = QByteArray(4100, '\n') + "end";
    QVERIFY(w.send(lines));
    sent += lines;
    QCOMPARE(w.view().area().lines().first(), DisplayRules::hardLimitMessage());
    QTRY_COMPARE(w.form->receiver().capture().bytesCaptured(), quint64(sent.size()));
    w.form->receiver().capture().stop();

    const QByteArray captured = fileBytes(path);
    if (stamped) {
        const auto raw = stripStamps(captured);
        QVERIFY(raw);
        QCOMPARE(*raw, sent);
    } else {
        QCOMPARE(captured, sent);
    }
}

void tst_ReceiveCapture::menuStartsAndStops()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"menu.log"_s);
    ReceiveWindow w;
    QAction *start = menuAction(*w.form, u"开始记录(&L)…"_s);
    QAction *stamped = menuAction(*w.form, u"开始记录(带时间)(&M)…"_s);
    QVERIFY(start && stamped);

    w.desktop.fileAnswers << QString(); // cancelled
    start->trigger();
    QVERIFY(!w.form->receiver().capture().isRunning());

    w.desktop.fileAnswers << path;
    start->trigger();
    QVERIFY(w.form->receiver().capture().isRunning());
    QCOMPARE(start->text(), u"停止记录(&L)"_s);
    QVERIFY(!stamped->isEnabled());
    // Only this text falls between start and stop; "two" below is displayed but must not reach the
    // file.
    QVERIFY(w.send("one\r\n"));

    start->trigger();
    QVERIFY(!w.form->receiver().capture().isRunning());
    QCOMPARE(start->text(), u"开始记录(&L)…"_s);
    QVERIFY(stamped->isEnabled());
    QVERIFY(w.send("two"));
    QCOMPARE(fileBytes(path), "one\r\n"_ba);

    w.desktop.fileAnswers << path; // replaced once confirmed, stamped
    w.desktop.questionAnswers << true;
    stamped->trigger();
    QVERIFY(w.send("three"));
    w.form->receiver().capture().stop();
    const QByteArray captured = fileBytes(path);
    // One stamp and five letters: the single write got a single stamp, and nothing of the earlier
    // "one" is left in the file.
    QCOMPARE(captured.size(), CaptureStamp::kLength + 5);
    QCOMPARE(stripStamps(captured).value_or(QByteArray()), "three"_ba);
}

void tst_ReceiveCapture::stoppedDisplayCapturesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stopped.log"_s);
    ReceiveWindow w;
    w.form->startCapture(path, Capture::Form::Raw);
    QVERIFY(w.send("A"));
    w.ui().T_Stop->click();
    // Written to the line directly, because send waits for a display that is stopped now.
    w.pty.write("B");
    QTRY_COMPARE(w.form->MSComm1().inBufferCount(), 1);
    w.ui().T_Stop->click();
    // Resuming takes in the waiting B as well, so two bytes are awaited, not one. The stop only
    // delays B: it reaches the file once the display takes it.
    QVERIFY(w.send("C", 2));
    w.form->receiver().capture().stop();
    QCOMPARE(fileBytes(path), "ABC"_ba);
}

void tst_ReceiveCapture::aFailedWriteShowsOneMessageAndTheDisplayGoesOn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"removed.log"_s);
    ReceiveWindow w;
    w.form->startCapture(path, Capture::Form::Raw);
    // A file removed under the capture: its writes go nowhere, for real.
    QVERIFY(QFile::remove(path));
    QVERIFY(w.send("data"));
    w.form->receiver().capture().stop();
    QTRY_COMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].title, u"系统错误"_s);
    QVERIFY2(w.desktop.messages[0].text.contains(path), qPrintable(w.desktop.messages[0].text));
    QVERIFY(!w.form->receiver().capture().isRunning());
    QVERIFY(w.send("more"));
    QCOMPARE(w.view().area().lines(), QStringList { u"datamore"_s });
    // Gives a second message time to appear; the bytes sent after the failure must not raise one.
    QTest::qWait(50);
    QCOMPARE(w.desktop.messages.size(), 1);
}

QTEST_MAIN(tst_ReceiveCapture)
#include "tst_receivecapture.moc"
