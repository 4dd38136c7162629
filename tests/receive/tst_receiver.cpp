/*
 * Drives the path from the serial line to the receive box and checks what comes out. A tick takes
 * the waiting bytes, the current mode turns them into text, ReceiveArea breaks the text into rows
 * and the box shows one block per row; row limits then clear what has grown too long. The tests
 * use a full window and wait for it, except one that calls tick itself on a fake port to control
 * the timing. Stopping, claiming and counting are checked as side paths that must leave the shown
 * text right.
 */
#include "receivewindow.h"

#include "fakeserialport.h"
#include "receive/displayrules.h"
#include "receive/receiver.h"
#include "serial/portsession.h"

#include <QTextLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QString lone(uchar b)
{
    return ByteText::lone(b);
}

// Mode 0 is text, 1 hexadecimal and 2 decimal. T_TypeSet is a toggle, so it is clicked only when
// its state differs, and it comes first because T_Type_Hex is disabled in text mode.
void setMode(Ui::TForm1 &ui, int mode)
{
    if (ui.T_TypeSet->isChecked() != (mode != 0))
        ui.T_TypeSet->click();
    if (mode == 1)
        ui.T_Type_Hex->click();
    if (mode == 2)
        ui.T_Type_Dec->click();
}

} // namespace

class tst_Receiver : public QObject
{
    Q_OBJECT

private slots:
    void bytesShowAsTheyShould_data();
    void bytesShowAsTheyShould();
    void modeSwitchesContinueTheLine();
    void stopDropsWhatWaitsAndContinueShowsWhatCameSince();
    void stopWithThePortClosedLeavesItClosed();
    void autoClearOnTheRowPast62();
    void pastTheHardLimitOnlyTheMessage();
    void trimsWaitForAByte();
    void aLateSecondByteStillMakesOneCharacter();
    void aLoneLeadByteShowsOnceTheLineIsQuiet();
    void aLeadByteWaitsWhileTheDriverHoldsMore();
    void aCrBeforeALineFeedTakesNoWidth();
    void longNumberLinesCountTheRowsTheBoxShows();
    void rxCountsEventsAndWraps();
    void aClaimedLineIsNeitherShownNorCounted();
};

void tst_Receiver::bytesShowAsTheyShould_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    auto text = [](const char *name, const char *hex, QStringList lines) {
        QTest::newRow(name) << 0 << QByteArray::fromHex(hex) << lines;
    };
    text("AB", "4142", { u"AB"_s });
    text("line feed starts a line", "41420a43", { u"AB"_s, u"C"_s });
    // The first line feed only opens the first line, so B lands in it; it takes a second one
    // before an empty line shows.
    text("line feed on an empty area", "0a42", { u"B"_s });
    text("two line feeds", "0a0a42", { QString(), u"B"_s });
    // The CR of a CR LF stays in its line, invisible; any other CR shows its mark.
    text("CR before a line feed", "410d0a42", { u"A\u2063"_s, u"B"_s });
    text("CR elsewhere", "0d410d", { u"\u240DA\u240D"_s });
    text("CR CR LF", "410d0d0a", { u"A\u240D\u2063"_s, QString() });
    text("zero adds nothing", "00", {});
    text("128 is a character", "80", { u"€"_s });
    text("129 pairs", "8140", { u"丂"_s });
    text("B0 A1", "b0a1", { u"啊"_s });
    // A byte below 40, 7F or FF never ends a pair: the lead byte shows alone.
    text("a line feed after a lead byte starts a line", "b00a43", { lone(0xB0), u"C"_s });
    text("lead and zero", "b000", { lone(0xB0) });
    text("lead, CR LF", "b00d0a", { lone(0xB0) + u"\u2063"_s, QString() });
    // B0 is settled as a lone byte twice, once by 7F and once by FF, and each of those then shows
    // by itself.
    text("7F and FF never end a pair", "b07fb0ff41",
         { lone(0xB0) + u"\u2421"_s + lone(0xB0) + lone(0xFF) + u"A"_s });
    text("tab and control bytes", "0901071b7f", { u"\t\u2401\u2407\u241B\u2421"_s });
    // In the number modes zero and line feed are bytes like the others: 00 is shown, and 0A takes
    // four characters without starting a line.
    QTest::newRow("hexadecimal") << 1 << QByteArray::fromHex("0c00ff0a")
                                 << QStringList { u"0C  00  FF  0A  "_s };
    QTest::newRow("decimal") << 2 << QByteArray::fromHex("0c07ff")
                             << QStringList { u"012  007  255  "_s };
}

void tst_Receiver::bytesShowAsTheyShould()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    ReceiveWindow w;
    setMode(w.ui(), mode);
    QVERIFY(w.send(bytes));
    QCOMPARE(w.view().area().lines(), lines);
    QCOMPARE(w.shownLines(), lines);
    QCOMPARE(w.view().area().rowCount(), lines.size());
    // The caret follows the newest data.
    QCOMPARE(w.view().textCursor().position(), w.view().document()->characterCount() - 1);
}

void tst_Receiver::modeSwitchesContinueTheLine()
{
    ReceiveWindow w;
    QVERIFY(w.send("A"));
    setMode(w.ui(), 1);
    QCOMPARE(w.form->receiver().displayMode(), DisplayRules::Mode::Hex);
    QVERIFY(w.send("B"));
    setMode(w.ui(), 2);
    QCOMPARE(w.form->receiver().displayMode(), DisplayRules::Mode::Dec);
    QVERIFY(w.send("\n"));
    setMode(w.ui(), 0);
    QVERIFY(!w.ui().T_Type_Hex->isEnabled());
    QVERIFY(w.send("\nC"));
    QCOMPARE(w.shownLines(), (QStringList { u"A42  010  "_s, u"C"_s }));
}

void tst_Receiver::stopDropsWhatWaitsAndContinueShowsWhatCameSince()
{
    ReceiveWindow w;
    QVERIFY(w.send("A"));
    // Bytes on their way when the user stops: no event runs in between.
    w.pty.write("dropped");
    w.ui().T_Stop->click();
    QCOMPARE(w.ui().T_Stop->text(), u"继续显示"_s);
    QVERIFY(!w.form->receiver().displayOn());
    QVERIFY(w.form->MSComm1().portOpen());

    w.pty.write("Z");
    // A count of 1 means that only Z waits: the seven bytes of "dropped" were thrown away by the
    // stop.
    QTRY_COMPARE(w.form->MSComm1().inBufferCount(), 1);
    QTest::qWait(50);
    QCOMPARE(w.view().area().lines(), QStringList { u"A"_s });

    w.ui().T_Stop->click();
    QCOMPARE(w.ui().T_Stop->text(), u"停止显示"_s);
    QTRY_COMPARE(w.view().area().lines(), QStringList { u"AZ"_s });
}

void tst_Receiver::stopWithThePortClosedLeavesItClosed()
{
    ReceiveWindow w;
    w.ui().U_OPEN->click();
    QVERIFY(!w.form->MSComm1().portOpen());
    w.ui().T_Stop->click();
    QCOMPARE(w.ui().T_Stop->text(), u"继续显示"_s);
    QVERIFY(!w.form->MSComm1().portOpen());
}

void tst_Receiver::autoClearOnTheRowPast62()
{
    ReceiveWindow w;
    QVERIFY(w.ui().T_AutoClear->isChecked());
    // 61 line feeds after A make 62 rows, which may stay. The next one makes 63, and the whole
    // area is cleared, not just its top row.
    QVERIFY(w.send("A" + QByteArray(61, '\n')));
    QCOMPARE(w.view().area().rowCount(), 62);
    QCOMPARE(w.view().document()->blockCount(), 62);
    QVERIFY(w.send("\n"));
    QCOMPARE(w.view().area().rowCount(), 0);
    QVERIFY(w.view().document()->isEmpty());
    QVERIFY(w.send("B"));
    QCOMPARE(w.shownLines(), QStringList { u"B"_s });
}

void tst_Receiver::pastTheHardLimitOnlyTheMessage()
{
    ReceiveWindow w;
    w.ui().T_AutoClear->click();
    QVERIFY(!w.ui().T_AutoClear->isChecked());
    QVERIFY(w.send("A" + QByteArray(4095, '\n')));
    QCOMPARE(w.view().area().rowCount(), 4096);
    QCOMPARE(w.view().document()->blockCount(), 4096);
    QVERIFY(w.send("\n"));
    QCOMPARE(w.shownLines(), QStringList { DisplayRules::hardLimitMessage() });
    // The message ends without a line break, so B continues its line.
    QVERIFY(w.send("B"));
    QCOMPARE(w.shownLines(), QStringList { DisplayRules::hardLimitMessage() + u"B"_s });
}

void tst_Receiver::trimsWaitForAByte()
{
    ReceiveWindow w;
    QStringList pasted;
    for (int i = 0; i < 100; ++i)
        pasted << QString::number(i);
    // Text set in the box reaches the area too, here as 100 rows, past the 62 that auto-clear
    // allows. The limit is applied only when a tick finds a byte, so the rows stay for now.
    w.view().setPlainText(pasted.join(u'\n'));
    QCOMPARE(w.view().area().rowCount(), 100);
    QTest::qWait(50);
    QCOMPARE(w.view().area().rowCount(), 100); // no byte waited

    // Stopped: the byte is not shown, but the tick that finds it trims.
    w.ui().T_Stop->click();
    w.pty.write("x");
    QTRY_COMPARE(w.view().area().rowCount(), 0);
    // The trim leaves the byte in the buffer, which is why the text set next is trimmed with
    // nothing new arriving.
    QCOMPARE(w.form->MSComm1().inBufferCount(), 1);
    w.view().setPlainText(pasted.join(u'\n'));
    QTRY_COMPARE(w.view().area().rowCount(), 0); // every tick while it waits
}

void tst_Receiver::aLateSecondByteStillMakesOneCharacter()
{
    ReceiveWindow w;
    // At 9600 baud a character takes about 1 ms; the second byte comes
    // several character times late.
    w.pty.write("\xB0");
    // The lead byte is on its own during this wait. The wait has to stay under the quiet time, or
    // B0 would be shown as a lone byte.
    QTest::qWait(8);
    QVERIFY(w.send("\xA1", 2));
    QCOMPARE(w.shownLines(), QStringList { u"啊"_s });
}

void tst_Receiver::aLoneLeadByteShowsOnceTheLineIsQuiet()
{
    ReceiveWindow w;
    QVERIFY(w.send("\xB0"));
    QCOMPARE(w.shownLines(), QStringList { lone(0xB0) });
    // 41 could end a pair, but B0 has already been shown alone, so A is a character of its own.
    QVERIFY(w.send("A"));
    QCOMPARE(w.shownLines(), QStringList { lone(0xB0) + u"A"_s });
}

void tst_Receiver::aLeadByteWaitsWhileTheDriverHoldsMore()
{
    // A program held up past the quiet time: the rest of the character
    // already waits in the driver, unread.
    auto *port = new FakeSerialPort;
    PortSession session(port);
    Receiver receiver(session);
    session.configure();
    session.apply();
    port->feed("\xD6");
    receiver.tick();
    // Stands for D0 CE C4 still unread, the three bytes fed further down.
    port->driverHolds = 3;
    // Sleeps without running events, for twice the quiet time, so the time alone would be reason
    // enough to show D6. The bytes held by the driver are what must keep it back.
    QTest::qSleep(2 * int(Receiver::quietTime(session.lineSettings()).count()));
    receiver.tick();
    QVERIFY(receiver.area().isEmpty());
    port->driverHolds = 0;
    port->feed("\xD0\xCE\xC4");
    receiver.tick();
    QCOMPARE(receiver.area().lines(), QStringList { u"中文"_s });
}

void tst_Receiver::aCrBeforeALineFeedTakesNoWidth()
{
    ReceiveWindow w;
    // As many characters as fill a row of the box.
    QVERIFY(w.send(QByteArray(300, 'x')));
    const qsizetype full = w.view().area().rows().front().text.size();
    QVERIFY(full > 10 && full < 300);
    w.ui().T_Clear->click();

    // A lone CR takes the room of its mark and wraps; the CR of a CR LF does not.
    QVERIFY(w.send(QByteArray(full, 'x') + "\r"));
    QCOMPARE(w.view().area().rowCount(), 2);
    // The line feed turns the visible mark into the invisible character, so the first line shrinks
    // back to one row and B takes the second.
    QVERIFY(w.send("\nB"));
    const QString line = QString(full, u'x') + u"\u2063"_s;
    QCOMPARE(w.view().area().lines(), QStringList({ line, u"B"_s }));
    QCOMPARE(w.view().area().rowCount(), 2);
    QCOMPARE(w.shownLines(), QStringList({ line, u"B"_s }));

    // The box lays the row out as one line, no wider than the characters before the CR.
    const qreal width = w.view().viewport()->width() - 2 * w.view().document()->documentMargin();
    // Lays text out with QTextLayout at the font and inner width of the box, as a measure
    // independent of ReceiveArea. The layout is returned by pointer because a QTextLayout cannot
    // be copied.
    auto laidOut = [&](const QString &text) {
        auto layout = std::make_unique<QTextLayout>(text, w.view().font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine())
            l.setLineWidth(width);
        layout->endLayout();
        return layout;
    };
    const auto shown = laidOut(w.view().document()->firstBlock().text());
    QCOMPARE(shown->lineCount(), 1);
    QVERIFY(shown->lineAt(0).naturalTextWidth()
            <= laidOut(QString(full, u'x'))->lineAt(0).naturalTextWidth());
}

void tst_Receiver::longNumberLinesCountTheRowsTheBoxShows()
{
    ReceiveWindow w;
    setMode(w.ui(), 1);
    // Auto-clear would empty the area past 62 rows, and this line needs more than that.
    w.ui().T_AutoClear->click();
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += char(i);
    QVERIFY(w.send(bytes));
    const ReceiveArea &area = w.view().area();
    QCOMPARE(area.lines().size(), 1);
    QCOMPARE(area.lines().first().size(), 3000 * 4);
    QVERIFY(area.rowCount() > 62);
    QCOMPARE(w.view().document()->blockCount(), area.rowCount());

    // Each row takes exactly one line of the box at its width and font.
    const qreal width = w.view().viewport()->width() - 2 * w.view().document()->documentMargin();
    for (QTextBlock b = w.view().document()->begin(); b.isValid(); b = b.next()) {
        QTextLayout layout(b.text(), w.view().font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        QCOMPARE(lines, 1);
        // …and the next row would not have fitted on it.
        const QTextBlock next = b.next();
        if (next.isValid()) {
            const QFontMetricsF fm(w.view().font());
            // Trailing spaces may hang over the edge, so the row is cut to its digits before two
            // spaces and the next number are added. The sum need only come within 8 units of the
            // width.
            QVERIFY(fm.horizontalAdvance(b.text().trimmed() + u"  "_s + next.text().left(2))
                    > width - 8);
        }
    }
}

void tst_Receiver::rxCountsEventsAndWraps()
{
    ReceiveWindow w;
    QVERIFY(w.send("A"));
    QTRY_COMPARE(w.ui().RXCount->caption(), u"RX:1"_s);
    // B brings the count to 9999999, its highest value, and C takes it back to 0.
    w.form->counters().setRxCount(9999998);
    QVERIFY(w.send("B"));
    QTRY_COMPARE(w.ui().RXCount->caption(), u"RX:9999999"_s);
    w.ui().T_Stop->click(); // events go on counting while nothing is shown
    w.pty.write("C");
    QTRY_COMPARE(w.ui().RXCount->caption(), u"RX:0"_s);
    w.form->counters().setTxCount(5);
    w.ui().ClearTXRX->click();
    QCOMPARE(w.form->counters().rxCount(), 0);
    QCOMPARE(w.form->counters().txCount(), quint64(0));
    QCOMPARE(w.ui().RXCount->caption(), u"RX:0"_s);
    QCOMPARE(w.ui().TXCount->caption(), u"TX:0"_s);
}

void tst_Receiver::aClaimedLineIsNeitherShownNorCounted()
{
    ReceiveWindow w;
    QVERIFY(w.send("A"));
    QTRY_COMPARE(w.form->counters().rxCount(), 1);
    QByteArray claimed;
    // While the line is claimed, bytes go to the callback instead of the display and the counter.
    // The callback writes to a local by reference, so release has to come before that local ends.
    w.form->receiver().arrivals().claim([&](const QByteArray &bytes) { claimed += bytes; });
    w.pty.write(QByteArray("\x06"));
    QTRY_COMPARE(claimed, QByteArray("\x06"));
    w.form->receiver().arrivals().release();
    QVERIFY(w.send("B"));
    QCOMPARE(w.shownLines(), QStringList { u"AB"_s });
    QCOMPARE(w.form->counters().rxCount(), 2);
}

QTEST_MAIN(tst_Receiver)
#include "tst_receiver.moc"
