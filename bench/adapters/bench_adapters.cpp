// A line slower than the sender, and a device that went away, run in this
// process on the offscreen platform with COM1 on a pseudo-terminal reached
// through a symbolic link:
//  - automatic send of a 4000-character text every 1 ms into a far end that
//    reads nothing: resident memory at the start and at the end, the most
//    unsent bytes seen, and the sends counted;
//  - the far end closed (an adapter pulled): CPU of the process while the
//    window waits for the device.
//
//   bench_adapters [stalled-seconds=120] [missing-seconds=20]
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Runs the event loop for a while; unlike QTest::qWait it adds no wake-ups.
void run(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int stalledSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 120;
    const int missingSeconds = argc > 2 ? QByteArray(argv[2]).toInt() : 20;

    QTemporaryDir dir;
    const QString link = dir.filePath(u"com1"_s);
    PtyPair pty;
    QFile::link(pty.devicePath(), link);
    mapPorts({ { 1, link } });
    ScriptedDesktop desktop;
    TForm1 form;
    Ui::TForm1 &ui = form.ui();
    ui.Send_Box->setPlainText(QString(4000, u'x'));
    ui.AutoSend_Time->setText(u"1"_s);
    run(500);

    const double startMB = residentMB();
    const double startCpu = cpuSeconds();
    ui.Auto_Send->click();
    int mostUnsent = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < stalledSeconds * 1000) {
        run(100);
        mostUnsent = std::max(mostUnsent, form.MSComm1().outBufferCount());
    }
    const double stalledCpu = cpuSeconds() - startCpu;
    std::printf("stalled far end, automatic send of 4000 bytes every 1 ms for %d s:\n"
                "  RSS %.1f MB at the start, %.1f MB at the end; most unsent bytes %d "
                "(bound %d); sends counted %llu; CPU %.1f %% of a core\n",
                stalledSeconds, startMB, residentMB(), mostUnsent, form.MSComm1().outBufferSize(),
                qulonglong(form.counters().txCount()), 100 * stalledCpu / stalledSeconds);

    pty.closeMaster();
    run(1000);
    const bool missing = form.portSession().state() == PortState::Missing;
    const double missingStart = cpuSeconds();
    run(missingSeconds * 1000);
    const double missingCpu = cpuSeconds() - missingStart;
    std::printf("device missing for %d s (%s): CPU %.3f %% of a core, RSS %.1f MB, "
                "messages shown %lld\n",
                missingSeconds, missing ? "lamp amber, waiting" : "NOT in the missing state",
                100 * missingCpu / missingSeconds, residentMB(),
                qlonglong(desktop.messages.size()));
    return 0;
}
