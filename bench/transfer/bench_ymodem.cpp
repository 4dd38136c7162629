// YMODEM-1K send of 1 MiB over a pseudo-terminal pair: our sender against
// lrzsz's `sb -k`, each as a child process on the master side with `rb` on
// the slave side, in the same run. Prints time, throughput, CPU and peak RSS.
#include "transfer/protocoltransfer.h"
#include "transfer/xymodemsender.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

struct Result
{
    double seconds = 0;
    double cpu = 0; // of the sender
    long rssKiB = 0; // the sender's peak
    bool whole = false;
    int status = -1;
};

Result run(const QList<QByteArray> &sender, const QByteArray &from, const QString &to,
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

    QElapsedTimer clock;
    clock.start();
    const pid_t receiver = spawn({ "rb", "-q" }, slave, QFile::encodeName(to));
    const pid_t sending = spawn(sender, master, from);
    Result result;
    // The file is whole when rb ends. rb empties the line's output queue as
    // it exits, so on a pseudo-terminal its last ACK may never reach the
    // sender: the sender gets a second, then is stopped.
    waitpid(receiver, nullptr, 0);
    result.seconds = clock.nsecsElapsed() / 1e9;
    rusage usage {};
    int status = 0;
    for (int wait = 0; wait < 100 && wait4(sending, &status, WNOHANG, &usage) == 0; ++wait)
        ::usleep(10000);
    if (wait4(sending, &status, WNOHANG, &usage) == 0) {
        ::kill(sending, SIGTERM);
        wait4(sending, &status, 0, &usage);
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
    result.rssKiB = usage.ru_maxrss;
    QFile got(QDir(to).filePath(u"image.bin"_s));
    result.whole = got.open(QIODevice::ReadOnly) && got.readAll() == file;
    ::close(slave);
    ::close(master);
    return result;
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
    std::printf("YMODEM-1K, 1 MiB over a pseudo-terminal pair, rb on the far end\n");
    for (int round = 0; round < rounds; ++round) {
        const QString ours = dir.filePath(u"ours%1"_s.arg(round));
        const QString theirs = dir.filePath(u"sb%1"_s.arg(round));
        QDir().mkpath(ours);
        QDir().mkpath(theirs);
        print("kervalo", run({ self, "--ours", "image.bin" }, QFile::encodeName(from), ours, file));
        print("sb -k",
              run({ "sb", "-k", "-q", "image.bin" }, QFile::encodeName(from), theirs, file));
    }
    return 0;
}
