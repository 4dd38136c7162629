#include "app/apperror.h"
#include "ptypair.h"
#include "serial/systemserialport.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_SystemSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void opensAVirtualLineUnderAnyAcceptedSettings_data();
    void opensAVirtualLineUnderAnyAcceptedSettings();
    void refusedSettingsKeepTheOldOnes_data();
    void refusedSettingsKeepTheOldOnes();
    void portsWithoutADeviceFailToOpen_data();
    void portsWithoutADeviceFailToOpen();
    void bytesTravelBothWays();
    void inputTakesAtMostInputLen();
    void anOpenPortIsTakenExclusively();
    void deviceGoneClosesThePortWithoutAStorm();
    void countsAnswerWhileClosed();
};

void tst_SystemSerialPort::opensAVirtualLineUnderAnyAcceptedSettings_data()
{
    QTest::addColumn<QString>("settings");
    for (const char *s : { "9600,N,8,1", "115200,E,7,2", "110,O,6,1", "300,M,5,2", "56000,S,8,2" })
        QTest::newRow(s) << QString::fromLatin1(s);
}

void tst_SystemSerialPort::opensAVirtualLineUnderAnyAcceptedSettings()
{
    QFETCH(QString, settings);
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    SystemSerialPort port;
    port.setSettings(settings);
    port.setCommPort(1);
    port.setPortOpen(true);
    QVERIFY(port.portOpen());
    QCOMPARE(port.settings(), settings);
    port.setPortOpen(false);
    QVERIFY(!port.portOpen());
}

void tst_SystemSerialPort::refusedSettingsKeepTheOldOnes_data()
{
    QTest::addColumn<QString>("settings");
    for (const char *s : { ",N,8,1", "9600,,8,1", "9600,N,,1", "9600,N,8,", "0,N,8,1", "-5,N,8,1",
                           "9600,X,8,1", "9600,NO,8,1", "9600,N,4,1", "9600,N,9,1", "9600,N,8,3",
                           "9600,N,8,1,", "9600,N,8", "", " 9600,N,8,1", "96k,N,8,1" })
        QTest::newRow(s) << QString::fromLatin1(s);
}

void tst_SystemSerialPort::refusedSettingsKeepTheOldOnes()
{
    QFETCH(QString, settings);
    SystemSerialPort port;
    port.setSettings(u"4800,E,7,2"_s);
    QVERIFY_THROWS_EXCEPTION(AppError, port.setSettings(settings));
    QCOMPARE(port.settings(), u"4800,E,7,2"_s);
}

void tst_SystemSerialPort::portsWithoutADeviceFailToOpen_data()
{
    QTest::addColumn<int>("portNumber");
    QTest::newRow("port 0") << 0;
    QTest::newRow("unmapped port 3") << 3;
    QTest::newRow("port 17") << 17;
}

void tst_SystemSerialPort::portsWithoutADeviceFailToOpen()
{
    QFETCH(int, portNumber);
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    SystemSerialPort port;
    port.setCommPort(portNumber);
    QVERIFY_THROWS_EXCEPTION(AppError, port.setPortOpen(true));
    QVERIFY(!port.portOpen());
}

void tst_SystemSerialPort::bytesTravelBothWays()
{
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    SystemSerialPort port;
    port.setRThreshold(1);
    port.setPortOpen(true);
    QSignalSpy comm(&port, &SerialPort::comm);

    const QByteArray all = QByteArray::fromHex("000a0d80ff41");
    for (char c : all)
        port.output(QByteArray(1, c));
    // Writes leave through the event loop.
    QByteArray arrived;
    QTRY_COMPARE(arrived += pty.readAvailable(0), all);

    pty.write(all);
    QTRY_COMPARE(port.inBufferCount(), int(all.size()));
    QVERIFY(comm.count() >= 1);
    QCOMPARE(port.input(), all);
}

void tst_SystemSerialPort::inputTakesAtMostInputLen()
{
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    SystemSerialPort port;
    port.setInputLen(1);
    port.setPortOpen(true);
    pty.write("AB");
    QTRY_COMPARE(port.inBufferCount(), 2);
    QCOMPARE(port.input(), "A"_ba);
    QCOMPARE(port.inBufferCount(), 1);
    port.clearInBuffer();
    QCOMPARE(port.inBufferCount(), 0);
}

void tst_SystemSerialPort::anOpenPortIsTakenExclusively()
{
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    SystemSerialPort first;
    first.setPortOpen(true);
    SystemSerialPort second;
    QVERIFY_THROWS_EXCEPTION(AppError, second.setPortOpen(true));
    first.setPortOpen(false);
    second.setPortOpen(true);
    QVERIFY(second.portOpen());
}

void tst_SystemSerialPort::deviceGoneClosesThePortWithoutAStorm()
{
    auto pty = std::make_unique<PtyPair>();
    mapPorts({ { 1, pty->devicePath() } });
    SystemSerialPort port;
    port.setRThreshold(1);
    port.setPortOpen(true);
    QSignalSpy changes(&port, &SerialPort::portOpenChanged);
    QSignalSpy comm(&port, &SerialPort::comm);

    pty.reset();
    QTRY_VERIFY(!port.portOpen());
    QTest::qWait(200);
    QCOMPARE(changes.count(), 1);
    QVERIFY(comm.count() <= 1);
    QVERIFY_THROWS_EXCEPTION(AppError, port.output("x"_ba));
    QCOMPARE(port.inBufferCount(), 0);
}

void tst_SystemSerialPort::countsAnswerWhileClosed()
{
    SystemSerialPort port;
    QCOMPARE(port.inBufferCount(), 0);
    port.clearInBuffer();
    port.clearOutBuffer();
    QVERIFY_THROWS_EXCEPTION(AppError, port.input());
}

QTEST_GUILESS_MAIN(tst_SystemSerialPort)
#include "tst_systemserialport.moc"
