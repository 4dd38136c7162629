// A virtual serial device for trying the program without hardware: a
// pseudo-terminal whose far end sends back every byte it receives.
//
//   kervalo-echo-device                  prints the device path, echoes until killed
//   kervalo-echo-device PROGRAM [ARGS]   runs PROGRAM with KERVALO_COM1 set to the
//                                        device and ends with it
#include "core/apperror.h"
#include "serial/pseudoterminal.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

// A volatile sig_atomic_t is a type a signal handler may portably write; the main loop polls it.
volatile sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

// Returns true only when all bytes are written. If 1000 of 4096 are accepted, the next pass starts
// 1000 bytes further on with 3096 left.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno != EINTR && errno != EAGAIN)
                return false;
            // Waits up to 200 ms for room instead of spinning; after a timeout the write is simply
            // tried again.
            pollfd pfd { fd, POLLOUT, 0 };
            poll(&pfd, 1, 200);
            continue;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    std::unique_ptr<PseudoTerminal> pty;
    try {
        pty = std::make_unique<PseudoTerminal>();
    } catch (const AppError &e) {
        std::fprintf(stderr, "kervalo-echo-device: %s\n", e.what());
        return 1;
    }
    const int master = pty->master();
    // Keeps the encoded name alive, since path points into its buffer.
    const QByteArray device = QFile::encodeName(pty->devicePath());
    const char *path = device.constData();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    pid_t child = -1;
    if (argc > 1) {
        std::fprintf(stderr, "Echo device on %s is COM1.\n", path);
        child = fork();
        if (child == 0) {
            setenv("KERVALO_COM1", path, 1);
            execvp(argv[1], argv + 1);
            std::perror("kervalo-echo-device: exec");
            // _exit skips the exit handlers and stdio buffers copied from the parent; 127 is the
            // shell's code for a command that could not be run.
            _exit(127);
        }
    } else {
        std::printf("%s\n", path);
        // Piped output is buffered, so a reader would otherwise wait for the path.
        std::fflush(stdout);
    }

    char buffer[4096];
    int status = 0;
    while (!stopRequested) {
        // WNOHANG yields 0 while the child runs. Its exit code is passed on; death by signal
        // becomes 1.
        if (child > 0 && waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        pollfd pfd { master, POLLIN, 0 };
        // The timeout bounds how long a finished child goes unnoticed.
        if (poll(&pfd, 1, 200) <= 0)
            continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0 && !writeAll(master, buffer, n))
            break;
    }
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    return 0;
}
