// A virtual serial device for trying the program without hardware: a
// pseudo-terminal whose far end sends back every byte it receives.
//
//   kervalo-echo-device                  prints the device path, echoes until killed
//   kervalo-echo-device PROGRAM [ARGS]   runs PROGRAM with KERVALO_COM1 set to the
//                                        device and ends with it
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("kervalo-echo-device: pseudo-terminal");
        return 1;
    }
    const char *path = ptsname(master);
    // Holding the far side open keeps reads on the master from failing while
    // the program has the port closed; raw mode stops the kernel echoing too.
    const int slave = open(path, O_RDWR | O_NOCTTY);
    termios tio {};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        std::perror("kervalo-echo-device: device");
        return 1;
    }
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    pid_t child = -1;
    if (argc > 1) {
        std::fprintf(stderr, "Echo device on %s is COM1.\n", path);
        child = fork();
        if (child == 0) {
            close(master);
            close(slave);
            setenv("KERVALO_COM1", path, 1);
            execvp(argv[1], argv + 1);
            std::perror("kervalo-echo-device: exec");
            _exit(127);
        }
    } else {
        std::printf("%s\n", path);
        std::fflush(stdout);
    }

    char buffer[4096];
    int status = 0;
    while (!stopRequested) {
        if (child > 0 && waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        pollfd pfd { master, POLLIN, 0 };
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
