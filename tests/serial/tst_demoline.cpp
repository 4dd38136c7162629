/*
 * Runs a DemoLine and checks that what is sent to it comes back, first through a bare
 * SystemSerialPort, then through the whole window with the demo option set. In both tests the line
 * is started first, because its device path has to be known before COM1 can be mapped to it.
 */
#include "ptypair.h"
#include "scripteddesktop.h"
#include "serial/demoline.h"
#include "serial/systemserialport.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QHelpEvent>
#include <QRandomGenerator>
#include <QTest>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

class tst_DemoLine : public QObject
{
    Q_OBJECT

private slots:
    void everyByteComesBack_data();
    void everyByteComesBack();
    void theWindowSaysCom1IsTheDemoLine();
};

void tst_DemoLine::everyByteComesBack_data()
{
    QTest::addColumn<QByteArray>("sent");
    QByteArray values;
    for (int b = 0; b < 256; ++b)
        values += char(b);
    QTest::newRow("every value") << values;
    // More than the kernel holds at once, so the echo has to wait for the reader.
    QByteArray large(256 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (char &b : large)
        b = char(random.bounded(256));
    QTest::newRow("256 KiB") << large;
}

void tst_DemoLine::everyByteComesBack()
{
    QFETCH(QByteArray, sent);
    DemoLine demo;
    demo.start();
    QVERIFY(demo.devicePath().startsWith(u"/dev/pts/"_s));
    SystemSerialPort port;
    port.setPortPaths({ { 1, demo.devicePath() } });
    port.setCommPort(1);
    port.setPortOpen(true);

    QByteArray back;
    qsizetype at = 0;
    // Bytes that never return end the loop here, and the size comparison below then fails.
    QDeadlineTimer deadline(20000);
    while (back.size() < sent.size() && !deadline.hasExpired()) {
        // Topped up only below 8192 waiting bytes, while reading goes on in the same loop. The
        // last mid() is cut at the end of the data.
        if (at < sent.size() && port.outBufferCount() < 8192) {
            port.output(sent.mid(at, 4096));
            at += 4096;
        }
        // Runs the event loop between writing and reading.
        QTest::qWait(1);
        back += port.input();
    }
    QCOMPARE(back.size(), sent.size());
    QVERIFY(back == sent);
}

void tst_DemoLine::theWindowSaysCom1IsTheDemoLine()
{
    DemoLine demo;
    demo.start();
    mapPorts({ { 1, demo.devicePath() } });
    ScriptedDesktop desktop;
    StartOptions start;
    start.demo = true;
    TForm1 form(nullptr, start);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.MSComm1().portOpen());
    QVERIFY(desktop.messages.isEmpty());

    QWidget *lamp = form.ui().U_Status;
    // Sent directly, the event is handled before sendEvent returns, so the tooltip can be checked
    // at once.
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), lamp->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(lamp, &event);
    QVERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().startsWith(u"COM1 已打开\n演示线路(--demo)"_s),
             qPrintable(QToolTip::text()));

    // What the send button sends comes back into the receive area.
    form.ui().Send_Box->setPlainText(u"hello demo"_s);
    form.ui().Send_Button->click();
    QTRY_COMPARE(form.counters().rxCount() > 0, true);
    // "hello demo" is 10 bytes; a line ending added to it may make it more.
    QTRY_VERIFY(form.receivedBytesShown() >= 10);
}

QTEST_MAIN(tst_DemoLine)
#include "tst_demoline.moc"
