/*
 * Runs a NetworkLine against real peers on the loopback interface: a ser2net that joins a TCP port
 * to a pseudo-terminal, and a bare listening socket that never reads. What is written to the line
 * comes out at the pseudo-terminal, and what is written there comes back through the line, so the
 * tests can check both ends. A server is started before its port goes into an address, and the
 * line has to report its connection before traffic is checked. Sending and receiving need the
 * event loop, so the helpers wait with QTest::qWait or a signal spy.
 */
#include "net/networkline.h"

#include "ptypair.h"
#include "ser2netserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

NetworkAddress at(NetworkAddress::Kind kind, quint16 port, const QString &host = u"127.0.0.1"_s)
{
    return { kind, host, port };
}

// The 256 different bytes are followed by 300 bytes of 0xFF, and the result ends in three more. On
// an RFC 2217 connection 0xFF is the telnet escape and travels doubled, so the long run takes 600
// bytes on the wire.
QByteArray everyByteWithRuns()
{
    QByteArray bytes;
    for (int v = 0; v < 256; ++v)
        bytes.append(static_cast<char>(v));
    return bytes + QByteArray(300, '\xff') + "\r\n\r\0x" + QByteArray(3, '\xff');
}

// A ser2net serving a fresh pseudo-terminal.
struct Served
{
    // Declared before the server because the server's initializer asks it for the device path.
    // Members are destroyed in reverse, so the server also goes before the pseudo-terminal it
    // serves.
    PtyPair pty;
    Ser2NetServer server;
    explicit Served(bool modemLines = false)
        : server(pty.devicePath(), modemLines ? QString::fromUtf8(KERVALO_MODEMLINES) : QString())
    { }
};

// The spy is set up before open() so that the signal cannot slip past it. False means that 5
// seconds went by without a connection, or that the state did not follow the signal.
bool openLine(NetworkLine &line)
{
    QSignalSpy connected(&line, &NetworkLine::connected);
    line.open();
    return connected.wait(5000) && line.state() == NetworkLine::State::Open;
}

// Returns what has come after 5 seconds at the latest. That can be fewer bytes than count, or more
// when the last read brings extra, so callers compare the whole content.
QByteArray readLine(NetworkLine &line, qsizetype count)
{
    QByteArray got;
    const QDeadlineTimer deadline(5000);
    while (got.size() < count && !deadline.hasExpired()) {
        QTest::qWait(5);
        got += line.read();
    }
    return got;
}

// Reads the far end while the event loop runs, which sends what was written.
QByteArray readPty(PtyPair &pty, qsizetype count)
{
    QByteArray got;
    const QDeadlineTimer deadline(5000);
    while (got.size() < count && !deadline.hasExpired()) {
        QTest::qWait(5);
        got += pty.readAvailable(0);
    }
    return got;
}

// A far end that takes the connection and never reads.
class DeafServer
{
public:
    DeafServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname() reads
        // back. accept() is never called: the kernel completes the handshake for a listening
        // socket on its own, so the client still gets connected.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::listen(m_fd, 1) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            qFatal("cannot listen");
        m_port = ntohs(address.sin_port);
    }
    ~DeafServer() { ::close(m_fd); }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

class TestNetworkLine : public QObject
{
    Q_OBJECT

private slots:
    void everyByteBothWays_data()
    {
        QTest::addColumn<NetworkAddress::Kind>("kind");
        QTest::newRow("rfc2217") << NetworkAddress::Kind::Rfc2217;
        QTest::newRow("raw") << NetworkAddress::Kind::Raw;
    }

    void everyByteBothWays()
    {
        QFETCH(NetworkAddress::Kind, kind);
        Served s;
        QVERIFY(s.server.start());
        const quint16 port =
            kind == NetworkAddress::Kind::Raw ? s.server.rawPort() : s.server.rfc2217Port();
        NetworkLine line(at(kind, port));
        QVERIFY(openLine(line));
        QCOMPARE(line.carriesLineControl(), kind == NetworkAddress::Kind::Rfc2217);
        const QByteArray bytes = everyByteWithRuns();
        line.write(bytes);
        QByteArray atPty;
        // The comma expression appends what has arrived before it looks at the size. The macro
        // evaluates it repeatedly and runs the event loop in between, which lets the line send the
        // rest.
        QTRY_VERIFY_WITH_TIMEOUT((atPty += s.pty.readAvailable(0), atPty.size() >= bytes.size()),
                                 5000);
        QCOMPARE(atPty, bytes);
        s.pty.write(bytes);
        QCOMPARE(readLine(line, bytes.size()), bytes);
        QTRY_COMPARE(line.bytesToWrite(), 0);
    }

    void settingsReachTheLine_data()
    {
        QTest::addColumn<LineSettings>("settings");
        QTest::addColumn<unsigned int>("speed");
        QTest::addColumn<unsigned int>("flags");
        // A pseudo-terminal keeps 8 data bits and no parity whatever it is
        // told; the odd flag and the stop bits show.
        QTest::newRow("115200 E 7 2") << LineSettings { 115200, LineSettings::Parity::Even, 7, 2 }
                                      << unsigned(B115200) << unsigned(CSTOPB);
        QTest::newRow("1200 O 8 1") << LineSettings { 1200, LineSettings::Parity::Odd, 8, 1 }
                                    << unsigned(B1200) << unsigned(PARODD);
        // Mark parity is PARODD together with CMSPAR on Linux; CMSPAR alone would be space parity.
        QTest::newRow("57600 M 5 1") << LineSettings { 57600, LineSettings::Parity::Mark, 5, 1 }
                                     << unsigned(B57600) << unsigned(PARODD | CMSPAR);
    }

    void settingsReachTheLine()
    {
        QFETCH(LineSettings, settings);
        QFETCH(unsigned int, speed);
        QFETCH(unsigned int, flags);
        Served s(true); // answers DTR and RTS
        QVERIFY(s.server.start());
        NetworkLine line(at(NetworkAddress::Kind::Rfc2217, s.server.rfc2217Port()));
        QSignalSpy warnings(&line, &NetworkLine::warning);
        QSignalSpy lost(&line, &NetworkLine::lost);
        QVERIFY(openLine(line));
        QTRY_COMPARE_WITH_TIMEOUT(s.pty.speedCode(), unsigned(B9600), 1000);
        // Changed on the open line, without a new connection.
        line.setLineSettings(settings);
        // The control flags hold other bits too, so only these three are compared. Even parity
        // with two stop bits leaves just CSTOPB, since PARODD stands for odd parity.
        const unsigned int mask = PARODD | CMSPAR | CSTOPB;
        QTRY_COMPARE_WITH_TIMEOUT(s.pty.speedCode(), speed, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(s.pty.controlFlags() & mask, flags, 1000);
        // Each one answered, as asked.
        QTRY_COMPARE_WITH_TIMEOUT(line.reportedSettings(), settings, 1000);
        // A command left without an answer for a second leads to a warning, so the wait has to be
        // longer than that before a count of 0 means anything.
        QTest::qWait(1100);
        QCOMPARE(warnings.count(), 0);
        QCOMPARE(lost.count(), 0);
    }

    void controlLinesAndInputs()
    {
        // ser2net's own pty has no modem lines; the preloaded library lends them.
        Served s(true);
        s.server.setModemInputs(u"cts"_s);
        QVERIFY(s.server.start());
        NetworkLine line(at(NetworkAddress::Kind::Rfc2217, s.server.rfc2217Port()));
        QSignalSpy warnings(&line, &NetworkLine::warning);
        QSignalSpy inputs(&line, &NetworkLine::modemLinesChanged);
        // Set while the line is still closed: the state has to be kept and sent once the
        // connection is up, which the first log check shows.
        line.setControlLines({ .dtr = false, .rts = true });
        QVERIFY(openLine(line));
        // Opens the log afresh on each call because it grows during the test. A log that cannot be
        // opened yet counts as text not found, so the macro tries again.
        const auto logHas = [&](const char *text) {
            QFile log(s.server.modemLog());
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
        };
        QTRY_VERIFY_WITH_TIMEOUT(logHas("dtr=0 rts=1"), 2000);
        line.setControlLines({ .dtr = true, .rts = false });
        QTRY_VERIFY_WITH_TIMEOUT(logHas("dtr=1 rts=0"), 2000);
        line.setBreak(true);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("TIOCSBRK"), 2000);
        line.setBreak(false);
        QTRY_VERIFY_WITH_TIMEOUT(logHas("TIOCCBRK dtr=1 rts=0 brk=0"), 2000);
        // There is no value until the server has reported its inputs, hence the test before the
        // arrow. The checks below go without it because this one has passed.
        QTRY_VERIFY_WITH_TIMEOUT(line.modemLines() && line.modemLines()->cts, 3000);
        // ser2net looks at the inputs once a second.
        s.server.setModemInputs(u"dsr dcd"_s);
        QTRY_VERIFY_WITH_TIMEOUT(line.modemLines()->dsr && !line.modemLines()->cts, 3000);
        QVERIFY(line.modemLines()->dcd && !line.modemLines()->ri);
        QVERIFY(inputs.count() >= 2);
        QTest::qWait(1100);
        QCOMPARE(warnings.count(), 0);
    }

    void unansweredCommandWarnsOnce()
    {
        // Without the library the pty refuses DTR and RTS, and ser2net then
        // sends no answer at all.
        Served s;
        QVERIFY(s.server.start());
        NetworkLine line(at(NetworkAddress::Kind::Rfc2217, s.server.rfc2217Port()));
        QSignalSpy warnings(&line, &NetworkLine::warning);
        QVERIFY(openLine(line));
        line.setControlLines({ .dtr = false, .rts = true });
        QVERIFY(warnings.wait(3000));
        QVERIFY(warnings.first().first().toString().contains(u"DTR"_s));
        line.setControlLines({ .dtr = true, .rts = false });
        // Longer than the second allowed for an answer, so another warning would have had time to
        // come.
        QTest::qWait(1500);
        QCOMPARE(warnings.count(), 1);
        // The line still works.
        line.write("ok");
        QCOMPARE(readPty(s.pty, 2), QByteArray("ok"));
    }

    void lostWhenTheServerStopsAndOpensAgain()
    {
        Served s;
        QVERIFY(s.server.start());
        NetworkLine line(at(NetworkAddress::Kind::Rfc2217, s.server.rfc2217Port()));
        line.setLineSettings({ 38400, LineSettings::Parity::None, 8, 1 });
        QVERIFY(openLine(line));
        QTRY_VERIFY_WITH_TIMEOUT(line.reportedSettings(), 1000);
        QCOMPARE(s.pty.speedCode(), unsigned(B38400));
        s.pty.write("before");
        QCOMPARE(readLine(line, 6), QByteArray("before"));

        QSignalSpy lost(&line, &NetworkLine::lost);
        s.pty.write("last");
        // The four bytes have to be inside the line before the server stops. They stay unread here
        // because the check after reopening is about them.
        QTRY_COMPARE_WITH_TIMEOUT(line.bytesAvailable(), 4, 2000);
        s.server.stop();
        QVERIFY(lost.wait(2000));
        QCOMPARE(line.state(), NetworkLine::State::Closed);

        // Back: the same settings go out on the new connection (ser2net
        // opens the device at its own 9600 first).
        QVERIFY(s.server.start());
        // The line keeps the address it was built with, so the restarted server has to listen on
        // the same port as before.
        QVERIFY(openLine(line));
        // What came before the loss is still there to read.
        QCOMPARE(line.read(), QByteArray("last"));
        QTRY_VERIFY_WITH_TIMEOUT(line.reportedSettings(), 1000);
        QCOMPARE(line.reportedSettings()->baud, 38400);
        QCOMPARE(s.pty.speedCode(), unsigned(B38400));
        line.write("after");
        QCOMPARE(readPty(s.pty, 5), QByteArray("after"));
    }

    void failsWithAReason_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << u"127.0.0.1"_s << u"拒绝"_s;
        // Names under .invalid are reserved and never resolve. The text expected here says that
        // the host was not found, the one above that the connection was refused.
        QTest::newRow("unknown host") << u"no-such-host.invalid"_s << u"找不到主机"_s;
    }

    void failsWithAReason()
    {
        QFETCH(QString, host);
        QFETCH(QString, reason);
        NetworkLine line(at(NetworkAddress::Kind::Rfc2217, Ser2NetServer::freePort(), host));
        QSignalSpy failed(&line, &NetworkLine::failed);
        line.open();
        // Nothing comes from within open().
        QCOMPARE(failed.count(), 0);
        QCOMPARE(line.state(), NetworkLine::State::Connecting);
        QVERIFY(failed.wait(10000));
        QVERIFY2(failed.first().first().toString().contains(reason),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(line.state(), NetworkLine::State::Closed);
    }

    void unsentBytesShowOnAStalledConnection()
    {
        DeafServer server;
        NetworkLine line(at(NetworkAddress::Kind::Raw, server.port()));
        QVERIFY(openLine(line));
        const QByteArray piece(16 * 1024, '\xff');
        qint64 written = 0;
        // The sender's rule: write while fewer than 8192 bytes wait. Once the
        // far end's kernel buffer is full, they keep waiting.
        QDeadlineTimer stuckFor(300);
        const QDeadlineTimer giveUp(20000);
        while (!stuckFor.hasExpired() && !giveUp.hasExpired()) {
            // One piece is larger than the limit and may overshoot it: with 8191 bytes waiting,
            // another 16384 go in and 24575 wait.
            if (line.bytesToWrite() < 8192) {
                line.write(piece);
                written += piece.size();
                // Each write starts the 300 ms again, so this timer runs out only when at least
                // 8192 bytes have kept waiting that long. The other timer ends the loop after 20
                // seconds if the far end goes on taking data.
                stuckFor.setRemainingTime(300);
            }
            QTest::qWait(1);
        }
        QVERIFY(stuckFor.hasExpired());
        QVERIFY(line.bytesToWrite() >= 8192);
        QVERIFY2(written < 256 * 1024 * 1024, qPrintable(QString::number(written)));
        line.clearOutput();
        QVERIFY(line.bytesToWrite() < written);
    }
};

QTEST_GUILESS_MAIN(TestNetworkLine)
#include "tst_networkline.moc"
