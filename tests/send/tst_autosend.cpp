/*
 * Checks the repeated send that Auto_Send switches on and Timer2 drives, with the period taken
 * from AutoSend_Time. The first tests type periods and look at the timer's interval, the text left
 * in the box and the message shown. The others let the timer run and compare the bytes on the
 * pseudo-terminal with the transmit count, also while the port is not wanted or a message box is
 * open. Ticks need the event loop, so nothing is sent until a test waits or reads the wire.
 */
#include "sendwindow.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

class tst_AutoSend : public QObject
{
    Q_OBJECT

private slots:
    void periodText_data();
    void periodText();
    void periodThatIsNoNumber_data();
    void periodThatIsNoNumber();
    void checkingWithAPeriodThatIsNoNumberStartsAtTheLastInterval();
    void repeatsAtThePeriodUntilUnchecked();
    void nothingGoesOutWhileThePortIsNotWanted();
    void nothingGoesOutWhileAFailedOpeningIsReported();
    void aRejectedNumberAtEveryTickOpensOneBox();
};

void tst_AutoSend::periodText_data()
{
    // A number from 1 to 65535 becomes the interval and its text is left as typed. Anything else
    // in this table resets both text and interval to 1000, with one message for numbers out of
    // range and another for text with characters that are not digits.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text"); // left in the box
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("title"); // of the message; empty when none
    QTest::addColumn<QString>("message");

    const QString range = u"定时范围:1~65535(ms)"_s;
    const QString digits = u"请输入数字!"_s;
    QTest::newRow("1") << u"1"_s << u"1"_s << 1 << QString() << QString();
    QTest::newRow("65535") << u"65535"_s << u"65535"_s << 65535 << QString() << QString();
    QTest::newRow("leading zeros") << u"00050"_s << u"00050"_s << 50 << QString() << QString();
    QTest::newRow("0") << u"0"_s << u"1000"_s << 1000 << u"数据溢出"_s << range;
    QTest::newRow("65536") << u"65536"_s << u"1000"_s << 1000 << u"数据溢出"_s << range;
    // The largest 32-bit int still counts as a number that is out of range; one more takes the
    // other path, tested in periodThatIsNoNumber.
    QTest::newRow("2147483647") << u"2147483647"_s << u"1000"_s << 1000 << u"数据溢出"_s << range;
    QTest::newRow("blank inside") << u"1 0"_s << u"1000"_s << 1000 << u"输入错误"_s << digits;
    QTest::newRow("minus") << u"-5"_s << u"1000"_s << 1000 << u"输入错误"_s << digits;
    QTest::newRow("plus") << u"+5"_s << u"1000"_s << 1000 << u"输入错误"_s << digits;
    QTest::newRow("unit") << u"10ms"_s << u"1000"_s << 1000 << u"输入错误"_s << digits;
    // These are full-width digits, which Unicode and QChar::isDigit class as digits, so a check
    // must accept ASCII digits only to reject them.
    QTest::newRow("wide digits") << u"１０"_s << u"1000"_s << 1000 << u"输入错误"_s << digits;
}

void tst_AutoSend::periodText()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, interval);
    QFETCH(QString, title);
    QFETCH(QString, message);
    SendWindow w;
    QCOMPARE(w.timer2().interval(), 1000);
    // Away from 1000 first, so that a reset shows.
    w.ui().AutoSend_Time->setText(u"7"_s);
    QCOMPARE(w.timer2().interval(), 7);

    w.ui().AutoSend_Time->setText(typed);

    QCOMPARE(w.ui().AutoSend_Time->text(), text);
    QCOMPARE(w.timer2().interval(), interval);
    // Typing a period sets the interval but must not start the timer.
    QVERIFY(!w.timer2().isActive());
    if (title.isEmpty()) {
        QVERIFY(w.desktop.messages.isEmpty());
    } else {
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].title, title);
        QCOMPARE(w.desktop.messages[0].text, message);
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::None);
    }
}

// Text that cannot be turned into an int at all: unlike the rejected periods above, it stays in
// the box and leaves the interval as it was.
void tst_AutoSend::periodThatIsNoNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("2147483648") << u"2147483648"_s;
    QTest::newRow("eleven digits") << u"99999999999"_s;
}

void tst_AutoSend::periodThatIsNoNumber()
{
    QFETCH(QString, typed);
    SendWindow w;
    w.ui().AutoSend_Time->setText(u"7"_s);

    w.ui().AutoSend_Time->setText(typed);

    // The standard handler reports it; nothing is reset.
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].title, QCoreApplication::applicationName());
    QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Error);
    QVERIFY(!w.desktop.messages[0].text.isEmpty());
    QCOMPARE(w.ui().AutoSend_Time->text(), typed);
    QCOMPARE(w.timer2().interval(), 7);
}

void tst_AutoSend::checkingWithAPeriodThatIsNoNumberStartsAtTheLastInterval()
{
    SendWindow w;
    w.ui().AutoSend_Time->setText(u"700"_s);
    // The emptied box gives the first message. Checking Auto_Send reads the box again and gives
    // the second, yet the timer starts, with the 700 set before.
    w.ui().AutoSend_Time->clear();
    QCOMPARE(w.desktop.messages.size(), 1);

    w.ui().Auto_Send->click();

    QCOMPARE(w.desktop.messages.size(), 2);
    QCOMPARE(w.desktop.messages[1].icon, Desktop::Icon::Error);
    QVERIFY(w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 700);
}

void tst_AutoSend::repeatsAtThePeriodUntilUnchecked()
{
    SendWindow w;
    w.ui().Send_Box->setPlainText(u"AB"_s);
    w.ui().AutoSend_Time->setText(u"5"_s);

    w.ui().Auto_Send->click();
    QVERIFY(w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 5);
    QByteArray sent = w.wire(6);
    w.ui().Auto_Send->click();
    // Sends already under way when the box was unchecked are collected too, so that the total can
    // be compared with the count.
    sent += w.wireSettled();

    QVERIFY(!w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 5);
    QVERIFY(sent.size() >= 6);
    QCOMPARE(sent, "AB"_ba.repeated(sent.size() / 2));
    // A text send counts once however many bytes it has: six bytes of AB are a count of 3. The
    // file send counts each byte instead.
    QCOMPARE(w.txCount(), quint64(sent.size() / 2));
    QCOMPARE(w.wireSettled(), QByteArray());
    QCOMPARE(w.txCount(), quint64(sent.size() / 2));
}

void tst_AutoSend::nothingGoesOutWhileThePortIsNotWanted()
{
    SendWindow w;
    w.ui().Send_Box->setPlainText(u"AB"_s);
    w.ui().AutoSend_Time->setText(u"1"_s);
    // The port is open at the start, so this click switches it off; the second click below
    // switches it back on.
    w.ui().U_OPEN->click();

    w.ui().Auto_Send->click();
    QTest::qWait(100);

    QVERIFY(w.timer2().isActive());
    QCOMPARE(w.txCount(), quint64(0));
    QVERIFY(w.desktop.messages.isEmpty());
    w.ui().U_OPEN->click();
    // Auto_Send was not touched again, so the timer that kept running must pick up sending by
    // itself.
    QVERIFY(w.wire(6).startsWith("ABABAB"));
}

void tst_AutoSend::nothingGoesOutWhileAFailedOpeningIsReported()
{
    SendWindow w;
    w.desktop.messageOpenMs = 100; // ticks go on inside the open box
    w.ui().Send_Box->setPlainText(u"AB"_s);
    w.ui().AutoSend_Time->setText(u"1"_s);
    w.ui().Auto_Send->click();
    QVERIFY(w.wire(2).startsWith("AB"));
    // Read right before the port is changed. From here to the last comparison only the open box
    // runs events, so any send made under it would show as a difference.
    const quint64 sent = w.txCount();

    w.ui().U_Port->pick(2); // COM3: nothing behind it

    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].text, u"该串口不存在或串口被占用!请检查..."_s);
    QCOMPARE(w.txCount(), sent);
}

void tst_AutoSend::aRejectedNumberAtEveryTickOpensOneBox()
{
    SendWindow w;
    // With a tick each millisecond and the box open for 200 ms, the wait of 600 ms leaves time for
    // a second and third box if rejections were not remembered.
    w.desktop.messageOpenMs = 200; // ticks go on inside the open box
    w.ui().Dec_Send->click();
    w.ui().Send_Box->setPlainText(u"12a"_s);
    w.ui().AutoSend_Time->setText(u"1"_s);

    w.ui().Auto_Send->click();
    QTest::qWait(600);

    QVERIFY(w.timer2().isActive());
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].text, u"请输入合法数字!"_s);
    QCOMPARE(w.txCount(), quint64(0));

    // A new text is worth a new message, again only one.
    w.ui().Send_Box->setPlainText(u"99999999999"_s);
    QTest::qWait(600);
    QCOMPARE(w.desktop.messages.size(), 2);
    QCOMPARE(w.desktop.messages[1].text, u"数值溢出!"_s);

    // Once a tick goes through the program is back to normal.
    w.ui().Send_Box->setPlainText(u"65"_s);
    // In this mode the number is sent as a byte, and 65 is the letter A.
    QVERIFY(w.wire(3).startsWith("AAA"));
    QCOMPARE(w.desktop.messages.size(), 2);
}

QTEST_MAIN(tst_AutoSend)
#include "tst_autosend.moc"
