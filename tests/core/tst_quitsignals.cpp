#include "capture/capture.h"
#include "core/quitsignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class tst_QuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void aSignalEndsTheLoopAndTheCaptureReachesItsFile_data();
    void aSignalEndsTheLoopAndTheCaptureReachesItsFile();
};

void tst_QuitSignals::aSignalEndsTheLoopAndTheCaptureReachesItsFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("inABoxBeforeTheLoop");
    // First: nothing has asked to quit before it. Each signal once: a second
    // one of a kind ends the process.
    QTest::newRow("SIGHUP in a box before the main loop") << SIGHUP << true;
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
}

// The program's shape: the capture lives around the event loop, and the
// signal ends the loop instead of the process. A message box shown while the
// window is made runs its own loop before the main one: the signal ends it,
// and main does not enter its loop.
void tst_QuitSignals::aSignalEndsTheLoopAndTheCaptureReachesItsFile()
{
    QFETCH(int, signal);
    QFETCH(bool, inABoxBeforeTheLoop);
    quitOnSignals();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"capture.log"_s);
    int exitCode = -1;
    {
        Capture capture;
        capture.start(path, Capture::Form::Raw);
        QTimer::singleShot(0, &capture, [&] {
            capture.take("taken before the signal\n", QDateTime::currentDateTime());
            std::raise(signal);
        });
        if (inABoxBeforeTheLoop) {
            QVERIFY(!quitRequested());
            QEventLoop box;
            // A lost signal fails the test instead of hanging it.
            QTimer::singleShot(10s, &box, [&] { box.exit(1); });
            exitCode = box.exec();
            QVERIFY(quitRequested());
        } else {
            QTimer::singleShot(10s, &capture, [] { QCoreApplication::exit(1); });
            exitCode = QCoreApplication::exec();
        }
    }
    QCOMPARE(exitCode, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "taken before the signal\n"_ba);
}

QTEST_GUILESS_MAIN(tst_QuitSignals)
#include "tst_quitsignals.moc"
