// YMODEM-1K send of 1 MiB over a pseudo-terminal pair: our sender against
// lrzsz's `sb -k`, each as a child process on the master side with `rb` on
// the slave side, in the same run; then the same through a relay that paces
// both ways to 115200 baud. Prints time, throughput, CPU and peak RSS.
#include "transfer/protocoltransfer.h"
#include "transfer/xymodemsender.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kSize = 1 << 20;

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd pfd { fd, POLLOUT, 0 };
            ::poll(&pfd, 1, 100);
        }
    }
}

// Our sender on standard input and output: the master of the pair.
int sendOurs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    XyModemSender sender(XyModem::Variant::Ymodem, file, QFileInfo(path).fileName(), file.size());
    char buffer[4096];
    while (!sender.status().finished()) {
        pollfd pfd { 0, POLLIN, 0 };
        if (::poll(&pfd, 1, int(sender.timeoutInterval().count())) == 0) {
            writeAll(1, sender.timeout());
            continue;
        }
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return 3;
            continue;
        }
        // As the window answers: rb empties its input right after each
        // answer, so a quicker reply is lost on a pseudo-terminal and the
        // figure would measure rb's retries instead of the sender.
        const QByteArray reply = sender.feed(QByteArrayView(buffer, n));
        if (!reply.isEmpty()) {
            std::this_thread::sleep_for(kTurnaround);
            writeAll(1, reply);
        }
    }
    return sender.status().phase == TransferStatus::Phase::Done ? 0 : 1;
}

pid_t spawn(const QList<QByteArray> &argv, int fd, const QByteArray &cwd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    const QByteArray command = "cd '" + cwd + "' && exec \"$@\"";
    QList<QByteArray> shell { "/bin/sh", "-c", command, "sh" };
    shell += argv;
    std::vector<char *> args;
    for (QByteArray &a : shell)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, "/bin/sh", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Two pseudo-terminal pairs joined at their masters by a thread that passes
// each byte on no sooner than a serial line would: 10 bits a byte at `baud`,
// each way on its own. Each program gets a slave, as it would a serial
// device, and its settings (lrzsz turns on XON/XOFF) stay on its own side.
class PacedLine
{
public:
    explicit PacedLine(int baud)
        : m_byte(std::chrono::nanoseconds(10'000'000'000LL / baud))
    {
        for (Pair &pair : m_pairs) {
            pair.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            grantpt(pair.master);
            unlockpt(pair.master);
            pair.slave = ::open(ptsname(pair.master), O_RDWR | O_NOCTTY);
            termios tio {};
            tcgetattr(pair.slave, &tio);
            cfmakeraw(&tio);
            tcsetattr(pair.slave, TCSANOW, &tio);
        }
        m_thread = std::thread([this] { relay(); });
    }
    ~PacedLine()
    {
        m_stop = true;
        m_thread.join();
        for (const Pair &pair : m_pairs) {
            ::close(pair.slave);
            ::close(pair.master);
        }
    }
    PacedLine(const PacedLine &) = delete;
    PacedLine &operator=(const PacedLine &) = delete;

    int sending() const { return m_pairs[0].slave; }
    int receiving() const { return m_pairs[1].slave; }

private:
    using Clock = std::chrono::steady_clock;
    struct Pair
    {
        int master = -1;
        int slave = -1;
    };
    struct Way
    {
        int from;
        int to;
        QByteArray pending;
        Clock::time_point free {}; // when the line starts on the first pending byte
        Clock::time_point wrote {}; // the last burst
    };

    // A byte is passed on once the line would have carried it whole, in
    // bursts at most a millisecond apart so that the thread does not spin:
    // none comes early, a byte of a long run up to 1 ms late.
    void relay()
    {
        constexpr auto burst = std::chrono::milliseconds(1);
        Way ways[2] = { { m_pairs[0].master, m_pairs[1].master, {}, {}, {} },
                        { m_pairs[1].master, m_pairs[0].master, {}, {}, {} } };
        char buffer[4096];
        while (!m_stop) {
            auto now = Clock::now();
            auto wake = now + std::chrono::milliseconds(20);
            for (const Way &way : ways) {
                if (!way.pending.isEmpty())
                    wake = std::min(wake, std::max(way.free + m_byte, way.wrote + burst));
            }
            const auto wait = std::max(std::chrono::nanoseconds(0), wake - now);
            const timespec timeout { time_t(wait.count() / 1'000'000'000),
                                     long(wait.count() % 1'000'000'000) };
            pollfd pfd[2] = { { ways[0].from, POLLIN, 0 }, { ways[1].from, POLLIN, 0 } };
            ::ppoll(pfd, 2, &timeout, nullptr);
            now = Clock::now();
            for (Way &way : ways) {
                if (way.pending.isEmpty())
                    way.free = std::max(way.free, now); // an idle line starts at once
                ssize_t n;
                while ((n = ::read(way.from, buffer, sizeof buffer)) > 0)
                    way.pending.append(buffer, n);
                qsizetype due = 0;
                while (due < way.pending.size() && way.free + (due + 1) * m_byte <= now)
                    ++due;
                if (due == 0)
                    continue;
                const ssize_t written = ::write(way.to, way.pending.constData(), size_t(due));
                if (written > 0) {
                    way.pending.remove(0, written);
                    way.free += written * m_byte;
                    way.wrote = now;
                }
            }
        }
    }

    std::chrono::nanoseconds m_byte;
    Pair m_pairs[2];
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct Result
{
    double seconds = 0;
    double cpu = 0; // of the sender
    long rssKiB = 0; // the sender's peak, as last seen
    bool whole = false;
    int status = -1;
};

// The peak resident memory of what the process runs now (VmHWM), 0 once it
// has ended. wait4's ru_maxrss would count the benchmark's own memory too,
// which posix_spawn's child shares until its exec.
long peakKiB(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The sender on `sending`, rb on `receiving`.
Result run(const QList<QByteArray> &sender, const QByteArray &from, const QString &to,
           const QByteArray &file, int sending, int receiving)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t receiver = spawn({ "rb", "-q" }, receiving, QFile::encodeName(to));
    const pid_t sent = spawn(sender, sending, from);
    Result result;
    // The file is whole when rb ends. rb empties the line's output queue as
    // it exits, so on a pseudo-terminal its last ACK may never reach the
    // sender: the sender gets a second, then is stopped.
    while (waitpid(receiver, nullptr, WNOHANG) == 0) {
        result.rssKiB = std::max(result.rssKiB, peakKiB(sent));
        ::usleep(5000);
    }
    result.seconds = clock.nsecsElapsed() / 1e9;
    rusage usage {};
    int status = 0;
    for (int wait = 0; wait < 100 && wait4(sent, &status, WNOHANG, &usage) == 0; ++wait) {
        result.rssKiB = std::max(result.rssKiB, peakKiB(sent));
        ::usleep(10000);
    }
    if (wait4(sent, &status, WNOHANG, &usage) == 0) {
        ::kill(sent, SIGTERM);
        wait4(sent, &status, 0, &usage);
    }
    // As a shell shows it: 143 for one stopped by SIGTERM.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status)
        : WIFSIGNALED(status)         ? 128 + WTERMSIG(status)
                                      : -1;
    result.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
    QFile got(QDir(to).filePath(u"image.bin"_s));
    result.whole = got.open(QIODevice::ReadOnly) && got.readAll() == file;
    return result;
}

// One pseudo-terminal pair, at the speed of its kernel buffers.
Result runDirect(const QList<QByteArray> &sender, const QByteArray &from, const QString &to,
                 const QByteArray &file)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    termios tio {};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    const Result result = run(sender, from, to, file, master, slave);
    ::close(slave);
    ::close(master);
    return result;
}

Result runPaced(const QList<QByteArray> &sender, const QByteArray &from, const QString &to,
                const QByteArray &file)
{
    const PacedLine line(115200);
    return run(sender, from, to, file, line.sending(), line.receiving());
}

void print(const char *name, const Result &r)
{
    std::printf("%-22s %8.2f s %10.0f B/s %7.2f s CPU %8ld KiB  %s (status %d)\n", name, r.seconds,
                kSize / r.seconds, r.cpu, r.rssKiB, r.whole ? "whole" : "NOT WHOLE", r.status);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 3 && QByteArray(argv[1]) == "--ours")
        return sendOurs(QFile::decodeName(argv[2]));

    QTemporaryDir dir;
    QByteArray file(kSize, Qt::Uninitialized);
    QRandomGenerator random(29);
    for (char &c : file)
        c = char(random.bounded(256));
    const QString from = dir.filePath(u"from"_s);
    QDir().mkpath(from);
    QFile out(from + u"/image.bin"_s);
    out.open(QIODevice::WriteOnly);
    out.write(file);
    out.close();
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 3;
    const int pacedRounds = argc > 2 ? QByteArray(argv[2]).toInt() : 1;
    const auto compare = [&](const char *title, int count, auto runOne) {
        std::printf("%s\n", title);
        for (int round = 0; round < count; ++round) {
            const QString ours = dir.filePath(u"ours%1"_s.arg(round));
            const QString theirs = dir.filePath(u"sb%1"_s.arg(round));
            QDir(ours).removeRecursively();
            QDir(theirs).removeRecursively();
            QDir().mkpath(ours);
            QDir().mkpath(theirs);
            print("kervalo",
                  runOne({ self, "--ours", "image.bin" }, QFile::encodeName(from), ours, file));
            print("sb -k",
                  runOne({ "sb", "-k", "-q", "image.bin" }, QFile::encodeName(from), theirs, file));
        }
    };
    compare("YMODEM-1K, 1 MiB over a pseudo-terminal pair, rb on the far end", rounds, runDirect);
    compare("The same, paced to 115200 baud (10 bits a byte) both ways", pacedRounds, runPaced);
    return 0;
}
