// DTR, RTS, the break and the modem inputs through the window. The system
// port runs on a pseudo-terminal that kervalo_modemlines (loaded with
// LD_PRELOAD) gives control lines while KERVALO_MODEM_LOG is set, and whose
// log tells every system call the program made for them.

#include "fakeserialport.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "serial/systemserialport.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoLines = u"该设备没有控制信号线"_s;

// One line of the library's log.
struct Call
{
    double ms = 0;
    QString fd;
    QString what;
    bool dtr = true;
    bool rts = true;
    bool brk = false;
};

// COM1 is a link to a pseudo-terminal, with or without control lines; pulling
// closes the far end, plugging back points the link at a new pair.
struct Line
{
    explicit Line(bool withLines)
    {
        link = dir.filePath(u"com1"_s);
        plug();
        mapPorts({ { 1, link } });
        if (withLines) {
            qputenv("KERVALO_MODEM_LOG", QFile::encodeName(dir.filePath(u"log"_s)));
            qputenv("KERVALO_MODEM_INPUTS", QFile::encodeName(dir.filePath(u"inputs"_s)));
        }
    }
    ~Line()
    {
        qunsetenv("KERVALO_MODEM_LOG");
        qunsetenv("KERVALO_MODEM_INPUTS");
    }

    void pull() { pty->closeMaster(); }
    void plug()
    {
        pty = std::make_unique<PtyPair>();
        QFile::remove(link);
        QFile::link(pty->devicePath(), link);
    }
    void setInputs(const QByteArray &words)
    {
        QFile file(dir.filePath(u"inputs"_s));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(words);
    }
    QList<Call> calls() const
    {
        QList<Call> out;
        QFile file(dir.filePath(u"log"_s));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        while (!file.atEnd()) {
            const QStringList f = QString::fromLatin1(file.readLine().trimmed()).split(u' ');
            if (f.size() != 6)
                continue;
            out << Call { f[0].toDouble(), f[1], f[2], f[3] == u"dtr=1", f[4] == u"rts=1",
                          f[5] == u"brk=1" };
        }
        return out;
    }
    speed_t speed() const
    {
        const int fd = ::open(QFile::encodeName(pty->devicePath()).constData(), O_RDWR | O_NOCTTY);
        termios tio {};
        ::tcgetattr(fd, &tio);
        ::close(fd);
        return ::cfgetospeed(&tio);
    }

    QTemporaryDir dir;
    QString link;
    std::unique_ptr<PtyPair> pty;
};

QAction *action(const TForm1 &form, const QString &text)
{
    const QList<QAction *> actions = form.ui().U_Status->actions();
    for (QAction *a : actions) {
        if (a->text().startsWith(text))
            return a;
    }
    return nullptr;
}

QString lampToolTip(TForm1 &form)
{
    QWidget *lamp = form.ui().U_Status;
    const QPoint at = lamp->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, lamp->mapToGlobal(at));
    QCoreApplication::sendEvent(lamp, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Opens the context menu of the widget as the Menu key does and hands the
// open menu to look, which must close it.
void withMenu(QWidget *widget, const std::function<void(QMenu *)> &look)
{
    QTimer::singleShot(0, widget, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu) {
            look(menu);
            menu->close();
        }
    });
    const QPoint at = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class tst_LineSignals : public QObject
{
    Q_OBJECT

private slots:
    void chosenLinesHoldAtEveryOpeningAndNoSettingReopens();
    void aBreakHoldsTheLineAQuarterSecond();
    void theInputsShowAndFollowAChange();
    void theMenuShowsTheLines_data();
    void theMenuShowsTheLines();
    void aLineThatCannotBeSetIsNamedOnce();
};

void tst_LineSignals::chosenLinesHoldAtEveryOpeningAndNoSettingReopens()
{
    Line line(true);
    ScriptedDesktop desktop;
    StartOptions start;
    start.rts = false; // --rts off
    // At each opening, what the line is left at once the opening is done.
    QList<Call> atOpenings;
    // Taken for an adapter, as a pseudo-terminal is not reopened by itself.
    SystemSerialPort::Host host;
    host.isPseudoTerminal = [](const QString &) {
        return false;
    };
    auto form = std::make_unique<TForm1>(new SystemSerialPort(host), start);
    const auto record = [&](bool open) {
        if (open)
            atOpenings << line.calls().constLast();
    };
    QVERIFY2(form->portSession().lineSignals().modemLines(), "kervalo_modemlines is not loaded");
    connect(&form->MSComm1(), &SerialPort::portOpenChanged, form.get(), record);
    // The start's own openings, before anything was connected.
    QVERIFY(!line.calls().constLast().rts);

    action(*form, u"DTR"_s)->trigger();
    QVERIFY(!line.calls().constLast().dtr);
    QVERIFY(!action(*form, u"DTR"_s)->isChecked());
    QVERIFY(!action(*form, u"RTS"_s)->isChecked());

    // Settings go to the open line: nothing closes, nothing opens, DTR stays off.
    const qsizetype before = line.calls().size();
    form->ui().U_Bond->pick(12);
    form->ui().U_Stop->pick(1);
    QCOMPARE(line.speed(), speed_t(B115200));
    QCOMPARE(form->MSComm1().settings(), u"115200,N,8,2"_s);
    QCOMPARE(line.calls().size(), before);
    QVERIFY(atOpenings.isEmpty());
    QVERIFY(form->MSComm1().portOpen());
    QVERIFY(desktop.messages.isEmpty());

    // Stopping the display reopens the line; a pulled line comes back.
    form->ui().T_Stop->click();
    form->ui().T_Stop->click();
    QCOMPARE(atOpenings.size(), 1);
    line.pull();
    QTRY_VERIFY(!form->MSComm1().portOpen());
    line.plug();
    QTRY_VERIFY(form->MSComm1().portOpen());
    QCOMPARE(atOpenings.size(), 2);
    // A port chosen again afresh: opened once.
    form->ui().U_OPEN->click();
    form->ui().U_OPEN->click();
    QCOMPARE(atOpenings.size(), 3);
    for (const Call &call : std::as_const(atOpenings)) {
        // A fresh descriptor starts with both high.
        QVERIFY2(!call.dtr && !call.rts, qPrintable(call.what));
    }
    QVERIFY(desktop.messages.isEmpty());
    form.reset();
}

void tst_LineSignals::aBreakHoldsTheLineAQuarterSecond()
{
    Line line(true);
    ScriptedDesktop desktop;
    TForm1 form;
    QAction *breakAction = action(form, u"发送中断信号"_s);
    QVERIFY(breakAction);
    breakAction->trigger();
    // The window goes on meanwhile; a second break waits for the first.
    QVERIFY(form.portSession().lineSignals().breakRunning());
    breakAction->trigger();
    QTRY_VERIFY(!form.portSession().lineSignals().breakRunning());

    QList<Call> breaks;
    for (const Call &call : line.calls()) {
        if (call.what.endsWith(u"BRK"_s))
            breaks << call;
    }
    QCOMPARE(breaks.size(), 2);
    QCOMPARE(breaks[0].what, u"TIOCSBRK"_s);
    QCOMPARE(breaks[1].what, u"TIOCCBRK"_s);
    const double held = breaks[1].ms - breaks[0].ms;
    QVERIFY2(held >= 245 && held < 600, qPrintable(QString::number(held)));
    QVERIFY(desktop.messages.isEmpty());
}

void tst_LineSignals::theInputsShowAndFollowAChange()
{
    Line line(true);
    line.setInputs("dsr");
    ScriptedDesktop desktop;
    TForm1 form;
    const QString tip = lampToolTip(form);
    QVERIFY2(tip.contains(u"CTS 低  DSR 高  DCD 低  RI 低"_s), qPrintable(tip));

    line.setInputs("cts dsr");
    QTRY_VERIFY2(QToolTip::text().contains(u"CTS 高  DSR 高"_s), qPrintable(QToolTip::text()));

    // Nobody looks: the inputs are no longer read.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QTest::qWait(2 * int(LineSignals::kModemPoll.count()));
    const auto reads = [&] {
        const QList<Call> calls = line.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const Call &c) { return c.what == u"TIOCMGET"_s; });
    };
    const auto seen = reads();
    QTest::qWait(3 * int(LineSignals::kModemPoll.count()));
    QCOMPARE(reads(), seen);
}

void tst_LineSignals::theMenuShowsTheLines_data()
{
    QTest::addColumn<bool>("withLines");
    QTest::newRow("control lines") << true;
    QTest::newRow("a plain pseudo-terminal") << false;
}

void tst_LineSignals::theMenuShowsTheLines()
{
    QFETCH(bool, withLines);
    Line line(withLines);
    line.setInputs("cts ri");
    ScriptedDesktop desktop;
    TForm1 form;
    // Nothing else changes without lines: open, the lamp red, no box.
    QVERIFY(form.MSComm1().portOpen());
    QCOMPARE(form.ui().U_Status->fill(), QColor(255, 0, 0));
    QVERIFY(desktop.messages.isEmpty());

    for (QWidget *widget :
         { static_cast<QWidget *>(form.ui().U_Status), static_cast<QWidget *>(form.ui().U_OPEN) }) {
        QStringList items;
        QStringList enabled;
        QStringList tips;
        QString changed;
        withMenu(widget, [&](QMenu *menu) {
            const QList<QAction *> actions = menu->actions();
            for (QAction *a : actions) {
                if (a->isSeparator())
                    continue;
                items << a->text();
                if (a->isEnabled())
                    enabled << a->text();
                tips << a->toolTip();
            }
            if (withLines) {
                // A change while the menu is open shows in it.
                line.setInputs("dsr");
                if (QTest::qWaitFor([&] { return actions.last()->text() == u"RI 低"_s; }))
                    changed = actions.at(actions.size() - 4)->text();
            }
        });
        if (withLines) {
            QCOMPARE(items,
                     QStringList({ u"DTR(&D)"_s, u"RTS(&R)"_s, u"发送中断信号(&B)"_s, u"CTS 高"_s,
                                   u"DSR 低"_s, u"DCD 低"_s, u"RI 高"_s }));
            QCOMPARE(enabled, QStringList({ u"DTR(&D)"_s, u"RTS(&R)"_s, u"发送中断信号(&B)"_s }));
            QCOMPARE(changed, u"CTS 低"_s);
            line.setInputs("cts ri");
        } else {
            QCOMPARE(items,
                     QStringList({ u"DTR(&D)"_s, u"RTS(&R)"_s, u"发送中断信号(&B)"_s, u"CTS"_s,
                                   u"DSR"_s, u"DCD"_s, u"RI"_s }));
            QVERIFY(enabled.isEmpty());
            QCOMPARE(tips, QStringList(items.size(), kNoLines));
        }
    }
    if (!withLines)
        QVERIFY2(lampToolTip(form).endsWith(kNoLines), qPrintable(QToolTip::text()));
    QToolTip::hideText();
    QVERIFY(desktop.messages.isEmpty());
}

void tst_LineSignals::aLineThatCannotBeSetIsNamedOnce()
{
    auto *port = new FakeSerialPort;
    port->failing.insert(u"RTS"_s);
    ScriptedDesktop desktop;
    TForm1 form(port);
    // The start's opening could not set it: told as from the menu.
    QCOMPARE(desktop.messages.size(), 1);
    QVERIFY2(desktop.messages[0].text.contains(u"RTS"_s), qPrintable(desktop.messages[0].text));
    action(form, u"RTS"_s)->trigger();
    QCOMPARE(desktop.messages.size(), 2);
    QCOMPARE(desktop.messages[1].title, u"系统错误"_s);
    QVERIFY2(desktop.messages[1].text.contains(u"RTS"_s), qPrintable(desktop.messages[1].text));
    // The port stays open and wanted.
    QVERIFY(port->portOpen());
    QCOMPARE(form.ui().U_Status->fill(), QColor(255, 0, 0));
    QVERIFY(!action(form, u"RTS"_s)->isChecked());
}

QTEST_MAIN(tst_LineSignals)
#include "tst_linesignals.moc"
