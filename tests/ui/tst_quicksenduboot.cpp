/*
 * Runs a stored sequence against real U-Boot on an emulated board: it waits for the autoboot
 * prompt, interrupts it with a space, asks for the version and checks the reply. The entry file,
 * the board and the port map are prepared before the form is constructed, since the form reads the
 * one and opens the other. The test is skipped where the emulator is not installed.
 */
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ubootboard.h"
#include "ui/quicksendpresenter.h"
#include "ui/quicksendwindow.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The bring-up sequence from the quick-send file, started by its key in the
// main window, against U-Boot on an emulated board.
class tst_QuickSendUBoot : public QObject
{
    Q_OBJECT

private slots:
    void theKeyStopsAutobootAndAsksVersion();
};

void tst_QuickSendUBoot::theKeyStopsAutobootAndAsksVersion()
{
    if (!UBootBoard::available())
        QSKIP("qemu-system-arm and u-boot-qemu are not installed (scripts/deps.sh)");

    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Declared before the form, so the variable is removed on every way out of the test, failed
    // checks included, and only after the form is gone.
    const auto unset = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    QDir(config.path()).mkpath(u"kervalo"_s);
    QFile file(config.filePath(u"kervalo/quicksend.ini"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"([1]
name=U-Boot version
key=F3
step1=expect text "Hit any key" 30000 stop
step2=send text " " none
step3=expect text "=> " 10000 stop
step4=send text "version" cr
step5=expect regex "U-Boot \d{4}\.\d\d" 10000 stop
)"_ba);
    file.close();

    UBootBoard board;
    const QString path = board.launch();
    QVERIFY(!path.isEmpty());

    mapPorts({ { 1, path } });
    ScriptedDesktop desktop;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(form.portSession().portWanted());
    QSignalSpy finished(&form.quickSendPresenter().runner(), &SequenceRunner::finished);

    // The sequence is started while the board is still held, so its first step is already
    // listening when the prompt comes. Started the other way round, the prompt could pass unseen.
    QTest::keyClick(&form, Qt::Key_F3);
    QVERIFY(form.quickSendPresenter().runner().isRunning());
    board.run();

    // The three expect steps may take 30000, 10000 and 10000 ms. The limit of 60000 lies above
    // their sum, so a step that times out ends the run itself and its reason is printed below.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY2(finished[0].at(0).value<SequenceRunner::End>() == SequenceRunner::End::Done,
             qPrintable(finished[0].at(1).toString()));
    // The receive area saw it all, and the autoboot never ran its command.
    QTRY_VERIFY(form.ui().DISPLAY->toPlainText().contains(u"U-Boot 20"_s));
    QVERIFY(!form.ui().DISPLAY->toPlainText().contains(u"starting USB"_s));
    // At least the space and the version command were sent.
    QVERIFY(form.counters().txCount() >= 2);
    QVERIFY(desktop.messages.isEmpty());
}

QTEST_MAIN(tst_QuickSendUBoot)
#include "tst_quicksenduboot.moc"
