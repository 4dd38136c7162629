#include "fakeserialport.h"
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ui/style.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);

// COM1 is a symbolic link to a pseudo-terminal, as /dev/serial/by-id links
// are to adapters: pulling closes the far end, plugging back points the link
// at a new pair.
struct Adapter
{
    Adapter()
    {
        link = dir.filePath(u"com1"_s);
        plug();
        mapPorts({ { 1, link } });
    }

    void pull() { pty->closeMaster(); }
    void plug()
    {
        pty = std::make_unique<PtyPair>();
        QFile::remove(link);
        QFile::link(pty->devicePath(), link);
    }

    QTemporaryDir dir;
    QString link;
    std::unique_ptr<PtyPair> pty;
};

// A new pair under the number of `path`, which must be free: the kernel gives
// the lowest free number, so pairs are made until one gets it (or passes it:
// another program has it then). The pairs made on the way go to `held`,
// kept until the test ends.
std::unique_ptr<PtyPair> pairAt(const QString &path, std::vector<std::unique_ptr<PtyPair>> &held)
{
    const int wanted = path.section(u'/', -1).toInt();
    for (int tries = 0; tries < 64; ++tries) {
        auto pair = std::make_unique<PtyPair>();
        const int got = pair->devicePath().section(u'/', -1).toInt();
        if (got == wanted)
            return pair;
        held.push_back(std::move(pair));
        if (got > wanted)
            break;
    }
    return nullptr;
}

QString toolTipOf(QWidget *widget)
{
    const QPoint centre = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &help);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return tip;
}

// The first item of the menu a right click on the widget opens.
QString firstMenuItemOf(QWidget *widget)
{
    QString first;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            first = menu->actions().value(0)->text();
            menu->close();
        }
    });
    closer.start(20);
    const QPoint centre = widget->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &click);
    return first;
}

QByteArray letters(int n)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

} // namespace

// What real adapters do: go away and come back, refuse settings, take bytes
// slower than they are sent.
class tst_Adapters : public QObject
{
    Q_OBJECT

private slots:
    void pulledAndPluggedBack();
    void aPseudoTerminalIsNotTakenBackAtItsNumber_data();
    void aPseudoTerminalIsNotTakenBackAtItsNumber();
    void aPressWhileMissingSaysSoAndSendsNothing();
    void aFileSendPausesAndResumesAtTheRightByte();
    void closingWhileMissingStopsWaiting();
    void unsentBytesStayBounded_data();
    void unsentBytesStayBounded();
    void aPressAtTheBoundSaysSo();
    void refusedSettingsCloseThePort();
};

void tst_Adapters::pulledAndPluggedBack()
{
    Adapter adapter;
    ScriptedDesktop desktop;
    TForm1 form;
    Ui::TForm1 &ui = form.ui();
    QVERIFY(form.MSComm1().portOpen());

    adapter.pty->write("before\n");
    QTRY_COMPARE(form.receiver().area().lines(), (QStringList { u"before"_s, QString() }));
    adapter.pty->write("kept");
    QTRY_COMPARE(form.MSComm1().inBufferCount() + form.receivedBytesShown(), quint64(11));
    adapter.pull();

    QTRY_COMPARE(form.portSession().state(), PortState::Missing);
    QVERIFY(!form.MSComm1().portOpen());
    QCOMPARE(ui.U_Status->fill(), Style::kLampMissing);
    QVERIFY(ui.U_Status->fill() != kRed && ui.U_Status->fill() != kBlack);
    QCOMPARE(ui.U_OPEN->text(), u"关闭串口"_s);
    QVERIFY(desktop.messages.isEmpty());
    // What came before the pull is shown, not lost.
    QTRY_COMPARE(form.receiver().area().lines(), (QStringList { u"before"_s, u"kept"_s }));

    adapter.plug();
    QTRY_COMPARE(form.portSession().state(), PortState::Open);
    QVERIFY(form.MSComm1().portOpen());
    QCOMPARE(ui.U_Status->fill(), kRed);
    QCOMPARE(form.MSComm1().settings(), u"9600,N,8,1"_s);
    adapter.pty->write("+after");
    QTRY_COMPARE(form.receiver().area().lines(), (QStringList { u"before"_s, u"kept+after"_s }));
    ui.Send_Box->setPlainText(u"hi"_s);
    ui.Send_Button->click();
    QByteArray echo;
    QTRY_COMPARE(echo += adapter.pty->readAvailable(0), "hi"_ba);
    QVERIFY(desktop.messages.isEmpty());
}

void tst_Adapters::aPseudoTerminalIsNotTakenBackAtItsNumber_data()
{
    QTest::addColumn<bool>("viaLink");
    QTest::newRow("its path") << false;
    QTest::newRow("a link left pointing at it") << true;
}

// The far end closes, the pair goes, and the next pair made gets its number:
// someone else's terminal, which only the user may open.
void tst_Adapters::aPseudoTerminalIsNotTakenBackAtItsNumber()
{
    QFETCH(bool, viaLink);
    std::vector<std::unique_ptr<PtyPair>> held;
    std::unique_ptr<PtyPair> newcomer;
    auto pty = std::make_unique<PtyPair>();
    const QString number = pty->devicePath();
    QTemporaryDir dir;
    const QString link = dir.filePath(u"com1"_s);
    QVERIFY(QFile::link(number, link));
    mapPorts({ { 1, viaLink ? link : number } });
    ScriptedDesktop desktop;
    TForm1 form;
    QVERIFY(form.MSComm1().portOpen());

    pty->closeMaster();
    QTRY_COMPARE(form.portSession().state(), PortState::Missing);
    pty.reset();
    newcomer = pairAt(number, held);
    if (!newcomer)
        QSKIP("another program took the number meanwhile");

    QTest::qWait(3000);
    QCOMPARE(form.portSession().state(), PortState::Missing);
    QVERIFY(!form.MSComm1().portOpen());
    QCOMPARE(form.ui().U_Status->fill(), Style::kLampMissing);
    const QString tip = toolTipOf(form.ui().U_Status);
    QVERIFY2(tip.contains(u"不会自动重新打开"_s), qPrintable(tip));
    // Why, in the tooltip and at the top of the lamp's menu.
    QVERIFY2(tip.contains(u"已是另一个伪终端"_s), qPrintable(tip));
    const QString first = firstMenuItemOf(form.ui().U_Status);
    QVERIFY2(first.contains(u"已是另一个伪终端"_s), qPrintable(first));
    // A new setting is no opening by the user: still nothing.
    form.ui().U_Bond->pick(8); // 19200
    QCOMPARE(form.portSession().state(), PortState::Missing);
    QVERIFY(!form.MSComm1().portOpen());
    QVERIFY(desktop.messages.isEmpty());
    // A press says the device is gone, not that it is waited for.
    form.ui().Send_Box->setPlainText(u"x"_s);
    form.ui().Send_Button->click();
    QCOMPARE(desktop.messages.size(), 1);
    QVERIFY2(desktop.messages[0].text.contains(u"设备已关闭"_s),
             qPrintable(desktop.messages[0].text));
    QVERIFY(!desktop.messages[0].text.contains(u"等待"_s));
    desktop.messages.clear();
    form.ui().S_Clear->click();

    // Closed and opened by hand: what the path names now.
    form.ui().U_OPEN->click();
    QCOMPARE(form.portSession().state(), PortState::Closed);
    form.ui().U_OPEN->click();
    QCOMPARE(form.portSession().state(), PortState::Open);
    QVERIFY(form.MSComm1().portOpen());
    QCOMPARE(form.MSComm1().settings(), u"19200,N,8,1"_s);
    newcomer->write("hello\n");
    QTRY_COMPARE(form.receiver().area().lines(), (QStringList { u"hello"_s, QString() }));
    QVERIFY(desktop.messages.isEmpty());
}

void tst_Adapters::aPressWhileMissingSaysSoAndSendsNothing()
{
    Adapter adapter;
    ScriptedDesktop desktop;
    TForm1 form;
    Ui::TForm1 &ui = form.ui();
    ui.Send_Box->setPlainText(u"x"_s);
    ui.AutoSend_Time->setText(u"5"_s);
    ui.Auto_Send->click();
    QTRY_VERIFY(form.counters().txCount() > 0);
    adapter.pull();
    QTRY_COMPARE(form.portSession().state(), PortState::Missing);
    const quint64 sent = form.counters().txCount();

    ui.Send_Button->click();
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].title, u"系统错误"_s);
    QVERIFY2(desktop.messages[0].text.contains(adapter.link), qPrintable(desktop.messages[0].text));
    // The automatic send pauses without a word and without counting.
    QTest::qWait(100);
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(form.counters().txCount(), sent);

    adapter.plug();
    QTRY_COMPARE(form.portSession().state(), PortState::Open);
    QTRY_VERIFY(form.counters().txCount() > sent + 2);
    QCOMPARE(desktop.messages.size(), 1);
}

void tst_Adapters::aFileSendPausesAndResumesAtTheRightByte()
{
    Adapter adapter;
    ScriptedDesktop desktop;
    TForm1 form;
    Ui::TForm1 &ui = form.ui();
    const QString path = adapter.dir.filePath(u"send.txt"_s);
    const QByteArray content = letters(3000);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    desktop.fileAnswers << path;
    ui.Open_Filse->click();
    ui.Send_Files->click();

    QByteArray wire;
    QTRY_VERIFY((wire += adapter.pty->readAvailable(0)).size() > 100);
    adapter.pull();
    QTRY_COMPARE(form.portSession().state(), PortState::Missing);
    // What the line took before the pull, counted; the rest waits.
    const qint32 position = form.sendController().files().filePos();
    QTest::qWait(50);
    QCOMPARE(form.sendController().files().filePos(), position);
    QVERIFY(form.sendController().files().fileSending());

    adapter.plug();
    QTRY_VERIFY_WITH_TIMEOUT(!form.sendController().files().fileSending(), 10000);
    wire += adapter.pty->readAvailable(100);
    // Bytes queued but unsent when the device went are lost with it; every
    // byte after the position goes out once, in order.
    const qsizetype resumedAt = position - 1;
    QVERIFY(wire.endsWith(content.mid(resumedAt)));
    QVERIFY(content.startsWith(wire.left(wire.size() - (content.size() - resumedAt))));
    QVERIFY(desktop.messages.isEmpty());
}

void tst_Adapters::closingWhileMissingStopsWaiting()
{
    Adapter adapter;
    ScriptedDesktop desktop;
    TForm1 form;
    adapter.pull();
    QTRY_COMPARE(form.portSession().state(), PortState::Missing);
    form.ui().U_OPEN->click();
    QCOMPARE(form.portSession().state(), PortState::Closed);
    QCOMPARE(form.ui().U_Status->fill(), kBlack);
    QCOMPARE(form.ui().U_OPEN->text(), u"打开串口"_s);
    adapter.plug();
    QTest::qWait(2 * PortSession::kSearchInterval.count());
    QVERIFY(!form.MSComm1().portOpen());
}

void tst_Adapters::unsentBytesStayBounded_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("binary"); // the file sent as it is
    QTest::newRow("automatic send") << false << false;
    QTest::newRow("file send") << true << false;
    // Pieces of the bound itself, read from disk only as the line takes them.
    QTest::newRow("binary file send") << true << true;
}

void tst_Adapters::unsentBytesStayBounded()
{
    QFETCH(bool, file);
    QFETCH(bool, binary);
    ScriptedDesktop desktop;
    auto *port = new FakeSerialPort;
    port->stalled = true;
    TForm1 form(port);
    Ui::TForm1 &ui = form.ui();
    const QByteArray text = letters(4000);
    // A file streams 11 bytes a tick: a smaller bound is reached sooner.
    if (file && !binary)
        port->setOutBufferSize(500);
    QTemporaryDir dir;
    if (file) {
        const QString path = dir.filePath(u"big.txt"_s);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(letters(100000));
        out.close();
        desktop.fileAnswers << path;
        if (binary) {
            form.SendBinaryFileClick();
        } else {
            ui.Open_Filse->click();
            ui.Send_Files->click();
        }
    } else {
        ui.Send_Box->setPlainText(QString::fromLatin1(text));
        ui.AutoSend_Time->setText(u"1"_s);
        ui.Auto_Send->click();
    }
    int most = 0;
    for (int i = 0; i < 200; ++i) {
        QTest::qWait(1);
        most = std::max(most, port->outBufferCount());
    }
    QVERIFY2(most <= port->outBufferSize(), qPrintable(QString::number(most)));
    QVERIFY(most > port->outBufferSize() / 2);
    QVERIFY(desktop.messages.isEmpty());

    // What was counted is what reaches the device once it reads.
    const quint64 counted = form.counters().txCount();
    if (file) {
        QCOMPARE(quint64(port->outBufferCount()), counted);
        if (!binary)
            QCOMPARE(form.sendController().files().filePos(), qint32(counted) + 1);
    } else {
        QCOMPARE(quint64(port->outBufferCount()), counted * quint64(text.size()));
    }
    ui.Send_Files->isEnabled() && file ? ui.Send_Files->click() : ui.Auto_Send->click();
    port->drain();
    QCOMPARE(port->outBufferCount(), 0);
    QCOMPARE(quint64(port->written.size()), file ? counted : counted * quint64(text.size()));
}

void tst_Adapters::aPressAtTheBoundSaysSo()
{
    ScriptedDesktop desktop;
    auto *port = new FakeSerialPort;
    port->stalled = true;
    TForm1 form(port);
    Ui::TForm1 &ui = form.ui();
    // A press goes out whole when nothing waits, however long.
    ui.Send_Box->setPlainText(QString::fromLatin1(letters(20000)));
    ui.Send_Button->click();
    QCOMPARE(port->outBufferCount(), 20000);
    QCOMPARE(form.counters().txCount(), quint64(1));

    ui.Send_Button->click();
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].title, u"系统错误"_s);
    QCOMPARE(port->outBufferCount(), 20000);
    QCOMPARE(form.counters().txCount(), quint64(1));

    port->drain();
    ui.Send_Button->click();
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(form.counters().txCount(), quint64(2));
}

void tst_Adapters::refusedSettingsCloseThePort()
{
    ScriptedDesktop desktop;
    auto *port = new FakeSerialPort;
    port->refusals = { { RefusedSettingsError::Setting::Parity, u"M"_s } };
    TForm1 form(port);
    QVERIFY(port->portOpen());
    form.ui().U_Check->pick(4); // MARK
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].title, u"系统错误"_s);
    QVERIFY2(desktop.messages[0].text.contains(u"MARK"_s), qPrintable(desktop.messages[0].text));
    QVERIFY(!port->portOpen());
    QVERIFY(!form.portSession().portWanted());
    QCOMPARE(form.ui().U_Status->fill(), kBlack);
    QCOMPARE(form.ui().U_OPEN->text(), u"打开串口"_s);

    // On a pseudo-terminal, which has no line to set, it opens.
    port->pseudoTerminal = true;
    form.ui().U_OPEN->click();
    QVERIFY(port->portOpen());
    QCOMPARE(desktop.messages.size(), 1);
}

QTEST_MAIN(tst_Adapters)
#include "tst_adapters.moc"
