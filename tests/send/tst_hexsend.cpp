// Hex send, the line ending, the recent sends: the send area's own menu items.
#include "sendwindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Eight bytes; the blanks only separate the pairs and are not sent.
const QString kFrame = u"01 03 00 00 00 0A C5 CD"_s; // Modbus: read ten holding registers

// One of the window's menu items, by its text.
QAction *item(SendWindow &w, const QString &text)
{
    // Searches all actions below the form, at whatever depth, so items of submenus are found too.
    // Callers use the result unchecked, so the text must match an existing item exactly, mnemonic
    // included.
    const auto actions = w.form->findChildren<QAction *>();
    // Dropping the first word turns "&3 LF" into "LF". An item for "CR LF" keeps both words, so a
    // search for "CR" does not stop at it.
    for (QAction *action : actions) {
        // A line ending's item is named after its key: "&3 LF".
        if (action->text() == text || action->text().section(u' ', 1, -1) == text)
            return action;
    }
    return nullptr;
}

// Keeps the menu's order and leaves separators out, so a whole menu can be compared with a plain
// list.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            list << action->text();
    }
    return list;
}

// Opens the send area's context menu with Shift+F10 and hands each popup,
// the menu and then the submenu it opens, the next group of keys. False
// when the send area had no focus to take the keys.
[[nodiscard]] bool menuKeys(SendWindow &w, QList<QList<Qt::Key>> keyGroups)
{
    // A closed popup leaves the window inactive on the offscreen platform.
    w.form->activateWindow();
    w.ui().Send_Box->setFocus();
    // Focus can arrive after setFocus returns, and Shift+F10 must not be sent before it has.
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == w.ui().Send_Box; }))
        return false;
    // The popup that last got keys. While it is still the active one, the submenu has not opened
    // and the next group must wait.
    QWidget *served = nullptr;
    // Runs from timers while the popups are open. It captures the locals by reference, itself
    // included, so it can schedule itself again. With no popup up it gives up and leaves the
    // remaining groups in the list.
    std::function<void()> next = [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (keyGroups.isEmpty() || !popup)
            return;
        // A submenu opens a moment after its key.
        if (popup == served) {
            QTimer::singleShot(10, next);
            return;
        }
        served = popup;
        const QList<Qt::Key> keys = keyGroups.takeFirst();
        // Scheduled before the keys go out, so the next run is already pending when they open a
        // submenu. For { E }, { Down, Return } the first run takes E and schedules a second, which
        // polls every 10 ms until the submenu is active, then sends Down and Return and schedules
        // nothing.
        if (!keyGroups.isEmpty())
            QTimer::singleShot(10, next);
        for (const Qt::Key key : keys)
            QTest::keyClick(popup, key);
    };
    // Queued before the key that opens the menu, so it can fire once events are processed with the
    // menu up.
    QTimer::singleShot(0, next);
    QTest::keyClick(w.ui().Send_Box, Qt::Key_F10, Qt::ShiftModifier);
    // Groups left over mean that a popup never came. The list is read as soon as the key click
    // returns, so the popups must have been served by then.
    return keyGroups.isEmpty();
}

} // namespace

// Each test builds its own SendWindow and the class has no fields, so options, recent sends and
// messages do not carry over from one test to another.
class tst_HexSend : public QObject
{
    Q_OBJECT

private slots:
    void hexGoesOutByteForByte_data();
    void hexGoesOutByteForByte();
    void aRefusedTextSendsNothing_data();
    void aRefusedTextSendsNothing();
    void automaticHexSend();
    void aRepeatingRefusalOpensOneBox();
    void decimalWinsOverHex();
    void eachLineEndingSendsWhatItSays_data();
    void eachLineEndingSendsWhatItSays();
    void theAreaNamesOnlyOptionsOffTheirDefaults();
    void aFileSendKeepsItsBytes();
    void recentSendsComeBackWithTheirFormat();
    void byKeyboardAlone();
};

void tst_HexSend::hexGoesOutByteForByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // hex
    QTest::newRow("Modbus frame") << kFrame << "01030000000ac5cd"_ba;
    QTest::newRow("0x, commas, lines")
        << u"0x01,0x03\n00 00\r\n000a c5cd\n"_s << "01030000000ac5cd"_ba;
    QTest::newRow("a zero byte and ff") << u"00ff00"_s << "00ff00"_ba;
}

void tst_HexSend::hexGoesOutByteForByte()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    SendWindow w;
    item(w, u"十六进制发送(&H)"_s)->trigger();
    QCOMPARE(w.ui().Send_Button->text(), u"发送\n(HEX)"_s);
    QVERIFY(w.ui().Send_Button->toolTip().contains(u"十六进制"_s));
    w.ui().Send_Box->setPlainText(text);

    w.ui().Send_Button->click();

    // The column spells each byte as two hex digits: 16 digits stand for 8 bytes to wait for.
    QCOMPARE(w.wire(bytes.size() / 2).toHex(), bytes);
    // Nothing may follow the frame, such as a line ending.
    QCOMPARE(w.wireSettled(), QByteArray());
    QVERIFY(w.desktop.messages.isEmpty());
    // The label shows 1 after one click, however many bytes the row sent.
    QCOMPARE(w.txLabel(), u"TX:1"_s);
}

void tst_HexSend::aRefusedTextSendsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Positions start at 1 and count the blanks: in "01 03 0G" the G is the eighth character.
    QTest::newRow("stray character") << u"01 03 0G"_s << u"第8个字符“G”不是十六进制数字!"_s;
    QTest::newRow("odd digit at the end")
        << u"01 03 0"_s << u"第7个字符“0”缺少另一位:每个字节要两位十六进制数字!"_s;
}

void tst_HexSend::aRefusedTextSendsNothing()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    SendWindow w;
    item(w, u"十六进制发送(&H)"_s)->trigger();
    w.ui().Send_Box->setPlainText(text);

    w.ui().Send_Button->click();

    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].title, u"输入错误"_s);
    QCOMPARE(w.desktop.messages[0].text, message);
    QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::None);
    // The pairs 01 and 03 are valid, yet they do not go out either: the text is sent whole or not
    // at all, and the label stays at 0.
    QCOMPARE(w.wireSettled(), QByteArray());
    QCOMPARE(w.txLabel(), u"TX:0"_s);
}

void tst_HexSend::automaticHexSend()
{
    SendWindow w;
    item(w, u"十六进制发送(&H)"_s)->trigger();
    w.ui().Send_Box->setPlainText(kFrame);
    w.ui().AutoSend_Time->setText(u"10"_s);

    w.ui().Auto_Send->click();
    const QByteArray wire = w.wire(3 * 8);
    // The second click switches the repeat off again.
    w.ui().Auto_Send->click();

    // More than three frames may have arrived before the repeat stopped, so only the first 24
    // bytes are compared.
    QCOMPARE(wire.left(3 * 8).toHex(), "01030000000ac5cd"_ba.repeated(3));
    QVERIFY(w.desktop.messages.isEmpty());
}

// Automatic send meets the same bad text again and again. One message box must do for the whole
// run, or the user would be buried in them.
void tst_HexSend::aRepeatingRefusalOpensOneBox()
{
    SendWindow w;
    item(w, u"十六进制发送(&H)"_s)->trigger();
    w.ui().Send_Box->setPlainText(u"01 0G"_s);
    w.ui().AutoSend_Time->setText(u"5"_s);

    w.ui().Auto_Send->click();
    // Leaves the repeat running for a while before it is switched off; nothing may reach the wire
    // in that time.
    QCOMPARE(w.wireSettled(100), QByteArray());
    w.ui().Auto_Send->click();

    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].text, u"第5个字符“G”不是十六进制数字!"_s);
}

// With both options on, DEC decides the format and the button's label, while the hex item keeps
// its check mark and takes over again once DEC is off.
void tst_HexSend::decimalWinsOverHex()
{
    SendWindow w;
    QAction *hex = item(w, u"十六进制发送(&H)"_s);
    hex->trigger();
    w.ui().Dec_Send->click();
    w.ui().Send_Box->setPlainText(u"256"_s);

    QVERIFY(hex->isChecked()); // still on, waiting
    QCOMPARE(w.form->sendController().format(), SendFormat::Decimal);
    QCOMPARE(w.ui().Send_Button->text(), u"发送"_s);
    QVERIFY(w.ui().Send_Button->toolTip().contains(u"DEC"_s));
    w.ui().Send_Button->click();
    // 256 is 0x0100 and goes out low byte first: 00, then 01.
    QCOMPARE(w.wire(2).toHex(), "0001"_ba);

    // Without DEC the same text is one hex pair short.
    w.ui().Dec_Send->click();
    QCOMPARE(w.ui().Send_Button->text(), u"发送\n(HEX)"_s);
    w.ui().Send_Box->setPlainText(u"2560"_s);
    w.ui().Send_Button->click();
    // Read as hex, "2560" is the pairs 25 and 60; as a decimal number it would have been 00 0a.
    // Only the new bytes are expected, so the earlier read has taken its own off the wire.
    QCOMPARE(w.wire(2).toHex(), "2560"_ba);
}

void tst_HexSend::eachLineEndingSendsWhatItSays_data()
{
    QTest::addColumn<QString>("ending");
    // The raw bytes this time, not hex digits as in hexGoesOutByteForByte.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tip");
    // The default shows no tooltip.
    QTest::newRow("CR LF") << u"CR LF"_s << "reset\r\nboot\r\n"_ba << QString();
    QTest::newRow("CR") << u"CR"_s << "reset\rboot\r"_ba << u"换行符:CR(右键菜单可改)"_s;
    QTest::newRow("LF") << u"LF"_s << "reset\nboot\n"_ba << u"换行符:LF(右键菜单可改)"_s;
}

void tst_HexSend::eachLineEndingSendsWhatItSays()
{
    QFETCH(QString, ending);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tip);
    SendWindow w;
    QCOMPARE(w.ui().Send_Box->toolTip(), QString());
    QAction *chosen = item(w, ending);
    chosen->trigger();
    QVERIFY(chosen->isChecked());
    QCOMPARE(w.ui().Send_Box->toolTip(), tip);
    // The box holds plain LF breaks whatever the option says; the chosen ending replaces them on
    // sending, the last one included.
    w.ui().Send_Box->setPlainText(u"reset\nboot\n"_s);

    w.ui().Send_Button->click();

    QCOMPARE(w.wire(bytes.size()), bytes);
    QCOMPARE(w.wireSettled(), QByteArray());
}

void tst_HexSend::theAreaNamesOnlyOptionsOffTheirDefaults()
{
    SendWindow w;
    QAction *hex = item(w, u"十六进制发送(&H)"_s);
    // trigger() toggles the item: this call turns hex on, the one after CR turns it off again,
    // which leaves only the line ending to name.
    hex->trigger();
    QVERIFY2(w.ui().Send_Box->toolTip().startsWith(u"十六进制发送"_s),
             qPrintable(w.ui().Send_Box->toolTip()));
    item(w, u"CR"_s)->trigger();
    hex->trigger();
    QCOMPARE(w.ui().Send_Box->toolTip(), u"换行符:CR(右键菜单可改)"_s);
    item(w, u"CR LF"_s)->trigger();
    // With hex off and CR LF chosen, both options are at their defaults and the tooltip is empty
    // again.
    QCOMPARE(w.ui().Send_Box->toolTip(), QString());
}

void tst_HexSend::aFileSendKeepsItsBytes()
{
    SendWindow w;
    // Both options are set against the file on purpose: hex would make bytes of "01 02", and LF
    // would shorten the breaks.
    item(w, u"十六进制发送(&H)"_s)->trigger();
    item(w, u"LF"_s)->trigger();
    QTemporaryDir dir;
    QFile file(dir.filePath(u"frame.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Mixed breaks: the bare LF after AB also goes out as CR LF.
    file.write("01 02\r\nAB\n");
    file.close();
    w.load(file.fileName());

    w.ui().Send_Files->click();

    // As loaded: the text, its breaks CR LF; no hex, no other line ending.
    QCOMPARE(w.wire(13), "01 02\r\nAB\r\n"_ba);
    QVERIFY(w.desktop.messages.isEmpty());
}

void tst_HexSend::recentSendsComeBackWithTheirFormat()
{
    SendWindow w;
    QAction *hex = item(w, u"十六进制发送(&H)"_s);
    QMenu *recent = item(w, u"最近发送(&S)"_s)->menu();
    // Nothing has been sent yet, so the submenu is disabled.
    QVERIFY(!recent->isEnabled());

    w.ui().Send_Box->setPlainText(u"AT&V\nATI"_s);
    w.ui().Send_Button->click();
    hex->trigger();
    w.ui().Send_Box->setPlainText(kFrame);
    w.ui().Send_Button->click();
    w.ui().Send_Button->click(); // once in the list
    w.ui().Dec_Send->click();
    w.ui().Send_Box->setPlainText(u"7"_s);
    w.ui().Send_Button->click();
    w.ui().Send_Box->setPlainText(u"x"_s);
    // DEC is still on and "x" is no number, so this adds neither bytes nor a list entry.
    w.ui().Send_Button->click(); // refused: not a send
    // 9 bytes for AT&V, CR LF and ATI, 16 for the frame sent twice, 1 for the decimal 7. Reading
    // them here also clears the wire for the checks below.
    QCOMPARE(w.wire(9 + 16 + 1).size(), 9 + 16 + 1);

    QVERIFY(recent->isEnabled());
    // Newest first, with the format named unless it is plain text. The ampersand is doubled
    // because a single one marks a mnemonic in a menu, and the line break shows as an arrow to
    // keep the entry on one line. The 7 is listed as DEC although the hex item was checked too.
    QCOMPARE(texts(recent->actions()),
             QStringList({ u"&1  DEC  7"_s, u"&2  HEX  "_s + kFrame, u"&3  AT&&V\u21b5ATI"_s }));

    // Chosen: the text and its format are back, as an edit would bring them.
    recent->actions().at(1)->trigger();
    QCOMPARE(w.ui().Send_Box->toPlainText(), kFrame);
    QVERIFY(hex->isChecked());
    QVERIFY(!w.ui().Dec_Send->isChecked());
    QCOMPARE(w.ui().Send_Button->text(), u"发送\n(HEX)"_s);
    // Sending the frame again moves it from second place to first and 7 to second, so the AT&V
    // entry is still at index 2 below.
    w.ui().Send_Button->click();
    QCOMPARE(w.wire(8).toHex(), "01030000000ac5cd"_ba);

    recent->actions().at(2)->trigger();
    // Choosing a plain text entry has to switch hex off, or the text would be refused.
    QVERIFY(!hex->isChecked());
    QCOMPARE(w.ui().Send_Box->toPlainText(), u"AT&V\nATI"_s);
    w.ui().Send_Button->click();
    QCOMPARE(w.wire(9), "AT&V\r\nATI"_ba);
    // A text sent again moves to the top and takes the number 1.
    QCOMPARE(texts(recent->actions()).first(), u"&1  AT&&V\u21b5ATI"_s);
}

// The menu's items by keyboard: Shift+F10, then their keys.
void tst_HexSend::byKeyboardAlone()
{
    SendWindow w;
    w.form->show();
    // Without an active window the send area cannot take the focus that menuKeys waits for.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));

    QVERIFY(menuKeys(w, { { Qt::Key_H } }));
    QCOMPARE(w.ui().Send_Button->text(), u"发送\n(HEX)"_s);
    QTest::keyClicks(w.ui().Send_Box, kFrame);
    // Space must press the button; with the focus still in the box it would be typed into the
    // text.
    w.ui().Send_Button->setFocus();
    QTest::keyClick(w.ui().Send_Button, Qt::Key_Space);
    QCOMPARE(w.wire(8).toHex(), "01030000000ac5cd"_ba);

    // The same key again switches hex off, so that "boot" below can go out as text.
    QVERIFY(menuKeys(w, { { Qt::Key_H } }));
    QCOMPARE(w.ui().Send_Button->text(), u"发送"_s);
    // E opens the line ending submenu, and Down and Return, sent to that submenu, choose CR.
    QVERIFY(menuKeys(w, { { Qt::Key_E }, { Qt::Key_Down, Qt::Key_Return } }));
    QCOMPARE(w.form->sendController().lineEnding(), LineEnding::Cr);
    // The hex frame typed earlier is still in the box.
    w.ui().Send_Box->clear();
    QTest::keyClicks(w.ui().Send_Box, u"boot"_s);
    QTest::keyClick(w.ui().Send_Box, Qt::Key_Return);
    w.ui().Send_Button->click();
    // The Return typed into the box is a line break in the text and goes out as the chosen CR:
    // four letters and one byte.
    QCOMPARE(w.wire(5), "boot\r"_ba);
    QCOMPARE(w.wireSettled(), QByteArray());
}

// The window needs a QApplication, which this macro creates; the tests that run without widgets
// use QTEST_APPLESS_MAIN.
QTEST_MAIN(tst_HexSend)
#include "tst_hexsend.moc"
