// The window on a port served by ser2net: what a user of a board on another
// machine sees and does.

#include "net/networkline.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ser2netserver.h"
#include "ui/style.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <termios.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// sendEvent delivers the event before it returns, so the tip can be read straight away without
// moving a real pointer. An empty string means that no tip is showing.
QString lampToolTip(TForm1 &form)
{
    QWidget *lamp = form.ui().U_Status;
    const QPoint at = lamp->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, lamp->mapToGlobal(at));
    QCoreApplication::sendEvent(lamp, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Matches the start of the text, since the labels go on with a mnemonic, as in DTR(&D). Gives null
// if nothing matches, so callers check before use.
QAction *lampAction(const TForm1 &form, const QString &text)
{
    const QList<QAction *> actions = form.ui().U_Status->actions();
    for (QAction *a : actions) {
        if (a->text().startsWith(text))
            return a;
    }
    return nullptr;
}

// Window and test share one thread, so the wait has to run events or nothing would be sent. Gives
// up after five seconds with what it has, and may return more than count if extra bytes came in
// the same read.
QByteArray readPty(PtyPair &pty, qsizetype count)
{
    QByteArray got;
    const QDeadlineTimer deadline(5000);
    while (got.size() < count && !deadline.hasExpired()) {
        QTest::qWait(5);
        got += pty.readAvailable(0);
    }
    return got;
}

struct Window
{
    // Declared before the form, so it outlives the form and can take any message until the end.
    ScriptedDesktop desktop;
    std::unique_ptr<TForm1> form;
    explicit Window(const QString &address)
    {
        // Needed before the form is made, as its constructor starts opening COM1.
        mapPorts({ { 1, address } });
        form = std::make_unique<TForm1>();
        form->show();
    }
    bool opened()
    {
        // A network port opens after the constructor has returned, so tests that need the line
        // wait here; false means five seconds were not enough.
        return QTest::qWaitFor([&] { return form->MSComm1().portOpen(); }, 5000);
    }
};

} // namespace

class tst_NetworkWindow : public QObject
{
    Q_OBJECT

private slots:
    void textShowsSendsArriveAndTheRateReachesTheLine();
    void rawTcpGreysTheSignalItems();
    void aPortThatCannotBeReachedAtOpeningIsAMissingPort_data();
    void aPortThatCannotBeReachedAtOpeningIsAMissingPort();
    void theOpenButtonEndsAnOpeningUnderWay();
};

void tst_NetworkWindow::textShowsSendsArriveAndTheRateReachesTheLine()
{
    PtyPair pty;
    // Destruction runs backwards: the window goes first, then the server, then the pseudo-terminal
    // the server holds.
    Ser2NetServer server(pty.devicePath());
    QVERIFY(server.start());
    const QString address = u"rfc2217://127.0.0.1:%1"_s.arg(server.rfc2217Port());
    Window w(address);
    QVERIFY(w.opened());
    QVERIFY(lampToolTip(*w.form).contains(address));

    pty.write("hello\r\n");
    // Seven bytes: five letters, CR and LF.
    QTRY_COMPARE_WITH_TIMEOUT(w.form->receivedBytesShown(), quint64(7), 5000);
    w.form->ui().Send_Box->setPlainText(u"ping"_s);
    w.form->ui().Send_Button->click();
    QCOMPARE(readPty(pty, 4), QByteArray("ping"));

    w.form->ui().U_Bond->pick(12); // 115200
    // Polled, because the rate travels to the server as an RFC 2217 request before the server sets
    // it on the device. The value compared is the termios code, not the number of bauds.
    QTRY_COMPARE_WITH_TIMEOUT(pty.speedCode(), unsigned(B115200), 1000);
    QVERIFY(w.form->MSComm1().portOpen());
}

void tst_NetworkWindow::rawTcpGreysTheSignalItems()
{
    PtyPair pty;
    Ser2NetServer server(pty.devicePath());
    QVERIFY(server.start());
    // A raw socket carries data bytes and nothing else, so there is no way to ask the far side for
    // DTR, RTS or a rate.
    Window w(u"socket://127.0.0.1:%1"_s.arg(server.rawPort()));
    QVERIFY(w.opened());
    for (const QString &name : { u"DTR"_s, u"RTS"_s }) {
        QAction *action = lampAction(*w.form, name);
        QVERIFY(action);
        QVERIFY(!action->isEnabled());
        QCOMPARE(action->toolTip(), NetworkLine::noLineControlText());
    }
    // New settings are kept, without a box.
    w.form->ui().U_Bond->pick(12);
    QVERIFY(w.desktop.messages.isEmpty());
    QVERIFY(w.form->MSComm1().portOpen());
    pty.write("raw");
    // The three bytes show that the line still carries data after the rate was picked.
    QTRY_COMPARE_WITH_TIMEOUT(w.form->receivedBytesShown(), quint64(3), 5000);
}

void tst_NetworkWindow::aPortThatCannotBeReachedAtOpeningIsAMissingPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");
    // Nothing listens on the free port, so the connect is refused at once. The .invalid ending
    // below is reserved and does not resolve, so that row fails earlier, at the name lookup.
    QTest::newRow("refused") << u"rfc2217://127.0.0.1:%1"_s.arg(Ser2NetServer::freePort())
                             << u"拒绝连接"_s;
    QTest::newRow("unknown host") << u"rfc2217://no-such-host.invalid:2000"_s
                                  << u"no-such-host.invalid"_s;
}

void tst_NetworkWindow::aPortThatCannotBeReachedAtOpeningIsAMissingPort()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    Window w(address);
    const Ui::TForm1 &ui = w.form->ui();
    // The window is up while the connect is under way, the port wanted.
    QCOMPARE(ui.U_Status->fill(), Style::kLampOn);
    // Looked at before waiting for the failure: an opening still under way must not be reported.
    QVERIFY(w.desktop.messages.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(w.desktop.messages.size(), 1, 5000);
    QCOMPARE(w.desktop.messages.at(0).title, u"系统错误"_s);
    QCOMPARE(w.desktop.messages.at(0).text, u"该串口不存在或串口被占用!请检查..."_s);
    QCOMPARE(ui.U_Status->fill(), Style::kLampOff);
    QCOMPARE(ui.U_OPEN->text(), u"打开串口"_s);
    // The box has the general text for a missing port; the particular reason and the address are
    // found in the lamp's tip.
    const QString tip = lampToolTip(*w.form);
    QVERIFY2(tip.contains(reason) && tip.contains(address), qPrintable(tip));

    // Pressing U_OPEN tries again, as for a local port.
    ui.U_OPEN->click();
    // The caption changes at once, because the port is wanted again while the connect runs; it
    // goes back when the second failure is told.
    QCOMPARE(ui.U_OPEN->text(), u"关闭串口"_s);
    QTRY_COMPARE_WITH_TIMEOUT(w.desktop.messages.size(), 2, 5000);
    QCOMPARE(ui.U_OPEN->text(), u"打开串口"_s);
}

void tst_NetworkWindow::theOpenButtonEndsAnOpeningUnderWay()
{
    Window w(u"rfc2217://no-such-host.invalid:2000"_s);
    w.form->ui().U_OPEN->click();
    QCOMPARE(w.form->ui().U_Status->fill(), Style::kLampOff);
    // Long enough for a late lookup failure to come in; after the click it must bring up neither a
    // box nor a reason in the tip.
    QTest::qWait(1000);
    QVERIFY(w.desktop.messages.isEmpty());
    QVERIFY(lampToolTip(*w.form).isEmpty());
}

QTEST_MAIN(tst_NetworkWindow)
#include "tst_networkwindow.moc"
