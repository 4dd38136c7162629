/*
 * Runs a SequenceRunner without a serial port or real time. Bench turns lines of step text into an
 * entry, starts the runner on it, and records what it sends together with the moment of sending;
 * the tests feed replies through incoming() and move time with SetClock::advance(). Because the
 * clock calls back only inside advance(), and incoming() acts on a match before it returns, sends
 * and their times can be compared exactly. The tests cover matching across split arrivals,
 * timeouts, repeats, refusals before the first send, and a send that throws.
 */
#include "core/apperror.h"
#include "quicksend/sequencerunner.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A clock the test moves: calls fall due exactly when it passes them.
class SetClock final : public SequenceClock
{
public:
    // Holds one call at a time: arming again replaces the call and deadline set before. The delay
    // counts from the clock's present time, which inside a due call is that call's own deadline.
    void arm(std::chrono::milliseconds delay, std::function<void()> due) override
    {
        m_deadline = m_now + delay.count();
        m_due = std::move(due);
    }
    // An empty function is the mark for nothing armed; the old deadline may stay, since advance()
    // looks at m_due first.
    void cancel() override { m_due = {}; }

    // Runs what falls due up to and including the new time, one deadline after another. A call
    // that keeps arming a zero delay keeps this loop going until something cancels it.
    void advance(qint64 ms)
    {
        const qint64 until = m_now + ms;
        while (m_due && m_deadline <= until) {
            // The time steps to the deadline before the call runs, so a wait of 250 armed at 100
            // ends at 350 even within one advance(1000).
            m_now = m_deadline;
            // m_due is emptied before the call runs, because the call may arm the next one;
            // clearing it afterwards would drop that.
            std::exchange(m_due, {})();
        }
        m_now = until;
    }
    qint64 now() const { return m_now; }

private:
    qint64 m_now = 0;
    qint64 m_deadline = 0;
    std::function<void()> m_due;
};

struct Sent
{
    qint64 at;
    QByteArray bytes;
    friend bool operator==(const Sent &, const Sent &) = default;
};

// QCOMPARE finds this by argument lookup and frees the result with delete[], which is why it must
// come from qstrdup().
char *toString(const Sent &s)
{
    return qstrdup((QByteArray::number(s.at) + " ms: " + s.bytes.toHex(' ')).constData());
}

// A runner on a set clock, sending into a list with the time of each send.
struct Bench
{
    // The runner owns the clock through the unique_ptr below; this pointer is for moving it. It is
    // declared first because members are initialised in order and the runner's initialiser takes
    // it.
    SetClock *clock = new SetClock;
    QList<Sent> sent;
    // Called after the send is recorded, so bytes whose send throws here still stand in the list.
    std::function<void()> onSend;
    SequenceRunner runner { [this](const QByteArray &bytes) {
                               sent.append({ clock->now(), bytes });
                               if (onSend)
                                   onSend();
                           },
                            std::unique_ptr<SequenceClock>(clock) };
    QSignalSpy finished { &runner, &SequenceRunner::finished };

    // A line that does not parse is a mistake in the test and aborts the run; false means that the
    // runner itself refused the sequence.
    bool start(QStringList lines, const QList<QuickSendEntry> &entries = {})
    {
        QuickSendEntry sequence;
        sequence.name = u"test"_s;
        for (const QString &line : lines) {
            QString error;
            const auto step = SequenceSteps::parse(line, &error);
            if (!step)
                qFatal("%s: %s", qPrintable(line), qPrintable(error));
            sequence.steps.append(*step);
        }
        return runner.start(sequence, entries);
    }
    SequenceRunner::End end() const
    {
        // -1 is none of the runner's results, so a comparison made before the end fails instead of
        // reading an empty list.
        return finished.isEmpty() ? SequenceRunner::End(-1)
                                  : finished.last().at(0).value<SequenceRunner::End>();
    }
};

} // namespace

class tst_SequenceRunner : public QObject
{
    Q_OBJECT

private slots:
    void sendsAndWaits();
    void expectAcrossArrivals_data();
    void expectAcrossArrivals();
    void expectTimeout();
    void expectSeesEarlierBytesOnce();
    void repeat();
    void refusals();
    void failedSend();
};

void tst_SequenceRunner::sendsAndWaits()
{
    Bench b;
    QuickSendEntry modbus;
    modbus.content = u"01 03 00 00 00 0A"_s;
    modbus.format = SendFormat::Hex;
    modbus.ending = EntryEnding::None;
    modbus.checksum = ChecksumKind::Crc16Modbus;
    // Attached before the start, since the first send happens inside start() and its step would
    // otherwise be missed.
    QSignalSpy steps(&b.runner, &SequenceRunner::stepChanged);
    QVERIFY(b.start({ u"send text \"a\" none"_s, u"wait 100"_s, u"send entry 1"_s, u"wait 250"_s,
                      u"send decimal \"256\" cr"_s },
                    { modbus }));
    // Steps count from zero here, though messages count from one: the send is over and the wait is
    // running.
    QCOMPARE(b.runner.currentStep(), 1);
    b.clock->advance(99);
    QCOMPARE(b.sent.size(), 1);
    b.clock->advance(1000);
    // Decimal 256 goes out low byte first, as 00 01, followed by the CR. The third send is at 100
    // + 250 = 350 ms.
    const QList<Sent> expected { { 0, "a"_ba },
                                 { 100, QByteArray::fromHex("01030000000ac5cd") },
                                 { 350, QByteArray::fromHex("00010d") } };
    QCOMPARE(b.sent, expected);
    QCOMPARE(b.end(), SequenceRunner::End::Done);
    QList<int> announced;
    for (const QList<QVariant> &s : steps)
        announced.append(s.at(0).toInt());
    // Each step is announced as it begins, and -1 once the sequence is over.
    QCOMPARE(announced, QList<int>({ 0, 1, 2, 3, 4, -1 }));
    QVERIFY(!b.runner.isRunning());
}

void tst_SequenceRunner::expectAcrossArrivals_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<bool>("matches");

    QTest::newRow("text") << u"expect text \"Hit any key\" 1000 stop"_s
                          << QByteArrayList { "U-Boot\r\nHit an", "y key to stop" } << true;
    QTest::newRow("regex") << u"expect regex \"U-Boot \\d{4}\\.\\d\\d\" 1000 stop"_s
                           << QByteArrayList { "U-Bo", "ot 2023.0", "1" } << true;
    QTest::newRow("regex line break")
        << u"expect regex \"=> $\" 1000 stop"_s << QByteArrayList { "\r\n=", "> " } << true;
    QTest::newRow("hex") << u"expect hex \"C5 CD\" 1000 stop"_s
                         << QByteArrayList { "\x01\xc5", "\xcd" } << true;
    // D6 D0 and CE C4 are the two characters, and both are cut in the middle, so bytes have to be
    // held until their character is whole.
    QTest::newRow("GB2312 split inside a character")
        << u"expect text \"中文\" 1000 stop"_s << QByteArrayList { "\xd6", "\xd0\xce", "\xc4" }
        << true;
    // 0x81 0x41 is one GBK character: its second byte is no "A".
    QTest::newRow("second byte of a character")
        << u"expect text \"A\" 1000 stop"_s << QByteArrayList { "\x81", "\x41" } << false;
    QTest::newRow("not yet whole")
        << u"expect text \"Hit any key\" 1000 stop"_s << QByteArrayList { "Hit any ke" } << false;
}

void tst_SequenceRunner::expectAcrossArrivals()
{
    QFETCH(QString, step);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(bool, matches);

    Bench b;
    QVERIFY(b.start({ step, u"send text \"ok\" none"_s }));
    for (const QByteArray &a : arrivals) {
        b.clock->advance(10);
        b.runner.incoming(a);
    }
    // The match is due with the last arrival, 10 ms apiece: three arrivals give 30. It is compared
    // before the clock moves on, so the send must come from within incoming().
    const QList<Sent> expected { { 10 * arrivals.size(), "ok"_ba } };
    QCOMPARE(b.sent, matches ? expected : QList<Sent>());
    b.clock->advance(1000);
    QCOMPARE(b.end(), matches ? SequenceRunner::End::Done : SequenceRunner::End::TimedOut);
}

void tst_SequenceRunner::expectTimeout()
{
    {
        Bench b;
        QVERIFY(b.start({ u"send text \"go\" none"_s, u"expect text \"=> \" 5000 stop"_s,
                          u"send text \"never\" none"_s }));
        // One millisecond short of the limit the step still waits; the limit itself counts as
        // timed out.
        b.clock->advance(4999);
        QVERIFY(b.runner.isRunning());
        b.clock->advance(1);
        QCOMPARE(b.end(), SequenceRunner::End::TimedOut);
        QCOMPARE(b.finished.last().at(1).toString(),
                 u"第2步: 5000 毫秒内没有收到“=> ”, 序列已停止!"_s);
        QCOMPARE(b.sent, QList<Sent>({ { 0, "go"_ba } }));
    }
    {
        Bench b;
        // With continue, a timeout leads on to the next step at 500 ms, and the sequence still
        // ends as Done.
        QVERIFY(b.start({ u"expect text \"x\" 500 continue"_s, u"send text \"after\" none"_s }));
        b.clock->advance(1000);
        QCOMPARE(b.sent, QList<Sent>({ { 500, "after"_ba } }));
        QCOMPARE(b.end(), SequenceRunner::End::Done);
    }
}

void tst_SequenceRunner::expectSeesEarlierBytesOnce()
{
    Bench b;
    // A reply that comes during a wait is found by the expect after it, and
    // a match is used once: the second OK must come anew.
    QVERIFY(b.start({ u"wait 100"_s, u"expect text \"OK\" 0 stop"_s, u"send text \"1\" none"_s,
                      u"expect text \"OK\" 0 stop"_s, u"send text \"2\" none"_s }));
    b.clock->advance(50);
    // Arrives at 50 ms, in the middle of the wait, and is kept for the expect that begins at 100.
    b.runner.incoming("OK\r\n");
    b.clock->advance(50);
    QCOMPARE(b.sent, QList<Sent>({ { 100, "1"_ba } }));
    b.clock->advance(100000); // no timeout: waits on
    QVERIFY(b.runner.isRunning());
    b.runner.incoming("O");
    b.runner.incoming("K");
    QCOMPARE(b.sent.size(), 2);
    QCOMPARE(b.end(), SequenceRunner::End::Done);
}

void tst_SequenceRunner::repeat()
{
    {
        Bench b;
        // A repeat gives the total number of rounds and covers only the steps after the previous
        // repeat. So repeat 1 keeps "init" out of the loop, and repeat 3 sends "p" at 0, 10 and 20
        // ms.
        QVERIFY(b.start({ u"send text \"init\" none"_s, u"repeat 1"_s, u"send text \"p\" none"_s,
                          u"wait 10"_s, u"repeat 3"_s, u"send text \"end\" none"_s }));
        b.clock->advance(1000);
        QCOMPARE(b.sent,
                 QList<Sent>({ { 0, "init"_ba },
                               { 0, "p"_ba },
                               { 10, "p"_ba },
                               { 20, "p"_ba },
                               { 30, "end"_ba } }));
        QCOMPARE(b.end(), SequenceRunner::End::Done);
    }
    {
        Bench b;
        // repeat 0 goes on without end: sends at 0, 10 and so on up to 1000 ms make 101.
        QVERIFY(b.start({ u"send text \"p\" none"_s, u"wait 10"_s, u"repeat 0"_s }));
        b.clock->advance(1000);
        QCOMPARE(b.sent.size(), 101);
        QCOMPARE(b.sent.last().at, 1000);
        b.runner.stop();
        QCOMPARE(b.end(), SequenceRunner::End::Stopped);
        // Stopping must also drop the wait that is armed, or another "p" would follow here.
        b.clock->advance(1000);
        QCOMPARE(b.sent.size(), 101);
    }
    {
        // Sends alone, until stopped: each round goes through the clock, so
        // the loop never holds the event loop.
        Bench b;
        QVERIFY(b.start({ u"send text \"p\" none"_s, u"repeat 0"_s }));
        QCOMPARE(b.sent.size(), 1);
        // Set after the start, so it first sees the second send. Stopping from inside the send
        // callback is what ends the loop in advance(0), as each round falls due at the same
        // moment.
        b.onSend = [&] {
            if (b.sent.size() == 5)
                b.runner.stop();
        };
        b.clock->advance(0);
        QCOMPARE(b.sent.size(), 5);
        QCOMPARE(b.end(), SequenceRunner::End::Stopped);
    }
}

void tst_SequenceRunner::refusals()
{
    Bench b;
    QSignalSpy refused(&b.runner, &SequenceRunner::refused);
    QuickSendEntry bad;
    bad.format = SendFormat::Hex;
    bad.content = u"0G"_s;
    // The unreadable hex is in step 2, yet "a" is not sent either: the steps are checked before
    // the first one runs.
    QVERIFY(!b.start({ u"send text \"a\" none"_s, u"send entry 1"_s }, { bad }));
    QVERIFY(!b.start({ u"send entry 2"_s }, { bad }));
    QCOMPARE(refused.size(), 2);
    QVERIFY2(refused[0].at(0).toString().contains(u"第2步"_s),
             qPrintable(refused[0].at(0).toString()));
    QVERIFY(b.sent.isEmpty()); // nothing of a refused sequence goes out

    QVERIFY(b.start({ u"wait 10"_s }));
    // A start during a run is refused and leaves the running sequence alone, which then ends as
    // Done.
    QVERIFY(!b.start({ u"send text \"b\" none"_s }));
    QCOMPARE(refused.size(), 3);
    b.clock->advance(10);
    QCOMPARE(b.end(), SequenceRunner::End::Done);
    QVERIFY(b.sent.isEmpty());
}

void tst_SequenceRunner::failedSend()
{
    Bench b;
    b.onSend = [] {
        throw AppError(u"端口未打开"_s);
    };
    QVERIFY(b.start({ u"wait 5"_s, u"send text \"a\" none"_s, u"send text \"b\" none"_s }));
    b.clock->advance(5);
    QCOMPARE(b.end(), SequenceRunner::End::Failed);
    QCOMPARE(b.finished.last().at(1).toString(), u"第2步: 端口未打开"_s);
    // Only "a", recorded before the throw; the failure ends the sequence, so "b" is never tried.
    QCOMPARE(b.sent.size(), 1);
}

QTEST_GUILESS_MAIN(tst_SequenceRunner)
#include "tst_sequencerunner.moc"
