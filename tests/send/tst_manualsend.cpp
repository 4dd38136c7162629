/*
 * Presses the send button of a SendWindow and compares what reaches the wire, what the TX count
 * and its label show, and which message comes up. Each test builds its own window, so a count left
 * by one row cannot leak into the next. The order is to choose the mode, fill the send box, click,
 * and then compare. Rejected input, a port that is not wanted and a write that fails partway must
 * leave the count at zero.
 */
#include "fakeserialport.h"
#include "sendwindow.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

class tst_ManualSend : public QObject
{
    Q_OBJECT

private slots:
    void decimalMode_data();
    void decimalMode();
    void textMode_data();
    void textMode();
    void nothingWithoutTextOrPort_data();
    void nothingWithoutTextOrPort();
    void aFailedWriteEndsThePressUncounted();
    void counterShowsNoSignPast2147483647();
};

// A number goes out low byte first in as few bytes as hold it: 256 is 0x0100 and is sent as 00 01,
// while 0 still takes one byte. The value must fit in 32 bits, so 4294967295 is the last one
// accepted.
void tst_ManualSend::decimalMode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // hex; empty when a message comes instead
    QTest::addColumn<QString>("message");

    const QString digits = u"请输入合法数字!"_s;
    const QString overflow = u"数值溢出!"_s;
    QTest::newRow("0") << u"0"_s << "00"_ba << QString();
    QTest::newRow("255") << u"255"_s << "ff"_ba << QString();
    QTest::newRow("256") << u"256"_s << "0001"_ba << QString();
    QTest::newRow("65535") << u"65535"_s << "ffff"_ba << QString();
    QTest::newRow("65536") << u"65536"_s << "000001"_ba << QString();
    QTest::newRow("4294967295") << u"4294967295"_s << "ffffffff"_ba << QString();
    QTest::newRow("ten characters") << u"0000000001"_s << "01"_ba << QString();
    QTest::newRow("4294967296") << u"4294967296"_s << QByteArray() << overflow;
    QTest::newRow("twelve digits") << u"123456789012"_s << QByteArray() << overflow;
    // The value is just 1, but more than ten characters count as overflow, leading zeros included.
    QTest::newRow("eleven characters") << u"00000000001"_s << QByteArray() << overflow;
    QTest::newRow("letter") << u"12a"_s << QByteArray() << digits;
    QTest::newRow("minus") << u"-1"_s << QByteArray() << digits;
    QTest::newRow("plus") << u"+5"_s << QByteArray() << digits;
    QTest::newRow("leading blank") << u" 1"_s << QByteArray() << digits;
    QTest::newRow("point") << u"1.5"_s << QByteArray() << digits;
    QTest::newRow("line break") << u"12\n"_s << QByteArray() << digits;
    // Thirteen characters, yet the digits message is expected: the check for digits comes before
    // the one for length.
    QTest::newRow("long with a letter") << u"123456789012a"_s << QByteArray() << digits;
}

void tst_ManualSend::decimalMode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    SendWindow w;
    w.ui().Dec_Send->click();
    w.ui().Send_Box->setPlainText(text);

    w.ui().Send_Button->click();

    if (message.isEmpty()) {
        // Two hex digits stand for one byte, hence the halved size.
        QCOMPARE(w.wire(bytes.size() / 2).toHex(), bytes);
        QVERIFY(w.desktop.messages.isEmpty());
        QCOMPARE(w.txCount(), quint64(1));
        QCOMPARE(w.txLabel(), u"TX:1"_s);
    } else {
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].title, u"输入错误"_s);
        QCOMPARE(w.desktop.messages[0].text, message);
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::None);
        QCOMPARE(w.wireSettled(), QByteArray());
        QCOMPARE(w.txCount(), quint64(0));
        QCOMPARE(w.txLabel(), u"TX:0"_s);
    }
}

void tst_ManualSend::textMode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // hex

    QTest::newRow("AB") << u"AB"_s << "4142"_ba;
    QTest::newRow("two lines") << u"A\nB"_s << "410d0a42"_ba;
    QTest::newRow("line break last") << u"A\n"_s << "410d0a"_ba;
    QTest::newRow("two-byte character") << u"中"_s << "d6d0"_ba;
    // The emoji is two UTF-16 units but gives a single 3f, like the Korean syllable: one question
    // mark per character, not per unit.
    QTest::newRow("not in the code page") << u"A😀한B"_s << "413f3f42"_ba;
    QTest::newRow("ABC") << u"ABC"_s << "414243"_ba;
}

void tst_ManualSend::textMode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    SendWindow w;
    w.ui().Send_Box->setPlainText(text);

    w.ui().Send_Button->click();

    QCOMPARE(w.wire(bytes.size() / 2).toHex(), bytes);
    // One count per press, however many bytes it wrote.
    QCOMPARE(w.txCount(), quint64(1));
    QCOMPARE(w.txLabel(), u"TX:1"_s);
    w.ui().Send_Button->click();
    // The second press sends the same text again; wire() has to give just the new bytes for this
    // to hold.
    QCOMPARE(w.wire(bytes.size() / 2).toHex(), bytes);
    QCOMPARE(w.txLabel(), u"TX:2"_s);
}

void tst_ManualSend::nothingWithoutTextOrPort_data()
{
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("portWanted");

    QTest::newRow("empty, text mode") << false << QString() << true;
    QTest::newRow("empty, decimal mode") << true << QString() << true;
    QTest::newRow("not wanted, text mode") << false << u"AB"_s << false;
    QTest::newRow("not wanted, decimal mode") << true << u"7"_s << false;
    // With the port wanted, 12a would bring the digits message. The silence expected here means
    // the port is checked before the number.
    QTest::newRow("not wanted, rejected number") << true << u"12a"_s << false;
}

void tst_ManualSend::nothingWithoutTextOrPort()
{
    QFETCH(bool, decimal);
    QFETCH(QString, text);
    QFETCH(bool, portWanted);
    SendWindow w;
    if (decimal)
        w.ui().Dec_Send->click();
    w.ui().Send_Box->setPlainText(text);
    // The window starts with its port wanted, so one click turns that off.
    if (!portWanted)
        w.ui().U_OPEN->click();

    w.ui().Send_Button->click();

    QCOMPARE(w.wireSettled(), QByteArray());
    QVERIFY(w.desktop.messages.isEmpty());
    QCOMPARE(w.txCount(), quint64(0));
    QCOMPARE(w.txLabel(), u"TX:0"_s);
}

void tst_ManualSend::aFailedWriteEndsThePressUncounted()
{
    auto *port = new FakeSerialPort;
    // Counted from 0, byte 2 is the C: A and B get out, the C fails and the D is not written. Two
    // bytes on the wire still count as no send.
    port->failOutputAtByte = 2;
    SendWindow w(port);
    w.ui().Send_Box->setPlainText(u"ABCD"_s);

    w.ui().Send_Button->click();

    QCOMPARE(port->written, "AB"_ba);
    QCOMPARE(w.txCount(), quint64(0));
    QCOMPARE(w.txLabel(), u"TX:0"_s);
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].title, QCoreApplication::applicationName());
    QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Error);
}

void tst_ManualSend::counterShowsNoSignPast2147483647()
{
    SendWindow w;
    w.ui().Send_Box->setPlainText(u"A"_s);
    // One more than 2147483647 would turn negative in a signed 32-bit number, and one more than
    // 4294967295, set further down, would wrap to 0 in an unsigned one.
    w.form->counters().setTxCount(2147483647);
    w.ui().Send_Button->click();
    QCOMPARE(w.txLabel(), u"TX:2147483648"_s);
    w.form->counters().setTxCount(4294967295u);
    w.ui().Send_Button->click();
    QCOMPARE(w.txLabel(), u"TX:4294967296"_s);
}

QTEST_MAIN(tst_ManualSend)
#include "tst_manualsend.moc"
