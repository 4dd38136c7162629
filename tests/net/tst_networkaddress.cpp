/*
 * Checks reading network addresses typed as text, with a scheme, a host and a port, and writing
 * them back in one uniform form. Accepted addresses go through parse() and text() separately, each
 * against its own expected value, so an error in one cannot hide one in the other. Refused ones
 * must throw an AppError that repeats the input and says what is wrong with it. A last test keeps
 * serial device names from being taken for addresses.
 */
#include "core/apperror.h"
#include "net/networkaddress.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Kind = NetworkAddress::Kind;

class TestNetworkAddress : public QObject
{
    Q_OBJECT

private slots:
    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NetworkAddress>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name") << u"rfc2217://lab-rack3.example.org:7001"_s
                              << NetworkAddress { Kind::Rfc2217, u"lab-rack3.example.org"_s, 7001 }
                              << u"rfc2217://lab-rack3.example.org:7001"_s;
        QTest::newRow("IPv4 raw") << u"socket://192.168.1.20:2000"_s
                                  << NetworkAddress { Kind::Raw, u"192.168.1.20"_s, 2000 }
                                  << u"socket://192.168.1.20:2000"_s;
        // The brackets belong to the written form only: the host is stored without them and text()
        // puts them back. 65535 is the highest port.
        QTest::newRow("IPv6") << u"rfc2217://[fe80::1]:65535"_s
                              << NetworkAddress { Kind::Rfc2217, u"fe80::1"_s, 65535 }
                              << u"rfc2217://[fe80::1]:65535"_s;
        // The scheme is read in either case and written in lower case, so shown differs from text
        // here. 1 is the lowest port.
        QTest::newRow("scheme in capitals")
            << u"SOCKET://[::1]:1"_s << NetworkAddress { Kind::Raw, u"::1"_s, 1 }
            << u"socket://[::1]:1"_s;
    }

    void parses()
    {
        QFETCH(QString, text);
        QFETCH(NetworkAddress, address);
        QFETCH(QString, shown);
        QVERIFY(NetworkAddress::isNetwork(text));
        QCOMPARE(NetworkAddress::parse(text), address);
        QCOMPARE(address.text(), shown);
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("text");
        // A piece of the message that tells this refusal from the others, not the whole wording.
        QTest::addColumn<QString>("why");
        QTest::newRow("other scheme") << u"telnet://host:23"_s << u"只支持"_s;
        QTest::newRow("no port") << u"rfc2217://host"_s << u"缺少端口号"_s;
        // The colon is there but nothing follows, so this is a bad port and not a missing one as
        // in the row above.
        QTest::newRow("empty port") << u"rfc2217://host:"_s << u"端口号"_s;
        QTest::newRow("port 0") << u"rfc2217://host:0"_s << u"端口号"_s;
        // One above the highest port that fits in 16 bits.
        QTest::newRow("port too big") << u"socket://host:65536"_s << u"端口号"_s;
        // Only digits make a port, though common number conversions would take the sign.
        QTest::newRow("signed port") << u"socket://host:+80"_s << u"端口号"_s;
        // Whatever follows the number counts as part of the port, so options are refused and not
        // silently ignored.
        QTest::newRow("options after") << u"rfc2217://host:2000?logging=debug"_s << u"端口号"_s;
        QTest::newRow("no host") << u"socket://:2000"_s << u"缺少主机名"_s;
        // Without brackets this could be ::1 with port 2000 or the address ::1:2000 with no port,
        // so it is refused, not guessed.
        QTest::newRow("bare IPv6") << u"rfc2217://::1:2000"_s << u"方括号"_s;
        // The input has no closing bracket, so one in the message can only come from the
        // explanation.
        QTest::newRow("unclosed bracket") << u"rfc2217://[::1:2000"_s << u"]"_s;
        QTest::newRow("IPv4 in brackets") << u"rfc2217://[127.0.0.1]:2000"_s << u"IPv6"_s;
        QTest::newRow("bracket, no port") << u"rfc2217://[::1]"_s << u"缺少端口号"_s;
        QTest::newRow("space in host") << u"socket://my host:2000"_s << u"字符"_s;
    }

    void refuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        // Caught by hand because the message is checked as well as the type.
        try {
            NetworkAddress::parse(text);
            QFAIL("accepted");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(text) && error.message().contains(why),
                     qPrintable(error.message()));
        }
    }

    void devicePathsAreNotAddresses()
    {
        // Neither name has a scheme, which is what marks an address.
        QVERIFY(!NetworkAddress::isNetwork(u"/dev/ttyUSB0"_s));
        QVERIFY(!NetworkAddress::isNetwork(u"COM3"_s));
    }
};

// Parsing needs no event loop, so no application object is made.
QTEST_APPLESS_MAIN(TestNetworkAddress)
#include "tst_networkaddress.moc"
