// The serial component and its session on a port served by ser2net: the
// network transport through the same calls as a local device.

#include "ptypair.h"
#include "ser2netserver.h"
#include "serial/portsession.h"
#include "serial/systemserialport.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <termios.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray everyByteWithRuns()
{
    QByteArray bytes;
    for (int v = 0; v < 256; ++v)
        bytes.append(static_cast<char>(v));
    return bytes + QByteArray(300, '\xff');
}

// A session on COM1 = the address, opened as the window's start opens it.
struct Session
{
    PortSession session { new SystemSerialPort };
    QSignalSpy refused { &session, &PortSession::refused };
    explicit Session(const QString &address)
    {
        mapPorts({ { 1, address } });
        session.configure();
        session.apply();
    }
    SerialPort &port() { return session.port(); }
    bool opened()
    {
        return QTest::qWaitFor([&] { return port().portOpen(); }, 5000);
    }
    QByteArray received(qsizetype count)
    {
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                if (port().inBufferCount() > 0)
                    got += port().input();
                return got.size() >= count;
            },
            5000);
        return got;
    }
};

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

QString address(const char *scheme, quint16 port, const QString &host = u"127.0.0.1"_s)
{
    return u"%1://%2:%3"_s.arg(QString::fromLatin1(scheme), host).arg(port);
}

} // namespace

class tst_NetworkPort : public QObject
{
    Q_OBJECT

private slots:
    void bytesTravelBothWays_data();
    void bytesTravelBothWays();
    void settingsReachTheServedLineWithoutReconnecting();
    void aDroppedConnectionIsMissingAndReopensWithItsSettings();
    void aConnectionThatCannotBeMadeAtOpeningIsAMissingPort_data();
    void aConnectionThatCannotBeMadeAtOpeningIsAMissingPort();
    void aSettingPickedWhileClosedOpensTheServedPortAndClosesIt();
};

void tst_NetworkPort::bytesTravelBothWays_data()
{
    QTest::addColumn<bool>("raw");
    QTest::newRow("rfc2217") << false;
    QTest::newRow("raw tcp") << true;
}

void tst_NetworkPort::bytesTravelBothWays()
{
    QFETCH(bool, raw);
    PtyPair pty;
    Ser2NetServer server(pty.devicePath());
    QVERIFY(server.start());
    Session s(raw ? address("socket", server.rawPort()) : address("rfc2217", server.rfc2217Port()));
    QVERIFY(s.opened());
    const QByteArray bytes = everyByteWithRuns();
    s.port().output(bytes);
    QCOMPARE(readPty(pty, bytes.size()), bytes);
    pty.write(bytes);
    QCOMPARE(s.received(bytes.size()), bytes);
    // Over raw TCP the control lines are greyed with the reason; a settings
    // change is kept without a refusal.
    QCOMPARE(s.port().noLinesReason().isEmpty(), !raw);
    if (raw) {
        QCOMPARE(s.port().modemLines(), std::nullopt);
        s.session.chooseBaud(115200);
        QCOMPARE(s.refused.size(), 0);
        QVERIFY(s.port().portOpen());
    }
}

void tst_NetworkPort::settingsReachTheServedLineWithoutReconnecting()
{
    PtyPair pty;
    Ser2NetServer server(pty.devicePath());
    QVERIFY(server.start());
    Session s(address("rfc2217", server.rfc2217Port()));
    QVERIFY(s.opened());
    QSignalSpy openChanges(&s.port(), &SerialPort::portOpenChanged);
    s.session.chooseBaud(38400);
    s.session.chooseParity(LineSettings::Parity::Even);
    s.session.chooseDataBits(7);
    s.session.chooseStopBits(2);
    QTRY_COMPARE_WITH_TIMEOUT(pty.speedCode(), unsigned(B38400), 1000);
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told;
    // the stop bits show that the rest arrived.
    QTRY_COMPARE_WITH_TIMEOUT(pty.controlFlags() & CSTOPB, unsigned(CSTOPB), 1000);
    QCOMPARE(openChanges.size(), 0);
}

void tst_NetworkPort::aDroppedConnectionIsMissingAndReopensWithItsSettings()
{
    PtyPair pty;
    Ser2NetServer server(pty.devicePath());
    QVERIFY(server.start());
    Session s(address("rfc2217", server.rfc2217Port()));
    QVERIFY(s.opened());
    s.session.chooseBaud(57600);
    QTRY_COMPARE_WITH_TIMEOUT(pty.speedCode(), unsigned(B57600), 1000);
    s.port().output("before");
    QCOMPARE(readPty(pty, 6), QByteArray("before"));

    server.stop();
    QTRY_COMPARE_WITH_TIMEOUT(s.session.state(), PortState::Missing, 2000);
    QVERIFY(!s.port().lineNote().isEmpty());
    // Tried again while away, at growing intervals; a few seconds away is
    // more than one try.
    QTest::qWait(1500);
    // A new ser2net on the same port opens the line at 9600 until told.
    QVERIFY(server.start());
    QTRY_COMPARE_WITH_TIMEOUT(s.session.state(), PortState::Open, 3000);
    QVERIFY(s.port().portOpen());
    QTRY_COMPARE_WITH_TIMEOUT(pty.speedCode(), unsigned(B57600), 1000);
    pty.write("after");
    QCOMPARE(s.received(5), QByteArray("after"));
    s.port().output("again");
    QCOMPARE(readPty(pty, 5), QByteArray("again"));
}

void tst_NetworkPort::aConnectionThatCannotBeMadeAtOpeningIsAMissingPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << address("rfc2217", Ser2NetServer::freePort()) << u"拒绝连接"_s;
    QTest::newRow("refused, raw tcp")
        << address("socket", Ser2NetServer::freePort()) << u"拒绝连接"_s;
    QTest::newRow("unknown host") << address("rfc2217", 2000, u"no-such-host.invalid"_s)
                                  << u"no-such-host.invalid"_s;
}

void tst_NetworkPort::aConnectionThatCannotBeMadeAtOpeningIsAMissingPort()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    const QString noPort = u"该串口不存在或串口被占用!请检查..."_s;
    Session s(address);
    // The opening did not wait for the network: wanted while it is under way.
    QCOMPARE(s.session.state(), PortState::Open);
    QVERIFY(s.refused.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(s.refused.size(), 1, 5000);
    QCOMPARE(s.refused.at(0).at(0).toString(), noPort);
    QCOMPARE(s.session.state(), PortState::Closed);
    QVERIFY(!s.port().portOpen());
    const QString note = s.port().lineNote();
    QVERIFY2(note.contains(reason) && note.contains(address), qPrintable(note));
    // Not waited for.
    QTest::qWait(600);
    QCOMPARE(s.refused.size(), 1);
    QCOMPARE(s.session.state(), PortState::Closed);

    // A setting picked while closed opens the port only to find it: told again.
    s.session.chooseBaud(115200);
    QTRY_COMPARE_WITH_TIMEOUT(s.refused.size(), 2, 5000);
    QCOMPARE(s.refused.at(1).at(0).toString(), noPort);
    QCOMPARE(s.session.state(), PortState::Closed);
    // The open button tries again, with the same outcome.
    s.session.toggleWanted();
    QCOMPARE(s.session.state(), PortState::Open);
    QVERIFY(s.port().lineNote().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(s.refused.size(), 3, 5000);
    QCOMPARE(s.session.state(), PortState::Closed);
}

void tst_NetworkPort::aSettingPickedWhileClosedOpensTheServedPortAndClosesIt()
{
    PtyPair pty;
    Ser2NetServer server(pty.devicePath());
    QVERIFY(server.start());
    Session s(address("rfc2217", server.rfc2217Port()));
    QVERIFY(s.opened());
    s.session.toggleWanted();
    QVERIFY(!s.port().portOpen());
    QSignalSpy openChanges(&s.port(), &SerialPort::portOpenChanged);

    s.session.chooseBaud(57600);
    QTRY_COMPARE_WITH_TIMEOUT(openChanges.size(), 2, 5000);
    QCOMPARE(openChanges.at(0).at(0).toBool(), true);
    QCOMPARE(openChanges.at(1).at(0).toBool(), false);
    QCOMPARE(s.session.state(), PortState::Closed);
    QVERIFY(s.refused.isEmpty());
    s.session.toggleWanted();
    QVERIFY(s.opened());
    QTRY_COMPARE_WITH_TIMEOUT(pty.speedCode(), unsigned(B57600), 1000);
}

QTEST_GUILESS_MAIN(tst_NetworkPort)
#include "tst_networkport.moc"
