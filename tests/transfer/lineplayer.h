#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include "childprocess.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

// Plays one of our engines on the master side of a pseudo-terminal pair in a
// poll loop, the engine's timeout being the silence poll() waits for.
class LinePlayer
{
public:
    using Fault = std::function<QByteArray(QByteArray)>;

    explicit LinePlayer(int fd)
        : m_fd(fd)
    { }

    Fault fault; // applied to what we write
    // lrzsz empties its input (TCIFLUSH) right after each answer it writes:
    // a reply quicker than that is lost on a pseudo-terminal, where a real
    // line's turnaround would have kept it.
    std::chrono::microseconds turnaround { 2000 };

    // Plays until the engine ends, `limit` passes, or `stop` says so.
    template<class Engine>
    void play(Engine &engine, const QByteArray &first, const std::function<bool()> &stop = {},
              std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        give(first);
        QElapsedTimer clock;
        clock.start();
        qint64 silence = 0; // ms
        char buffer[4096];
        while (!engine.status().finished() && clock.elapsed() < limit.count()) {
            if (stop && stop())
                return;
            pollfd pfd { m_fd, POLLIN, 0 };
            if (::poll(&pfd, 1, kSlice) == 0) {
                silence += kSlice;
                if (silence >= engine.timeoutInterval().count()) {
                    silence = 0;
                    give(engine.timeout());
                }
                continue;
            }
            silence = 0;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                give(engine.feed(QByteArrayView(buffer, n)));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("the pseudo-terminal's master failed");
        }
    }

    void give(QByteArray bytes)
    {
        if (bytes.isEmpty())
            return;
        std::this_thread::sleep_for(turnaround);
        if (fault)
            bytes = fault(bytes);
        if (qEnvironmentVariableIsSet("TRACE"))
            fprintf(stderr, "out %s %lld\n", bytes.left(8).toHex().constData(),
                    qlonglong(bytes.size()));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw std::runtime_error("write to the pseudo-terminal's master failed");
            } else {
                pollfd pfd { m_fd, POLLOUT, 0 };
                ::poll(&pfd, 1, 100);
            }
        }
    }

private:
    static constexpr int kSlice = 50; // ms between looks at `stop`
    int m_fd;
};

// An lrzsz program on the slave side, working in `folder`; its stderr goes to
// `errors` for a failure's message.
inline void startFarEnd(QProcess &process, const QString &device, const QString &folder,
                        const QString &errors, const QString &program, const QStringList &arguments)
{
    endWithTest(process);
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(device);
    process.setStandardOutputFile(device);
    process.setStandardErrorFile(errors);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        throw std::runtime_error("cannot start lrzsz");
}
