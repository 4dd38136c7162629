/*
 * Saves the receive area to real files in a temporary folder and compares their bytes. Data is fed
 * to a fake port, shown in the form and written by a click on T_Save or T_SaveAs, while the
 * scripted desktop supplies file names and keeps lists of dialogs and messages. In text mode the
 * file gives back the bytes received, except that a line feed without its CR gains one between
 * lines; number modes save the digits shown.
 */
#include "fakeserialport.h"
#include "scripteddesktop.h"
#include "ui/receiveview.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing file gives a text of its own, because an empty area must still produce a file, and an
// empty result would hide its absence.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The desktop is declared before the form, so it exists while the form is built and outlives it.
// The port pointer is set before the constructor body passes it on.
struct SaveWindow
{
    ScriptedDesktop desktop;
    FakeSerialPort *port = new FakeSerialPort;
    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;

    SaveWindow() { form = std::make_unique<TForm1>(port); }

    Ui::TForm1 &ui() { return form->ui(); }
    QString path(const QString &name) const { return dir.filePath(name); }

    bool receive(const QByteArray &bytes)
    {
        const quint64 target = form->receivedBytesShown() + quint64(bytes.size());
        port->feed(bytes);
        return QTest::qWaitFor([&] { return form->receivedBytesShown() == target; });
    }
};

} // namespace

class tst_ReceiveSave : public QObject
{
    Q_OBJECT

private slots:
    void fileHoldsTheArea_data();
    void fileHoldsTheArea();
    void typedTextIsSavedInGb2312();
    void saveAsksOnceSaveAsAlways();
    void cancelledDialogsWriteNothing();
    void aTargetThatCannotBeCreated();
    void aFailedWriteLeavesTheEarlierFile();
};

void tst_ReceiveSave::fileHoldsTheArea_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("file");

    auto row = [](const char *name, bool hex, const char *in, const QByteArray &out) {
        QTest::newRow(name) << hex << QByteArray::fromHex(in) << out;
    };
    // Lines are joined with CR LF. The final line feed opened an empty third line, which is why
    // the file ends in a line break.
    row("line feeds", false, "410a420a", QByteArray::fromHex("410d0a420d0a"));
    // A line that ends in its received CR takes LF alone; any other CR stays as it came.
    row("CR LF line ends", false, "410d0a420d0a43", QByteArray::fromHex("410d0a420d0a43"));
    row("CR LF at the end", false, "410d0a", QByteArray::fromHex("410d0a"));
    row("lone CRs and CR CR LF", false, "0d410d0d0a42", QByteArray::fromHex("0d410d0d0a42"));
    row("hexadecimal", true, "0102", "01  02  ");
    row("empty area", false, "", "");
    // The area holds one empty line, and without a second line there is nothing to join.
    row("only a line feed", false, "0a", "");
    // Lone lead bytes and the marks of control bytes turn back into the single bytes they came
    // from: the second B0 is followed directly by CR LF.
    row("characters, broken pairs, control bytes", false, "b0a10ab00a80017f81",
        QByteArray::fromHex("b0a10d0ab00d0a80017f81"));
}

void tst_ReceiveSave::fileHoldsTheArea()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, file);
    SaveWindow w;
    if (hex)
        w.ui().T_TypeSet->click();
    QVERIFY(w.receive(received));
    const QString path = w.path(u"RXData.txt"_s);
    w.desktop.fileAnswers << path;
    w.ui().T_SaveAs->click();
    QCOMPARE(fileBytes(path), file);
    QVERIFY(w.desktop.messages.isEmpty());
}

void tst_ReceiveSave::typedTextIsSavedInGb2312()
{
    SaveWindow w;
    QVERIFY(w.receive("A\n"));
    QTest::keyClicks(w.ui().DISPLAY, u"bc"_s);
    // The Chinese character has no key for keyClicks to press, so it is sent as an event that
    // carries only text. It is saved as D6 D0.
    QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, u"中"_s);
    QCoreApplication::sendEvent(w.ui().DISPLAY, &chinese);
    w.desktop.fileAnswers << w.path(u"typed.txt"_s);
    w.ui().T_Save->click();
    QCOMPARE(fileBytes(w.path(u"typed.txt"_s)), QByteArray::fromHex("410d0a6263d6d0"));
}

void tst_ReceiveSave::saveAsksOnceSaveAsAlways()
{
    SaveWindow w;
    QVERIFY(w.receive("one"));
    const QString first = w.path(u"first.txt"_s);
    const QString second = w.path(u"second.txt"_s);
    w.desktop.fileAnswers << first;
    w.ui().T_Save->click();
    QCOMPARE(w.desktop.fileDialogs.size(), 1);
    const Desktop::FileDialogSettings &asked = w.desktop.fileDialogs.first();
    QCOMPARE(asked.fileName, u"RXData"_s);
    QCOMPARE(asked.defaultSuffix, u"txt"_s);
    QCOMPARE(asked.filter, u"Text File(*.txt)|*.txt"_s);
    QVERIFY(w.form->saveTargetChosen());
    QCOMPARE(fileBytes(first), "one"_ba);

    // Later saves write at once and replace the file.
    QVERIFY(w.receive("\ntwo"));
    w.ui().T_Save->click();
    QCOMPARE(w.desktop.fileDialogs.size(), 1);
    QCOMPARE(fileBytes(first), "one\r\ntwo"_ba);

    // Save as asks, proposing the file last chosen, and becomes the target.
    w.desktop.fileAnswers << second;
    w.ui().T_SaveAs->click();
    QCOMPARE(w.desktop.fileDialogs.size(), 2);
    QCOMPARE(w.desktop.fileDialogs.last().fileName, first);
    QVERIFY(w.receive("!"));
    w.ui().T_Save->click();
    QCOMPARE(fileBytes(second), "one\r\ntwo!"_ba);
    QCOMPARE(fileBytes(first), "one\r\ntwo"_ba);
}

void tst_ReceiveSave::cancelledDialogsWriteNothing()
{
    SaveWindow w;
    QVERIFY(w.receive("data"));
    w.ui().T_Save->click(); // cancelled
    QVERIFY(!w.form->saveTargetChosen());
    w.ui().T_Save->click(); // asks again
    QCOMPARE(w.desktop.fileDialogs.size(), 2);

    const QString target = w.path(u"target.txt"_s);
    w.desktop.fileAnswers << target;
    w.ui().T_Save->click();
    w.ui().T_SaveAs->click(); // cancelled: the target stays
    QVERIFY(w.receive("+"));
    w.ui().T_Save->click();
    // Two cancelled saves, the save that chose the target and the cancelled save as make 4; the
    // last save asks nothing.
    QCOMPARE(w.desktop.fileDialogs.size(), 4);
    QCOMPARE(fileBytes(target), "data+"_ba);
    QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList { u"target.txt"_s });
}

void tst_ReceiveSave::aTargetThatCannotBeCreated()
{
    SaveWindow w;
    QVERIFY(w.receive("data"));
    const QString path = w.path(u"no/such/folder/RXData.txt"_s);
    w.desktop.fileAnswers << path;
    w.ui().T_Save->click();
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].text, u"Cannot create file %1"_s.arg(path));
    QCOMPARE(w.desktop.messages[0].title, QCoreApplication::applicationName());
    QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Error);
    // A target counts as chosen even when it could not be written.
    QVERIFY(w.form->saveTargetChosen());
    // The next save tries the same file without asking.
    w.ui().T_Save->click();
    QCOMPARE(w.desktop.fileDialogs.size(), 1);
    QCOMPARE(w.desktop.messages.size(), 2);
}

void tst_ReceiveSave::aFailedWriteLeavesTheEarlierFile()
{
    SaveWindow w;
    const QString path = w.path(u"RXData.txt"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    w.ui().T_AutoClear->click();
    QVERIFY(w.receive(QByteArray(1000, 'x')));
    QCOMPARE(w.ui().DISPLAY->area().lines().join(QString()).size(), 1000);
    // The file system refuses more than 100 bytes per file, as a full disk would.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, which a process may raise again up to the hard limit.
    // SIGXFSZ would end the process by default; ignored, it leaves the write to fail with an
    // error.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    w.desktop.fileAnswers << path;
    w.ui().T_SaveAs->click();
    // Restored before the checks below, since a failed check returns from the function and would
    // leave the limit on for the whole process. The limit goes before the signal handler, so no
    // write can meet it with the default action back in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].text, u"Cannot create file %1"_s.arg(path));
    QCOMPARE(fileBytes(path), "earlier"_ba);
    // No temporary or half-written file may be left beside the old one.
    QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList { u"RXData.txt"_s });
}

QTEST_MAIN(tst_ReceiveSave)
#include "tst_receivesave.moc"
