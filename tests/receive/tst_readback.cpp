/*
 * Runs the whole window with data coming in through w.pty, and checks what the user sees and what
 * the receiver is set to. Two tests let a Stream write lines while the event loop runs, scroll
 * back and check whether the view stays or follows the end. Two more trigger menu actions and read
 * the result from the receiver, the tool tip and the shown lines; answers for dialogs are queued
 * in w.desktop before the trigger that asks for them. The last builds a form from start options.
 */
#include "fakeserialport.h"
#include "receivewindow.h"
#include "ui/newdatamarker.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A device that sends a numbered line every few milliseconds while it runs.
struct Stream
{
    // Only a reference, so the window that has the pty must outlive the Stream; the tests declare
    // it first.
    PtyPair &pty;
    QTimer timer;
    int next = 0;

    explicit Stream(PtyPair &p)
        : pty(p)
    {
        // The timer fires only while events run, so data comes in during the waits and not between
        // two plain checks. The running number makes each line different, so that a shifted view
        // shows.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            pty.write("line " + QByteArray::number(next++) + " 0123456789\r\n");
        });
        timer.start(4);
    }
};

// The text must match exactly, with the mnemonic in brackets and any ellipsis. Without a match the
// result is nullptr.
QAction *action(TForm1 &form, const QString &text)
{
    const auto actions = form.findChildren<QAction *>();
    for (QAction *a : actions) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

QString toolTipOf(QWidget *w)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    // The event is delivered at once, without waiting for the mouse to rest. If no tip comes up
    // the result is empty; the tip is hidden so that it does not stay on for later steps.
    QApplication::sendEvent(w, &help);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return tip;
}

// The stamp with its brackets and the space after it is 15 characters long, hence mid(15) and
// left(15) below.
const QRegularExpression kStamped(u"^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "_s);

} // namespace

// The receive area in a long session: reading back while data flows, and
// the options of its lines from the context menu and the command line.
class tst_ReadBack : public QObject
{
    Q_OBJECT

private slots:
    void theViewAndTheSelectionStayWhileDataFlows();
    void automaticClearingEndsReadingBack();
    void timeStampsFromTheMenu();
    void frameGapFromTheMenu();
    void startOptionsReachTheReceiver();
};

void tst_ReadBack::theViewAndTheSelectionStayWhileDataFlows()
{
    ReceiveWindow w;
    // Automatic clearing would empty the area at the 63rd row, and the 100 rows awaited below
    // would never be there.
    w.ui().T_AutoClear->click();
    QVERIFY(!w.form->receiver().autoClear());
    ReceiveView &view = w.view();
    QScrollBar *bar = view.verticalScrollBar();
    Stream stream(w.pty);
    QTRY_VERIFY_WITH_TIMEOUT(w.view().area().rowCount() > 100, 10000);

    // The user scrolls up and selects the line at the top of the view.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // A point just inside the top left corner gives the first visible line, which is then selected
    // from start to end.
    QTextCursor line = view.cursorForPosition(QPoint(2, 2));
    line.movePosition(QTextCursor::StartOfBlock);
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.setTextCursor(line);
    const QString top = line.block().text();
    QVERIFY2(top.startsWith(u"line "_s), qPrintable(top));
    const int value = bar->value();
    const int rows = view.area().rowCount();

    // A loaded machine writes the stream slower: wait for the rows, not a time.
    QTRY_VERIFY_WITH_TIMEOUT(view.area().rowCount() > rows + 100, 15000);
    // More than 100 rows have come since, yet the scroll value, the top line and both ends of the
    // selection must be as they were.
    QCOMPARE(bar->value(), value);
    QCOMPARE(view.cursorForPosition(QPoint(2, 2)).block().text(), top);
    QCOMPARE(view.textCursor().anchor(), line.anchor());
    QCOMPARE(view.textCursor().position(), line.position());
    QVERIFY(view.viewport()->findChild<NewDataMarker *>()->isVisible());
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), top.chopped(1)); // without the CR of CR LF

    // End follows the data again.
    QTest::keyClick(&view, Qt::Key_End);
    QVERIFY(view.followsEnd());
    const int before = view.area().rowCount();
    QTRY_VERIFY(view.area().rowCount() > before + 20);
    // No events run between the flush and the checks, so no new line can move the end in between.
    view.flush();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view.textCursor().atEnd());
}

void tst_ReadBack::automaticClearingEndsReadingBack()
{
    ReceiveWindow w;
    QVERIFY(w.form->receiver().autoClear());
    ReceiveView &view = w.view();
    QScrollBar *bar = view.verticalScrollBar();
    Stream stream(w.pty);
    QTRY_VERIFY(bar->maximum() > 5);
    // Scrolling to the top is what stops the view from following the end; the clearing count is
    // taken afterwards to notice the next clearing.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QVERIFY(!view.followsEnd());
    const quint64 clears = view.area().clearCount();

    // Cleared at the 63rd row as always; then the view follows the end.
    QTRY_VERIFY(view.area().clearCount() > clears);
    // After clearing, the rows first fit into the view. Only once they exceed it does standing at
    // the maximum show that the view follows.
    QTRY_VERIFY(bar->maximum() > 5);
    view.flush();
    QVERIFY(view.followsEnd());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view.area().rowCount() <= DisplayRules::kAutoClearRows);
}

void tst_ReadBack::timeStampsFromTheMenu()
{
    ReceiveWindow w;
    QAction *stamps = action(*w.form, u"显示时间(&S)"_s);
    QVERIFY(stamps && stamps->isCheckable() && !stamps->isChecked());
    QVERIFY(w.send("before\r\n"));
    // The row after "before" has begun but has no byte yet, so the option applies to it and "one"
    // gets a stamp.
    stamps->trigger();
    QVERIFY(stamps->isChecked());
    QVERIFY(w.form->receiver().lineMarks().timestamps);
    QVERIFY(w.send("one\r\ntwo\r\n"));
    const QStringList lines = w.shownLines();
    // The fourth line is the empty one after the last line feed.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], u"before\u2063"_s);
    for (int i : { 1, 2 })
        QVERIFY2(kStamped.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    QCOMPARE(lines[1].mid(15), u"one\u2063"_s);
    QVERIFY(toolTipOf(&w.view()).contains(u"显示时间"_s));

    // Copy and save give the lines as shown.
    w.view().selectAll();
    w.view().copy();
    // The clipboard text has LF between lines and the saved file CR LF; the U+2063 of the shown
    // lines is in neither.
    QCOMPARE(QApplication::clipboard()->text(),
             u"before\n%1one\n%2two\n"_s.arg(lines[1].left(15), lines[2].left(15)));
    QTemporaryDir dir;
    w.desktop.fileAnswers << dir.filePath(u"rx.txt"_s);
    w.ui().T_SaveAs->click();
    QFile saved(dir.filePath(u"rx.txt"_s));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(
        saved.readAll(),
        (u"before\r\n%1one\r\n%2two\r\n"_s.arg(lines[1].left(15), lines[2].left(15))).toLatin1());

    stamps->trigger();
    QVERIFY(!stamps->isChecked());
    QVERIFY(w.send("three\r\n"));
    // "three" fills the row that was empty when the stamps were turned off, so it has none.
    // value(3) gives an empty string if the row is missing, which fails the comparison without an
    // index error.
    QCOMPARE(w.shownLines().value(3), u"three\u2063"_s);
}

void tst_ReadBack::frameGapFromTheMenu()
{
    ReceiveWindow w;
    QAction *gap = action(*w.form, u"按间隔分行(&G)…"_s);
    QVERIFY(gap && gap->isCheckable());
    const Receiver &receiver = w.form->receiver();

    // Cancelled, then a bad value: one message, nothing changes.
    gap->trigger();
    QCOMPARE(w.desktop.prompts.size(), 1);
    // trigger toggles a checkable action by itself, so the mark has to be taken back when the
    // prompt is cancelled or the value refused.
    QVERIFY(!gap->isChecked());
    w.desktop.textAnswers << u"0"_s;
    gap->trigger();
    QCOMPARE(w.desktop.messages.size(), 1);
    QVERIFY2(w.desktop.messages[0].text.contains(u"1 到 10000"_s),
             qPrintable(w.desktop.messages[0].text));
    QVERIFY(!gap->isChecked());
    QCOMPARE(receiver.lineMarks().frameGap, 0ms);

    w.desktop.textAnswers << u"30"_s;
    gap->trigger();
    QVERIFY(gap->isChecked());
    QCOMPARE(receiver.lineMarks().frameGap, 30ms);
    QVERIFY(toolTipOf(&w.view()).contains(u"30 毫秒"_s));

    // Frames of a device that answers in bursts, each on its own line.
    w.ui().T_TypeSet->click();
    QVERIFY(w.send("\x01\x03\x02"));
    // The pause is well above the gap of 30 ms, so the second burst starts a line of its own.
    QTest::qWait(100);
    QVERIFY(w.send("\x01\x03\x04"));
    QCOMPARE(w.shownLines(), (QStringList { u"01  03  02  "_s, u"01  03  04  "_s }));

    // A checked item turns the cut off without asking.
    gap->trigger();
    QVERIFY(!gap->isChecked());
    QCOMPARE(receiver.lineMarks().frameGap, 0ms);
    // The three prompts are the cancelled one, the one answered 0 and the one answered 30; the
    // last trigger asked nothing.
    QCOMPARE(w.desktop.prompts.size(), 3);
    QCOMPARE(w.desktop.messages.size(), 1);
}

void tst_ReadBack::startOptionsReachTheReceiver()
{
    // There is no ReceiveWindow here to bring a desktop, so the test makes one, before the form so
    // that it outlives it.
    ScriptedDesktop desktop;
    StartOptions start;
    start.timestamps = true;
    start.frameGap = 5ms;
    TForm1 form(new FakeSerialPort, start);
    QCOMPARE(form.receiver().lineMarks().timestamps, true);
    QCOMPARE(form.receiver().lineMarks().frameGap, 5ms);
    // The check marks must agree with the start options, since the first trigger toggles from the
    // state they show.
    QVERIFY(action(form, u"显示时间(&S)"_s)->isChecked());
    QVERIFY(action(form, u"按间隔分行(&G)…"_s)->isChecked());
}

// The clipboard, the tool tips and the widgets need the full QApplication that QTEST_MAIN makes in
// a program with widgets.
QTEST_MAIN(tst_ReadBack)
#include "tst_readback.moc"
