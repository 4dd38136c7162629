/*
 * Checks how a COM number from 1 to 16 turns into a device, and how a device that went away is
 * recognised among those present later. The tests hand PortDevices made-up device lists and an
 * environment built in memory, so the results do not hang on the hardware or variables of the
 * machine running them. The enumeration goes in as a callable, which lets a test see whether it
 * was asked for at all. One test works with real files in a temporary directory, because following
 * a symbolic link needs them.
 */
#include "serial/portdevices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(PortDevice)

class tst_PortDevices : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then the slot of the same name once for each
    // row, so the two names must stay paired.
    void deviceFor_data();
    void deviceFor();
    void describesEveryPort();
    void describesAMappedLinkByItsTarget();
    void findAgain_data();
    void findAgain();
};

namespace {

// With only a path given, both ids stay 0 and the serial number stays empty; the tests use this
// for ports without a USB identity, such as /dev/ttyS0.
PortDevice device(const QString &path, quint16 vendor = 0, quint16 product = 0,
                  const QString &serial = {})
{
    PortDevice d;
    d.path = path;
    d.vendorId = vendor;
    d.productId = product;
    d.serialNumber = serial;
    return d;
}

QList<PortDevice> devices(const QStringList &paths)
{
    QList<PortDevice> list;
    for (const QString &path : paths)
        list << device(path);
    return list;
}

// Only the first equals sign splits an entry, so a path may hold further ones: "2=/dev/pts/7"
// becomes KERVALO_COM2 with the value /dev/pts/7.
QProcessEnvironment environment(const QStringList &variables) // "n=path"
{
    QProcessEnvironment env;
    for (const QString &v : variables)
        env.insert(u"KERVALO_COM"_s + v.section(u'=', 0, 0), v.section(u'=', 1));
    return env;
}

} // namespace

void tst_PortDevices::deviceFor_data()
{
    QTest::addColumn<QStringList>("variables"); // "n=path"
    QTest::addColumn<QStringList>("systemPorts");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");

    // Out of order, so that the rows show the ranking: ttyACM0 is port 1, ttyUSB1 port 3 and ttyS0
    // port 4, and five devices leave port 6 empty. The ids are all 0 here, so the rank can only
    // come from the names.
    const QStringList system { u"/dev/ttyS1"_s, u"/dev/ttyACM0"_s, u"/dev/ttyS0"_s,
                               u"/dev/ttyUSB1"_s, u"/dev/ttyUSB0"_s };
    QTest::newRow("usb adapters first") << QStringList() << system << 1 << u"/dev/ttyACM0"_s;
    QTest::newRow("then by name") << QStringList() << system << 3 << u"/dev/ttyUSB1"_s;
    QTest::newRow("then the rest") << QStringList() << system << 4 << u"/dev/ttyS0"_s;
    QTest::newRow("past the last") << QStringList() << system << 6 << QString();
    QTest::newRow("port 0") << QStringList() << system << 0 << QString();
    QTest::newRow("variables win")
        << QStringList { u"2=/dev/pts/7"_s } << system << 2 << u"/dev/pts/7"_s;
    // One variable switches the system's list off for the other numbers too: port 1 is empty
    // although ttyACM0 is present.
    QTest::newRow("variables alone")
        << QStringList { u"2=/dev/pts/7"_s } << system << 1 << QString();
    QTest::newRow("port 16") << QStringList { u"16=/dev/pts/3"_s } << system << 16
                             << u"/dev/pts/3"_s;
    QTest::newRow("port 17") << QStringList { u"16=/dev/pts/3"_s } << system << 17 << QString();
}

void tst_PortDevices::deviceFor()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, systemPorts);
    QFETCH(int, port);
    QFETCH(QString, device);

    bool asked = false;
    const PortDevice found = PortDevices::deviceFor(port, environment(variables), [&] {
        asked = true;
        return devices(systemPorts);
    });
    QCOMPARE(found.path, device);
    // The system's ports are enumerated only when no variable maps the ports.
    QCOMPARE(asked, variables.isEmpty() && port >= 1 && port <= 16);
}

void tst_PortDevices::describesEveryPort()
{
    PortDevice adapter = device(u"/dev/ttyUSB0"_s, 0x0403, 0x6001, u"A9XK"_s);
    adapter.description = u"FT232R USB UART"_s;
    adapter.manufacturer = u"FTDI"_s;
    // The adapter is listed second and must come out first. Index i holds COM i+1, and a number
    // without a device holds a default PortDevice.
    const QList<PortDevice> system { device(u"/dev/ttyS0"_s), adapter };

    const QList<PortDevice> ports = PortDevices::describe({}, [&] { return system; });
    QCOMPARE(ports.size(), 16);
    QCOMPARE(ports.at(0), adapter);
    QCOMPARE(ports.at(1), system.at(0));
    QCOMPARE(ports.at(2), PortDevice {});
}

void tst_PortDevices::describesAMappedLinkByItsTarget()
{
    QTemporaryDir dir;
    const QString node = dir.filePath(u"ttyUSB0"_s);
    QFile file(node);
    // Opening for writing creates the plain file that plays the device node, so that the link has
    // a target to resolve to.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir(dir.path()).mkdir(u"by-id"_s));
    const QString link = dir.filePath(u"by-id/usb-FTDI_A9XK-if00"_s);
    QVERIFY(QFile::link(node, link));
    PortDevice adapter = device(node, 0x0403, 0x6001, u"A9XK"_s);
    adapter.description = u"FT232R USB UART"_s;

    // COM2 keeps the link as its path but takes description and serial number from the adapter the
    // link leads to. COM3 is not among the system's devices, so it has a path and nothing else.
    const QList<PortDevice> ports =
        PortDevices::describe(environment({ u"2="_s + link, u"3=/dev/pts/9"_s }),
                              [&] { return QList<PortDevice> { adapter }; });
    QCOMPARE(ports.size(), 16);
    QCOMPARE(ports.at(0), PortDevice {});
    QCOMPARE(ports.at(1).path, link);
    QCOMPARE(ports.at(1).description, adapter.description);
    QCOMPARE(ports.at(1).serialNumber, adapter.serialNumber);
    QCOMPARE(ports.at(2), device(u"/dev/pts/9"_s));
}

void tst_PortDevices::findAgain_data()
{
    QTest::addColumn<PortDevice>("lost");
    QTest::addColumn<QList<PortDevice>>("now");
    QTest::addColumn<QString>("found");

    const PortDevice ours = device(u"/dev/ttyUSB0"_s, 0x10c4, 0xea60, u"0001"_s);
    // Takes its device by value: the result is the same adapter, ids and serial number included,
    // under another name, and the original is unchanged.
    const auto moved = [](PortDevice d, const QString &path) {
        d.path = path;
        return d;
    };
    const PortDevice other = device(u"/dev/ttyUSB0"_s, 0x10c4, 0xea60, u"0002"_s);
    QTest::newRow("same name") << ours << QList { ours } << ours.path;
    QTest::newRow("new name") << ours << QList { moved(ours, u"/dev/ttyUSB1"_s) }
                              << u"/dev/ttyUSB1"_s;
    QTest::newRow("another adapter on the old name") << ours << QList { other } << QString();
    QTest::newRow("another on the old name, ours on a new one")
        << ours << QList { other, moved(ours, u"/dev/ttyUSB1"_s) } << u"/dev/ttyUSB1"_s;
    QTest::newRow("twins: the old name wins")
        << ours << QList { moved(ours, u"/dev/ttyUSB2"_s), ours } << ours.path;
    // Both candidates match equally well and neither has the old name, so the answer is empty
    // instead of a guess.
    QTest::newRow("twins elsewhere: neither")
        << ours << QList { moved(ours, u"/dev/ttyUSB1"_s), moved(ours, u"/dev/ttyUSB2"_s) }
        << QString();
    QTest::newRow("gone") << ours << QList<PortDevice>() << QString();

    // Without a serial number the ids tell only the kind of adapter, so a match needs the old path
    // as well as the same ids.
    const PortDevice noSerial = device(u"/dev/ttyUSB0"_s, 0x1a86, 0x7523);
    QTest::newRow("no serial number: old name")
        << noSerial << QList { moved(noSerial, u"/dev/ttyUSB1"_s), noSerial } << noSerial.path;
    QTest::newRow("no serial number: not under a new name")
        << noSerial << QList { moved(noSerial, u"/dev/ttyUSB1"_s) } << QString();
    QTest::newRow("no serial number: another kind on the old name")
        << noSerial << QList { device(noSerial.path, 0x0403, 0x6001) } << QString();
    QTest::newRow("no usb ids") << device(u"/dev/ttyS0"_s) << QList { device(u"/dev/ttyS0"_s) }
                                << u"/dev/ttyS0"_s;
}

void tst_PortDevices::findAgain()
{
    QFETCH(PortDevice, lost);
    QFETCH(QList<PortDevice>, now);
    QFETCH(QString, found);
    QCOMPARE(PortDevices::findAgain(lost, now), found);
}

// Nothing here needs an event loop, so no application object is created.
QTEST_APPLESS_MAIN(tst_PortDevices)
#include "tst_portdevices.moc"
