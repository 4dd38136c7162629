/*
 * Drives the main window as a user would, mostly through menu mnemonics, shortcuts and button
 * clicks, and checks the outcome in the controllers, the widgets, saved files or the bytes at the
 * far end of a pseudo-terminal. A test builds its own Window, which maps COM1 to a fresh pair
 * before the form is made, so the form starts with that port open. File names and texts that a
 * command would ask for are queued in the scripted desktop before the command runs, and message
 * boxes are collected there for counting. Profiles go to a temporary configuration directory
 * shared by the whole run, so a file written by one test is still there for the next.
 */
#include "options/profile.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ui/menubar.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The main window on COM1 = a pty, shown and active, so that keys reach it.
struct Window
{
    Window()
    {
        // The mapping has to stand before the form is constructed, as the form opens COM1 by
        // itself; the tests that click U_OPEN once expect that click to close the port.
        mapPorts({ { 1, pty.devicePath() } });
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
    }

    // What reaches the far end until count bytes came or two seconds passed.
    QByteArray wire(qsizetype count) { return pty.readWhileEventsRun(count, 2000); }

    // Whether the far end has seen bytes so far, without waiting.
    bool saw(const QByteArray &bytes)
    {
        // Bytes are gathered across calls because they may arrive in pieces: a pattern split
        // between two polls is still found. A caller has to repeat the call while events run, as
        // QTRY_VERIFY does.
        seen += pty.readAvailable(0);
        return seen.contains(bytes);
    }

    PtyPair pty;
    QByteArray seen;
    ScriptedDesktop desktop;
    // Declared last so that it is destroyed first, while the desktop and the pseudo-terminal it
    // works with still exist.
    std::unique_ptr<TForm1> form;
};

// Replaces a profile of the same name, and creates the folder first because nothing else here does
// so. A short write counts as failure. The file is closed on return, so the content can be read at
// once.
bool writeProfile(const QString &name, const QByteArray &content)
{
    QDir().mkpath(Profile::folder());
    QFile file(Profile::pathOf(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Alt+menu, then each mnemonic in turn, as a user without a mouse would.
bool walk(TForm1 &form, QChar menu, const QString &letters)
{
    // The menu letter must be a Latin one, as keyClick takes a plain char. For u'S' and "E3",
    // Alt+S opens the menu, E its submenu and 3 the entry inside.
    QTest::keyClick(&form, menu.toLatin1(), Qt::AltModifier);
    for (const QChar letter : letters) {
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
            return false;
        // The popup is looked up again for each letter, since a submenu becomes the active popup
        // and must get the next key. The pointer kept for the wait below is merely compared, so it
        // does no harm if that menu is gone by then.
        QWidget *popup = QApplication::activePopupWidget();
        QTest::keyClick(popup, letter.toLatin1());
        // A submenu opens in place of its parent's popup.
        const bool moved =
            QTest::qWaitFor([popup] { return QApplication::activePopupWidget() != popup; }, 500);
        Q_UNUSED(moved) // the last letter may leave no menu open at all
    }
    // True says that a popup was there for each letter, not that a command ran; callers check the
    // effect themselves.
    return true;
}

} // namespace

// Lets the test table carry callables. It has to stand at global scope, outside the unnamed
// namespace, because it specializes a Qt template.
Q_DECLARE_METATYPE(std::function<bool(Window &)>)

class tst_MenuBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyboardReachesEachMenuCommand_data();
    void keyboardReachesEachMenuCommand();
    void buttonsAndTheirItemsAgree();
    void ctrlEnterSendsTheArea();
    void ctrlLClearsTheReceiveArea();
    void deviceDetailsNameTheDevice();
    void appendEndingFromTheMenu();
    void upgradeWithoutABrowserSaysSo();
    void theManualOpensInItsOwnWindow();
    void profilesSaveAndLoad();
    void aRefusedProfileChangesNothing_data();
    void aRefusedProfileChangesNothing();

private:
    // Holds the configuration folder and the capture and binary files; it is removed together with
    // the test object, after the last test.
    QTemporaryDir m_dir;
};

void tst_MenuBar::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any Window exists, so that the standard configuration location leads here and the
    // user's own profiles are neither read nor overwritten.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
}

// A row gives the menu's letter, the letters typed in it, a preparation and a test for the effect.
// The effect must be absent after the preparation and present after the walk, so a row has to aim
// at a state the window does not start in.
void tst_MenuBar::keyboardReachesEachMenuCommand_data()
{
    QTest::addColumn<QChar>("menu");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<std::function<bool(Window &)>>("prepare");
    QTest::addColumn<std::function<bool(Window &)>>("done");

    // For rows that need no set-up. The lambdas are wrapped in std::function by hand because the
    // type streamed into a row must be exactly the type of its column.
    const auto nothing = [](Window &) {
        return true;
    };
    QTest::newRow("hex send") << QChar(u'S') << u"H"_s << std::function<bool(Window &)>(nothing)
                              << std::function<bool(Window &)>(
                                     [](Window &w) { return w.form->sendController().hex(); });
    // Lf is a real change here, as a new window starts with CrLf.
    QTest::newRow("line ending") << QChar(u'S') << u"E3"_s << std::function<bool(Window &)>(nothing)
                                 << std::function<bool(Window &)>([](Window &w) {
                                        return w.form->sendController().lineEnding()
                                            == LineEnding::Lf;
                                    });
    QTest::newRow("append ending")
        << QChar(u'S') << u"N"_s << std::function<bool(Window &)>(nothing)
        << std::function<bool(Window &)>(
               [](Window &w) { return w.form->sendController().appendEnding(); });
    // The path is captured by value: the lambdas run in the test function, long after this local
    // is gone.
    const QString capture = m_dir.filePath(u"capture.log"_s);
    QTest::newRow("capture") << QChar(u'F') << u"L"_s
                             << std::function<bool(Window &)>([capture](Window &w) {
                                    w.desktop.fileAnswers << capture;
                                    return true;
                                })
                             << std::function<bool(Window &)>([](Window &w) {
                                    return w.form->receiver().capture().isRunning();
                                });
    QTest::newRow("time stamps") << QChar(u'R') << u"S"_s << std::function<bool(Window &)>(nothing)
                                 << std::function<bool(Window &)>([](Window &w) {
                                        return w.form->receiver().lineMarks().timestamps;
                                    });
    QTest::newRow("frame gap") << QChar(u'R') << u"G"_s
                               << std::function<bool(Window &)>([](Window &w) {
                                      // The answer waits in the queue until the menu command asks
                                      // for the gap; the text 25 must come out as 25 ms.
                                      w.desktop.textAnswers << u"25"_s;
                                      return true;
                                  })
                               << std::function<bool(Window &)>([](Window &w) {
                                      return w.form->receiver().lineMarks().frameGap == 25ms;
                                  });
    const QString binary = m_dir.filePath(u"binary.bin"_s);
    // The four bytes are ones that text handling would spoil: a zero, a byte above ASCII, and a CR
    // LF that must not be converted. The _ba literal keeps the leading zero, where a plain C
    // string would end at once. The file closes when the preparation returns, so its bytes are on
    // disk before the walk.
    QTest::newRow("binary file") << QChar(
        u'F') << u"B"_s << std::function<bool(Window &)>([binary](Window &w) {
        QFile file(binary);
        if (!file.open(QIODevice::WriteOnly) || file.write("\x00\xff\r\n"_ba) != 4)
            return false;
        w.desktop.fileAnswers << binary;
        return true;
    }) << std::function<bool(Window &)>([](Window &w) { return w.saw("\x00\xff\r\n"_ba); });
    // The first saved name, picked from the list.
    QTest::newRow("profile") << QChar(u'F') << u"I1"_s
                             << std::function<bool(Window &)>([](Window &) {
                                    // The leading 0 sorts ahead of the letters that start the
                                    // other profile names used here, so in a list ordered by name
                                    // the mnemonic 1 still finds this one.
                                    return writeProfile(u"0walk"_s, "ending=cr\n");
                                })
                             << std::function<bool(Window &)>([](Window &w) {
                                    return w.form->sendController().lineEnding() == LineEnding::Cr;
                                });
    // A pseudo-terminal has no control lines, so the items are off while it
    // is open; closed, a choice holds for the next opening.
    const auto closed = [](Window &w) {
        w.form->ui().U_OPEN->click();
        return w.form->portSession().state() == PortState::Closed;
    };
    // Both lines are wanted high at the start, so one trigger turns the value false. The choice is
    // read from the session, since there is no open line to ask.
    QTest::newRow("DTR") << QChar(u'P') << u"D"_s << std::function<bool(Window &)>(closed)
                         << std::function<bool(Window &)>([](Window &w) {
                                return !w.form->portSession().lineSignals().controlLines().dtr;
                            });
    QTest::newRow("RTS") << QChar(u'P') << u"R"_s << std::function<bool(Window &)>(closed)
                         << std::function<bool(Window &)>([](Window &w) {
                                return !w.form->portSession().lineSignals().controlLines().rts;
                            });
}

void tst_MenuBar::keyboardReachesEachMenuCommand()
{
    QFETCH(QChar, menu);
    QFETCH(QString, letters);
    QFETCH(std::function<bool(Window &)>, prepare);
    QFETCH(std::function<bool(Window &)>, done);

    Window w;
    // Without an active window the Alt key would not reach the menu bar and the walk would end at
    // its first letter.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QVERIFY(prepare(w));
    // Guards the row itself: if the effect were already there, the check after the walk would pass
    // with a dead menu.
    QVERIFY(!done(w));
    QVERIFY(walk(*w.form, menu, letters));
    // Polled, because some effects come later than the key, such as the file's bytes crossing the
    // pseudo-terminal.
    QTRY_VERIFY(done(w));
    QCOMPARE(w.desktop.messages.size(), 0);
}

void tst_MenuBar::buttonsAndTheirItemsAgree()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // Stop the display from the menu: the button's caption follows, and
    // the item shows it when the menu opens again.
    QVERIFY(walk(*w.form, u'R', u"T"_s));
    QTRY_VERIFY(!w.form->receiver().displayOn());
    QCOMPARE(w.form->ui().T_Stop->text(), u"继续显示"_s);
    // Called directly in place of opening the menu, to bring the item's text in line with the
    // button. The next line relies on the display item being the first in the receive menu.
    w.form->menuBar()->showButtons();
    QCOMPARE(w.form->menuBar()->receiveMenu()->actions().first()->text(), u"继续显示(&T)"_s);
    // Automatic clearing: unchecked from the menu as by the box.
    QVERIFY(w.form->ui().T_AutoClear->isChecked());
    // Clearing is on at the start, so one trigger must turn off both the box and the receiver's
    // own flag.
    QVERIFY(walk(*w.form, u'R', u"A"_s));
    QTRY_VERIFY(!w.form->ui().T_AutoClear->isChecked());
    QVERIFY(!w.form->receiver().autoClear());
}

void tst_MenuBar::ctrlEnterSendsTheArea()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QPlainTextEdit *box = w.form->ui().Send_Box;
    box->setFocus();
    QTest::keyClicks(box, u"AT"_s);
    QTest::keyClick(box, Qt::Key_Return); // Enter adds a line break
    QTest::keyClicks(box, u"X"_s);
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    // Five bytes: A, T, CR, LF, X. The line break in the box is a single \n and goes out as the CR
    // LF ending, while the box keeps its text and gains no break from Ctrl+Enter.
    QCOMPARE(w.wire(5), "AT\r\nX"_ba);
    QCOMPARE(box->toPlainText(), u"AT\nX"_s);
    // The keypad's Enter is another key code and carries a modifier of its own, so it needs its
    // own check.
    QTest::keyClick(box, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(w.wire(5), "AT\r\nX"_ba);
    // Time for a surplus send to show up; reading exactly five bytes above would not reveal one.
    QTest::qWait(50);
    QCOMPARE(w.pty.readAvailable(0), QByteArray());
}

void tst_MenuBar::ctrlLClearsTheReceiveArea()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.pty.write("first\nsecond\n");
    // Two ended lines make three entries, the last being the empty line after the final line feed.
    QTRY_COMPARE(w.form->receiver().area().lines().size(), 3);
    QPlainTextEdit *box = w.form->ui().Send_Box;
    box->setFocus();
    // Pressed with the focus in the send box, to show that the shortcut works from there and, by
    // the last check, that no letter gets typed.
    QTest::keyClick(box, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(w.form->receiver().area().lines().isEmpty());
    QCOMPARE(box->toPlainText(), QString());
}

void tst_MenuBar::deviceDetailsNameTheDevice()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QVERIFY(walk(*w.form, u'P', u"I"_s));
    QTRY_COMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].title, u"设备信息"_s);
    const QString text = w.desktop.messages[0].text;
    QVERIFY2(text.contains(u"已打开"_s) && text.contains(w.pty.devicePath()), qPrintable(text));
    // Closed: the device the port stands for.
    w.form->ui().U_OPEN->click();
    // Same command with the port closed: the text must now say so, yet still name the device path
    // from the mapping.
    QVERIFY(walk(*w.form, u'P', u"I"_s));
    QTRY_COMPARE(w.desktop.messages.size(), 2);
    const QString closed = w.desktop.messages[1].text;
    QVERIFY2(closed.contains(u"COM1 未打开"_s) && closed.contains(w.pty.devicePath()),
             qPrintable(closed));
}

void tst_MenuBar::appendEndingFromTheMenu()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QVERIFY(walk(*w.form, u'S', u"N"_s));
    QTRY_VERIFY(w.form->sendController().appendEnding());
    QVERIFY(w.form->sendPresenter().appendEndingAction()->isChecked());
    QVERIFY(w.form->ui().Send_Box->toolTip().contains(u"每次发送加换行符"_s));
    w.form->ui().Send_Box->setPlainText(u"AT"_s);
    w.form->ui().Send_Button->click();
    // Two letters plus CR LF, the ending a new window starts with, make four bytes.
    QCOMPARE(w.wire(4), "AT\r\n"_ba);
}

void tst_MenuBar::upgradeWithoutABrowserSaysSo()
{
    Window w;
    w.desktop.browserThere = false;
    w.form->Label11Click();
    // The attempt is recorded even though no browser is there, and the box must contain that same
    // address so that the user can open it by hand.
    QCOMPARE(w.desktop.openedUrls.size(), 1);
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages.first().title, u"软件升级"_s);
    QVERIFY(w.desktop.messages.first().text.contains(w.desktop.openedUrls.first().toString()));
}

void tst_MenuBar::theManualOpensInItsOwnWindow()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTest::keyClick(w.form.get(), Qt::Key_F1);
    QWidget *manual = nullptr;
    // The search is repeated inside the condition because the window may not exist yet right after
    // the key. The assignment keeps the pointer for the checks below.
    QTRY_VERIFY((manual = w.form->findChild<QWidget *>(u"ManualWindow"_s)) && manual->isVisible());
    // It is found as a child of the form, so ownership stays there, but it must still be a
    // top-level window.
    QVERIFY(manual->isWindow());
    const auto *text = manual->findChild<QTextBrowser *>(u"ManualText"_s);
    QVERIFY(text);
    QVERIFY(text->toPlainText().contains(u"使用说明"_s));
    QVERIFY(text->toPlainText().contains(u"--profile"_s));
}

void tst_MenuBar::profilesSaveAndLoad()
{
    Window w;
    SendController &send = w.form->sendController();
    Receiver &receiver = w.form->receiver();
    // These three values are set away from their starting state where it matters, so the file
    // shows that the current settings are saved and not the defaults.
    send.setLineEnding(LineEnding::Lf);
    receiver.setTimestamps(true);
    w.form->ui().AutoSend_Time->setText(u"300"_s);
    w.desktop.textAnswers << u"saved"_s;
    w.form->SaveProfileClick();
    QFile file(Profile::pathOf(u"saved"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The line feed in each pattern ends the value: period=3000 would not pass for period=300.
    for (const char *line : { "port=1\n", "baud=9600\n", "ending=lf\n", "timestamps=on\n",
                              "period=300\n", "display=text\n" })
        QVERIFY2(saved.contains(line), saved.constData());

    // Put back to other values first, so that the checks after loading can be met by the file
    // alone.
    send.setLineEnding(LineEnding::CrLf);
    receiver.setTimestamps(false);
    w.desktop.textAnswers << u"saved"_s;
    w.form->LoadProfileClick();
    QCOMPARE(send.lineEnding(), LineEnding::Lf);
    QVERIFY(receiver.lineMarks().timestamps);

    // A profile written by hand: only its keys change, the boxes show them.
    QVERIFY(writeProfile(u"lab"_s,
                         "display=decimal\nsend=hex\nappend_ending=on\nperiod=250\nbaud=115200\n"));
    // Loaded while the port is open: the new rate must reach both the session and the rate box,
    // and the port must be open afterwards.
    QVERIFY(w.form->loadProfile(u"lab"_s));
    QCOMPARE(receiver.displayMode(), DisplayRules::Mode::Dec);
    QVERIFY(w.form->ui().T_TypeSet->isChecked());
    QVERIFY(w.form->ui().T_Type_Dec->isChecked());
    QVERIFY(send.hex());
    QVERIFY(send.appendEnding());
    QCOMPARE(w.form->ui().AutoSend_Time->text(), u"250"_s);
    QCOMPARE(w.form->portSession().lineSettings().baud, 115200);
    QCOMPARE(w.form->ui().U_Bond->currentText(), u"115200"_s);
    QCOMPARE(send.lineEnding(), LineEnding::Lf); // not in the file: kept
    QVERIFY(w.form->MSComm1().portOpen());
    QCOMPARE(w.desktop.messages.size(), 0);
}

// Each content starts with a valid ending=lf ahead of the bad line. A loader that applied lines as
// it read them would leave Lf behind, which the test would notice. The second column is the key
// the message must name.
void tst_MenuBar::aRefusedProfileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");
    // The line has no equals sign, so it fails as a line; the two rates and parities below are
    // well formed but not on offer in the boxes.
    QTest::newRow("damaged") << "ending=lf\nbaud\n"_ba << u"baud"_s;
    QTest::newRow("an unknown key") << "ending=lf\nspeed=9600\n"_ba << u"speed"_s;
    QTest::newRow("a rate the box lacks") << "ending=lf\nbaud=12345\n"_ba << u"baud"_s;
    QTest::newRow("a parity the box lacks") << "ending=lf\nparity=X\n"_ba << u"parity"_s;
}

void tst_MenuBar::aRefusedProfileChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    Window w;
    QVERIFY(writeProfile(u"bad"_s, content));
    QVERIFY(!w.form->loadProfile(u"bad"_s));
    // CrLf and 9600 are the starting values, so the good first line must not have been applied
    // either.
    QCOMPARE(w.form->sendController().lineEnding(), LineEnding::CrLf);
    QCOMPARE(w.form->portSession().lineSettings().baud, 9600);
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages.first().title, u"载入设置"_s);
    QVERIFY2(w.desktop.messages.first().text.contains(named),
             qPrintable(w.desktop.messages.first().text));
}

QTEST_MAIN(tst_MenuBar)
#include "tst_menubar.moc"
