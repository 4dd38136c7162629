// The binary file send of the main window, run in this process on the
// offscreen platform with COM1 on a pseudo-terminal whose far end a thread
// reads: at full speed, and at a pace of 11520 bytes a second (115200 baud).
// Prints bytes per second on the line, the window thread's CPU and the
// process's resident memory before and at its highest during the send.
//
//   bench_binarysend [file-MiB=64] [slow-seconds=15]
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// RUSAGE_THREAD counts the calling thread alone, so run() must call this on the window's thread;
// the CPU of the draining thread then stays out of the figure.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory of this process now, in KiB.
long residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   5120 kB" loses its label, is trimmed and gives its first word,
    // 5120. The result is -1 when the file can't be opened or has no such line.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Reads the far end of the line, at full speed or at most bytesPerSecond.
class Drain
{
public:
    // A pace of 0 means full speed. The thread keeps a reference to pty, so the pair must outlive
    // this object; run() declares it first for that.
    Drain(PtyPair &pty, qint64 bytesPerSecond)
        : m_thread([this, &pty, bytesPerSecond] {
            const auto start = std::chrono::steady_clock::now();
            while (!m_stop) {
                if (bytesPerSecond > 0) {
                    const double elapsed =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    // The allowance is counted from the start, not from the last read, so time
                    // overslept is made up: at 11520 bytes a second, 0.5 s allows 5760 bytes, and
                    // with 5000 already read 760 remain.
                    const qint64 allowed = qint64(elapsed * double(bytesPerSecond)) - m_bytes;
                    if (allowed <= 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        continue;
                    }
                    m_bytes += pty.read(int(std::min<qint64>(allowed, 4096)), 20).size();
                } else {
                    m_bytes += pty.readAvailable(0).size();
                    // A short sleep between reads keeps the thread from spinning on an empty line.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        })
    { }
    ~Drain()
    {
        // The flag ends the loop at its next check, and the join must follow: the thread uses the
        // members, and destroying a joinable std::thread terminates the program.
        m_stop = true;
        m_thread.join();
    }
    qint64 bytes() const { return m_bytes; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_bytes = 0;
    // Declared last so that both atomics are initialised before the thread starts to use them.
    std::thread m_thread;
};

void run(const char *title, const QString &path, qint64 size, qint64 pace, int seconds)
{
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    ScriptedDesktop desktop;
    TForm1 form;
    form.show();
    Drain drain(pty, pace);
    // Taken once the window is shown and the drain runs, so the growth printed leaves out what
    // they had already taken.
    const long before = residentKiB();
    long highest = before;

    desktop.fileAnswers << path;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds(RUSAGE_THREAD);
    form.SendBinaryFileClick();
    QEventLoop loop;
    QTimer check;
    // The timer fires on the window's thread, so these checks are part of its measured CPU. Memory
    // is sampled every 50 ms; a shorter peak between two checks can be missed.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        highest = std::max(highest, residentKiB());
        if (!form.sendController().files().fileSending() || clock.elapsed() >= seconds * 1000)
            loop.quit();
    });
    check.start(50);
    loop.exec();
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds(RUSAGE_THREAD) - cpu0;
    const quint64 counted = form.counters().txCount();
    if (form.sendController().files().fileSending())
        form.ui().Send_Files->click();

    std::printf("%s\n", title);
    std::printf("  file                        %8lld bytes\n", qlonglong(size));
    std::printf("  sent in %5.1f s (TX)        %8llu bytes%s\n", wall, qulonglong(counted),
                qint64(counted) == size ? ", all" : "");
    // The rate uses what the far end has read, not the TX count, which can be ahead by whatever is
    // still buffered on the way.
    std::printf("  bytes per second            %8.0f\n", double(drain.bytes()) / wall);
    std::printf("  CPU, window thread          %8.1f %%\n", 100.0 * cpu / wall);
    std::printf("  resident memory             %8ld KiB before, %ld KiB at most (+%ld)\n", before,
                highest, highest - before);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform when QApplication is constructed, so this must come first. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Widening before the multiplication keeps large sizes from overflowing an int: 2048 MiB is
    // already 2147483648 bytes.
    const qint64 size = qint64(argc > 1 ? atoi(argv[1]) : 64) * 1024 * 1024;
    const int slowSeconds = argc > 2 ? atoi(argv[2]) : 15;

    QTemporaryDir dir;
    const QString path = dir.filePath(u"send.bin"_s);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same file content on each start of the benchmark.
        QRandomGenerator random(1);
        for (qint64 done = 0; done < size; done += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            f.write(block.left(std::min<qint64>(block.size(), size - done)));
        }
    }
    run("binary send, far end reading at full speed", path, size, 0, 600);
    // This run normally ends on time, not at the end of the file: 15 s at 11520 bytes a second is
    // about 172800 bytes of 64 MiB.
    run("binary send, far end reading 11520 bytes a second", path, size, 11520, slowSeconds);
    return 0;
}
