/*
 * Constructs the main form against pseudo-terminals or a fake port and checks the state the
 * constructor leaves: texts, colours, port settings, display mode and message boxes. The scripted
 * desktop exists before the form in each case, because the messages under test arise during
 * construction. Port mapping likewise precedes the form, which opens its port while being built.
 * The last case goes on to click the format controls and follow the display mode.
 */
#include "fakeserialport.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "serial/serialport.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QTest>
#include <QTimer>

#include <termios.h>

using namespace Qt::Literals::StringLiterals;

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:

    void startsWithPortOnePresent();
    void startsWithPortOneMissing();
    void startsOnThePortAndSettingsOfTheCommandLine();
    void aFailingCreationStepStillGivesAWindow();
    void formatDisplayAfterStartIsHexadecimal();
};

void tst_Startup::startsWithPortOnePresent()
{
    // Declared before the form and so destroyed after it; the device still exists when the form
    // goes.
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    ScriptedDesktop desktop;
    TForm1 form;
    const Ui::TForm1 &ui = form.ui();

    QVERIFY(desktop.messages.isEmpty());
    QCOMPARE(form.windowTitle(), u"Quenmark制作V1.5        "_s);
    QCOMPARE(ui.Label10->text(), u"Quenmark制作V1.5        "_s);
    QVERIFY(form.portSession().portWanted());
    // Red goes with an open port and black with a closed one; the button names the action a click
    // would take, here closing.
    QCOMPARE(ui.U_Status->fill(), QColor(255, 0, 0));
    QCOMPARE(ui.U_OPEN->text(), u"关闭串口"_s);
    QVERIFY(form.MSComm1().portOpen());
    QCOMPARE(form.MSComm1().settings(), u"9600,N,8,1"_s);
    QCOMPARE(form.MSComm1().commPort(), 1);
    QVERIFY(ui.DISPLAY->toPlainText().isEmpty());
    QVERIFY(ui.Send_Box->toPlainText().isEmpty());
    QCOMPARE(ui.AutoSend_Time->text(), u"1000"_s);
    QVERIFY(ui.T_Type_Hex->isChecked());
    QVERIFY(!ui.T_Type_Hex->isEnabled());
    QVERIFY(!ui.T_Type_Dec->isChecked());
    QVERIFY(!ui.T_Type_Dec->isEnabled());
    QVERIFY(!ui.T_TypeSet->isChecked());
    QVERIFY(ui.T_AutoClear->isChecked());
    QVERIFY(form.receiver().autoClear());
    QVERIFY(!ui.Dec_Send->isChecked());
    QCOMPARE(form.sendController().format(), SendFormat::Text);
    QVERIFY(!ui.Send_Files->isEnabled());
    QCOMPARE(form.receiver().displayMode(), DisplayRules::Mode::Text);
    QCOMPARE(ui.RXCount->caption(), u"RX:0"_s);
    QCOMPARE(ui.TXCount->caption(), u"TX:0"_s);
    QVERIFY(!form.Timer2().isActive());
    QCOMPARE(form.Timer2().interval(), 1000);
    QCOMPARE(ui.U_Port->currentText(), u"COM1"_s);
    // Index -1 beside the text COM1 means the text sits in the edit field and no list item is
    // selected.
    QCOMPARE(ui.U_Port->currentIndex(), -1);
    QCOMPARE(ui.U_Bond->currentIndex(), 6);
    QCOMPARE(ui.U_Check->currentIndex(), -1);
    QCOMPARE(ui.U_Data->currentIndex(), -1);
    QCOMPARE(ui.U_Stop->currentIndex(), 0);
}

void tst_Startup::startsOnThePortAndSettingsOfTheCommandLine()
{
    PtyPair one;
    PtyPair two;
    // Both ports are mapped, so opening COM2 shows that the option was obeyed and not that COM1
    // was lacking.
    mapPorts({ { 1, one.devicePath() }, { 2, two.devicePath() } });
    ScriptedDesktop desktop;
    StartOptions start;
    start.comPort = 2;
    // The data bits are not named here, so their default stands and appears as the 8 in
    // 921600,E,8,2.
    start.line = { .baud = 921600, .parity = LineSettings::Parity::Even, .stopBits = 2 };
    TForm1 form(nullptr, start);
    const Ui::TForm1 &ui = form.ui();

    QVERIFY(desktop.messages.isEmpty());
    QVERIFY(form.MSComm1().portOpen());
    QCOMPARE(form.MSComm1().commPort(), 2);
    QCOMPARE(form.MSComm1().devicePath(), two.devicePath());
    // A pseudo-terminal takes no parity; the rate and stop bits are on the line.
    QCOMPARE(form.MSComm1().settings(), u"921600,E,8,2"_s);
    // B921600 is the termios code for the rate, which need not equal the number 921600.
    QCOMPARE(two.speedCode(), static_cast<unsigned int>(B921600));
    // The boxes show the choice as they show the defaults.
    QCOMPARE(ui.U_Port->currentText(), u"COM2"_s);
    QCOMPARE(ui.U_Port->currentIndex(), -1);
    QCOMPARE(ui.U_Bond->currentText(), u"921600"_s);
    QCOMPARE(ui.U_Bond->currentIndex(), 17);
    QCOMPARE(ui.U_Check->currentText(), u"EVEN"_s);
    QCOMPARE(ui.U_Data->currentText(), u"8"_s);
    QCOMPARE(ui.U_Stop->currentText(), u"2"_s);
    QCOMPARE(ui.U_Stop->currentIndex(), 1);
    QCOMPARE(form.portSession().chosenLine().baud, 921600);
    QCOMPARE(form.portSession().portNumber(), 2);
}

void tst_Startup::startsWithPortOneMissing()
{
    // An empty mapping leaves COM1 without a device, so the open attempt in the constructor fails.
    mapPorts({});
    ScriptedDesktop desktop;
    TForm1 form;

    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].title, u"系统错误"_s);
    QCOMPARE(desktop.messages[0].text, u"该串口不存在或串口被占用!请检查..."_s);
    // A port that cannot be opened is reported without an icon; the Error icon goes with a
    // creation step that fails, as in aFailingCreationStepStillGivesAWindow.
    QCOMPARE(desktop.messages[0].icon, Desktop::Icon::None);
    QVERIFY(!form.isVisible()); // shown before the window
    QVERIFY(!form.portSession().portWanted());
    QVERIFY(!form.MSComm1().portOpen());
    QCOMPARE(form.ui().U_Status->fill(), QColor(0, 0, 0));
    QCOMPARE(form.ui().U_OPEN->text(), u"打开串口"_s);
    // Creation went on after the message.
    QCOMPARE(form.ui().AutoSend_Time->text(), u"1000"_s);
}

void tst_Startup::aFailingCreationStepStillGivesAWindow()
{
    ScriptedDesktop desktop;
    auto *port = new FakeSerialPort;
    // Armed before the form exists, since the step that calls setCommPort runs in the constructor.
    port->failing.insert(u"setCommPort"_s);
    TForm1 form(port);

    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Error);
    QCOMPARE(desktop.messages[0].text, u"setCommPort failed"_s);
    // The steps after the failing one did not run: layout values remain.
    QCOMPARE(form.ui().Label10->text(), u"Quenmark制作V1.3     "_s);
    QCOMPARE(form.ui().AutoSend_Time->text(), u"AutoSend_Time"_s);
    QVERIFY(!form.ui().T_AutoClear->isChecked());
    QVERIFY(!form.receiver().autoClear());
}

void tst_Startup::formatDisplayAfterStartIsHexadecimal()
{
    ScriptedDesktop desktop;
    TForm1 form(new FakeSerialPort);
    // Switching formatting on gives Hex because T_Type_Hex was already checked at startup, though
    // disabled.
    form.ui().T_TypeSet->click();
    QCOMPARE(form.receiver().displayMode(), DisplayRules::Mode::Hex);
    QVERIFY(form.ui().T_Type_Hex->isEnabled());
    form.ui().T_Type_Dec->click();
    QCOMPARE(form.receiver().displayMode(), DisplayRules::Mode::Dec);
    QVERIFY(!form.ui().T_Type_Hex->isChecked());
    // Switching formatting off restores text mode and disables the choices again, even with Dec
    // selected.
    form.ui().T_TypeSet->click();
    QCOMPARE(form.receiver().displayMode(), DisplayRules::Mode::Text);
    QVERIFY(!form.ui().T_Type_Dec->isEnabled());
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
