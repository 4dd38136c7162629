/*
 * Sends stored entries from the main window and checks the bytes that come out of a pty. The
 * fixture writes an entry file into a temporary configuration directory, points XDG_CONFIG_HOME at
 * it and then constructs the form, which loads the file. Tests start entries by shortcut, by
 * button or through the presenter, and play the device by writing replies into the pty. The rest
 * covers importing, damaged files, opening the window and saving edits.
 */
#include "ptypair.h"
#include "quicksend/quicksendmodel.h"
#include "scripteddesktop.h"
#include "ui/quicksendpresenter.h"
#include "ui/quicksendwindow.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Entries are numbered from 1 in the file but from 0 in the model, so [1] is row 0 and "send entry
// 1" in the last step sends the register request. Its six bytes go out as eight: CRC-16/Modbus is
// appended low byte first, here C5 CD.
const QByteArray kEntries = R"([1]
name=读保持寄存器
content=01 03 00 00 00 0A
format=hex
ending=none
checksum=crc16-modbus
key=F2
repeat=40

[2]
name=AT
key=Ctrl+3
step1=send text "AT" cr
step2=expect text "OK" 3000 stop
step3=wait 50
step4=send entry 1
)"_ba;

// The main window on COM1 = a pty, its quick sends read from a file of
// their own, and a desktop that answers its boxes.
struct QuickSendWindowFixture
{
    // The order matters. The variable must be set and the file written and closed before the form
    // is constructed, since the form reads it then; the port map must be there for the same
    // reason. The variable belongs to the whole process, so the destructor removes it again for
    // the next test.
    explicit QuickSendWindowFixture(const QByteArray &file = kEntries)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QDir(config.path()).mkpath(u"kervalo"_s);
        QFile out(path());
        if (out.open(QIODevice::WriteOnly))
            out.write(file);
        out.close();
        mapPorts({ { 1, pty.devicePath() } });
        form = std::make_unique<TForm1>();
        form->show();
    }
    ~QuickSendWindowFixture() { qunsetenv("XDG_CONFIG_HOME"); }

    // Built from this fixture's own directory and not from the environment, so it stays right
    // while a second fixture is alive and has changed the variable.
    QString path() const { return config.filePath(u"kervalo/quicksend.ini"_s); }
    QuickSendPresenter &quick() { return form->quickSendPresenter(); }
    QuickSendWindow &window() { return quick().window(); }
    bool active() { return QTest::qWaitForWindowActive(form.get()); }

    QByteArray wire(qsizetype count) { return pty.readWhileEventsRun(count, 3000); }

    QTemporaryDir config;
    PtyPair pty;
    ScriptedDesktop desktop;
    std::unique_ptr<TForm1> form;
};

} // namespace

class tst_QuickSend : public QObject
{
    Q_OBJECT

private slots:
    void anEntryByItsKeyGoesOutWithItsChecksum();
    void aRepeatSendsUntilStopped();
    void aSequenceSendsAndWaitsThroughTheWindow();
    void aDamagedImportKeepsTheEntries();
    void theWindowOpensFromTheSendAreaByKeyboard();
    void editsAreSaved();
};

void tst_QuickSend::anEntryByItsKeyGoesOutWithItsChecksum()
{
    QuickSendWindowFixture w;
    QVERIFY(w.active());
    QCOMPARE(w.quick().model().rowCount(), 2);
    const quint64 before = w.form->counters().txCount();

    QTest::keyClick(w.form.get(), Qt::Key_F2);
    QCOMPARE(w.wire(8).toHex(' '), "01 03 00 00 00 0a c5 cd"_ba);
    // The counter goes up by one for eight bytes: it counts sends.
    QCOMPARE(w.form->counters().txCount(), before + 1);
    // Kept among the recent sends as typed, in its format.
    const auto recent = w.form->sendController().recentSends().entries();
    QVERIFY(!recent.isEmpty());
    QCOMPARE(recent.first().text, u"01 03 00 00 00 0A"_s);
    QCOMPARE(recent.first().format, SendFormat::Hex);
    QVERIFY(w.desktop.messages.isEmpty());
}

void tst_QuickSend::aRepeatSendsUntilStopped()
{
    QuickSendWindowFixture w;
    w.quick().showQuickSend();
    w.window().setCurrentRow(0);
    QPushButton *repeat = nullptr;
    // The button is looked up by the beginning of its caption, "重复发送" (repeat send).
    for (QPushButton *b : w.window().findChildren<QPushButton *>())
        if (b->text().startsWith(u"重复发送"_s))
            repeat = b;
    QVERIFY(repeat);

    repeat->click();
    QVERIFY(w.quick().repeating(0));
    const QByteArray sent = w.wire(8 * 4);
    QCOMPARE(sent.size(), 8 * 4);
    QCOMPARE(sent.left(8).toHex(), "01030000000ac5cd"_ba);
    // Bytes 24 to 31 are the fourth frame. If it equals the first, the repeats are whole frames
    // with nothing lost or mixed in between.
    QCOMPARE(sent.mid(24), sent.left(8));

    w.window().stopButton()->click();
    QVERIFY(!w.quick().repeating(0));
    // Bytes already on their way when the stop came may still arrive, so they are drained first.
    // Only the longer silence after that shows the repeat has ended.
    QTest::qWait(60);
    w.pty.readAvailable(0);
    QTest::qWait(150);
    QCOMPARE(w.pty.readAvailable(0), QByteArray());

    // Closing the port stops a repeat as well.
    repeat->click();
    QVERIFY(w.quick().repeating(0));
    w.form->ui().U_OPEN->click();
    QVERIFY(!w.form->portSession().portWanted());
    QVERIFY(!w.quick().repeating(0));
}

void tst_QuickSend::aSequenceSendsAndWaitsThroughTheWindow()
{
    QuickSendWindowFixture w;
    QVERIFY(w.active());
    QSignalSpy finished(&w.quick().runner(), &SequenceRunner::finished);

    QTest::keyClick(w.form.get(), Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(w.wire(3), "AT\r"_ba);
    QVERIFY(w.quick().runner().isRunning());
    // "第 2 步" means step 2: the sequence has sent AT and now waits for the reply.
    QVERIFY2(w.window().status().contains(u"第 2 步"_s), qPrintable(w.window().status()));
    // The reply split across two arrivals, still shown in the receive area.
    w.pty.write("\r\nO");
    QTest::qWait(30);
    // Half of "OK" must not release the next step. The match has to span both arrivals, so only
    // the second write lets the sequence go on.
    QCOMPARE(w.pty.readAvailable(0), QByteArray());
    w.pty.write("K\r\n");
    QCOMPARE(w.wire(8).toHex(), "01030000000ac5cd"_ba);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0].at(0).value<SequenceRunner::End>(), SequenceRunner::End::Done);
    QTRY_VERIFY(w.form->ui().DISPLAY->toPlainText().contains(u"OK"_s));

    // Esc in the window stops one that waits.
    QuickSendEntry waiting = w.quick().model().entry(1);
    // Drops the step that sends entry 1. No reply is written this time, so the run stays at its
    // expect step until Esc ends it.
    waiting.steps.removeLast();
    QVERIFY(w.quick().model().setEntry(1, waiting));
    w.quick().sendEntry(1);
    QCOMPARE(w.wire(3), "AT\r"_ba);
    QTest::keyClick(&w.window(), Qt::Key_Escape);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished[1].at(0).value<SequenceRunner::End>(), SequenceRunner::End::Stopped);
}

void tst_QuickSend::aDamagedImportKeepsTheEntries()
{
    QuickSendWindowFixture w;
    const QList<QuickSendEntry> before = w.quick().model().entries();
    QTemporaryDir dir;
    const QString damaged = dir.filePath(u"damaged.ini"_s);
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[1]\nname=x\nformat=octal\n");
    file.close();

    // Queued beforehand as the answer to the file dialog that importEntries() opens.
    w.desktop.fileAnswers << damaged;
    w.quick().importEntries();
    QCOMPARE(w.desktop.messages.size(), 1);
    QVERIFY2(w.desktop.messages[0].text.contains(u"第3行"_s),
             qPrintable(w.desktop.messages[0].text));
    QCOMPARE(w.quick().model().entries(), before);

    // A damaged file at start-up is set aside, not overwritten by the next save.
    QuickSendWindowFixture again("[1]\nname=x\nformat=octal\n"_ba);
    QCOMPARE(again.quick().model().rowCount(), 0);
    QVERIFY(QFile::exists(again.path() + u".damaged"_s));
    QVERIFY2(again.window().status().contains(u"第3行"_s), qPrintable(again.window().status()));
}

void tst_QuickSend::theWindowOpensFromTheSendAreaByKeyboard()
{
    QuickSendWindowFixture w;
    QVERIFY(w.active());
    w.form->ui().Send_Box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.form->ui().Send_Box);
    // The menu may hold up the key click that opens it until it closes, so the key that picks its
    // item is scheduled before the menu appears.
    QTimer::singleShot(50, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_K);
    });
    QTest::keyClick(w.form->ui().Send_Box, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(w.window().isVisible());
    QVERIFY(!w.window().isModal());

    w.window().close();
    w.form->activateWindow();
    QVERIFY(w.active());
    w.form->ui().Send_Box->setFocus();
    QTest::keyClick(w.form->ui().Send_Box, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(w.window().isVisible());
}

void tst_QuickSend::editsAreSaved()
{
    QuickSendWindowFixture w;
    w.quick().showQuickSend();
    w.window().setCurrentRow(0);
    // The chooser shows what each checksum would append, as the content is typed.
    QLineEdit *content = w.window().contentEdit();
    content->clear();
    QTest::keyClicks(content, u"01 03 00 00 00 0A"_s);
    // The item is found by its checksum kind, because its text changes with the content.
    const int modbus = w.window().checksumChooser()->findData(int(ChecksumKind::Crc16Modbus));
    QVERIFY2(w.window().checksumChooser()->itemText(modbus).endsWith(u"C5 CD"_s),
             qPrintable(w.window().checksumChooser()->itemText(modbus)));
    QTest::keyClicks(content, u" 01"_s);
    QVERIFY(!w.window().checksumChooser()->itemText(modbus).endsWith(u"C5 CD"_s));
    // Enter commits the edit; the file is read back directly afterwards, so saving cannot wait for
    // the window to close.
    QTest::keyClick(content, Qt::Key_Return);

    QFile file(w.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("content=01 03 00 00 00 0A 01\n"));
}

QTEST_MAIN(tst_QuickSend)
#include "tst_quicksend.moc"
