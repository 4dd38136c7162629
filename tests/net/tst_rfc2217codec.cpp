/*
 * Feeds hand-written telnet bytes to Rfc2217Codec, with no socket and no event loop. receive()
 * returns the plain data found in the bytes, while replies and commands queue up inside until
 * takeOutgoing() hands them over and empties the queue. That is why many tests call takeOutgoing()
 * and drop the result: the next call then shows only what the step under test caused. Times can be
 * passed in as arguments, so a deadline is checked without waiting for it.
 */
#include "net/rfc2217codec.h"

#include <QTest>

using namespace std::chrono_literals;
using Clock = Rfc2217Codec::Clock;
using Command = Rfc2217Codec::Command;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// What the client says first: WILL and DO BINARY, WILL and DO SGA, WILL COM-PORT.
const QByteArray kOffers =
    bytes({ 255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44 });
// What ser2net 4 says on a connection, unasked: WILL SGA, DO SGA, WILL ECHO,
// DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT.
const QByteArray kServerHello = bytes(
    { 255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44 });
const QByteArray kDontEcho = bytes({ 255, 254, 1 });
// The mask is one byte, 255, written twice because 255 is the telnet escape; the closing 255, 240
// ends the command.
const QByteArray kMaskAll = bytes({ 255, 250, 44, 11, 255, 255, 255, 240 });

// Puts a body between the opening 255, 250, 44 and the closing 255, 240. It does not double a 255
// inside the body, so the caller has to write it twice. The server's answers use the client's
// command number plus 100: 101 answers 1.
QByteArray comPort(std::initializer_list<int> body)
{
    return bytes({ 255, 250, 44 }) + bytes(body) + bytes({ 255, 240 });
}

// A codec that has agreed to everything with the server.
struct Agreed
{
    Rfc2217Codec codec;
    Clock::time_point t0 = Clock::now();
    Agreed()
    {
        codec.takeOutgoing();
        codec.receive(kServerHello, t0);
        codec.takeOutgoing();
    }
};

} // namespace

class TestRfc2217Codec : public QObject
{
    Q_OBJECT

private slots:
    void offersOptionsAndAnswersOnlyWhatChanges()
    {
        Rfc2217Codec codec;
        QCOMPARE(codec.takeOutgoing(), kOffers);
        QVERIFY(!codec.comPortAgreed());
        QVERIFY(codec.receive(kServerHello).isEmpty());
        // ECHO is refused; the rest were answers to our own offers.
        QCOMPARE(codec.takeOutgoing(), kDontEcho + kMaskAll);
        QVERIFY(codec.comPortAgreed());
        QVERIFY(codec.binaryIn());
        QVERIFY(codec.binaryOut());
        // Said again, what is agreed gets no answer (no loop); the refusal is repeated.
        codec.receive(kServerHello);
        QCOMPARE(codec.takeOutgoing(), kDontEcho);
        // Withdrawn once, acknowledged once.
        codec.receive(bytes({ 255, 252, 0, 255, 252, 0 }));
        QCOMPARE(codec.takeOutgoing(), bytes({ 255, 254, 0 }));
        QVERIFY(!codec.binaryIn());
        // Options nobody offered are refused, and a refusal is not answered.
        codec.receive(bytes({ 255, 251, 24, 255, 253, 31, 255, 252, 24, 255, 254, 31 }));
        QCOMPARE(codec.takeOutgoing(), bytes({ 255, 254, 24, 255, 252, 31 }));
    }

    void settingsWaitForTheOption()
    {
        Rfc2217Codec codec;
        codec.takeOutgoing();
        codec.setLineSettings({ 115200, LineSettings::Parity::Even, 7, 2 });
        codec.setControlLines({ .dtr = false, .rts = true });
        QCOMPARE(codec.takeOutgoing(), QByteArray());
        codec.receive(bytes({ 255, 253, 44 }));
        // The rate goes out as four bytes, highest first: 115200 is 0x0001C200, hence 0, 1, 0xC2,
        // 0. The mask comes before the settings, and the lines follow as two separate commands, 9
        // for DTR off and 11 for RTS on.
        QCOMPARE(codec.takeOutgoing(),
                 kMaskAll + comPort({ 1, 0, 1, 0xc2, 0 }) + comPort({ 2, 7 }) + comPort({ 3, 3 })
                     + comPort({ 4, 2 }) + comPort({ 5, 9 }) + comPort({ 5, 11 }));
        // Later changes go out at once, only what changed.
        codec.setLineSettings({ 115200, LineSettings::Parity::Mark, 7, 2 });
        QCOMPARE(codec.takeOutgoing(), comPort({ 3, 4 }));
    }

    void refusedOptionSendsNoCommands()
    {
        Rfc2217Codec codec;
        codec.takeOutgoing();
        codec.receive(bytes({ 255, 254, 44 }));
        QVERIFY(codec.comPortRefused());
        codec.setLineSettings({});
        codec.setBreak(true);
        codec.purge(Rfc2217Codec::Purge::Both);
        QCOMPARE(codec.takeOutgoing(), QByteArray());
        // Two seconds are past the answer deadline, so an empty list means that the commands
        // dropped after the refusal are not waited for.
        QVERIFY(codec.unanswered(Clock::now() + 2s).isEmpty());
    }

    void commands_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("DTR off") << 0 << comPort({ 5, 9 });
        QTest::newRow("RTS off") << 1 << comPort({ 5, 12 });
        QTest::newRow("DTR and RTS on") << 2 << comPort({ 5, 8 }) + comPort({ 5, 11 });
        QTest::newRow("break on") << 3 << comPort({ 5, 5 });
        QTest::newRow("break off") << 4 << comPort({ 5, 6 });
        QTest::newRow("purge both") << 5 << comPort({ 12, 3 });
        // 0xFF inside a command is doubled too.
        QTest::newRow("baud 255") << 6 << comPort({ 1, 0, 0, 0, 255, 255 });
    }

    void commands()
    {
        QFETCH(int, step);
        QFETCH(QByteArray, sent);
        Agreed a;
        a.codec.setControlLines({ .dtr = true, .rts = true });
        a.codec.takeOutgoing();
        switch (step) {
        case 0:
            a.codec.setControlLines({ .dtr = false, .rts = true });
            break;
        case 1:
            a.codec.setControlLines({ .dtr = true, .rts = false });
            break;
        case 2: {
            // The other codec has both lines on already, and setting them again would send
            // nothing, so this row needs a codec that has not sent them yet.
            Rfc2217Codec fresh;
            fresh.receive(kServerHello);
            fresh.takeOutgoing();
            fresh.setControlLines({ .dtr = true, .rts = true });
            QCOMPARE(fresh.takeOutgoing(), sent);
            return;
        }
        case 3:
            a.codec.setBreak(true);
            break;
        case 4:
            a.codec.setBreak(true);
            a.codec.takeOutgoing();
            a.codec.setBreak(false);
            break;
        case 5:
            a.codec.purge(Rfc2217Codec::Purge::Both);
            break;
        case 6:
            // The first settings send all four commands. Going to 9600 and back then changes the
            // rate alone, so the last call sends only the baud command.
            a.codec.setLineSettings({ 255, LineSettings::Parity::None, 8, 1 });
            a.codec.takeOutgoing();
            a.codec.setLineSettings({ 9600, LineSettings::Parity::None, 8, 1 });
            a.codec.takeOutgoing();
            a.codec.setLineSettings({ 255, LineSettings::Parity::None, 8, 1 });
            break;
        }
        QCOMPARE(a.codec.takeOutgoing(), sent);
    }

    void dataEscapedBothWaysAcrossSplits_data()
    {
        QTest::addColumn<QByteArray>("data");
        QByteArray all;
        for (int v = 0; v < 256; ++v)
            all.append(static_cast<char>(v));
        QTest::newRow("every byte") << all;
        QTest::newRow("runs of 0xFF")
            << QByteArray(1, 'a') + QByteArray(7, '\xff') + "b" + QByteArray(2, '\xff');
        QTest::newRow("only 0xFF") << QByteArray(5, '\xff');
    }

    void dataEscapedBothWaysAcrossSplits()
    {
        QFETCH(QByteArray, data);
        Agreed a;
        const QByteArray wire = a.codec.encode(data);
        // With binary agreed, 0xFF is the only byte that grows: the 256 different bytes take 257
        // on the wire, and five times 0xFF takes ten.
        QCOMPARE(wire.size(), data.size() + data.count('\xff'));
        QCOMPARE(wire.count('\xff'), 2 * data.count('\xff'));
        // The server's stream: the data with commands in between, cut at every
        // possible point.
        const qsizetype half = data.size() / 2;
        // The two commands sit in the middle of the data and must leave no trace in it. With five
        // 0xFF the data is cut after two, so four bytes precede the commands and six follow.
        const QByteArray stream = a.codec.encode(data.left(half)) + comPort({ 107, 0x30 })
            + bytes({ 255, 241 }) + a.codec.encode(data.mid(half));
        for (qsizetype piece = 1; piece <= 7; ++piece) {
            // A new codec for each piece size, so no half-read escape carries over from the last
            // round.
            Agreed b;
            QByteArray got;
            for (qsizetype at = 0; at < stream.size(); at += piece)
                got += b.codec.receive(
                    QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
            QCOMPARE(got, data);
            QVERIFY(b.codec.modemLines().has_value());
            // 0x30 holds the bits for CTS and DSR; 0xC0 in the next test holds those for DCD and
            // RI.
            QVERIFY(b.codec.modemLines()->cts && b.codec.modemLines()->dsr);
        }
    }

    void serverAnswersAndModemState()
    {
        Agreed a;
        QVERIFY(!a.codec.serverSettings());
        a.codec.receive(comPort({ 101, 0, 1, 0xc2, 0 }) + comPort({ 102, 7 }) + comPort({ 103, 3 })
                        + comPort({ 104, 2 }));
        QCOMPARE(a.codec.serverSettings(),
                 (LineSettings { 115200, LineSettings::Parity::Even, 7, 2 }));
        QVERIFY(!a.codec.modemLines().has_value());
        a.codec.receive(comPort({ 107, 0xc0 }));
        QCOMPARE(*a.codec.modemLines(),
                 (ModemLines { .cts = false, .dsr = false, .dcd = true, .ri = true }));
        // A subnegotiation that never ends keeps no more than it needs, and
        // the data after it comes through.
        QByteArray junk =
            bytes({ 255, 250, 44, 107 }) + QByteArray(10000, 'x') + bytes({ 255, 240 });
        QCOMPARE(a.codec.receive(junk + "ok"), QByteArray("ok"));
        // The long body began with 107, a modem state report, followed by 'x', which is 0x78 and
        // lacks the DCD bit 0x80. DCD still being on shows that the overlong report was not
        // applied.
        QCOMPARE(a.codec.modemLines()->dcd, true);
    }

    void serverThatNeverAnswers()
    {
        Agreed a;
        const Clock::time_point t = a.t0 + 10ms;
        a.codec.setControlLines({ .dtr = false, .rts = false }, t);
        a.codec.setLineSettings({ 19200, LineSettings::Parity::None, 8, 1 }, t + 100ms);
        // The deadline belongs to the oldest commands still waiting, DTR and RTS at t. The mask
        // sent at t0 is not waited for, or the deadline would be 10 ms earlier.
        QCOMPARE(a.codec.nextAnswerDeadline(), t + 1s);
        QVERIFY(a.codec.unanswered(t + 999ms).isEmpty());
        // Exactly one second counts as too late. The settings went out 100 ms after the lines and
        // are due at t + 1.1 s, so they are not listed yet.
        QCOMPARE(a.codec.unanswered(t + 1s), (QList<Command> { Command::Dtr, Command::Rts }));
        // An answer about a line counts even with another state than asked.
        a.codec.receive(comPort({ 105, 8 }) + comPort({ 101, 0, 0, 0x4b, 0 }));
        // RTS is listed a second time, so asking does not remove a command; an answer does. 105, 8
        // settled DTR, and 0x4B00, which is 19200, settled the rate.
        QCOMPARE(a.codec.unanswered(t + 2s),
                 (QList<Command> { Command::DataSize, Command::Parity, Command::StopSize,
                                   Command::Rts }));
        a.codec.receive(comPort({ 102, 8 }) + comPort({ 103, 1 }) + comPort({ 104, 1 })
                        + comPort({ 105, 12 }));
        QVERIFY(a.codec.unanswered(t + 5s).isEmpty());
        QVERIFY(!a.codec.nextAnswerDeadline());
    }

    void nvtWhenBinaryIsRefused()
    {
        Rfc2217Codec codec;
        codec.takeOutgoing();
        codec.receive(bytes({ 255, 254, 0, 255, 252, 0 }));
        codec.takeOutgoing();
        QVERIFY(!codec.binaryOut() && !codec.binaryIn());
        // Without binary a lone CR is sent as CR NUL, and 0xFF is doubled as before. The length 6
        // is given because the text contains a NUL, at which it would otherwise end.
        QCOMPARE(codec.encode("a\rb\xff"), QByteArray("a\r\0b\xff\xff", 6));
        QCOMPARE(codec.receive(QByteArray("x\r\0y\r\n", 6)), QByteArray("x\ry\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestRfc2217Codec)
#include "tst_rfc2217codec.moc"
