// What only the system port does; the SerialPort interface itself is tested
// in tst_serialport against this port and the fake alike.

#include "core/apperror.h"
#include "ptypair.h"
#include "serial/portsession.h"
#include "serial/systemserialport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include <termios.h>

using namespace Qt::Literals::StringLiterals;

class tst_SystemSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void anOpenPortIsTakenExclusively();
    void findsAnEnumeratedAdapterAgainByItsSerialNumber();
    void aReopenKeepsTheAdapterItWasPickedOn_data();
    void aReopenKeepsTheAdapterItWasPickedOn();
    void tellsPseudoTerminals_data();
    void tellsPseudoTerminals();
    void closingDropsWhatIsUnsent();
    void portPathsOverrideTheVariables();
    void setsTheFastRatesOnTheLine_data();
    void setsTheFastRatesOnTheLine();
};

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

// COMn by enumeration: the system's list is made up, its nodes are links in a
// directory of our own that lead to pseudo-terminals.
void tst_SystemSerialPort::findsAnEnumeratedAdapterAgainByItsSerialNumber()
{
    for (int n = 1; n <= 16; ++n)
        qunsetenv(qPrintable(u"KERVALO_COM%1"_s.arg(n)));
    QTemporaryDir dev;
    const QString usb0 = dev.filePath(u"ttyUSB0"_s);
    const QString usb1 = dev.filePath(u"ttyUSB1"_s);
    const auto adapter = [](const QString &path, const QString &serial) {
        PortDevice d;
        d.path = path;
        d.vendorId = 0x0403;
        d.productId = 0x6001;
        d.serialNumber = serial;
        return d;
    };
    QList<PortDevice> listed;
    SystemSerialPort::Host host;
    host.devices = [&] {
        return listed;
    };
    SystemSerialPort port(host);

    auto first = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(first->devicePath(), usb0));
    listed = { adapter(usb0, u"A1"_s) };
    port.setPortOpen(true);
    QCOMPARE(port.devicePath(), usb0);

    first.reset();
    QTRY_VERIFY(!port.portOpen());
    listed.clear();
    QVERIFY(!port.deviceReturned());

    // Another adapter takes the old name: it is not ours.
    PtyPair other;
    QFile::remove(usb0);
    QVERIFY(QFile::link(other.devicePath(), usb0));
    listed = { adapter(usb0, u"B2"_s) };
    QVERIFY(!port.deviceReturned());
    QVERIFY(!port.reopen());

    // Ours comes back under the next name.
    PtyPair same;
    QVERIFY(QFile::link(same.devicePath(), usb1));
    listed = { adapter(usb0, u"B2"_s), adapter(usb1, u"A1"_s) };
    QTRY_VERIFY(port.deviceReturned());
    QVERIFY(port.reopen());
    QCOMPARE(port.devicePath(), usb1);
    same.write("back");
    QTRY_COMPARE(port.inBufferCount(), 4);
    QCOMPARE(port.input(), "back"_ba);
}

namespace {

// USB adapters as the system lists them: links in a directory of our own,
// each leading to a pseudo-terminal that plays the adapter.
struct Adapters
{
    Adapters()
    {
        for (int n = 1; n <= 16; ++n)
            qunsetenv(qPrintable(u"KERVALO_COM%1"_s.arg(n)));
        host.devices = [this] {
            return listed;
        };
    }

    QString plug(const QString &name, const QString &serial)
    {
        auto &pty = ptys[serial];
        pty = std::make_unique<PtyPair>();
        const QString path = dev.filePath(name);
        QFile::remove(path);
        QFile::link(pty->devicePath(), path);
        PortDevice d;
        d.path = path;
        d.vendorId = 0x0403;
        d.productId = 0x6001;
        d.serialNumber = serial;
        listed << d;
        return path;
    }
    // The pair is kept: no number is given back before the test ends.
    void pull(const QString &serial)
    {
        ptys[serial]->closeMaster();
        for (qsizetype i = 0; i < listed.size(); ++i) {
            if (listed[i].serialNumber == serial)
                QFile::remove(listed.takeAt(i).path);
        }
    }

    QTemporaryDir dev;
    QList<PortDevice> listed;
    std::map<QString, std::unique_ptr<PtyPair>> ptys; // by serial number
    SystemSerialPort::Host host;
};

} // namespace

void tst_SystemSerialPort::aReopenKeepsTheAdapterItWasPickedOn_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("reopen"); // after a setting change, or the display stopped
    QTest::newRow("another plugged before it, new baud") << u"plugged"_s << u"baud"_s;
    QTest::newRow("another plugged before it, display stopped") << u"plugged"_s << u"stop"_s;
    QTest::newRow("another pulled before it, new baud") << u"pulled"_s << u"baud"_s;
    QTest::newRow("ours pulled, another under its name, new baud") << u"ours"_s << u"baud"_s;
}

// COM2 is adapter A1 when it is picked; the adapters around it change, so an
// opening that worked COM2 out again would find another adapter, or none.
void tst_SystemSerialPort::aReopenKeepsTheAdapterItWasPickedOn()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, reopen);
    Adapters adapters;
    adapters.plug(u"ttyUSB0"_s, u"B2"_s);
    QString ours = adapters.plug(u"ttyUSB1"_s, u"A1"_s);
    auto *port = new SystemSerialPort(adapters.host);
    PortSession session(port);
    session.configure();
    session.apply();
    session.choosePort(2);
    QCOMPARE(port->devicePath(), ours);

    if (meanwhile == u"plugged") {
        adapters.plug(u"ttyACM0"_s, u"C3"_s);
    } else if (meanwhile == u"pulled") {
        adapters.pull(u"B2"_s);
    } else {
        adapters.pull(u"A1"_s);
        QTRY_COMPARE(session.state(), PortState::Missing);
        adapters.plug(u"ttyUSB1"_s, u"C3"_s);
    }
    // Worked out now, COM2 would be another adapter, or none.
    QVERIFY(port->portDevices().at(1).serialNumber != u"A1"_s);

    if (reopen == u"baud")
        session.chooseBaud(19200);
    else
        session.dropReceived();

    if (meanwhile == u"ours") {
        QCOMPARE(session.state(), PortState::Missing);
        QTest::qWait(3 * PortSession::kSearchInterval.count());
        QCOMPARE(session.state(), PortState::Missing);
        QVERIFY(!port->portOpen());
        // Back under a new name: found by its serial number.
        ours = adapters.plug(u"ttyUSB2"_s, u"A1"_s);
        QTRY_COMPARE(session.state(), PortState::Open);
    }
    QVERIFY(port->portOpen());
    QCOMPARE(port->devicePath(), ours);
    QCOMPARE(port->settings(), reopen == u"baud" ? u"19200,N,8,1"_s : u"9600,N,8,1"_s);
    port->output("x"_ba);
    QByteArray wire;
    QTRY_COMPARE(wire += adapters.ptys[u"A1"_s]->readAvailable(0), "x"_ba);
}

void tst_SystemSerialPort::tellsPseudoTerminals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("pty");
    QTest::newRow("pty") << u"pty"_s << true;
    QTest::newRow("link to a pty") << u"link"_s << true;
    QTest::newRow("/dev/null") << u"/dev/null"_s << false;
    QTest::newRow("plain file") << u"file"_s << false;
    QTest::newRow("missing") << u"missing"_s << false;
}

void tst_SystemSerialPort::tellsPseudoTerminals()
{
    QFETCH(QString, what);
    QFETCH(bool, pty);
    PtyPair pair;
    QTemporaryDir dir;
    QString path = what;
    if (what == u"pty"_s) {
        path = pair.devicePath();
    } else if (what == u"link"_s) {
        path = dir.filePath(what);
        QFile::link(pair.devicePath(), path);
    } else if (what == u"file"_s) {
        path = dir.filePath(what);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (what == u"missing"_s) {
        path = dir.filePath(what);
    }
    QCOMPARE(SystemSerialPort::isPseudoTerminal(path), pty);
}

void tst_SystemSerialPort::closingDropsWhatIsUnsent()
{
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    SystemSerialPort port;
    port.setPortOpen(true);
    const QByteArray all(64 * 1024, 'x');
    port.output(all);
    QTest::qWait(100);
    const int unsent = port.outBufferCount();
    QVERIFY(unsent > 0);

    port.setPortOpen(false);
    QCOMPARE(port.outBufferCount(), 0);
    QVERIFY(pty.readAvailable(100).size() <= all.size() - unsent);
}

// -p N=PATH on the command line: as KERVALO_COMn=PATH, over that variable.
void tst_SystemSerialPort::portPathsOverrideTheVariables()
{
    for (int n = 1; n <= 16; ++n)
        qunsetenv(qPrintable(u"KERVALO_COM%1"_s.arg(n)));
    qputenv("KERVALO_COM1", "/dev/from-the-variable");
    qputenv("KERVALO_COM2", "/dev/kept");
    SystemSerialPort::Host host;
    host.devices = [] {
        return QList<PortDevice>();
    };
    SystemSerialPort port(host);
    port.setPortPaths({ { 1, u"/dev/from-the-option"_s }, { 3, u"/dev/c"_s } });
    const QList<PortDevice> devices = port.portDevices();
    QCOMPARE(devices.value(0).path, u"/dev/from-the-option"_s);
    QCOMPARE(devices.value(1).path, u"/dev/kept"_s);
    QCOMPARE(devices.value(2).path, u"/dev/c"_s);
}

void tst_SystemSerialPort::setsTheFastRatesOnTheLine_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<unsigned int>("code");
    const std::pair<int, speed_t> rates[] = {
        { 230400, B230400 },   { 460800, B460800 },   { 500000, B500000 },   { 576000, B576000 },
        { 921600, B921600 },   { 1000000, B1000000 }, { 1152000, B1152000 }, { 1500000, B1500000 },
        { 2000000, B2000000 }, { 2500000, B2500000 }, { 3000000, B3000000 }, { 3500000, B3500000 },
        { 4000000, B4000000 },
    };
    for (const auto &[baud, code] : rates)
        QTest::addRow("%d", baud) << baud << static_cast<unsigned int>(code);
}

// The kernel's own code for each rate, never a nearby one or a custom divisor.
void tst_SystemSerialPort::setsTheFastRatesOnTheLine()
{
    QFETCH(int, baud);
    QFETCH(unsigned int, code);
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    SystemSerialPort port;
    port.setLineSettings(LineSettings { .baud = baud });
    port.setPortOpen(true);
    QVERIFY(port.portOpen());
    QCOMPARE(pty.speedCode(), code);
    QCOMPARE(port.settings(), u"%1,N,8,1"_s.arg(baud));
}

QTEST_GUILESS_MAIN(tst_SystemSerialPort)
#include "tst_systemserialport.moc"
