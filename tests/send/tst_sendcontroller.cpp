/*
 * Drives SendController and its FileSends over an in-memory port, without a window. A Sender
 * fixture opens the session, stands in for the send area and records the signals; the tests call
 * tick() themselves, so a send advances by exactly the ticks asked for. Text is set first, then a
 * send is started by a press, a tick or a file toggle, and afterwards the port's bytes, the
 * counters, the mode, the timer and the reported failures are compared. Manual and automatic sends
 * count once per send, file sends once per byte.
 */
#include "core/apperror.h"
#include "core/trafficcounters.h"
#include "fakeserialport.h"
#include "send/sendcontroller.h"
#include "serial/portsession.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// These enums are columns of the data tables, and WriteSource is also read back from the arguments
// of a recorded signal, so they have to be known to QVariant.
Q_DECLARE_METATYPE(LineEnding)
Q_DECLARE_METATYPE(SendFormat)
Q_DECLARE_METATYPE(WriteSource)

namespace {

// Repeats a to z, so letters(30) ends in abcd. The letters are ASCII, which makes the length in
// characters equal to the length in bytes, and a lost or repeated piece of eleven shows up in a
// comparison.
QString letters(qsizetype n)
{
    QString out;
    for (qsizetype i = 0; i < n; ++i)
        out.append(QChar(char16_t(u'a' + i % 26)));
    return out;
}

QString modeName(SendMode mode)
{
    switch (mode) {
    case SendMode::Manual:
        return u"manual"_s;
    case SendMode::FileLoaded:
        return u"loaded"_s;
    case SendMode::FileStreaming:
        return u"streaming"_s;
    case SendMode::BinaryStreaming:
        return u"binary streaming"_s;
    case SendMode::BinaryStopped:
        return u"binary stopped"_s;
    }
    // Reached just for a value outside the enumerators. There is no default label, so a compiler
    // can warn when a new mode is not named here.
    return u"?"_s;
}

// Timer2's job as one readable line.
QString timerJob(const QTimer &timer)
{
    // A stopped QTimer keeps its interval, so the text tells both whether it runs and what period
    // was left behind. The timer type is named for a running timer alone.
    if (!timer.isActive())
        return u"stopped, %1 ms"_s.arg(timer.interval());
    return u"every %1 ms%2"_s.arg(timer.interval())
        .arg(timer.timerType() == Qt::PreciseTimer ? u", precise"_s : QString());
}

// The send side over the in-memory port, opened; the send area is `text`.
// Ticks are run by hand, as Timer2 would run them.
struct Sender
{
    // The text source captures this, so a Sender must stay where it was built and not be copied or
    // moved. The session is applied first, so that the port is open before a test sends.
    Sender()
    {
        session.apply();
        send.setTextSource([this] {
            ++reads;
            return text;
        });
    }

    // The user types into the send area.
    void edit(const QString &typed)
    {
        // The text is stored before the controller is told, so a read made during the call already
        // sees the new content.
        text = typed;
        send.textEdited();
    }
    // A file loads into the send area, as the window puts it there.
    void load(const QString &content)
    {
        // Same order as in edit(), and the mode change comes last: by then the controller knows
        // that the text it held before is out of date.
        text = content;
        send.textChanged();
        files.fileLoaded();
    }
    int ticksToTheEnd()
    {
        int ticks = 0;
        // A send whose writes keep failing does not end by itself, so the bound stops the loop.
        // The longest send here, 1000 letters at eleven a tick, needs 91 ticks.
        while (files.fileSending() && ticks < 1000) {
            send.tick();
            ++ticks;
        }
        return ticks;
    }
    QStringList modesAnnounced() const
    {
        QStringList out;
        for (const QList<QVariant> &args : modes)
            out << modeName(args.at(0).value<SendMode>());
        return out;
    }

    // Members are built in the order they are declared: the port before the session that takes it,
    // session and counters before the controller that refers to them, and the spies last because
    // they connect to objects that must already exist.
    FakeSerialPort *port = new FakeSerialPort; // owned by the session
    PortSession session { port };
    TrafficCounters counters;
    SendController send { session, counters };
    FileSends &files = send.files();
    QString text;
    int reads = 0; // of the send area's text
    QSignalSpy modes { &files, &FileSends::modeChanged };
    QSignalSpy expected { &send, &SendController::expectedFailure };
    QSignalSpy unexpected { &send, &SendController::unexpectedFailure };
};

} // namespace

// Qt Test runs a slot once per row of the slot with the same name and _data at the end; slots
// without such a partner run once.
class tst_SendController : public QObject
{
    Q_OBJECT

private slots:
    void appendEnding_data();
    void appendEnding();
    void modesAndTimer2_data();
    void modesAndTimer2();
    void aPeriodTypedDuringAFileSendSetsItsTick();
    void periodText_data();
    void periodText();
    void sendOnce_data();
    void sendOnce();
    void aFileSendCountsEachByteAndReadsTheTextOnce();
    void everyWriteIsTold_data();
    void everyWriteIsTold();
    void aFailureAtEveryTickIsReportedOnce_data();
    void aFailureAtEveryTickIsReportedOnce();
    void progressAtTheStartMidwayAndTheEnd_data();
    void progressAtTheStartMidwayAndTheEnd();
    void aBinaryFileThatShrinksStopsWithOneMessage();
    void aRefusedInvisibleCharacterShowsItsCode_data();
    void aRefusedInvisibleCharacterShowsItsCode();
    void aBinaryFileThatCannotBeOpenedIsNamedInChinese_data();
    void aBinaryFileThatCannotBeOpenedIsNamedInChinese();
};

// Each row is a small script: the steps to take, the modes that must be announced on the way, and
// how the timer must end up. A mode is announced when it changes, not when it is set again, and
// the list does not include the manual mode at the start.
void tst_SendController::modesAndTimer2_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("modes"); // announced, in order
    QTest::addColumn<QString>("timer");

    const QString loaded = u"loaded"_s;
    const QString streaming = u"streaming"_s;
    const QString manual = u"manual"_s;
    const QString binary = u"binary streaming"_s;
    const QString binaryStopped = u"binary stopped"_s;
    QTest::newRow("start") << QStringList() << QStringList() << u"stopped, 1000 ms"_s;
    QTest::newRow("automatic send")
        << QStringList { u"auto on 50"_s } << QStringList() << u"every 50 ms"_s;
    QTest::newRow("period typed during the automatic send")
        << QStringList { u"auto on 50"_s, u"period 20"_s } << QStringList() << u"every 20 ms"_s;
    QTest::newRow("period typed, then automatic send")
        << QStringList { u"period 20"_s, u"auto on 20"_s } << QStringList() << u"every 20 ms"_s;
    // Switching off stops the timer but leaves its interval at 50 ms; the end of a file send, in
    // contrast, puts it back to 1000 ms.
    QTest::newRow("automatic send off")
        << QStringList { u"auto on 50"_s, u"auto off"_s } << QStringList() << u"stopped, 50 ms"_s;
    QTest::newRow("loading stops the automatic send")
        << QStringList { u"auto on 50"_s, u"load"_s } << QStringList { loaded }
        << u"stopped, 50 ms"_s;
    // The second load finds the mode already loaded, so a single announcement is expected.
    QTest::newRow("loading twice")
        << QStringList { u"load"_s, u"load"_s } << QStringList { loaded } << u"stopped, 1000 ms"_s;
    // The period typed beforehand has no effect on a file send, which starts at 1 ms with a
    // precise timer.
    QTest::newRow("streaming") << QStringList { u"period 50"_s, u"load"_s, u"toggle"_s }
                               << QStringList { loaded, streaming } << u"every 1 ms, precise"_s;
    // The tick sends 11 of the 30 letters, so the second toggle finds a send still under way. The
    // interval afterwards is 1000 ms, not the 50 typed earlier.
    QTest::newRow("stopped by the button")
        << QStringList { u"period 50"_s, u"load"_s, u"toggle"_s, u"tick"_s, u"toggle"_s }
        << QStringList { loaded, streaming, loaded } << u"stopped, 1000 ms"_s;
    QTest::newRow("resumed") << QStringList { u"load"_s, u"toggle"_s, u"toggle"_s, u"toggle"_s }
                             << QStringList { loaded, streaming, loaded, streaming }
                             << u"every 1 ms, precise"_s;
    // At its end a text file stays loaded, so the same file can be sent again without another
    // load.
    QTest::newRow("to the end") << QStringList { u"period 50"_s, u"load"_s, u"toggle"_s,
                                                 u"to the end"_s }
                                << QStringList { loaded, streaming, loaded }
                                << u"stopped, 1000 ms"_s;
    QTest::newRow("left while streaming")
        << QStringList { u"period 50"_s, u"load"_s, u"toggle"_s, u"leave"_s }
        << QStringList { loaded, streaming, manual } << u"stopped, 1000 ms"_s;
    QTest::newRow("automatic send after a file send")
        << QStringList { u"load"_s, u"toggle"_s, u"to the end"_s, u"leave"_s, u"auto on 20"_s }
        << QStringList { loaded, streaming, loaded, manual } << u"every 20 ms"_s;
    // With no file loaded there is no file mode to leave, so the automatic send must run on
    // undisturbed.
    QTest::newRow("leaving without a file")
        << QStringList { u"auto on 50"_s, u"leave"_s } << QStringList() << u"every 50 ms"_s;
    // A load that fails changes nothing: the file loaded before stays.
    QTest::newRow("a load fails while a file is loaded")
        << QStringList { u"load"_s, u"load fails"_s } << QStringList { loaded }
        << u"stopped, 1000 ms"_s;
    QTest::newRow("a failed load, then the area is edited")
        << QStringList { u"load"_s, u"load fails"_s, u"leave"_s } << QStringList { loaded, manual }
        << u"stopped, 1000 ms"_s;
    QTest::newRow("a load fails in manual mode")
        << QStringList { u"auto on 50"_s, u"load fails"_s } << QStringList() << u"every 50 ms"_s;

    QTest::newRow("binary send stops the automatic send")
        << QStringList { u"auto on 50"_s, u"binary"_s } << QStringList { binary }
        << u"every 1 ms, precise"_s;
    // A binary send returns to the mode it was started from: manual here, the loaded file in the
    // next row.
    QTest::newRow("binary send to the end, back to the manual send")
        << QStringList { u"binary"_s, u"to the end"_s } << QStringList { binary, manual }
        << u"stopped, 1000 ms"_s;
    QTest::newRow("binary send to the end, back to the loaded file")
        << QStringList { u"load"_s, u"binary"_s, u"to the end"_s }
        << QStringList { loaded, binary, loaded } << u"stopped, 1000 ms"_s;
    QTest::newRow("binary send stopped and resumed")
        << QStringList { u"binary"_s, u"tick"_s, u"toggle"_s, u"toggle"_s }
        << QStringList { binary, binaryStopped, binary } << u"every 1 ms, precise"_s;
    // It does not come from the area: an edit leaves it running.
    QTest::newRow("binary send goes on through an edit")
        << QStringList { u"binary"_s, u"leave"_s } << QStringList { binary }
        << u"every 1 ms, precise"_s;
    // Once stopped, the binary send no longer survives an edit: leaving drops it and goes to
    // manual, and a load, in the next row, goes to the loaded file.
    QTest::newRow("binary send stopped, given up by an edit")
        << QStringList { u"binary"_s, u"toggle"_s, u"leave"_s }
        << QStringList { binary, binaryStopped, manual } << u"stopped, 1000 ms"_s;
    QTest::newRow("binary send stopped, given up by a load")
        << QStringList { u"binary"_s, u"toggle"_s, u"load"_s }
        << QStringList { binary, binaryStopped, loaded } << u"stopped, 1000 ms"_s;
    // The open fails before anything has changed, so no binary mode is announced and the timer
    // stays stopped.
    QTest::newRow("binary file that cannot be opened")
        << QStringList { u"load"_s, u"binary fails"_s } << QStringList { loaded }
        << u"stopped, 1000 ms"_s;
}

// Plays the steps of one row against a fresh Sender, then compares the announcements, the final
// mode and the timer.
void tst_SendController::modesAndTimer2()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, modes);
    QFETCH(QString, timer);
    Sender s;
    QTemporaryDir dir;
    const QString binaryFile = dir.filePath(u"b.bin"_s);
    {
        // The inner scope closes the file and so flushes it before a step opens it. Its 20000
        // bytes take three pieces of up to 8192, which leaves the send unfinished after a single
        // tick step.
        QFile f(binaryFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, '\0'));
    }

    // Numbers follow the prefix of a step: "period 20" is cut after 7 characters and "auto on 50"
    // after 8. A step that no branch knows fails the row instead of being skipped.
    for (const QString &step : steps) {
        if (step == u"load")
            s.load(letters(30));
        else if (step == u"load fails")
            ; // the window loads nothing and tells the controller nothing
        else if (step == u"binary")
            s.files.startBinaryFile(binaryFile);
        else if (step == u"binary fails")
            QVERIFY_THROWS_EXCEPTION(AppError, s.files.startBinaryFile(dir.filePath(u"no"_s)));
        else if (step == u"toggle")
            s.files.toggleFileSend();
        else if (step == u"tick")
            s.send.tick();
        else if (step == u"to the end")
            s.ticksToTheEnd();
        else if (step == u"leave")
            s.files.leaveFileMode();
        else if (step.startsWith(u"period "))
            QVERIFY(s.send.setPeriodText(step.sliced(7)));
        else if (step.startsWith(u"auto on "))
            s.send.setAutoSend(true, step.sliced(8));
        else if (step == u"auto off")
            s.send.setAutoSend(false, QString());
        else
            QFAIL(qPrintable(step));
    }

    QCOMPARE(s.modesAnnounced(), modes);
    // With nothing announced the mode must still be the manual one it started in; otherwise it
    // must equal the last one announced.
    QCOMPARE(modeName(s.files.mode()), modes.isEmpty() ? u"manual"_s : modes.last());
    // fileSending() must be true in the two streaming modes and false in the loaded, stopped and
    // manual ones.
    QCOMPARE(s.files.fileSending(),
             s.files.mode() == SendMode::FileStreaming
                 || s.files.mode() == SendMode::BinaryStreaming);
    QCOMPARE(timerJob(s.send.timer()), timer);
}

void tst_SendController::aPeriodTypedDuringAFileSendSetsItsTick()
{
    Sender s;
    s.load(letters(30));
    s.files.toggleFileSend();

    // A period typed while a file streams replaces the 1 ms at once, and the tick that follows
    // must not set it back.
    QVERIFY(s.send.setPeriodText(u"5"_s));
    QVERIFY(s.send.timer().isActive());
    QCOMPARE(s.send.timer().interval(), 5);
    s.send.tick();
    QCOMPARE(s.send.timer().interval(), 5);

    // Only until the send stops: the next one starts at 1 ms again.
    s.files.toggleFileSend();
    QCOMPARE(timerJob(s.send.timer()), u"stopped, 1000 ms"_s);
    s.files.toggleFileSend();
    QCOMPARE(timerJob(s.send.timer()), u"every 1 ms, precise"_s);
}

// Three outcomes: 1 to 65535 is taken, a wrong number or a non-digit is refused with a message,
// and empty text or a number beyond the signed 32-bit range throws. That is why 2147483647 is
// refused but 2147483648 throws.
void tst_SendController::periodText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("verdict"); // "taken", "refused" or "throws"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    const QString range = u"定时范围:1~65535(ms)"_s;
    const QString digits = u"请输入数字!"_s;
    QTest::newRow("1") << u"1"_s << u"taken"_s << QString() << QString();
    QTest::newRow("65535") << u"65535"_s << u"taken"_s << QString() << QString();
    QTest::newRow("0") << u"0"_s << u"refused"_s << u"数据溢出"_s << range;
    QTest::newRow("65536") << u"65536"_s << u"refused"_s << u"数据溢出"_s << range;
    QTest::newRow("2147483647") << u"2147483647"_s << u"refused"_s << u"数据溢出"_s << range;
    QTest::newRow("letter") << u"12a"_s << u"refused"_s << u"输入错误"_s << digits;
    // Full-width digits are digits to Unicode, and QChar::isDigit() would accept them; the period
    // takes just 0 to 9.
    QTest::newRow("wide digits") << u"１２"_s << u"refused"_s << u"输入错误"_s << digits;
    QTest::newRow("empty") << QString() << u"throws"_s << QString() << QString();
    QTest::newRow("2147483648") << u"2147483648"_s << u"throws"_s << QString() << QString();
}

void tst_SendController::periodText()
{
    QFETCH(QString, text);
    QFETCH(QString, verdict);
    QFETCH(QString, title);
    QFETCH(QString, message);
    Sender s;
    // The period of 7 ms appears in no row, so a refused or thrown text that changed the timer
    // anyway would show.
    s.send.setAutoSend(true, u"7"_s);

    if (verdict == u"throws")
        QVERIFY_THROWS_EXCEPTION(AppError, s.send.setPeriodText(text));
    else
        QCOMPARE(s.send.setPeriodText(text), verdict == u"taken");

    // The automatic send runs on, at the new period or at the one before.
    QCOMPARE(timerJob(s.send.timer()), u"every %1 ms"_s.arg(verdict == u"taken" ? text : u"7"_s));
    // A thrown error is left to the caller: the controller must not report it through a signal as
    // well.
    QVERIFY(s.unexpected.isEmpty());
    if (title.isEmpty()) {
        QVERIFY(s.expected.isEmpty());
    } else {
        QCOMPARE(s.expected.size(), 1);
        QCOMPARE(s.expected[0][0].toString(), title);
        QCOMPARE(s.expected[0][1].toString(), message);
    }
}

// Covers one press in each state that matters: converted text, numbers, refusals, a port that is
// not wanted, and a queue with bytes still waiting.
void tst_SendController::sendOnce_data()
{
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<int>("waiting"); // bytes unsent before the press, of 8192
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("message"); // the refusal; empty when none

    QTest::newRow("text") << false << u"A\n中"_s << true << 0 << "A\r\n\xd6\xd0"_ba << QString();
    // 16909060 is 0x01020304, so the bytes leave as 04 03 02 01.
    QTest::newRow("decimal, low byte first")
        << true << u"16909060"_s << true << 0 << "\x04\x03\x02\x01"_ba << QString();
    // The _ba literal keeps its length, so this is one zero byte and not an empty array, which
    // here would mean that nothing is sent.
    QTest::newRow("decimal 0") << true << u"0"_s << true << 0 << "\x00"_ba << QString();
    QTest::newRow("not a number") << true << u"12a"_s << true << 0 << QByteArray()
                                  << u"请输入合法数字!"_s;
    QTest::newRow("number overflow")
        << true << u"4294967296"_s << true << 0 << QByteArray() << u"数值溢出!"_s;
    QTest::newRow("empty") << false << QString() << true << 0 << QByteArray() << QString();
    QTest::newRow("not wanted") << false << u"AB"_s << false << 0 << QByteArray() << QString();
    // The port is checked before the text is parsed, so no message about the number may appear.
    QTest::newRow("not wanted, not a number")
        << true << u"12a"_s << false << 0 << QByteArray() << QString();
    // The queue is not full: the send does not fit in what is left of it.
    QTest::newRow("does not fit in the room left")
        << false << QString::fromLatin1(letters(10000).toLatin1()) << true << 6416 << QByteArray()
        << u"COM1 (/dev/ttyFAKE1) 的发送缓冲区放不下这次发送: 6416 字节尚未发出, 这次发送 10000 "
           u"字节, "
           "只剩 1776 字节的空间, 数据未发送!"_s;
    // 8188 + 4 is exactly 8192: a send that fills the queue to its last byte is still accepted.
    QTest::newRow("fits in the room left")
        << false << u"ABCD"_s << true << 8188 << "ABCD"_ba << QString();
}

void tst_SendController::sendOnce()
{
    QFETCH(bool, decimal);
    QFETCH(QString, text);
    QFETCH(bool, wanted);
    QFETCH(int, waiting);
    QFETCH(QByteArray, written);
    QFETCH(QString, message);
    Sender s;
    if (!wanted)
        s.session.toggleWanted();
    if (waiting > 0) {
        s.port->stalled = true;
        // The filler goes straight to the port, around the controller, so it adds one output call
        // but nothing to the TX count.
        s.port->output(QByteArray(waiting, '.'));
    }
    s.edit(text);
    s.send.setFormat(decimal ? SendFormat::Decimal : SendFormat::Text);

    s.send.sendOnce();
    // Lets the held-back bytes out, so that the filler and the new send both show in written, in
    // that order.
    s.port->drain();

    QCOMPARE(s.port->written, QByteArray(waiting, '.') + written);
    QCOMPARE(s.port->outputCalls,
             int(written.size()) + (waiting > 0 ? 1 : 0)); // one write per byte
    // One count per press that wrote, however many bytes.
    QCOMPARE(s.counters.txCount(), quint64(written.isEmpty() ? 0 : 1));
    if (message.isEmpty()) {
        QVERIFY(s.expected.isEmpty());
    } else {
        QCOMPARE(s.expected.size(), 1);
        // Among the rows with a message, the one with waiting bytes is the full queue and has the
        // system title; the others are refused input.
        QCOMPARE(s.expected[0][0].toString(), waiting > 0 ? u"系统错误"_s : u"输入错误"_s);
        QCOMPARE(s.expected[0][1].toString(), message);
    }
}

// Follows 30 letters through three ticks of 11, 11 and 8 bytes. Unlike a press, which counts once,
// a file send adds to the count byte by byte.
void tst_SendController::aFileSendCountsEachByteAndReadsTheTextOnce()
{
    Sender s;
    const QString content = letters(30);
    s.load(content);
    s.files.toggleFileSend();

    // Letters are no decimal number, so if the format did play a part the first tick would be
    // refused and nothing would be written.
    s.send.setFormat(SendFormat::Decimal); // no part in a file send
    s.send.tick();
    QCOMPARE(s.port->written, content.left(11).toLatin1());
    QCOMPARE(s.port->outputCalls, 11);
    QCOMPARE(s.counters.txCount(), quint64(11));
    // filePos() counts from 1 and names the next byte to send: 12 after eleven bytes, and 1 again
    // once the file is through.
    QCOMPARE(s.files.filePos(), 12);
    QCOMPARE(s.ticksToTheEnd(), 2);
    QCOMPARE(s.port->written, content.toLatin1());
    QCOMPARE(s.counters.txCount(), quint64(30));
    QCOMPARE(s.files.filePos(), 1);
    // Converted once, at the load, for every tick that followed.
    QCOMPARE(s.reads, 1);

    // The text itself is unchanged; the notice alone must make the controller drop its converted
    // copy and read the area a second time.
    s.send.textChanged();
    s.files.toggleFileSend();
    s.send.tick();
    QCOMPARE(s.reads, 2);
}

void tst_SendController::everyWriteIsTold_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<WriteSource>("source");
    QTest::newRow("send button") << u"press"_s << WriteSource::Manual;
    QTest::newRow("automatic send") << u"tick"_s << WriteSource::Automatic;
    QTest::newRow("quick send") << u"quick press"_s << WriteSource::Manual;
    QTest::newRow("quick send repeated") << u"quick tick"_s << WriteSource::Automatic;
    QTest::newRow("file") << u"file"_s << WriteSource::File;
    QTest::newRow("binary file") << u"binary"_s << WriteSource::Binary;
}

// What written() tells is what reached the line, each write once, named by
// the send that made it.
void tst_SendController::everyWriteIsTold()
{
    QFETCH(QString, how);
    QFETCH(WriteSource, source);
    Sender s;
    // The spy is in place before the first write, since a signal emitted earlier would be missing
    // from the comparison.
    QSignalSpy told(&s.send, &SendController::written);
    QTemporaryDir dir;
    const QString binaryFile = dir.filePath(u"b.bin"_s);
    {
        QFile f(binaryFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 9000 bytes go out as 8192 and 808, so the binary row also checks that several signals
        // join up without a gap or an overlap.
        f.write(QByteArray(9000, '\x01'));
    }

    s.edit(letters(20));
    if (how == u"press") {
        s.send.sendOnce();
    } else if (how == u"tick") {
        s.send.setAutoSend(true, u"1"_s);
        s.send.tick();
    } else if (how.startsWith(u"quick ")) {
        // sendBytes() is the same call for both quick rows; the trigger alone decides whether the
        // write is told as manual or automatic.
        const auto trigger =
            how == u"quick press" ? SendController::Trigger::Press : SendController::Trigger::Tick;
        QVERIFY(s.send.sendBytes("\x02\x03"_ba, u"02 03"_s, SendFormat::Hex, trigger));
    } else if (how == u"file") {
        s.load(letters(30));
        s.files.toggleFileSend();
        s.ticksToTheEnd();
    } else {
        s.files.startBinaryFile(binaryFile);
        s.ticksToTheEnd();
    }
    s.port->drain();

    QByteArray all;
    for (const QList<QVariant> &args : std::as_const(told)) {
        QCOMPARE(args.at(1).value<WriteSource>(), source);
        all += args.at(0).toByteArray();
    }
    // Without this check a send that did nothing would pass, because two empty arrays compare
    // equal.
    QVERIFY(!all.isEmpty());
    QCOMPARE(all, s.port->written);
}

// The rearm column names what must happen before the same failure may be reported again: an edit,
// the automatic send switched off and on, the file send stopped and started, or a tick that
// succeeds.
void tst_SendController::aFailureAtEveryTickIsReportedOnce_data()
{
    QTest::addColumn<bool>("file"); // a file send, else the automatic send
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rearm"); // what lets the next failure through

    QTest::newRow("write, text edited") << false << false << u"AB"_s << u"edit"_s;
    QTest::newRow("write, automatic send checked again") << false << false << u"AB"_s << u"auto"_s;
    QTest::newRow("write, a tick goes through") << false << false << u"AB"_s << u"through"_s;
    QTest::newRow("file write, stopped and started") << true << false << letters(30) << u"toggle"_s;
    QTest::newRow("file write, a tick goes through")
        << true << false << letters(30) << u"through"_s;
    QTest::newRow("not a number, text edited") << false << true << u"12a"_s << u"edit"_s;
}

// Fails five ticks in a row and expects one report, rearms, then fails three more and expects one
// further report.
void tst_SendController::aFailureAtEveryTickIsReportedOnce()
{
    QFETCH(bool, file);
    QFETCH(bool, decimal);
    QFETCH(QString, text);
    QFETCH(QString, rearm);
    Sender s;
    if (file) {
        s.load(text);
        s.files.toggleFileSend();
    } else {
        s.edit(text);
        s.send.setAutoSend(true, u"1"_s);
    }
    if (!decimal)
        s.port->failing.insert(u"output"_s);
    // A number that cannot be parsed is an expected failure and a port error an unexpected one;
    // the row's reports must come through one signal and leave the other silent.
    QSignalSpy &reports = decimal ? s.expected : s.unexpected;
    const QSignalSpy &others = decimal ? s.unexpected : s.expected;
    s.send.setFormat(decimal ? SendFormat::Decimal : SendFormat::Text);
    auto ticks = [&s](int n) {
        for (int i = 0; i < n; ++i)
            s.send.tick();
    };

    ticks(5);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(s.counters.txCount(), quint64(0));
    // A failed tick must not move the position, otherwise the letters it could not write would be
    // missing from the file send.
    QCOMPARE(s.files.filePos(), 1);

    if (rearm == u"edit") {
        // The same text again is enough: it is the edit that rearms the report, not a difference
        // in content.
        s.edit(text);
    } else if (rearm == u"auto") {
        s.send.setAutoSend(false, QString());
        s.send.setAutoSend(true, u"1"_s);
    } else if (rearm == u"toggle") {
        s.files.toggleFileSend();
        s.files.toggleFileSend();
    } else {
        // One tick gets through while the port works, which the count confirms, and then the port
        // fails again.
        s.port->failing.clear();
        ticks(1);
        QVERIFY(s.counters.txCount() > 0);
        s.port->failing.insert(u"output"_s);
    }
    ticks(3);
    // Two in total: the report from before the rearm and a single one for the three ticks since.
    QCOMPARE(reports.size(), 2);
    QVERIFY(others.isEmpty());
}

// Percentages are cut and seconds rounded up. Binary: 100000 / 960 gives 104.2, shown as 105;
// after six ticks 49152 bytes are out and 50848 / 8192 gives 6.2, shown as 7. Text: after six
// ticks 66 are out and 934 / 11 gives 84.9, shown as 85.
void tst_SendController::progressAtTheStartMidwayAndTheEnd_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("midway");
    QTest::addColumn<QString>("stopped");
    QTest::addColumn<QString>("resumed"); // a tick after standing still for ten minutes

    // A binary send goes in pieces of the bound (8192 bytes) while the line
    // keeps up; before a pace is measured the line's own is assumed: 9600
    // baud, 10 bits a byte. One tick a second here, so 8192 bytes a second.
    QTest::newRow("binary") << true << u"0 / 100000 字节, 0%, 约 105 秒"_s
                            << u"49152 / 100000 字节, 49%, 约 7 秒"_s
                            << u"57344 / 100000 字节, 57%, 约 6 秒"_s
                            << u"65536 / 100000 字节, 65%, 约 5 秒"_s;
    // A text file goes eleven bytes a tick: 11000 bytes a second expected,
    // 11 measured at a tick a second.
    QTest::newRow("text") << false << u"0 / 1000 字节, 0%, 约 1 秒"_s
                          << u"66 / 1000 字节, 6%, 约 85 秒"_s << u"77 / 1000 字节, 7%, 约 84 秒"_s
                          << u"88 / 1000 字节, 8%, 约 83 秒"_s;
}

void tst_SendController::progressAtTheStartMidwayAndTheEnd()
{
    QFETCH(bool, binary);
    QFETCH(QString, start);
    QFETCH(QString, midway);
    QFETCH(QString, stopped);
    QFETCH(QString, resumed);
    Sender s;
    std::chrono::milliseconds now { 5000 };
    // The clock is replaced before the send starts, so the start time and the ticks are measured
    // on the same scale and the result does not depend on how fast the test runs.
    s.files.setClock([&now] { return now; });
    QSignalSpy announced(&s.files, &FileSends::progressChanged);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"b.bin"_s);
    if (binary) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, '\xff'));
        // Closing flushes the data, so the send sees the full 100000 bytes when it takes the size.
        f.close();
        s.files.startBinaryFile(path);
    } else {
        s.load(letters(1000));
        // A loaded file has no progress until it is started, and the text for that state is empty.
        QCOMPARE(s.files.progress().state, SendProgress::State::None);
        QCOMPARE(s.files.progress().text(), QString());
        s.files.toggleFileSend();
    }
    // Time moves before the tick, so the tick finds the full interval behind it.
    auto tickAfter = [&](int ms) {
        now += std::chrono::milliseconds(ms);
        s.send.tick();
    };

    QCOMPARE(s.files.progress().state, SendProgress::State::Running);
    QCOMPARE(s.files.progress().text(), start);
    for (int i = 0; i < 6; ++i)
        tickAfter(1000);
    QCOMPARE(s.files.progress().text(), midway);
    tickAfter(1000);
    s.files.toggleFileSend();
    // Where it stopped, with the time left at the pace it had.
    QCOMPARE(s.files.progress().state, SendProgress::State::Stopped);
    QCOMPARE(s.files.progress().text(), stopped);
    // If the pause did count, 65536 bytes would spread over 608 seconds and the time left would be
    // about 320 seconds instead of 5.
    now += std::chrono::minutes(10); // standing still is not measured
    s.files.toggleFileSend();
    tickAfter(1000);
    QCOMPARE(s.files.progress().text(), resumed);
    QVERIFY(announced.size() >= 3);
    const auto last = [&] {
        return announced.last().at(0).value<SendProgress>();
    };
    QCOMPARE(last().state, SendProgress::State::Running);

    // The clock stands still from here on; the rest is sent to check that progress disappears at
    // the end and that the count matches the size of the file.
    s.ticksToTheEnd();
    QCOMPARE(s.files.progress().state, SendProgress::State::None);
    QCOMPARE(s.files.progress().text(), QString());
    QCOMPARE(last().state, SendProgress::State::None);
    QCOMPARE(s.counters.txCount(), quint64(binary ? 100000 : 1000));
}

void tst_SendController::aBinaryFileThatShrinksStopsWithOneMessage()
{
    Sender s;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"b.bin"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100000, 'x'));
    // The data must be on disk before the send opens the file. The file stays open here because it
    // is cut short later.
    f.flush();
    s.files.startBinaryFile(path);
    s.send.tick();
    QCOMPARE(s.port->written.size(), 8192);
    // 8192 bytes are already out, so 1808 remain of the shortened file. The two ticks below must
    // send these and then stop the send.
    QVERIFY(f.resize(10000));

    s.send.tick();
    s.send.tick();

    // Stopped and not finished: the mode does not go back to manual as it would at a regular end.
    QCOMPARE(s.files.mode(), SendMode::BinaryStopped);
    // Every byte the file still had went out, the short last piece included.
    QCOMPARE(s.port->written, QByteArray(10000, 'x'));
    QCOMPARE(s.counters.txCount(), quint64(10000));
    QCOMPARE(s.expected.size(), 1);
    QCOMPARE(s.expected[0][0].toString(), u"系统错误"_s);
    // Byte numbers in the message count from 1, so the first byte missing after 10000 is number
    // 10001.
    QCOMPARE(s.expected[0][1].toString(),
             u"无法读取文件 %1 的第 10001 字节: 文件在第 10000 字节处结束, 比开始发送时的 "
             "100000 字节短。发送已停止。"_s.arg(path));
    QCOMPARE(s.files.progress().state, SendProgress::State::Stopped);
    QCOMPARE(s.files.progress().sent, 10000);
}

void tst_SendController::aBinaryFileThatCannotBeOpenedIsNamedInChinese_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: the system's
    // The reason for a missing file comes from the system and may differ between platforms, so the
    // row leaves it open.
    QTest::newRow("missing") << u"none.bin"_s << QString();
    QTest::newRow("a folder") << u"folder"_s << u"这是一个文件夹, 只能发送普通文件"_s;
}

void tst_SendController::aBinaryFileThatCannotBeOpenedIsNamedInChinese()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    Sender s;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    const QString path = dir.filePath(name);
    QString text;
    // Caught by hand because the message is needed. If nothing is thrown, the text stays empty and
    // the prefix check below fails.
    try {
        s.files.startBinaryFile(path);
    } catch (const AppError &e) {
        text = e.message();
    }
    const QString prefix = u"无法打开文件 %1: "_s.arg(path);
    // Being longer than the prefix means that some reason follows it, whatever its wording.
    QVERIFY2(text.startsWith(prefix) && text.size() > prefix.size(), qPrintable(text));
    if (!reason.isEmpty())
        QCOMPARE(text.mid(prefix.size()), reason);
}

// Positions count from 1. A character that cannot be seen is quoted together with its code point,
// while a visible one such as G is quoted alone.
void tst_SendController::aRefusedInvisibleCharacterShowsItsCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("a zero-width space")
        << u"01\u200B02"_s << u"第3个字符“\u200B”(U+200B)不是十六进制数字!"_s;
    QTest::newRow("a byte-order mark")
        << u"\uFEFF01"_s << u"第1个字符“\uFEFF”(U+FEFF)不是十六进制数字!"_s;
    // The escape takes exactly four hex digits, so this is 0, a no-break space and 1. The space
    // parts the pair, and the message blames the lone 0 rather than the space.
    QTest::newRow("a no-break space in a pair")
        << u"0\u00A01"_s << u"第1个字符“0”缺少另一位:每个字节要两位十六进制数字!"_s;
    QTest::newRow("a visible one") << u"0G"_s << u"第2个字符“G”不是十六进制数字!"_s;
}

void tst_SendController::aRefusedInvisibleCharacterShowsItsCode()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    Sender s;
    // Hex must be on before the press: as plain text these characters would not be checked as hex
    // digits.
    s.send.setHex(true);
    s.edit(text);
    s.send.sendOnce();
    QCOMPARE(s.expected.size(), 1);
    QCOMPARE(s.expected[0][1].toString(), message);
}

// Builds seven rows for each of the three endings. A break in the text becomes the chosen ending,
// and a text that already ends in one does not get a second. Hex and decimal rows leave the bytes
// empty, which means that the option must make no difference.
void tst_SendController::appendEnding_data()
{
    QTest::addColumn<LineEnding>("ending");
    QTest::addColumn<SendFormat>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written"); // with the option on; empty: as with it off

    const struct
    {
        const char *name;
        LineEnding ending;
        QByteArray bytes;
    } endings[] = { { "crlf", LineEnding::CrLf, "\r\n" },
                    { "cr", LineEnding::Cr, "\r" },
                    { "lf", LineEnding::Lf, "\n" } };
    for (const auto &e : endings) {
        // Returns the address of the new row so that the values can be streamed into it. The name
        // is a temporary, which is enough because newRow() keeps its own copy.
        const auto row = [&](const char *what) {
            return &QTest::newRow(
                qPrintable(u"%1, %2"_s.arg(QLatin1StringView(e.name), QLatin1StringView(what))));
        };
        *row("text") << e.ending << SendFormat::Text << u"AT"_s << "AT"_ba + e.bytes;
        *row("text ending in a line break")
            << e.ending << SendFormat::Text << u"AT\n"_s << "AT"_ba + e.bytes;
        *row("two lines") << e.ending << SendFormat::Text << u"A\nB"_s
                          << "A"_ba + e.bytes + "B" + e.bytes;
        *row("hex") << e.ending << SendFormat::Hex << u"41 54"_s << QByteArray();
        *row("hex ending in a line break")
            << e.ending << SendFormat::Hex << u"41 54\n"_s << QByteArray();
        *row("decimal") << e.ending << SendFormat::Decimal << u"65"_s << QByteArray();
        *row("decimal ending in a line break")
            << e.ending << SendFormat::Decimal << u"65\n"_s << QByteArray();
    }
}

void tst_SendController::appendEnding()
{
    QFETCH(LineEnding, ending);
    QFETCH(SendFormat, format);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    // Builds a new Sender per call, so the runs with the option off and on share no state. The
    // trigger is passed directly, which tries an automatic send without starting the timer.
    const auto sent = [&](bool append, SendController::Trigger trigger) {
        Sender s;
        s.send.setFormat(format);
        s.send.setLineEnding(ending);
        s.send.setAppendEnding(append);
        s.edit(text);
        s.send.sendOnce(trigger);
        return s.port->written;
    };
    const QByteArray off = sent(false, SendController::Trigger::Press);
    // Text and hex rows must write something, or comparing with the option off would prove
    // nothing. Decimal is exempt because 65 followed by a line break is refused and writes no
    // bytes.
    QVERIFY(!off.isEmpty() || format == SendFormat::Decimal);
    const QByteArray expected = written.isEmpty() ? off : written;
    QCOMPARE(sent(true, SendController::Trigger::Press), expected);
    // The automatic send is a text send as well.
    QCOMPARE(sent(true, SendController::Trigger::Tick), expected);
}

// QTimer needs an application object but no display, so a QCoreApplication is enough. The tests
// run no event loop, so the timers they start do not add ticks of their own.
QTEST_GUILESS_MAIN(tst_SendController)
#include "tst_sendcontroller.moc"
