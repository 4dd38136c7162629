/*
 * Works the main window's setting boxes and open button as a user would, then compares what the
 * window shows with what reached the serial line. Most tests build a Fixture, which puts ptys
 * behind COM1 and COM2 and constructs the form, whose port is open from the start. A pick or a
 * typed key runs from the combo box through the port session to the port component, and the checks
 * read the settings string, lamp, caption and message boxes on the way. Two tests pass the form a
 * fake port instead, to provoke failures that a pty does not give.
 */
#include "fakeserialport.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "serial/serialport.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two texts tell failures apart: this one is for a port that cannot be opened, the next for a
// box whose text stands for no setting, where the port is left as it was.
const QString kMissing = u"该串口不存在或串口被占用!请检查..."_s;
const QString kBadSettings = u"设置不正确!请检查..."_s;

// The main window on COM1 = a pty, with a record of every opening's settings.
struct Fixture
{
    // The port map has to be in place before the form exists, because the form opens its port
    // while it is being constructed. For the same reason that first opening is not in openings:
    // the connection is made afterwards. The settings are read inside the signal, so each entry
    // holds what was in force at that opening even if the port closes again at once.
    Fixture()
    {
        mapPorts({ { 1, pty.devicePath() }, { 2, pty2.devicePath() } });
        form = std::make_unique<TForm1>();
        QObject::connect(&form->MSComm1(), &SerialPort::portOpenChanged, form.get(),
                         [this](bool open) {
                             if (open)
                                 openings << form->MSComm1().settings();
                         });
    }

    bool lampRed() const { return form->ui().U_Status->fill() == QColor(255, 0, 0); }
    QString caption() const { return form->ui().U_OPEN->text(); }
    bool portOpen() const { return form->MSComm1().portOpen(); }
    // Opens the device a second time by its path. Terminal settings belong to the device and not
    // to one descriptor, so this sees what the form's own descriptor has set. O_NOCTTY keeps the
    // pty from becoming the test process's controlling terminal.
    termios termiosOfTheLine() const
    {
        const int fd = ::open(QFile::encodeName(pty.devicePath()).constData(), O_RDWR | O_NOCTTY);
        termios tio {};
        ::tcgetattr(fd, &tio);
        ::close(fd);
        return tio;
    }

    // Members are destroyed in reverse order, so the form goes before the desktop and the ptys it
    // uses.
    PtyPair pty;
    PtyPair pty2;
    ScriptedDesktop desktop;
    std::unique_ptr<TForm1> form;
    QStringList openings;
};

// Keys reach the combo box, which hands them to its line edit, as typing does.
void typeInto(QComboBox *box, const QString &keys)
{
    QTest::keyClicks(box, keys);
}

} // namespace

class tst_PortSettings : public QObject
{
    Q_OBJECT

private slots:
    void eachPickGoesToTheOpenLine();
    void parityLetters_data();
    void parityLetters();
    void aMissingPortIsReportedAndLeavesThePortClosed();
    void changesWhileNotWantedOpenAndCloseAgain();
    void openButtonTwiceFromOpen();
    void typingCompletesFromTheList();
    void baudCompletion_data();
    void baudCompletion();
    void aFastRatePickedIsSetOnTheLine();
    void aRateTheDeviceRefusesIsReported();
    void typingThatBeginsNoItemEmptiesTheSetting();
    void portBoxWithoutASelectionIsPortZero_data();
    void portBoxWithoutASelectionIsPortZero();
    void anUnguardedFailureReachesTheStandardHandler();
    void leavingABoxOrPressingEnterChoosesNothing();
    void theWheelChangesNothing_data();
    void theWheelChangesNothing();
    void pasteAndCutAreNoTyping_data();
    void pasteAndCutAreNoTyping();
};

void tst_PortSettings::eachPickGoesToTheOpenLine()
{
    Fixture f;
    f.openings.clear();
    const Ui::TForm1 &ui = f.form->ui();
    // The spy takes changes in both directions. Checking portOpen() at the end would miss a close
    // followed by a reopening; an empty spy rules that out.
    QSignalSpy closings(&f.form->MSComm1(), &SerialPort::portOpenChanged);
    // Items are picked by index: 12 is 115200 in the baud list, 2 is EVEN, 2 is seven data bits
    // and 1 is two stop bits. Together they give "115200,E,7,2", in the order baud, parity letter,
    // data bits, stop bits.
    ui.U_Bond->pick(12);
    ui.U_Check->pick(2);
    ui.U_Data->pick(2);
    ui.U_Stop->pick(1);
    // Never closed on the way, so DTR and RTS never dropped.
    QVERIFY(closings.isEmpty());
    QCOMPARE(f.form->MSComm1().settings(), u"115200,E,7,2"_s);
    // settings() only repeats what the component believes, so the device is asked as well. A Linux
    // pty keeps eight data bits and no parity whatever is requested, which leaves speed and stop
    // bits to be read back.
    const termios line = f.termiosOfTheLine();
    QCOMPARE(::cfgetospeed(&line), speed_t(B115200));
    QVERIFY(line.c_cflag & CSTOPB);
    QVERIFY(f.portOpen());
    QVERIFY(f.lampRed());
    QCOMPARE(f.caption(), u"关闭串口"_s);
    QVERIFY(f.desktop.messages.isEmpty());

    // The line still carries bytes after all that.
    QSignalSpy arrived(&f.form->MSComm1(), &SerialPort::comm);
    f.pty.write("ping");
    // The bytes are noticed through the event loop, so the check retries while events run instead
    // of looking once.
    QTRY_VERIFY(arrived.count() > 0);
}

// Row numbers follow the parity list, and the letter is the first one of the item's name. The rest
// of the string stays at the start-up values 9600, 8 and 1, so a pick that disturbed another
// setting would show here too.
void tst_PortSettings::parityLetters_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("settings");
    QTest::newRow("NONE") << 0 << u"9600,N,8,1"_s;
    QTest::newRow("ODD") << 1 << u"9600,O,8,1"_s;
    QTest::newRow("EVEN") << 2 << u"9600,E,8,1"_s;
    QTest::newRow("SPACE") << 3 << u"9600,S,8,1"_s;
    QTest::newRow("MARK") << 4 << u"9600,M,8,1"_s;
}

void tst_PortSettings::parityLetters()
{
    QFETCH(int, item);
    QFETCH(QString, settings);
    Fixture f;
    f.form->ui().U_Check->pick(item);
    QCOMPARE(f.form->MSComm1().settings(), settings);
    QVERIFY(f.portOpen());
}

void tst_PortSettings::aMissingPortIsReportedAndLeavesThePortClosed()
{
    Fixture f;
    const Ui::TForm1 &ui = f.form->ui();
    // Filled while the message box is up. By the time pick() returns the box is closed and lamp
    // and caption have changed, so the state behind it can only be caught from this callback.
    QStringList behindTheBox;
    f.desktop.whileShown = [&](const ScriptedDesktop::Message &) {
        behindTheBox << (f.lampRed() ? u"red"_s : u"not red"_s) << f.caption();
    };
    ui.U_Port->pick(2); // COM3: nothing behind it
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].title, u"系统错误"_s);
    QCOMPARE(f.desktop.messages[0].text, kMissing);
    // The box first; the lamp and the button change once it is closed.
    QCOMPARE(behindTheBox, (QStringList { u"red"_s, u"关闭串口"_s }));
    QVERIFY(!f.form->portSession().portWanted());
    QVERIFY(!f.lampRed());
    QCOMPARE(f.caption(), u"打开串口"_s);
    QVERIFY(!f.portOpen());

    // Back to COM1: opened (and closed again), the lamp stays black.
    f.openings.clear();
    // The failure also withdrew the wish to have the port open. Picking a port that exists
    // therefore only tries it: one opening is recorded and the port ends closed. It takes the
    // click further down to make the wish hold again.
    ui.U_Port->pick(0);
    QCOMPARE(f.openings.size(), 1);
    QVERIFY(!f.portOpen());
    QVERIFY(!f.lampRed());

    ui.U_OPEN->click();
    QVERIFY(f.portOpen());
    QVERIFY(f.lampRed());
    QCOMPARE(f.caption(), u"关闭串口"_s);
    // Still the one message from COM3: neither the trial opening nor the click added another.
    QCOMPARE(f.desktop.messages.size(), 1);
}

void tst_PortSettings::changesWhileNotWantedOpenAndCloseAgain()
{
    Fixture f;
    const Ui::TForm1 &ui = f.form->ui();
    // The port starts open, so this first click closes it and withdraws the wish.
    ui.U_OPEN->click();
    QVERIFY(!f.portOpen());
    QVERIFY(!f.lampRed());

    f.openings.clear();
    ui.U_Bond->pick(5);
    // Exactly one opening, already with the new rate (item 5 is 4800). The new settings are tried
    // on the device even though the port is closed again right after.
    QCOMPARE(f.openings, QStringList({ u"4800,N,8,1"_s }));
    QVERIFY(!f.portOpen());
    QVERIFY(!f.lampRed());
    QCOMPARE(f.caption(), u"打开串口"_s);

    // The device goes meanwhile: the missing port is reported although closed.
    f.pty.closeMaster();
    ui.U_Bond->pick(6);
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].text, kMissing);
    QVERIFY(!f.portOpen());
}

void tst_PortSettings::openButtonTwiceFromOpen()
{
    Fixture f;
    // Item 8 is 19200. The rate is chosen before the port is closed, so the reopening at the end
    // shows that the choice outlives the close and does not fall back to 9600.
    f.form->ui().U_Bond->pick(8);
    f.openings.clear();
    f.form->ui().U_OPEN->click();
    QVERIFY(!f.portOpen());
    QVERIFY(!f.lampRed());
    QCOMPARE(f.caption(), u"打开串口"_s);
    f.form->ui().U_OPEN->click();
    QVERIFY(f.portOpen());
    QVERIFY(f.lampRed());
    QCOMPARE(f.caption(), u"关闭串口"_s);
    QCOMPARE(f.openings.last(), u"19200,N,8,1"_s);
}

void tst_PortSettings::typingCompletesFromTheList()
{
    Fixture f;
    CompletingComboBox *box = f.form->ui().U_Bond;
    QSignalSpy changes(box, &CompletingComboBox::changed);
    // With the old text selected the first key replaces it. Otherwise "4" would be added to 9600
    // and begin no item.
    box->lineEdit()->selectAll();
    typeInto(box, u"4"_s);
    QCOMPARE(box->currentText(), u"4800"_s);
    QCOMPARE(box->currentIndex(), 5);
    // The completed part stays selected so that the next key overwrites it. After "4" the box
    // reads 4800 with "800" selected; typing "8" leaves "48", which completes to 4800 again with
    // "00" selected.
    QCOMPARE(box->lineEdit()->selectedText(), u"800"_s);
    QCOMPARE(f.form->portSession().chosenLine().baud, 4800);
    QCOMPARE(f.form->MSComm1().settings(), u"4800,N,8,1"_s);
    QCOMPARE(changes.count(), 1);

    typeInto(box, u"800"_s);
    QCOMPARE(box->currentText(), u"4800"_s);
    // Three more keys, but the item stayed the same, so nothing was announced and the line was not
    // set again.
    QCOMPARE(changes.count(), 1);

    // Letter case aside: "e" completes to "EVEN" in the parity box.
    f.form->ui().U_Check->lineEdit()->selectAll();
    typeInto(f.form->ui().U_Check, u"e"_s);
    QCOMPARE(f.form->ui().U_Check->currentText(), u"EVEN"_s);
    QCOMPARE(f.form->portSession().chosenLine().parity, LineSettings::Parity::Even);
}

void tst_PortSettings::baudCompletion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("index");
    // The first item in list order that the text begins.
    QTest::newRow("9") << u"9"_s << u"9600"_s << 6;
    // List order decides, not length or value: 2400 at index 4 comes before 230400 at 13, so "2"
    // gives 2400 and it takes "23" to reach the other.
    QTest::newRow("2") << u"2"_s << u"2400"_s << 4;
    QTest::newRow("23") << u"23"_s << u"230400"_s << 13;
    QTest::newRow("1") << u"1"_s << u"110"_s << 0;
    QTest::newRow("11") << u"11"_s << u"110"_s << 0;
    QTest::newRow("115") << u"115"_s << u"115200"_s << 12;
    QTest::newRow("5") << u"5"_s << u"56000"_s << 10;
    QTest::newRow("50") << u"50"_s << u"500000"_s << 15;
    QTest::newRow("92") << u"92"_s << u"921600"_s << 17;
    QTest::newRow("15") << u"15"_s << u"1500000"_s << 20;
    QTest::newRow("30") << u"30"_s << u"300"_s << 1;
    // The item has to begin with the text, not the reverse. 300 at index 1 answers "30" but is
    // shorter than "3000", so the search goes on to 3000000.
    QTest::newRow("3000") << u"3000"_s << u"3000000"_s << 23;
    QTest::newRow("4000") << u"4000"_s << u"4000000"_s << 25;
}

// Each key completes on its own, so longer rows pass through other rates first: "115" goes 110,
// 110, 115200. The final checks hold only if the last completion replaced the earlier ones in the
// box, in the session and on the port.
void tst_PortSettings::baudCompletion()
{
    QFETCH(QString, typed);
    QFETCH(QString, item);
    QFETCH(int, index);
    Fixture f;
    CompletingComboBox *box = f.form->ui().U_Bond;
    box->lineEdit()->selectAll();
    typeInto(box, typed);
    QCOMPARE(box->currentText(), item);
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(f.form->portSession().chosenLine().baud, item.toInt());
    QCOMPARE(f.form->MSComm1().settings(), u"%1,N,8,1"_s.arg(item));
}

void tst_PortSettings::aFastRatePickedIsSetOnTheLine()
{
    Fixture f;
    f.form->ui().U_Bond->pick(f.form->ui().U_Bond->findText(u"1500000"_s));
    QVERIFY(f.desktop.messages.isEmpty());
    QVERIFY(f.portOpen());
    QCOMPARE(f.form->MSComm1().settings(), u"1500000,N,8,1"_s);
    // B1500000 is the termios code for the rate and not the number itself, so code is compared
    // with code, as the pty reports it.
    QCOMPARE(f.pty.speedCode(), static_cast<unsigned int>(B1500000));
}

// Never quietly at another rate: the opening fails and says which.
void tst_PortSettings::aRateTheDeviceRefusesIsReported()
{
    auto *port = new FakeSerialPort;
    // Only this one rate is refused. The form's own opening during construction uses another rate
    // and succeeds, which is why a single message is expected below.
    port->refusals.append({ RefusedSettingsError::Setting::Baud, u"4000000"_s });
    ScriptedDesktop desktop;
    TForm1 form(port);
    form.ui().U_Bond->pick(form.ui().U_Bond->findText(u"4000000"_s));
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].title, u"系统错误"_s);
    QCOMPARE(desktop.messages[0].text, u"该串口不支持所选的波特率 4000000!请检查..."_s);
    QVERIFY(!form.portSession().portWanted());
    QVERIFY(!port->portOpen());
}

void tst_PortSettings::typingThatBeginsNoItemEmptiesTheSetting()
{
    Fixture f;
    CompletingComboBox *box = f.form->ui().U_Bond;
    box->lineEdit()->selectAll();
    // Typed to its last digit, the text is 4800 with nothing left selected, and the port runs at
    // that rate. This is the state the bad edit must not disturb.
    typeInto(box, u"4800"_s);
    f.openings.clear();

    // Replace the last 0 with 1: "4801" begins no item.
    box->lineEdit()->setSelection(3, 1);
    typeInto(box, u"1"_s);
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), u"4801"_s);
    // The session's choice and the port's settings part here: the choice has no rate at all, while
    // the port keeps 4800. An empty choice is reported and is not replaced by a default or by the
    // last good value.
    QCOMPARE(f.form->portSession().chosenLine().baud, std::nullopt);
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].title, u"系统错误"_s);
    QCOMPARE(f.desktop.messages[0].text, kBadSettings);
    // The port goes on with the settings it held, never closed.
    QVERIFY(f.openings.isEmpty());
    QCOMPARE(f.form->MSComm1().settings(), u"4800,N,8,1"_s);
    QVERIFY(f.portOpen());
    QVERIFY(f.lampRed());
}

void tst_PortSettings::portBoxWithoutASelectionIsPortZero_data()
{
    QTest::addColumn<bool>("backspace");
    QTest::newRow("text that begins no item") << false;
    QTest::newRow("backspace") << true;
}

void tst_PortSettings::portBoxWithoutASelectionIsPortZero()
{
    QFETCH(bool, backspace);
    Fixture f;
    CompletingComboBox *box = f.form->ui().U_Port;
    // Puts the caret behind the text with nothing selected, so Backspace takes one character and
    // "x" is appended instead of replacing the text.
    box->lineEdit()->end(false);
    if (backspace)
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        typeInto(box, u"x"_s);
    QCOMPARE(box->currentIndex(), -1);
    // Without an item the port number becomes 0 and does not stay at the last good port. No device
    // is mapped to 0, so the user gets the same message as for a missing port.
    QCOMPARE(f.form->portSession().portNumber(), quint8(0));
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].text, kMissing);
    QVERIFY(!f.portOpen());
}

void tst_PortSettings::anUnguardedFailureReachesTheStandardHandler()
{
    ScriptedDesktop desktop;
    auto *port = new FakeSerialPort;
    TForm1 form(port);
    QVERIFY(port->portOpen());

    // The fake fails the operation named here. Unlike a missing port or a refused rate, the form
    // has no message of its own for this, so the box carries the application's name as its title
    // and the error icon. The failure is set after construction so that the start-up opening
    // succeeds.
    port->failing.insert(u"setLineSettings"_s);
    form.ui().U_Bond->pick(3);
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Error);
    QCOMPARE(desktop.messages[0].title, QCoreApplication::applicationName());
    // Neither the wish nor the lamp changed on this path.
    QVERIFY(form.portSession().portWanted());
    QCOMPARE(form.ui().U_Status->fill(), QColor(255, 0, 0));

    port->failing.clear();
    // The same item is picked again on purpose. A pick has to act even when it names the item
    // chosen last, or the user could not retry after a failure; item 3 is 1200.
    form.ui().U_Bond->pick(3);
    QCOMPARE(port->openedWith.last(), u"1200,N,8,1"_s);
}

void tst_PortSettings::leavingABoxOrPressingEnterChoosesNothing()
{
    Fixture f;
    f.form->show();
    // Focus only moves in a window that is on screen, and the test depends on the box really
    // gaining and losing it.
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    CompletingComboBox *box = f.form->ui().U_Check;
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    f.openings.clear();
    QTest::keyClick(box, Qt::Key_Return);
    f.form->ui().U_OPEN->setFocus();
    QTRY_VERIFY(!box->hasFocus());
    QVERIFY(f.openings.isEmpty());
    // The box starts with the text NONE but no item selected. If Enter or leaving the box
    // completed the text, the index would become 0 and the line would be set.
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), u"NONE"_s);
}

void tst_PortSettings::theWheelChangesNothing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("focused");
    for (const char *box : { "U_Port", "U_Bond", "U_Check", "U_Data", "U_Stop" }) {
        QTest::addRow("%s", box) << QString::fromLatin1(box) << false;
        QTest::addRow("%s, focused", box) << QString::fromLatin1(box) << true;
    }
}

void tst_PortSettings::theWheelChangesNothing()
{
    QFETCH(QString, box);
    QFETCH(bool, focused);
    Fixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // Found by object name, so the data rows can be plain strings that also serve as row names.
    auto *combo = f.form->findChild<CompletingComboBox *>(box);
    QVERIFY(combo);
    // Focus is first moved to the button, so the unfocused rows do not depend on which widget had
    // it when the window appeared.
    f.form->ui().U_OPEN->setFocus();
    if (focused)
        combo->setFocus();
    QTRY_COMPARE(combo->hasFocus(), focused);
    const int index = combo->currentIndex();
    const QString text = combo->currentText();
    QSignalSpy changes(combo, &CompletingComboBox::changed);
    f.openings.clear();

    // A notch each way, over the text field and over the arrow.
    for (QWidget *target :
         { static_cast<QWidget *>(combo->lineEdit()), static_cast<QWidget *>(combo) }) {
        for (int delta : { -120, 120 }) {
            // Three pixels from the right edge. On the combo box that is over the arrow; the line
            // edit gets an event of its own because it receives the wheel before the box does.
            const QPointF at(target->width() - 3, target->height() / 2);
            // The angle is in eighths of a degree, so 120 is one 15 degree notch. Both directions
            // are sent because a box at one end of its list could ignore one of them anyway.
            QWheelEvent wheel(at, target->mapToGlobal(at), {}, { 0, delta }, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &wheel);
        }
    }
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(combo->currentText(), text);
    QCOMPARE(changes.count(), 0);
    QVERIFY(f.openings.isEmpty());
    // Scrolling over a box must not take the focus either, or keys typed next would land in it.
    QCOMPARE(combo->hasFocus(), focused);
}

void tst_PortSettings::pasteAndCutAreNoTyping_data()
{
    QTest::addColumn<bool>("paste"); // else cut
    QTest::addColumn<bool>("byKey"); // Ctrl+V / Ctrl+X, else the line edit's menu action
    QTest::newRow("paste, menu") << true << false;
    QTest::newRow("paste, Ctrl+V") << true << true;
    QTest::newRow("cut, menu") << false << false;
    QTest::newRow("cut, Ctrl+X") << false << true;
}

void tst_PortSettings::pasteAndCutAreNoTyping()
{
    QFETCH(bool, paste);
    QFETCH(bool, byKey);
    Fixture f;
    CompletingComboBox *box = f.form->ui().U_Bond;
    // Counts announcements: a paste or cut must be announced once, so that the session drops the
    // old rate, even though it completes nothing.
    QSignalSpy changes(box, &CompletingComboBox::changed);
    f.openings.clear();
    // Typed, "4" would complete to 4800; with the last 0 of 9600 deleted, 960
    // would still begin item 9600.
    if (paste) {
        QGuiApplication::clipboard()->setText(u"4"_s);
        box->lineEdit()->selectAll();
    } else {
        // Selects one character from position 3, the last 0 of 9600.
        box->lineEdit()->setSelection(3, 1);
    }
    if (byKey)
        QTest::keyClick(box, paste ? Qt::Key_V : Qt::Key_X, Qt::ControlModifier);
    else if (paste)
        box->lineEdit()->paste();
    else
        box->lineEdit()->cut();

    QCOMPARE(box->currentText(), paste ? u"4"_s : u"960"_s);
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(f.form->portSession().chosenLine().baud, std::nullopt);
    QVERIFY(f.openings.isEmpty()); // the line goes on with the settings it holds
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages[0].text, kBadSettings);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it, or the test would not link.
QTEST_MAIN(tst_PortSettings)
#include "tst_portsettings.moc"
