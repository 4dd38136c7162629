/*
 * Drives a PortSession over an in-memory port and checks what it does to the port, what it
 * announces and what it refuses. A test first lets the session open the port cleanly, then plants
 * a failure, a lost device or a new choice in the fake, acts through the session and compares the
 * fake's records with the announcements. Two things are kept apart throughout: whether the user
 * wants the port, and whether it is open. Injected failures stay in force until cleared, so they
 * have to be planted after the first opening.
 */
#include "core/apperror.h"
#include "fakeserialport.h"
#include "serial/portsession.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same text serves a port that does not exist, one that is occupied and port number 0.
const QString kMissing = u"该串口不存在或串口被占用!请检查..."_s;
// For a choice that gives no valid settings at all; the line is not touched. A valid setting that
// the driver turns down gets a message naming that setting.
const QString kBadSettings = u"设置不正确!请检查..."_s;

// A session over the in-memory port, opened as at start-up, with a record of
// what it announced since.
struct Session
{
    Session()
    {
        // Notes how many states were recorded when a message came, which gives the order between
        // two signals that separate spies cannot show. It is connected before the first opening,
        // so a failure there would be recorded too.
        QObject::connect(&session, &PortSession::refused, &session,
                         [this] { announcedAtMessage << states.size(); });
        session.configure();
        session.apply();
    }

    QStringList announced() const
    {
        QStringList out;
        // Anything but Open reads as "closed", PortState::Missing included; a test that must tell
        // the two apart asks state() instead.
        for (const QList<QVariant> &args : states)
            out << (args.at(0).value<PortState>() == PortState::Open ? u"open"_s : u"closed"_s);
        return out;
    }
    QStringList messages() const
    {
        QStringList out;
        for (const QList<QVariant> &args : refusals)
            out << args.at(0).toString();
        return out;
    }
    // Takes the text as a box would show it. An empty or unknown text goes through LineChoices
    // like any other, which is how the tests produce a setting the line cannot take.
    void choose(const QString &box, const QString &text)
    {
        if (box == u"port")
            session.choosePort(quint8(text.toInt()));
        else if (box == u"baud")
            session.chooseBaud(LineChoices::baud(text));
        else if (box == u"parity")
            session.chooseParity(LineChoices::parity(text));
        else if (box == u"data")
            session.chooseDataBits(LineChoices::dataBits(text));
        else if (box == u"stop")
            session.chooseStopBits(LineChoices::stopBits(text));
        else
            qFatal("no such box");
    }
    // The open button while the port is wanted, then a clean record.
    void unwant()
    {
        // This is a toggle, so it must be called only while the port is wanted; otherwise it would
        // open the port. Only the states are cleared, and messages recorded earlier remain.
        session.toggleWanted();
        states.clear();
    }

    // Declared before the session and the spies because members are initialised in this order: the
    // session needs the port, and the spies need the session.
    FakeSerialPort *port = new FakeSerialPort; // owned by the session
    PortSession session { port };
    QSignalSpy states { &session, &PortSession::stateChanged };
    QSignalSpy refusals { &session, &PortSession::refused };
    // How many states had been announced when each message came.
    QList<qsizetype> announcedAtMessage;
};

} // namespace

class tst_PortSession : public QObject
{
    Q_OBJECT

private slots:
    void openButtonTogglesTheWish();
    void aFailedOpeningLeavesThePortUnwanted_data();
    void aFailedOpeningLeavesThePortUnwanted();
    void eachChoiceTakesTheSettingsInForce_data();
    void eachChoiceTakesTheSettingsInForce();
    void aSettingTheOpenLineRefusesClosesIt();
    void aBoxTheLineCannotTakeHoldsUntilItChanges();
    void anUnguardedFailureEscapesAndChangesNoWish_data();
    void anUnguardedFailureEscapesAndChangesNoWish();
    void chosenLinesHoldAtEveryOpening();
    void aBreakEndsByItself();
    void aLineThatCannotBeSetIsToldOnce_data();
    void aLineThatCannotBeSetIsToldOnce();
    void aLineThatFailsAtAnOpeningIsTold_data();
    void aLineThatFailsAtAnOpeningIsTold();
    void inputsAreReadOnlyWhileLookedAt();
    void droppingReceivedBytes_data();
    void droppingReceivedBytes();
    void thePickedDeviceIsWaitedForNeverReplaced_data();
    void thePickedDeviceIsWaitedForNeverReplaced();
};

void tst_PortSession::openButtonTogglesTheWish()
{
    Session s;
    QVERIFY(s.port->portOpen());
    QCOMPARE(s.session.state(), PortState::Open);
    QVERIFY(s.states.isEmpty()); // an opening that succeeds changes no wish
    s.session.chooseBaud(19200);

    s.session.toggleWanted();
    QCOMPARE(s.announced(), QStringList { u"closed"_s });
    QCOMPARE(s.session.state(), PortState::Closed);
    QVERIFY(!s.port->portOpen());

    // Counted before the second toggle, so that mid() below leaves just the openings it causes.
    // The baud chosen earlier went to the open line and must now be used for the opening.
    const qsizetype openings = s.port->openedWith.size();
    s.session.toggleWanted();
    QCOMPARE(s.announced(), (QStringList { u"closed"_s, u"open"_s }));
    QCOMPARE(s.session.state(), PortState::Open);
    QVERIFY(s.port->portOpen());
    // Applied again: opened once.
    QCOMPARE(s.port->openedWith.mid(openings), QStringList(1, u"19200,N,8,1"_s));
    QVERIFY(s.refusals.isEmpty());
}

void tst_PortSession::aFailedOpeningLeavesThePortUnwanted_data()
{
    QTest::addColumn<bool>("wanted"); // before
    QTest::addColumn<QString>("action"); // "button", or the port chosen
    // "missing" port 3, every port "occupied", or a driver that "refuses" no parity
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QString>("message");

    const QStringList closed { u"closed"_s };
    QTest::newRow("missing port chosen") << true << u"3"_s << u"missing"_s << closed << kMissing;
    QTest::newRow("no port selected") << true << u"0"_s << u"missing"_s << closed << kMissing;
    QTest::newRow("occupied port reopened")
        << true << u"1"_s << u"occupied"_s << closed << kMissing;
    // The wish is announced before the opening is tried, hence "open" and then "closed" for one
    // press of the button.
    QTest::newRow("occupied port, open button")
        << false << u"button"_s << u"occupied"_s << QStringList { u"open"_s, u"closed"_s }
        << kMissing;
    // Reported although the user has the port closed; the lamp is told again.
    QTest::newRow("missing port chosen while not wanted")
        << false << u"3"_s << u"missing"_s << closed << kMissing;
    // Port 1 is picked again with the initial settings 9600,N,8,1; the driver then turns down the
    // N, and the message names it as the box does.
    QTest::newRow("refused setting")
        << true << u"1"_s << u"refuses"_s << closed << u"该串口不支持所选的校验位 NONE!请检查..."_s;
}

void tst_PortSession::aFailedOpeningLeavesThePortUnwanted()
{
    QFETCH(bool, wanted);
    QFETCH(QString, action);
    QFETCH(QString, failure);
    QFETCH(QStringList, announced);
    QFETCH(QString, message);
    // Opened before any failure is planted, so what is recorded belongs to the action under test.
    Session s;
    if (!wanted)
        s.unwant();
    if (failure == u"missing")
        s.port->missingPorts.insert(3);
    else if (failure == u"refuses")
        s.port->refusals.append({ RefusedSettingsError::Setting::Parity, u"N"_s });
    else
        s.port->failing.insert(u"open"_s);

    if (action == u"button")
        s.session.toggleWanted();
    else
        s.session.choosePort(quint8(action.toInt()));

    // The final "closed" must be the one announcement after the message. With "open" and "closed"
    // announced, one state had been recorded when the message came (2 - 1); with "closed" alone,
    // none had (1 - 1).
    QCOMPARE(s.announced(), announced);
    QCOMPARE(s.messages(), QStringList { message });
    // The message comes first; only then is the port shown closed.
    QCOMPARE(s.announcedAtMessage, QList<qsizetype> { announced.size() - 1 });
    QVERIFY(!s.session.portWanted());
    QCOMPARE(s.session.state(), PortState::Closed);
    QVERIFY(!s.port->portOpen());
}

void tst_PortSession::eachChoiceTakesTheSettingsInForce_data()
{
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("settings"); // in force after the choice
    QTest::addColumn<bool>("reopened"); // else set on the open line, if at all
    QTest::addColumn<bool>("refused");

    const QString initial = u"9600,N,8,1"_s;
    // A port picked is opened afresh, even the one open.
    QTest::newRow("port") << true << u"port"_s << u"2"_s << initial << true << false;
    QTest::newRow("same port") << true << u"port"_s << u"1"_s << initial << true << false;
    // The open line takes the rest without a close, so DTR and RTS do not pulse.
    QTest::newRow("baud") << true << u"baud"_s << u"115200"_s << u"115200,N,8,1"_s << false
                          << false;
    QTest::newRow("parity") << true << u"parity"_s << u"MARK"_s << u"9600,M,8,1"_s << false
                            << false;
    QTest::newRow("data bits") << true << u"data"_s << u"7"_s << u"9600,N,7,1"_s << false << false;
    QTest::newRow("stop bits") << true << u"stop"_s << u"2"_s << u"9600,N,8,2"_s << false << false;
    // The value is passed on even when unchanged: changedLive must hold 9600,N,8,1 once.
    QTest::newRow("same value again")
        << true << u"baud"_s << u"9600"_s << initial << false << false;
    // While the port is closed, a choice opens it once with the new settings and closes it again,
    // so a device that is absent or refuses them is noticed at once.
    QTest::newRow("not wanted") << false << u"baud"_s << u"4800"_s << u"4800,N,8,1"_s << true
                                << false;
    // A refused string leaves the old settings in force, and the line as it was.
    QTest::newRow("no baud") << true << u"baud"_s << QString() << initial << false << true;
    QTest::newRow("no parity") << true << u"parity"_s << QString() << initial << false << true;
    QTest::newRow("nine data bits") << true << u"data"_s << u"9"_s << initial << false << true;
    // The trial opening happens even after a refusal, but with the old settings, since 3 stop bits
    // never become the settings in force.
    QTest::newRow("refused, not wanted") << false << u"stop"_s << u"3"_s << initial << true << true;
}

void tst_PortSession::eachChoiceTakesTheSettingsInForce()
{
    QFETCH(bool, wanted);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, settings);
    QFETCH(bool, reopened);
    QFETCH(bool, refused);
    Session s;
    if (!wanted)
        s.unwant();
    // The session's own first opening is already in these counts, so the checks compare against
    // them instead of zero.
    const qsizetype openings = s.port->openedWith.size();
    const int closes = s.port->closeCount;

    s.choose(box, text);

    if (reopened) {
        QCOMPARE(s.port->openedWith.mid(openings), QStringList(1, settings));
        QVERIFY(s.port->changedLive.isEmpty());
    } else {
        QCOMPARE(s.port->openedWith.size(), openings);
        QCOMPARE(s.port->closeCount, closes);
        // A refused choice must not reach the line at all; an accepted one reaches it exactly
        // once, as the full settings string.
        QCOMPARE(s.port->changedLive, refused ? QStringList() : QStringList { settings });
    }
    QCOMPARE(s.port->settings(), settings);
    QCOMPARE(s.session.lineSettings(), SettingsString::parse(settings).value());
    QCOMPARE(s.port->commPort(), box == u"port" ? text.toInt() : 1);
    QCOMPARE(s.port->portOpen(), wanted);
    QCOMPARE(s.session.portWanted(), wanted);
    // Holds for the rows with an unwanted port too: the brief opening and closing is not
    // announced, as the wish has not changed.
    QVERIFY(s.states.isEmpty());
    QCOMPARE(s.messages(), refused ? QStringList { kBadSettings } : QStringList());
}

void tst_PortSession::aSettingTheOpenLineRefusesClosesIt()
{
    Session s;
    // Planted on an open port, so the refusal comes from a change to the live line and not from an
    // opening.
    s.port->refusals.append({ RefusedSettingsError::Setting::Parity, u"M"_s });
    s.session.chooseParity(LineSettings::Parity::Mark);
    // As an opening with it would: the message, then the port shown closed.
    QCOMPARE(s.messages(), QStringList { u"该串口不支持所选的校验位 MARK!请检查..."_s });
    QCOMPARE(s.announcedAtMessage, QList<qsizetype> { 0 });
    QCOMPARE(s.announced(), QStringList { u"closed"_s });
    QVERIFY(!s.port->portOpen());
    QVERIFY(!s.session.portWanted());
}

// The other boxes' choices are kept meanwhile, and go to the line with it.
void tst_PortSession::aBoxTheLineCannotTakeHoldsUntilItChanges()
{
    Session s;
    s.choose(u"baud"_s, QString());
    // EVEN is valid, but the settings are judged as a whole and the baud is still empty, so this
    // choice brings a second message and nothing is sent.
    s.choose(u"parity"_s, u"EVEN"_s);
    QCOMPARE(s.messages(), QStringList(2, kBadSettings));
    QVERIFY(s.port->changedLive.isEmpty());
    QCOMPARE(s.port->settings(), u"9600,N,8,1"_s);

    s.choose(u"baud"_s, u"19200"_s);
    QCOMPARE(s.messages().size(), 2);
    // One change carries both the new baud and the parity picked earlier.
    QCOMPARE(s.port->changedLive, QStringList { u"19200,E,8,1"_s });
    QVERIFY(s.port->portOpen());
    QVERIFY(s.states.isEmpty());
}

void tst_PortSession::anUnguardedFailureEscapesAndChangesNoWish_data()
{
    QTest::addColumn<QString>("failing"); // the component's call that throws
    QTest::addColumn<QString>("action");
    QTest::newRow("configure, port number") << u"setCommPort"_s << u"configure"_s;
    QTest::newRow("choice, port number") << u"setCommPort"_s << u"port"_s;
    QTest::newRow("choice, first close") << u"close"_s << u"port"_s;
}

void tst_PortSession::anUnguardedFailureEscapesAndChangesNoWish()
{
    QFETCH(QString, failing);
    QFETCH(QString, action);
    Session s;
    // The failure is an exception from the component outside an opening. The session lets it
    // through to the caller and does not turn it into a refused() message.
    s.port->failing.insert(failing);

    if (action == u"configure")
        QVERIFY_THROWS_EXCEPTION(AppError, s.session.configure());
    else if (action == u"port")
        QVERIFY_THROWS_EXCEPTION(AppError, s.session.choosePort(2));
    else
        QVERIFY_THROWS_EXCEPTION(AppError, s.session.chooseBaud(1200));

    QVERIFY(s.states.isEmpty());
    QVERIFY(s.refusals.isEmpty());
    // The wish has to survive the exception: with it gone, the choice below would only open the
    // port and close it again.
    QVERIFY(s.session.portWanted());

    // The next choice that gets through opens the port again.
    s.port->failing.clear();
    s.session.chooseBaud(1200);
    QVERIFY(s.port->portOpen());
    QCOMPARE(s.port->settings(), u"1200,N,8,1"_s);
}

void tst_PortSession::chosenLinesHoldAtEveryOpening()
{
    Session s;
    QSignalSpy shown(&s.session, &PortSession::lineSignalsChanged);
    s.session.lineSignals().setDtr(false);
    // Choosing one line writes both, DTR first, so the last two events show the new DTR and the
    // unchanged RTS.
    QCOMPARE(s.port->lineEvents.mid(s.port->lineEvents.size() - 2),
             QStringList({ u"DTR off"_s, u"RTS on"_s }));
    QCOMPARE(shown.count(), 1);
    // Leaves the opening made by the constructor out of the comparison below.
    const qsizetype before = s.port->linesAtOpen.size();

    s.session.chooseBaud(115200); // no opening
    s.session.choosePort(1); // opened afresh
    s.session.dropReceived(); // closed and opened
    s.port->loseDevice();
    s.port->returnDevice();
    // The session reopens a returned device from the event loop, so the test has to wait here;
    // toggling earlier would meet a port that is still missing.
    QTRY_VERIFY(s.port->portOpen());
    s.session.toggleWanted();
    s.session.lineSignals().setRts(false); // chosen while closed: for the next opening
    s.session.toggleWanted(); // opened afresh

    // The four openings are the port picked again, the drop of received bytes, the device's return
    // and the second toggle.
    const QList<ControlLines> openings = s.port->linesAtOpen.mid(before);
    QCOMPARE(openings.size(), 4);
    for (qsizetype i = 0; i < openings.size(); ++i) {
        QVERIFY(!openings[i].dtr);
        // RTS was switched off just before the last opening, so indexes 0 to 2 still have it on
        // and index 3 has it off.
        QCOMPARE(openings[i].rts, i < 3);
    }
    QVERIFY(s.refusals.isEmpty());
}

void tst_PortSession::aBreakEndsByItself()
{
    Session s;
    QElapsedTimer clock;
    // Started before the break, so the time measured cannot be shorter than the break itself.
    clock.start();
    s.session.lineSignals().sendBreak();
    QVERIFY(s.session.lineSignals().breakRunning());
    s.session.lineSignals().sendBreak(); // one break at a time
    QCOMPARE(s.port->lineEvents.filter(u"break"_s), QStringList { u"break on"_s });
    QTRY_VERIFY(!s.session.lineSignals().breakRunning());
    // The 5 ms of slack allow for a timer that fires slightly early.
    QVERIFY(clock.elapsed() >= LineSignals::kBreakLength.count() - 5);
    QCOMPARE(s.port->lineEvents.filter(u"break"_s), QStringList({ u"break on"_s, u"break off"_s }));

    // A closed line takes no break.
    s.unwant();
    s.session.lineSignals().sendBreak();
    QVERIFY(!s.session.lineSignals().breakRunning());
    QCOMPARE(s.port->lineEvents.filter(u"break"_s).size(), 2);
}

void tst_PortSession::aLineThatCannotBeSetIsToldOnce_data()
{
    QTest::addColumn<bool>("hasLines");
    QTest::addColumn<QStringList>("messages");
    // The DTR failure is planted in this row too; a device without control lines must not bring it
    // up.
    QTest::newRow("a device without control lines: nothing fails") << false << QStringList();
    QTest::newRow("DTR fails") << true << QStringList { u"该串口无法设置 DTR 信号!请检查..."_s };
}

void tst_PortSession::aLineThatCannotBeSetIsToldOnce()
{
    QFETCH(bool, hasLines);
    QFETCH(QStringList, messages);
    Session s;
    s.port->hasControlLines = hasLines;
    s.port->failing.insert(u"DTR"_s);
    s.session.lineSignals().setDtr(false);
    QCOMPARE(s.messages(), messages);
    // Nor again at a reopening.
    s.session.dropReceived();
    // Once the break is over, the messages must still be the same.
    s.session.lineSignals().sendBreak();
    QTRY_VERIFY(!s.session.lineSignals().breakRunning());
    QCOMPARE(s.messages(), messages);
    // The choice is kept although the device never took it, so it still counts at later openings.
    QVERIFY(!s.session.lineSignals().controlLines().dtr);
    QCOMPARE(s.session.lineSignals().modemLines().has_value(), hasLines);
    QVERIFY(s.port->portOpen());
    QVERIFY(s.states.isEmpty());
}

void tst_PortSession::aLineThatFailsAtAnOpeningIsTold_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("DTR") << u"DTR"_s;
    // The test chooses only DTR, yet a failing RTS is told as well: an opening sets both lines.
    QTest::newRow("RTS") << u"RTS"_s;
}

void tst_PortSession::aLineThatFailsAtAnOpeningIsTold()
{
    QFETCH(QString, line);
    Session s;
    // Succeeds, as nothing fails yet; the failure is planted afterwards, so it first shows at an
    // opening.
    s.session.lineSignals().setDtr(false);
    QVERIFY(s.refusals.isEmpty());
    s.port->failing.insert(line);

    s.session.dropReceived(); // closed and opened
    const QStringList told { u"该串口无法设置 %1 信号!请检查..."_s.arg(line) };
    QCOMPARE(s.messages(), told);
    // The opening stands; the same failure is not told again at the next.
    QVERIFY(s.port->portOpen());
    s.session.dropReceived();
    s.port->loseDevice();
    s.port->returnDevice();
    QTRY_VERIFY(s.port->portOpen());
    QCOMPARE(s.messages(), told);
    // These come from losing the device and getting it back; Missing reads as "closed" in this
    // list. The two drops close and open the port without an announcement.
    QCOMPARE(s.announced(), (QStringList { u"closed"_s, u"open"_s }));
}

void tst_PortSession::inputsAreReadOnlyWhileLookedAt()
{
    Session s;
    QSignalSpy shown(&s.session, &PortSession::lineSignalsChanged);
    bool looking = true;
    // The session asks this callable whether anybody is looking, so changing the flag later is
    // enough to stop the reading.
    s.session.lineSignals().watchModemLines([&] { return looking; });
    s.port->inputs.cts = true;
    QTRY_COMPARE(shown.count(), 1);
    QVERIFY(s.session.lineSignals().modemLines()->cts);

    looking = false;
    s.port->inputs.dsr = true;
    // Three poll periods, time enough for a poll that wrongly went on to notice DSR.
    QTest::qWait(3 * int(LineSignals::kModemPoll.count()));
    QCOMPARE(shown.count(), 1);
}

void tst_PortSession::droppingReceivedBytes_data()
{
    QTest::addColumn<QString>("port"); // "open", "closed", or its device "lost"
    QTest::addColumn<int>("openings"); // of the component, by the drop
    QTest::newRow("open: closed and opened again") << u"open"_s << 1;
    QTest::newRow("closed") << u"closed"_s << 0;
    QTest::newRow("lost: the bytes kept are dropped") << u"lost"_s << 0;
}

void tst_PortSession::droppingReceivedBytes()
{
    QFETCH(QString, port);
    QFETCH(int, openings);
    Session s;
    // A setting other than the initial one, so that the reopening shows it was kept.
    s.session.chooseDataBits(7);
    s.port->feed("waiting"_ba);
    if (port == u"closed")
        s.unwant();
    else if (port == u"lost")
        s.port->loseDevice();
    const qsizetype before = s.port->openedWith.size();

    s.session.dropReceived();

    QCOMPARE(s.port->inBufferCount(), 0);
    QCOMPARE(s.port->portOpen(), port == u"open");
    // With 0 openings the expected list is empty, so the same line proves that a closed or lost
    // port is not opened by the drop.
    QCOMPARE(s.port->openedWith.mid(before), QStringList(openings, u"9600,N,7,1"_s));
    // A drop must not change the state: a lost port stays Missing and is still waited for.
    QCOMPARE(s.session.state(),
             port == u"closed"     ? PortState::Closed
                 : port == u"lost" ? PortState::Missing
                                   : PortState::Open);
}

void tst_PortSession::thePickedDeviceIsWaitedForNeverReplaced_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("open button") << u"button"_s;
    QTest::newRow("new baud while not wanted") << u"baud"_s;
    QTest::newRow("port picked again") << u"port"_s;
}

// COM1's device was fixed at start-up; then it goes away while the port is
// closed, and another device takes the name COM1.
void tst_PortSession::thePickedDeviceIsWaitedForNeverReplaced()
{
    QFETCH(QString, action);
    Session s;
    // The session holds on to the device found for COM1, not to the number; the rest of the test
    // rests on that difference.
    QCOMPARE(s.port->chosen.device.path, u"/dev/ttyFAKE1"_s);
    s.unwant();
    // From here COM1 leads to another device, while the one chosen at the start is absent.
    s.port->devices[0].path = u"/dev/ttyOTHER"_s;

    if (action == u"button") {
        s.session.toggleWanted();
        // Wanted, and waited for: no message, nothing else opened.
        QCOMPARE(s.session.state(), PortState::Missing);
        QVERIFY(!s.port->portOpen());
        QVERIFY(s.refusals.isEmpty());
        s.port->returnDevice();
        // The state follows from the event loop after the device is back, without another press of
        // the button.
        QTRY_COMPARE(s.session.state(), PortState::Open);
        QVERIFY(s.port->portOpen());
    } else if (action == u"baud") {
        // Not wanted: told at once, as for a port that does not exist.
        s.session.chooseBaud(4800);
        QCOMPARE(s.messages(), QStringList { kMissing });
        QCOMPARE(s.session.state(), PortState::Closed);
        // Closed and not Missing: a trial opening for an unwanted port does not leave the session
        // waiting for the device.
        QVERIFY(!s.port->deviceReturned());
    } else {
        // A pick works COM1 out again: opened and closed, as it is not wanted.
        const qsizetype openings = s.port->openedWith.size();
        // Picking the number is the one action here that looks the device up anew, so it may move
        // to /dev/ttyOTHER.
        s.session.choosePort(1);
        QCOMPARE(s.port->chosen.device.path, u"/dev/ttyOTHER"_s);
        QCOMPARE(s.port->openedWith.size(), openings + 1);
        QVERIFY(!s.port->portOpen());
        QVERIFY(s.refusals.isEmpty());
    }
}

// Breaks, polling and waiting for a device need a running event loop, so a core application is
// created, though no GUI.
QTEST_GUILESS_MAIN(tst_PortSession)
#include "tst_portsession.moc"
