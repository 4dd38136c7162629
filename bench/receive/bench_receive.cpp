// The receive path against the line: a pseudo-terminal peer streams a known
// pattern into the main window (offscreen) and this prints, per case, bytes
// sent, shown and lost, the largest lag from a byte's sending to its showing,
// and the window's CPU as a share of one core. The reply case sends short
// replies after the line has been quiet, as a device answers a command, and
// its lag is the delay from a reply's arrival to the frame that shows it.
#include "ptypair.h"
#include "scripteddesktop.h"
#include "ui/drawstats.h"
#include "ui/receiveview.h"
#include "ui/tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <time.h>

using namespace Qt::Literals::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

struct Mark
{
    Clock::time_point at;
    quint64 bytes; // cumulative
};

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long residentKiB()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Text lines with GB2312 characters, a CR LF end and a running number.
QByteArray pattern(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 64);
    for (int n = 0; out.size() < size; ++n)
        out += QByteArray::number(n).rightJustified(7, '0')
            + " ABCDEFGHIJKLMNOPQRSTUVWXYZ \xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 0123456789\r\n";
    out.truncate(size);
    // A stream that ends inside a two-byte character leaves a lead byte that
    // waits, by design, for the line to go quiet: that would be its lag, not
    // the display's.
    qsizetype high = 0;
    while (high < out.size() && uchar(out[out.size() - 1 - high]) >= 0x81)
        ++high;
    if (high % 2 == 1)
        out.back() = ' ';
    return out;
}

struct Case
{
    const char *name;
    int mode; // 0 text, 1 hexadecimal
    bool autoClear;
    qsizetype bytes;
    int rate; // bytes a second; 0 as fast as the line takes them
    int replies = 0; // instead of a stream: this many replies after quiet
    std::chrono::milliseconds pieceGap {}; // a reply in pieces this far apart
};

struct Result
{
    quint64 sent = 0;
    quint64 shown = 0;
    double maxLagMs = 0;
    double p99LagMs = 0;
    double p50LagMs = 0;
    double seconds = 0;
    double cpuShare = 0;
    long rssBeforeKiB = 0;
    long rssAfterKiB = 0;
    double frames = 0; // a second
    double rowsDrawn = 0; // a second
};

Result run(const Case &c)
{
    Result r;
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    ScriptedDesktop desktop;
    auto form = std::make_unique<TForm1>();
    form->show();
    if (c.mode == 1)
        form->ui().T_TypeSet->click();
    if (!c.autoClear)
        form->ui().T_AutoClear->click();
    // With a capture running, every byte also goes to this file.
    const QString capture = qEnvironmentVariable("KERVALO_BENCH_CAPTURE");
    if (!capture.isEmpty())
        form->startCapture(capture, Capture::Form::Raw);
    // The receive area's line options: time stamps, and a cut after silence.
    if (qEnvironmentVariableIsSet("KERVALO_BENCH_TIMESTAMPS"))
        form->receiver().setTimestamps(true);
    if (const int gap = qEnvironmentVariableIntValue("KERVALO_BENCH_FRAME_GAP"); gap > 0)
        form->receiver().setFrameGap(std::chrono::milliseconds(gap));
    QCoreApplication::processEvents();

    std::vector<Mark> shownMarks;
    shownMarks.reserve(1 << 16);
    QObject::connect(form->ui().DISPLAY, &ReceiveView::shown, [&] {
        shownMarks.push_back({ Clock::now(), form->receivedBytesShown() });
    });

    const QByteArray data = pattern(c.replies > 0 ? qsizetype(c.replies) * 256 : c.bytes);
    std::vector<Mark> sentMarks;
    sentMarks.reserve(1 << 16);
    std::atomic<bool> done = false;
    std::atomic<quint64> sentTotal = 0;
    double peerCpu = 0;
    r.rssBeforeKiB = residentKiB();
    const qint64 framesBefore = DrawStats::total(DrawStats::Frames);
    const qint64 rowsBefore = DrawStats::total(DrawStats::RowsDrawn);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();

    std::thread peer([&] {
        const double cpu0 = threadCpuSeconds();
        qsizetype sent = 0;
        const auto t0 = Clock::now();
        std::mt19937 random(22);
        for (int n = 0; n < c.replies; ++n) {
            // 300 to 500 ms of quiet, then 30 to 200 bytes in one write.
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 201));
            const qsizetype first = sent;
            const qsizetype end = first + 30 + qsizetype(random() % 171);
            while (sent < end) {
                // An adapter hands a reply on in packets of up to 62 bytes.
                if (c.pieceGap.count() > 0 && sent != first)
                    std::this_thread::sleep_for(c.pieceGap);
                qsizetype size =
                    c.pieceGap.count() > 0 ? std::min<qsizetype>(end - sent, 62) : end - sent;
                // Whole characters only: a lead byte alone waits for the line
                // to go quiet by design, which is not the display's delay.
                qsizetype high = 0;
                while (high < size && uchar(data[sent + size - 1 - high]) >= 0x81)
                    ++high;
                size += high % 2;
                // Taken before the write, so that the delay counts all of it.
                const auto at = Clock::now();
                pty.write(data.mid(sent, size));
                sent += size;
                sentMarks.push_back({ at, quint64(sent) });
            }
        }
        while (c.replies == 0 && sent < data.size()) {
            qsizetype due = data.size();
            if (c.rate > 0) {
                const auto next = t0 + std::chrono::milliseconds(sent * 1000 / c.rate + 1);
                std::this_thread::sleep_until(next);
                due = std::min<qsizetype>(
                    data.size(),
                    qsizetype(std::chrono::duration<double>(Clock::now() - t0).count() * c.rate));
            }
            const qsizetype chunk = std::min<qsizetype>(due - sent, 4096);
            if (chunk <= 0)
                continue;
            pty.write(data.mid(sent, chunk));
            sent += chunk;
            sentMarks.push_back({ Clock::now(), quint64(sent) });
        }
        peerCpu = threadCpuSeconds() - cpu0;
        sentTotal = quint64(sent);
        done = true;
    });

    QEventLoop loop;
    QTimer check;
    QElapsedTimer settle;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!done)
            return;
        if (!settle.isValid())
            settle.start();
        if (form->receivedBytesShown() >= sentTotal || settle.hasExpired(5000))
            loop.quit();
    });
    check.start(50);
    loop.exec();
    peer.join();
    form->ui().DISPLAY->flush();
    shownMarks.push_back({ Clock::now(), form->receivedBytesShown() });

    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpuShare = (cpuSeconds(RUSAGE_SELF) - cpuBefore - peerCpu) / r.seconds;
    r.frames = double(DrawStats::total(DrawStats::Frames) - framesBefore) / r.seconds;
    r.rowsDrawn = double(DrawStats::total(DrawStats::RowsDrawn) - rowsBefore) / r.seconds;
    r.rssAfterKiB = residentKiB();
    r.sent = sentTotal;
    r.shown = form->receivedBytesShown();
    size_t s = 0;
    std::vector<double> lags;
    for (const Mark &m : sentMarks) {
        while (s < shownMarks.size() && shownMarks[s].bytes < m.bytes)
            ++s;
        if (s == shownMarks.size())
            break;
        lags.push_back(std::chrono::duration<double, std::milli>(shownMarks[s].at - m.at).count());
    }
    if (!lags.empty()) {
        std::sort(lags.begin(), lags.end());
        r.maxLagMs = lags.back();
        r.p99LagMs = lags[lags.size() * 99 / 100];
        r.p50LagMs = lags[lags.size() / 2];
    }
    return r;
}

double idleShare(int seconds)
{
    PtyPair pty;
    mapPorts({ { 1, pty.devicePath() } });
    ScriptedDesktop desktop;
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds(RUSAGE_SELF) - cpu0) / (double(t.elapsed()) / 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DrawStats::enable();
    // Seconds of the line-rate cases and of the idle case: 30 and 20 unless given.
    const int streamSeconds = argc > 1 ? atoi(argv[1]) : 30;
    const int idleSeconds = argc > 2 ? atoi(argv[2]) : 20;
    const int only = argc > 3 ? atoi(argv[3]) : 0; // 1-based case number, 0 for all
    const int rate = 11520; // 115200 baud, 8N1

    const Case cases[] = {
        { "115200 text, auto-clear on", 0, true, qsizetype(rate) * streamSeconds, rate },
        { "115200 text, auto-clear off", 0, false, qsizetype(rate) * streamSeconds, rate },
        { "115200 hex, auto-clear off", 1, false, qsizetype(rate) * streamSeconds, rate },
        { "5 MiB burst, text", 0, true, 5 << 20, 0 },
        { "50 MiB burst, text, auto-clear off", 0, false, 50 << 20, 0 },
        { "replies after quiet, text", 0, true, 0, 0, streamSeconds * 5 / 2 },
        { "replies in pieces 5 ms apart", 0, true, 0, 0, streamSeconds * 5 / 2,
          std::chrono::milliseconds(5) },
    };
    std::printf("%-36s %10s %10s %6s %9s %9s %9s %8s %7s %8s %8s %9s %9s\n", "case", "sent",
                "shown", "lost", "max lag", "p99 lag", "p50 lag", "MB/s", "CPU", "frames/s",
                "rows/s", "RSS in", "RSS out");
    int number = 0;
    for (const Case &c : cases) {
        if (only != 0 && ++number != only)
            continue;
        const Result r = run(c);
        std::printf(
            "%-36s %10llu %10llu %6lld %7.1fms %7.1fms %7.1fms %8.2f %6.1f%% %8.1f %8.0f %7ldMB "
            "%7ldMB\n",
            c.name, static_cast<unsigned long long>(r.sent),
            static_cast<unsigned long long>(r.shown),
            static_cast<long long>(r.sent) - static_cast<long long>(r.shown), r.maxLagMs,
            r.p99LagMs, r.p50LagMs, double(r.shown) / r.seconds / 1e6, r.cpuShare * 100, r.frames,
            r.rowsDrawn, r.rssBeforeKiB / 1024, r.rssAfterKiB / 1024);
        std::fflush(stdout);
    }
    if (only == 0)
        std::printf("idle %ds with the port open: CPU %.2f%%\n", idleSeconds,
                    idleShare(idleSeconds) * 100);
    return 0;
}
