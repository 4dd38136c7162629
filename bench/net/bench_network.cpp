// A burst from a device read three ways in one run: a local pseudo-terminal
// through the serial component, and the same kind of line served by ser2net
// on 127.0.0.1 over RFC 2217 and over raw TCP through NetworkLine. A thread
// writes the burst into the far end of the pseudo-terminal as fast as it
// goes. For each: the receive rate from the first byte to the last, the CPU
// of the receiving (main) thread and of ser2net, and the resident memory.
//
//   bench_network [MiB=5]
#include "net/networkline.h"
#include "ptypair.h"
#include "ser2netserver.h"
#include "serial/systemserialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double threadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the name in parentheses; utime and stime are 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble())
        / double(sysconf(_SC_CLK_TCK));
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

struct Result
{
    double seconds = 0;
    double cpu = 0;
    double serverCpu = 0;
    double rssMB = 0;
    qint64 arrivals = 0;
    bool intact = false;
};

// Writes the burst into the pty from a thread, and runs the event loop until
// `take` has given as many bytes (each time `arrived` is raised) or 60 s pass.
template<typename Source, typename Signal>
Result measure(PtyPair &pty, const QByteArray &burst, Source *source, Signal arrived,
               const std::function<QByteArray()> &take, qint64 serverPid)
{
    Result result;
    QByteArray received;
    received.reserve(burst.size());
    QElapsedTimer clock;
    QEventLoop loop;
    const QMetaObject::Connection reading = QObject::connect(source, arrived, &loop, [&] {
        if (!clock.isValid())
            clock.start();
        received += take();
        ++result.arrivals;
        if (received.size() >= burst.size())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double cpu0 = threadCpuSeconds();
    const double server0 = serverPid ? processCpuSeconds(serverPid) : 0;
    std::thread writer([&] { pty.write(burst); });
    loop.exec();
    result.seconds = clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0;
    result.cpu = threadCpuSeconds() - cpu0;
    result.serverCpu = serverPid ? processCpuSeconds(serverPid) - server0 : 0;
    writer.join();
    QObject::disconnect(reading);
    result.rssMB = residentMB();
    result.intact = received == burst;
    return result;
}

void print(const char *name, const Result &r, qsizetype bytes)
{
    const double perWakeup = r.arrivals ? double(bytes) / double(r.arrivals) : 0.0;
    std::printf("| %-22s | %8.1f | %7.2f | %7.2f | %6.1f | %8.0f | %s |\n", name,
                r.seconds > 0 ? double(bytes) / r.seconds / 1024 / 1024 : 0.0, r.cpu, r.serverCpu,
                r.rssMB, perWakeup, r.intact ? "yes" : "NO");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qsizetype mib = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    QByteArray burst(mib * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(1); // every byte value, 0xFF included
    for (char &c : burst)
        c = static_cast<char>(random.bounded(256));

    std::printf("%lld MiB burst; CPU in seconds, memory at the end\n\n",
                static_cast<long long>(mib));
    std::printf("| %-22s | %8s | %7s | %7s | %6s | %8s | %s |\n", "line", "MiB/s", "our CPU",
                "ser2net", "RSS MB", "B/wakeup", "intact");
    std::printf("|------------------------|----------|---------|---------|--------|----------|"
                "--------|\n");
    {
        PtyPair pty;
        mapPorts({ { 1, pty.devicePath() } });
        SystemSerialPort port;
        port.setCommPort(1);
        port.setLineSettings({ 115200, LineSettings::Parity::None, 8, 1 });
        port.setRThreshold(1);
        port.setPortOpen(true);
        print("local pty",
              measure(
                  pty, burst, &port, &SerialPort::comm, [&] { return port.input(); }, 0),
              burst.size());
    }
    for (const auto kind : { NetworkAddress::Kind::Rfc2217, NetworkAddress::Kind::Raw }) {
        PtyPair pty;
        Ser2NetServer server(pty.devicePath());
        if (!server.start()) {
            std::fprintf(stderr, "ser2net did not start\n");
            return 1;
        }
        const bool rfc2217 = kind == NetworkAddress::Kind::Rfc2217;
        NetworkLine line(
            { kind, u"127.0.0.1"_s, rfc2217 ? server.rfc2217Port() : server.rawPort() });
        QEventLoop wait;
        QObject::connect(&line, &NetworkLine::connected, &wait, &QEventLoop::quit);
        QObject::connect(&line, &NetworkLine::failed, &wait, &QEventLoop::quit);
        line.open();
        wait.exec();
        // ser2net opens the device once the connection is in; let it settle.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        print(rfc2217 ? "ser2net, rfc2217://" : "ser2net, socket://",
              measure(
                  pty, burst, &line, &NetworkLine::bytesArrived, [&] { return line.read(); },
                  server.pid()),
              burst.size());
    }
    return 0;
}
