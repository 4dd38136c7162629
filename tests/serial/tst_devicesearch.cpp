#include "serial/devicesearch.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// A machine whose files, device list and clock the test sets.
struct Machine
{
    QMap<QString, DeviceSearch::Stamp> files;
    QList<PortDevice> listed;
    int asked = 0;
    std::chrono::steady_clock::time_point now;

    DeviceSearch search(const PortDevice &lost, bool byIdentity,
                        std::optional<quint64> gonePty = std::nullopt)
    {
        return DeviceSearch(
            lost, byIdentity,
            [this] {
                ++asked;
                return listed;
            },
            gonePty, [this](const QString &path) { return files.value(path); },
            [this] { return now; });
    }
    void plug(const QString &path, quint64 inode)
    {
        files[path] = { true, inode, 0 };
        files[u"/dev"_s].modifiedNs += 1;
    }
    void unplug(const QString &path)
    {
        files.remove(path);
        files[u"/dev"_s].modifiedNs += 1;
    }
};

class tst_DeviceSearch : public QObject
{
    Q_OBJECT

private slots:
    void asksTheSystemOnlyAfterAChange();
    void aListedNodeMustExist();
    void aMappedPathIsOnlyStatted();
    void aGonePseudoTerminalIsNeverTakenBack();
};

namespace {

PortDevice adapter(const QString &path, const QString &serial)
{
    PortDevice d;
    d.path = path;
    d.vendorId = 0x1a86;
    d.productId = 0x7523;
    d.serialNumber = serial;
    return d;
}

} // namespace

void tst_DeviceSearch::asksTheSystemOnlyAfterAChange()
{
    Machine m;
    m.files[u"/dev"_s] = { true, 1, 100 };
    DeviceSearch search = m.search(adapter(u"/dev/ttyUSB0"_s, u"S1"_s), true);

    QCOMPARE(search.find(), QString());
    QCOMPARE(m.asked, 1);
    // udev lags behind the kernel: ask again now and then for a while.
    m.now += DeviceSearch::kRelist / 2;
    QCOMPARE(search.find(), QString());
    QCOMPARE(m.asked, 1);
    m.now += 1s;
    QCOMPARE(search.find(), QString());
    QCOMPARE(m.asked, 2);
    m.now += DeviceSearch::kSettle;
    for (int i = 0; i < 10; ++i)
        QCOMPARE(search.find(), QString());
    QCOMPARE(m.asked, 2);

    // Plugged back under a new name; udev lists it a moment later.
    m.plug(u"/dev/ttyUSB1"_s, 7);
    QCOMPARE(search.find(), QString());
    QCOMPARE(m.asked, 3);
    m.listed = { adapter(u"/dev/ttyUSB1"_s, u"S1"_s) };
    m.now += 500ms;
    QCOMPARE(search.find(), u"/dev/ttyUSB1"_s);
    QCOMPARE(m.asked, 4);
    m.now += DeviceSearch::kSettle;
    QCOMPARE(search.find(), u"/dev/ttyUSB1"_s);
    QCOMPARE(m.asked, 4);

    // Gone again: the remembered find is checked against the node.
    m.files.remove(u"/dev/ttyUSB1"_s);
    QCOMPARE(search.find(), QString());
}

void tst_DeviceSearch::aListedNodeMustExist()
{
    Machine m;
    // Right after the pull udev still lists the adapter under its old node.
    m.listed = { adapter(u"/dev/ttyUSB0"_s, u"S1"_s) };
    DeviceSearch search = m.search(adapter(u"/dev/ttyUSB0"_s, u"S1"_s), true);
    QCOMPARE(search.find(), QString());
    m.plug(u"/dev/ttyUSB0"_s, 9);
    QCOMPARE(search.find(), u"/dev/ttyUSB0"_s);
}

void tst_DeviceSearch::aMappedPathIsOnlyStatted()
{
    Machine m;
    m.listed = { adapter(u"/dev/ttyUSB1"_s, u"S1"_s) };
    PortDevice lost;
    lost.path = u"/dev/serial/by-id/usb-S1"_s;
    DeviceSearch search = m.search(lost, false);
    QCOMPARE(search.find(), QString());
    m.plug(lost.path, 3);
    QCOMPARE(search.find(), lost.path);
    QCOMPARE(m.asked, 0);
}

// A path (or a link) to /dev/pts/5, device number 0x8805: the node that
// comes back under that number is a new pair, whatever leads to it.
void tst_DeviceSearch::aGonePseudoTerminalIsNeverTakenBack()
{
    Machine m;
    PortDevice lost;
    lost.path = u"/tmp/com1"_s;
    DeviceSearch search = m.search(lost, false, 0x8805);
    QCOMPARE(search.find(), QString());
    m.files[lost.path] = { true, 8, 0, 0x8805 };
    QCOMPARE(search.find(), QString());
    // The link now leads to another pair: a device the user named.
    m.files[lost.path] = { true, 9, 0, 0x8806 };
    QCOMPARE(search.find(), lost.path);

    // By identity too: the listed adapter's node is the old one.
    PortDevice usb = adapter(u"/dev/ttyUSB0"_s, u"S1"_s);
    m.listed = { usb };
    m.plug(usb.path, 4);
    m.files[usb.path].device = 0x8805;
    DeviceSearch byIdentity = m.search(usb, true, 0x8805);
    QCOMPARE(byIdentity.find(), QString());
}

QTEST_APPLESS_MAIN(tst_DeviceSearch)
#include "tst_devicesearch.moc"
