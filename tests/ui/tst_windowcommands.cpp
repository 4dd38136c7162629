/*
 * Drives the main and about windows together through clicks and keys, and checks stacking,
 * placement, closing, error reporting and loss of the device. Each case builds a Windows fixture,
 * which links the two forms and shows only the main one; results are read from the widgets or from
 * the scripted desktop's records. The program has its own main because the application name must
 * be set before the tests run.
 */
#include "fakeserialport.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "serial/serialport.h"
#include "ui/tform1.h"
#include "ui/tform2.h"
#include "ui/widgets.h"
#include "ui_tform1.h"
#include "ui_tform2.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

// The desktop is the first member, so it is ready before the constructor body creates the forms
// and is destroyed after both of them.
struct Windows
{
    // The default argument is evaluated at each call, giving every fixture a new fake port.
    // Passing nullptr instead makes the form open the device set through mapPorts.
    explicit Windows(SerialPort *port = new FakeSerialPort)
    {
        form = std::make_unique<TForm1>(port);
        about = std::make_unique<TForm2>();
        form->setAboutWindow(about.get());
        form->show();
    }

    ScriptedDesktop desktop;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> about;
};

bool onTop(const QWidget *w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// The native window follows its QWindow's flags, which must say what the
// widget's say.
bool nativeInStep(const QWidget *w)
{
    // A widget has no QWindow until its native window is created; with none there is nothing to be
    // out of step, so the result is true.
    const QWindow *handle = w->windowHandle();
    return !handle || handle->flags().testFlag(Qt::WindowStaysOnTopHint) == onTop(w);
}

void clickWidget(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class tst_WindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void frontShowTogglesBothWindows();
    void frontShowReachesTheHiddenAboutWindow();
    void aboutWindowShowsLabel10AndComesBackWhereLeft();
    void upgradeLinkOpensTheConfiguredPage();
    void closeButtonClosesTheMainWindowOnly();
    void enterAndSpaceFireAFocusedButton_data();
    void enterAndSpaceFireAFocusedButton();
    void anEscapedExceptionShowsOneErrorBoxAndTheLoopGoesOn();
    void deviceGoneLeavesTheProgramResponsive();
};

void tst_WindowCommands::frontShowTogglesBothWindows()
{
    Windows w;
    w.about->showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY(QTest::qWaitForWindowExposed(w.about.get()));
    // Changing window flags on a QWidget hides it and may recreate the native window, so
    // visibility and geometry are compared again after both toggles.
    const QRect mainGeometry = w.form->geometry();
    const QRect aboutGeometry = w.about->geometry();
    Panel *frontShow = w.form->ui().FrontShow;

    clickWidget(frontShow);
    // The caption names what the next click does: OFF while the windows stay on top, TOP while
    // they do not.
    QCOMPARE(frontShow->caption(), u"OFF"_s);
    QVERIFY(w.form->stayOnTop());
    QVERIFY(onTop(w.form.get()));
    QVERIFY(onTop(w.about.get()));
    QVERIFY(nativeInStep(w.form.get()));
    QVERIFY(nativeInStep(w.about.get()));

    clickWidget(frontShow);
    QCOMPARE(frontShow->caption(), u"TOP"_s);
    QVERIFY(!w.form->stayOnTop());
    QVERIFY(!onTop(w.form.get()));
    QVERIFY(!onTop(w.about.get()));
    QVERIFY(nativeInStep(w.form.get()));
    QVERIFY(nativeInStep(w.about.get()));

    QVERIFY(w.form->isVisible());
    QVERIFY(w.about->isVisible());
    QTRY_COMPARE(w.form->geometry(), mainGeometry);
    QTRY_COMPARE(w.about->geometry(), aboutGeometry);
}

void tst_WindowCommands::frontShowReachesTheHiddenAboutWindow()
{
    Windows w;
    // The about window has not been shown yet, so the flag must be stored on it without making it
    // appear, and must still hold when Label12 opens it.
    w.form->FrontShowClick();
    QVERIFY(!w.about->isVisible());
    QVERIFY(onTop(w.about.get()));
    clickWidget(w.form->ui().Label12);
    QVERIFY(w.about->isVisible());
    QVERIFY(onTop(w.about.get()));
    QVERIFY(nativeInStep(w.about.get()));
}

void tst_WindowCommands::aboutWindowShowsLabel10AndComesBackWhereLeft()
{
    Windows w;
    QVERIFY(!w.about->isVisible());
    clickWidget(w.form->ui().Label12);
    QVERIFY(w.about->isVisible());
    QVERIFY(!w.about->isModal());
    QCOMPARE(w.about->ui().Label1->text(), u"Quenmark制作V1.5        "_s);
    QVERIFY(QTest::qWaitForWindowExposed(w.about.get()));

    // The offset is relative to wherever the window first appeared: from (100, 100) it would go to
    // (137, 123).
    const QPoint moved = w.about->pos() + QPoint(37, 23);
    w.about->move(moved);
    // A window manager may apply a move later, hence the retry.
    QTRY_COMPARE(w.about->pos(), moved);
    w.about->ui().Button1->click();
    QVERIFY(!w.about->isVisible());

    // A new text shows that Label1 is refreshed from Label10 on each opening and not just on the
    // first.
    w.form->ui().Label10->setText(u"changed"_s);
    clickWidget(w.form->ui().Label12);
    QVERIFY(w.about->isVisible());
    QCOMPARE(w.about->pos(), moved);
    QCOMPARE(w.about->ui().Label1->text(), u"changed"_s);
}

void tst_WindowCommands::upgradeLinkOpensTheConfiguredPage()
{
    Windows w;
    clickWidget(w.form->ui().Label11);
    QCOMPARE(w.desktop.openedUrls.size(), 1);
    // Only the scheme is checked, so the configured address can change without breaking this case.
    QCOMPARE(w.desktop.openedUrls[0].scheme(), u"https"_s);
    QVERIFY(w.desktop.messages.isEmpty());
}

void tst_WindowCommands::closeButtonClosesTheMainWindowOnly()
{
    Windows w;
    w.about->showAbout();
    w.form->ui().Close_Uart->click();
    QVERIFY(!w.form->isVisible());
    // Only the main window decides when the program ends.
    QVERIFY(w.form->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w.about->testAttribute(Qt::WA_QuitOnClose));
}

void tst_WindowCommands::enterAndSpaceFireAFocusedButton_data()
{
    QTest::addColumn<int>("key");
    // Qt reports the main Return key and the keypad Enter key as different codes, so each needs
    // its own row.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void tst_WindowCommands::enterAndSpaceFireAFocusedButton()
{
    QFETCH(int, key);
    Windows w;
    // Every push button of both windows takes Enter as it takes Space.
    for (const QWidget *window :
         { static_cast<QWidget *>(w.form.get()), static_cast<QWidget *>(w.about.get()) }) {
        // A plain QPushButton outside a dialog reacts to Space but not to Enter, so each button
        // must be the project's PushButton; a failure prints the button's object name.
        for (const QPushButton *button : window->findChildren<QPushButton *>())
            QVERIFY2(qobject_cast<const PushButton *>(button), qPrintable(button->objectName()));
    }

    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Starts from a nonzero count, so the fall from 5 to 0 can only come from the key press.
    w.form->counters().setTxCount(5);
    QPushButton *clear = w.form->ui().ClearTXRX;
    clear->setFocus();
    QTRY_VERIFY(clear->hasFocus());
    QTest::keyClick(clear, Qt::Key(key));
    QCOMPARE(w.form->counters().txCount(), quint64(0));

    w.about->showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(w.about.get()));
    QPushButton *ok = w.about->ui().Button1;
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key(key));
    QVERIFY(!w.about->isVisible());
}

void tst_WindowCommands::anEscapedExceptionShowsOneErrorBoxAndTheLoopGoesOn()
{
    auto *port = new FakeSerialPort;
    Windows w(port);
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Armed after startup, so construction succeeds and the failure comes when the click closes
    // the open port.
    port->failing.insert(u"close"_s);

    bool later = false;
    // The click runs from a timer so that the exception arises inside the event loop. The second
    // timer, due at 20 ms, can set its flag only if the loop survived.
    QTimer::singleShot(0, [&] { clickWidget(w.form->ui().U_OPEN); });
    QTimer::singleShot(20, [&] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Error);
    QCOMPARE(w.desktop.messages[0].title, u"kervalo"_s);
    QCOMPARE(w.desktop.messages[0].text, u"close failed"_s);
}

void tst_WindowCommands::deviceGoneLeavesTheProgramResponsive()
{
    // Held by pointer and declared before the fixture, so the pair outlives the form that has its
    // device open.
    auto pty = std::make_unique<PtyPair>();
    mapPorts({ { 1, pty->devicePath() } });
    Windows w(nullptr);
    QVERIFY(w.form->MSComm1().portOpen());

    // The far end closes; the pair keeps its number until the test ends.
    pty->closeMaster();
    // The hang-up is noticed by the running event loop, not at the moment the master closes.
    QTRY_VERIFY(!w.form->MSComm1().portOpen());

    // The event loop keeps its pace: a 10 ms timer ticks about as often as it should.
    int ticks = 0;
    QTimer pulse;
    QObject::connect(&pulse, &QTimer::timeout, [&] { ++ticks; });
    pulse.start(10);
    QTest::qWait(300);
    // 300 ms at 10 ms per tick gives about 30 ticks; half of that tolerates a slow machine but not
    // a loop kept busy by the dead device.
    QVERIFY2(ticks >= 15, qPrintable(QString::number(ticks)));
    QVERIFY(w.desktop.messages.isEmpty());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The error box carries this name as its title, which the exception case compares.
    QCoreApplication::setApplicationName(u"kervalo"_s);
    tst_WindowCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowcommands.moc"
