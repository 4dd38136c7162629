// Send-side figures of the main window, run in this process on the offscreen
// platform with COM1 on a pseudo-terminal whose far end a thread drains:
//  - file send of a 1 MiB file: bytes per second on the line against the
//    design rate of eleven bytes per 1 ms tick, ticks per second delivered,
//    the longest gap between ticks, and the CPU of the window's thread;
//  - manual send of a 64 KiB send area: how long the press keeps the window
//    busy, and until the last byte is on the line.
//
//   bench_send [file-send-seconds=20 | full]
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kFileBytes = 1024 * 1024;
constexpr qsizetype kAreaBytes = 64 * 1024;

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Lines of 78 letters and CR LF, so that the file is the bytes on the line.
QByteArray text(qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        for (int i = 0; i < 78 && out.size() < size - 2; ++i)
            out.append(char('A' + (out.size() % 26)));
        out.append("\r\n");
    }
    out.truncate(size);
    return out;
}

// Counts what arrives at the far end of the line.
class Drain
{
public:
    explicit Drain(PtyPair &pty)
        : m_thread([this, &pty] {
            while (!m_stop)
                m_bytes += pty.read(1, 20).size();
        })
    { }
    ~Drain()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 bytes() const { return m_bytes; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_bytes = 0;
    std::thread m_thread;
};

// Runs the event loop, as the program idles in it, until done() or the time is up.
void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= timeoutMs)
            loop.quit();
    });
    check.start(10);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool full = argc > 1 && qstrcmp(argv[1], "full") == 0;
    const int seconds = argc > 1 && !full ? atoi(argv[1]) : 20;

    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    ScriptedDesktop desktop;
    TForm1 form;
    form.show();
    Ui::TForm1 &ui = form.ui();
    Drain drain(pty);

    QElapsedTimer clock;
    qint64 ticks = 0;
    qint64 firstTickNs = 0; // from the start to the end of the first tick
    qint64 longestGapNs = 0;
    qint64 lastTickNs = -1;
    // Connected after the window's own handler: each time is taken once a tick is done.
    QObject::connect(&form.Timer2(), &QTimer::timeout, &form, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTickNs >= 0)
            longestGapNs = qMax(longestGapNs, now - lastTickNs);
        else
            firstTickNs = now;
        lastTickNs = now;
        ++ticks;
    });
    const auto restart = [&] {
        ticks = 0;
        longestGapNs = 0;
        lastTickNs = -1;
        clock.restart();
    };

    // ---- Baseline: what the timer delivers when a tick does nothing ----------
    ui.AutoSend_Time->setText(u"1"_s);
    restart();
    ui.Auto_Send->click(); // the send area is empty
    waitFor([] { return false; }, 3000);
    ui.Auto_Send->click();
    const double baseWall = clock.nsecsElapsed() / 1e9;
    std::printf("baseline: automatic send of an empty area at 1 ms, %.0f s\n", baseWall);
    std::printf("  ticks per second            %8.0f  (design 1000)\n", ticks / baseWall);
    std::printf("  longest gap between ticks   %8.2f ms\n", longestGapNs / 1e6);

    // ---- File send -------------------------------------------------------
    QTemporaryDir dir;
    const QString path = dir.filePath(u"send.txt"_s);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text(kFileBytes)) != kFileBytes)
            return 1;
    }
    desktop.fileAnswers << path;
    clock.start();
    ui.Open_Filse->click();
    const double loadMs = clock.nsecsElapsed() / 1e6;

    const qint64 before = drain.bytes();
    const double cpuThread0 = cpuSeconds(RUSAGE_THREAD);
    const double cpuProcess0 = cpuSeconds(RUSAGE_SELF);
    restart();
    ui.Send_Files->click();
    waitFor(
        [&] {
            return !form.sendController().files().fileSending()
                || (!full && clock.elapsed() >= seconds * 1000);
        },
        full ? 3600 * 1000 : seconds * 1000 + 1000);
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpuThread = cpuSeconds(RUSAGE_THREAD) - cpuThread0;
    const double cpuProcess = cpuSeconds(RUSAGE_SELF) - cpuProcess0;
    const quint64 written = form.counters().txCount();
    if (form.sendController().files().fileSending())
        ui.Send_Files->click();
    waitFor([&] { return drain.bytes() - before >= qint64(written); }, 5000);
    const qint64 arrived = drain.bytes() - before;

    std::printf("file send of %lld bytes, %s\n", qlonglong(kFileBytes),
                full ? "to the end" : qPrintable(u"%1 s"_s.arg(seconds)));
    std::printf("  load into the send area     %8.1f ms\n", loadMs);
    std::printf("  bytes written (TX)          %8llu\n", qulonglong(written));
    std::printf("  bytes on the line           %8lld\n", qlonglong(arrived));
    std::printf("  bytes per second            %8.0f  (design 11000, %.1f %%)\n", arrived / wall,
                100.0 * arrived / wall / 11000.0);
    std::printf("  ticks per second            %8.0f  (design 1000)\n", ticks / wall);
    std::printf("  first tick (takes the text)  %7.2f ms after the start\n", firstTickNs / 1e6);
    std::printf("  longest gap between ticks   %8.2f ms\n", longestGapNs / 1e6);
    std::printf("  CPU, window thread          %8.1f %%\n", 100.0 * cpuThread / wall);
    std::printf("  CPU, whole process          %8.1f %%  (with the thread draining the pty)\n",
                100.0 * cpuProcess / wall);

    // ---- Manual send of 64 KiB ---------------------------------------------
    ui.S_Clear->click();
    ui.Send_Box->setPlainText(QString::fromLatin1(text(kAreaBytes)));
    const quint64 txBefore = form.counters().txCount();
    const qint64 lineBefore = drain.bytes();
    clock.restart();
    ui.Send_Button->click();
    const double pressMs = clock.nsecsElapsed() / 1e6;
    waitFor([&] { return drain.bytes() - lineBefore >= kAreaBytes; }, 10000);
    const double lineMs = clock.nsecsElapsed() / 1e6;
    std::printf("manual send of a %lld-byte send area (one press, TX +%llu)\n",
                qlonglong(kAreaBytes), qulonglong(form.counters().txCount() - txBefore));
    std::printf("  window busy in the press    %8.1f ms\n", pressMs);
    std::printf("  until the last byte arrived %8.1f ms  (%lld bytes)\n", lineMs,
                qlonglong(drain.bytes() - lineBefore));
    return 0;
}
