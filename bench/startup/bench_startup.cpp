// Start-up figures of the real program: time until its window is mapped,
// peak resident memory after start, and CPU over an idle stretch with the
// port open. COM1 is a pseudo-terminal; the screen is a private Xvfb.
//
//   bench_startup [runs=5] [idle-seconds=20]
#include "ptypair.h"
#include "xvfbserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// xdotool prints the ids of matching windows, so any output means the window is mapped. Each look
// starts a process, and the time that takes limits how finely the start-up can be measured.
bool windowMapped(const QString &display, qint64 pid)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    p.setProcessEnvironment(env);
    p.start(u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid) });
    p.waitForFinished(2000);
    return !p.readAllStandardOutput().trimmed().isEmpty();
}

// The colon is part of the match, so a longer name with the same beginning is not taken. The unit
// stays in the text, as in "5120 kB"; a missing file or field gives an empty string.
QString statusField(qint64 pid, const QString &field)
{
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field.toLatin1() + ':'))
            return QString::fromLatin1(line.mid(field.size() + 1)).simplified();
    }
    return {};
}

double cpuSeconds(qint64 pid)
{
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The command name stands in parentheses and may hold spaces, so counting starts after the
    // last ')'. The text there begins with a space, which makes field 0 empty and the state field
    // 1. With 100 clock ticks a second, 150 + 50 ticks give 2 s.
    const QList<QByteArray> fields = f.readAll().split(')').last().split(' ');
    // After the command: state is field 1; utime and stime are fields 12 and 13.
    return (fields.value(12).toDouble() + fields.value(13).toDouble()) / sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    const int idleSeconds = argc > 2 ? atoi(argv[2]) : 20;

    XvfbServer xvfb;
    if (!xvfb.isRunning()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    QList<double> startMs;
    QString peak;
    double idleCpu = 0;
    for (int run = 0; run < runs; ++run) {
        // Each run gets a new pair, declared before the process so that it is destroyed after it.
        PtyPair pty;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, xvfb.display());
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"KERVALO_COM1"_s, pty.devicePath());
        program.setProcessEnvironment(env);

        QElapsedTimer clock;
        // Started before the launch, so creating the process counts as start-up time.
        clock.start();
        program.start(QStringLiteral(KERVALO_BINARY), {});
        program.waitForStarted();
        // The wait ends after 20 s even without a window, and the time elapsed is recorded either
        // way.
        while (!windowMapped(xvfb.display(), program.processId()) && clock.elapsed() < 20000)
            QThread::msleep(2);
        startMs << clock.nsecsElapsed() / 1e6;

        if (run == runs - 1) {
            // Two seconds let the work of starting settle before the idle stretch is measured.
            QThread::sleep(2);
            peak = statusField(program.processId(), u"VmHWM"_s);
            const double before = cpuSeconds(program.processId());
            QThread::sleep(idleSeconds);
            // CPU seconds over wall seconds: 0.2 s used in 20 s is 1 % of one core.
            idleCpu = (cpuSeconds(program.processId()) - before) / idleSeconds * 100;
        }
        program.kill();
        // The program must be gone before its terminal closes and the next run starts.
        program.waitForFinished();
    }

    // Sorted, the first is the best and the last the worst. The median is the middle entry, index
    // 2 of 5; for an even count it is the upper of the two middle ones.
    std::sort(startMs.begin(), startMs.end());
    std::printf("command: %s %d %d\n", argv[0], runs, idleSeconds);
    std::printf(
        "start-up to mapped window: median %.0f ms, best %.0f ms, worst %.0f ms (%d runs)\n",
        startMs[startMs.size() / 2], startMs.first(), startMs.last(), runs);
    std::printf("peak resident after start: %s\n", qPrintable(peak));
    std::printf("idle CPU over %d s with the port open: %.2f %% of one core\n", idleSeconds,
                idleCpu);
    return 0;
}
