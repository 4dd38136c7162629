#include "serial/portdevices.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_PortDevices : public QObject
{
    Q_OBJECT

private slots:
    void deviceFor_data();
    void deviceFor();
};

void tst_PortDevices::deviceFor_data()
{
    QTest::addColumn<QStringList>("variables"); // "n=path"
    QTest::addColumn<QStringList>("systemPorts");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");

    const QStringList system { u"/dev/ttyS1"_s, u"/dev/ttyACM0"_s, u"/dev/ttyS0"_s,
                               u"/dev/ttyUSB1"_s, u"/dev/ttyUSB0"_s };
    QTest::newRow("usb adapters first") << QStringList() << system << 1 << u"/dev/ttyACM0"_s;
    QTest::newRow("then by name") << QStringList() << system << 3 << u"/dev/ttyUSB1"_s;
    QTest::newRow("then the rest") << QStringList() << system << 4 << u"/dev/ttyS0"_s;
    QTest::newRow("past the last") << QStringList() << system << 6 << QString();
    QTest::newRow("port 0") << QStringList() << system << 0 << QString();
    QTest::newRow("variables win")
        << QStringList { u"2=/dev/pts/7"_s } << system << 2 << u"/dev/pts/7"_s;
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

    QProcessEnvironment env;
    for (const QString &v : variables)
        env.insert(u"KERVALO_COM"_s + v.section(u'=', 0, 0), v.section(u'=', 1));
    bool asked = false;
    const QString found = PortDevices::deviceFor(port, env, [&] {
        asked = true;
        return systemPorts;
    });
    QCOMPARE(found, device);
    // The system's ports are enumerated only when no variable maps the ports.
    QCOMPARE(asked, variables.isEmpty() && port >= 1 && port <= 16);
}

QTEST_APPLESS_MAIN(tst_PortDevices)
#include "tst_portdevices.moc"
