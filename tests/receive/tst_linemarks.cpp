/*
 * Drives a Receiver through an in-memory port under a clock that the test sets, and compares the
 * rows of its receive area with the expected text. A table row gives the mode, the options, the
 * timed steps and the lines; playTheStream applies the options first, so they hold from the first
 * byte. Each step sets the time, feeds bytes and ticks, so nothing waits for real time. The later
 * tests change options between steps or check the range of the gap.
 */
#include "fakeserialport.h"
#include "receive/receiver.h"
#include "serial/portsession.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Mode = DisplayRules::Mode;

// QTest::addColumn and QFETCH store values by their meta type, so the enum must be known to it.
Q_DECLARE_METATYPE(Mode)

namespace {

// The clock's origin: stamps cross a second at 10 ms.
const QTime kStart(9, 59, 59, 990);

// The expected stamp comes from LineMarks::stamp itself, so the rows check which time a line gets,
// not how it is written. at(10) is the stamp of 10:00:00.000.
QString at(int ms)
{
    return LineMarks::stamp(kStart.addMSecs(ms));
}

// The receive display over the in-memory port, with a clock the test sets.
struct Display
{
    // The session takes the port and the receiver takes the session, so these three must stay in
    // this order.
    FakeSerialPort *port = new FakeSerialPort;
    PortSession session { port };
    Receiver receiver { session };
    qint64 nowMs = 0;

    Display()
    {
        session.configure();
        session.apply();
        // The lambda reads nowMs at each call, so the time of day and the millisecond count
        // advance together. It holds this, so a Display must stay where it was made.
        receiver.setClock([this] { return Arrival { kStart.addMSecs(int(nowMs)), nowMs }; });
    }

    // Bytes that one tick takes at `ms`.
    void arrive(qint64 ms, const QByteArray &bytes)
    {
        // The time is set before the bytes are fed and taken; otherwise they would count as
        // arriving at the step before.
        nowMs = ms;
        port->feed(bytes);
        receiver.tick();
    }
    // Steps as "ms:hex".
    void play(const QStringList &steps)
    {
        for (const QString &step : steps) {
            // The first colon ends the time: "7:430d0a44" feeds C, CR, LF and D at 7 ms, all in
            // one tick.
            const qsizetype colon = step.indexOf(u':');
            arrive(step.left(colon).toLongLong(),
                   QByteArray::fromHex(step.mid(colon + 1).toLatin1()));
        }
    }
};

} // namespace

// What the display adds to the bytes: a time stamp at the start of each
// line, and a new line after silence.
class tst_LineMarks : public QObject
{
    Q_OBJECT

private slots:
    void stampedLines_data();
    void stampedLines() { playTheStream(); }
    void framesBySilence_data();
    void framesBySilence() { playTheStream(); }
    void aChangeAppliesFromTheNextLine();
    void theFirstFrameAfterTheGapIsTurnedOnIsCut();
    void theGapIsKeptInItsRange();

private:
    static void columns();
    static void playTheStream();
};

// Both tables use these columns. The names and types must match the QFETCH lines in playTheStream,
// and each row must give its values in this order.
void tst_LineMarks::columns()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<int>("gap");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines");
}

void tst_LineMarks::playTheStream()
{
    QFETCH(Mode, mode);
    QFETCH(bool, timestamps);
    QFETCH(int, gap);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    Display d;
    d.receiver.setDisplayMode(mode);
    d.receiver.setTimestamps(timestamps);
    // A gap of 0 turns the cut by silence off, as the rows for time stamps need.
    d.receiver.setFrameGap(std::chrono::milliseconds(gap));
    d.play(steps);
    QCOMPARE(d.receiver.area().lines(), lines);
}

void tst_LineMarks::stampedLines_data()
{
    columns();
    auto text = [](const char *name, QStringList steps, QStringList lines) {
        QTest::newRow(name) << Mode::Text << true << 0 << steps << lines;
    };
    // The line feed turns the CR before it into U+2063, which therefore stands in the expected
    // lines. C and D come in the same tick, so both lines have 7 ms.
    text("CR LF", { u"0:41420d0a"_s, u"7:430d0a44"_s },
         { at(0) + u"AB\u2063"_s, at(7) + u"C\u2063"_s, at(7) + u"D"_s });
    // The line after the last line feed has no byte yet, nor a time.
    text("LF alone", { u"0:410a"_s, u"12:420a"_s }, { at(0) + u"A"_s, at(12) + u"B"_s, QString() });
    // A line feed is itself the first byte of an empty line and gives it its time: the second line
    // has 3 ms, not the 0 ms of the feed that began it.
    text("empty lines have their time", { u"0:0a"_s, u"3:0a41"_s },
         { at(0), at(3), at(3) + u"A"_s });
    text("a line continued across ticks keeps its first time",
         { u"0:4142"_s, u"30:43"_s, u"31:0a44"_s }, { at(0) + u"ABC"_s, at(31) + u"D"_s });
    text("a character split across ticks has its first byte's time",
         { u"0:410a"_s, u"5:b0"_s, u"9:a1410a"_s },
         { at(0) + u"A"_s, at(5) + u"啊A"_s, QString() });
    // In the number modes 0A is a value like any other and ends no line, so the byte at 40 ms
    // joins the line stamped at 0.
    QTest::newRow("hexadecimal") << Mode::Hex << true << 0
                                 << QStringList { u"0:0a02"_s, u"40:03"_s }
                                 << QStringList { at(0) + u"0A  02  03  "_s };
    QTest::newRow("decimal") << Mode::Dec << true << 0 << QStringList { u"15:0a"_s }
                             << QStringList { at(15) + u"010  "_s };
}

void tst_LineMarks::framesBySilence_data()
{
    columns();
    auto hex = [](const char *name, int gap, QStringList steps, QStringList lines) {
        QTest::newRow(name) << Mode::Hex << false << gap << steps << lines;
    };
    hex("a gap above the setting", 20, { u"0:0103"_s, u"25:0204"_s },
        { u"01  03  "_s, u"02  04  "_s });
    // Silence as long as the setting already cuts: 20 ms does, 19 ms in the next row does not.
    hex("a gap of the setting", 20, { u"0:01"_s, u"20:02"_s }, { u"01  "_s, u"02  "_s });
    hex("a gap below the setting", 20, { u"0:01"_s, u"19:02"_s }, { u"01  02  "_s });
    // Silence is measured from the last byte, not from the start of the line.
    hex("bytes that never pause", 20, { u"0:01"_s, u"15:02"_s, u"30:03"_s, u"45:04"_s },
        { u"01  02  03  04  "_s });
    // The pauses are 5, 4 and 91 ms, so the lines are cut before 02 and 04 but not before 03.
    hex("a gap of 5 ms", 5, { u"0:01"_s, u"5:02"_s, u"9:03"_s, u"100:04"_s },
        { u"01  "_s, u"02  03  "_s, u"04  "_s });
    QTest::newRow("decimal") << Mode::Dec << false << 20 << QStringList { u"0:01"_s, u"30:02"_s }
                             << QStringList { u"001  "_s, u"002  "_s };
    auto text = [](const char *name, QStringList steps, QStringList lines) {
        QTest::newRow(name) << Mode::Text << false << 20 << steps << lines;
    };
    text("text", { u"0:4f4b"_s, u"50:4f4b"_s }, { u"OK"_s, u"OK"_s });
    // The line feed has already begun a row. It is still empty after the silence, so B goes into
    // it.
    text("a line feed before silence makes no empty line", { u"0:410d0a"_s, u"50:42"_s },
         { u"A\u2063"_s, u"B"_s });
    // The character stays whole: its second byte after a gap does not cut it.
    text("a character split by a gap", { u"0:41b0"_s, u"100:a142"_s }, { u"A啊B"_s });
    // The silence before B0 starts a line; the one before A1 falls inside a character and does
    // not.
    text("a character after a gap", { u"0:41"_s, u"100:b0"_s, u"200:a1"_s }, { u"A"_s, u"啊"_s });
    QTest::newRow("frames with their times")
        << Mode::Hex << true << 20 << QStringList { u"0:0102"_s, u"30:03"_s, u"35:04"_s }
        << QStringList { at(0) + u"01  02  "_s, at(30) + u"03  04  "_s };
}

void tst_LineMarks::aChangeAppliesFromTheNextLine()
{
    Display d;
    d.arrive(0, "A");
    d.receiver.setTimestamps(true);
    // The line of A began without a stamp, so B adds none. C starts a line with the option on, and
    // D goes on with that line although the option is off by then.
    d.arrive(10, "B\nC");
    d.receiver.setTimestamps(false);
    d.arrive(20, "D\nE");
    QCOMPARE(d.receiver.area().lines(), (QStringList { u"AB"_s, at(10) + u"CD"_s, u"E"_s }));

    // An area cleared in the middle of a stamped line shows the rest with
    // the line's time.
    d.receiver.setTimestamps(true);
    d.arrive(30, "\nF");
    d.receiver.clear();
    d.arrive(40, "G");
    QCOMPARE(d.receiver.area().lines(), QStringList { at(30) + u"G"_s });
}

void tst_LineMarks::theFirstFrameAfterTheGapIsTurnedOnIsCut()
{
    // The silence before the option was turned on counts as any other.
    Display d;
    d.arrive(0, "A");
    // The arrival of A is remembered while the gap is off, so at 100 ms the silence is 100 ms and
    // B is cut off from A.
    d.receiver.setFrameGap(20ms);
    d.arrive(100, "B");
    d.arrive(200, "C");
    QCOMPARE(d.receiver.area().lines(), (QStringList { u"A"_s, u"B"_s, u"C"_s }));
}

void tst_LineMarks::theGapIsKeptInItsRange()
{
    Display d;
    // The setter brings a value that is too large down to the maximum, while parseFrameGap refuses
    // it. Likewise 0 can be set, meaning off, but is not accepted as typed text.
    d.receiver.setFrameGap(20001ms);
    QCOMPARE(d.receiver.lineMarks().frameGap, LineMarks::kMaxFrameGap);
    d.receiver.setFrameGap(0ms);
    QCOMPARE(d.receiver.lineMarks().frameGap, 0ms);
    QCOMPARE(LineMarks::parseFrameGap(u" 20 "), std::optional(20ms));
    for (QStringView bad : { u"0", u"10001", u"-1", u"x", u"" })
        QVERIFY2(!LineMarks::parseFrameGap(bad), qPrintable(bad.toString()));
}

QTEST_GUILESS_MAIN(tst_LineMarks)
#include "tst_linemarks.moc"
