// Loaded with LD_PRELOAD: gives pseudo-terminal slaves the modem control
// lines they lack (the kernel answers ENOTTY), so a test sees the program's
// real system calls for DTR, RTS, a break and the inputs.
//
// It answers only while KERVALO_MODEM_LOG names a file, which gets a line
// for every call answered and every close of a descriptor that had lines:
//   <ms since boot> fd=<n> <TIOCMBIC|TIOCMBIS|TIOCMSET|TIOCMGET|TIOCSBRK|TIOCCBRK|close>
//   dtr=<0|1> rts=<0|1> brk=<0|1>
// KERVALO_MODEM_INPUTS names a file holding the inputs that are high, as
// words ("cts dsr"); read at every TIOCMGET.
// A descriptor's DTR and RTS start high, as the kernel raises them at an
// opening; closing it forgets them.

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr int kMaxFd = 4096;

struct Lines
{
    bool known = false;
    bool dtr = true;
    bool rts = true;
    bool brk = false;
};

std::mutex g_mutex;
Lines g_lines[kMaxFd];

bool isPtySlave(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || fd >= kMaxFd || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

void log(int fd, const char *what, const Lines &lines)
{
    const char *path = std::getenv("KERVALO_MODEM_LOG");
    if (!path || !*path)
        return;
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%.3f fd=%d %s dtr=%d rts=%d brk=%d\n",
                     double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6, fd, what,
                     lines.dtr ? 1 : 0, lines.rts ? 1 : 0, lines.brk ? 1 : 0);
        std::fclose(f);
    }
}

int inputs()
{
    const char *path = std::getenv("KERVALO_MODEM_INPUTS");
    if (!path || !*path)
        return 0;
    char text[128] = {};
    if (FILE *f = std::fopen(path, "r")) {
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        text[n] = 0;
        std::fclose(f);
    }
    int bits = 0;
    if (std::strstr(text, "cts"))
        bits |= TIOCM_CTS;
    if (std::strstr(text, "dsr"))
        bits |= TIOCM_DSR;
    if (std::strstr(text, "dcd"))
        bits |= TIOCM_CD;
    if (std::strstr(text, "ri"))
        bits |= TIOCM_RI;
    return bits;
}

template<typename F> F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    static const auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);

    const char *name = nullptr;
    switch (request) {
    case TIOCMGET:
        name = "TIOCMGET";
        break;
    case TIOCMSET:
        name = "TIOCMSET";
        break;
    case TIOCMBIS:
        name = "TIOCMBIS";
        break;
    case TIOCMBIC:
        name = "TIOCMBIC";
        break;
    case TIOCSBRK:
        name = "TIOCSBRK";
        break;
    case TIOCCBRK:
        name = "TIOCCBRK";
        break;
    default:
        return real(fd, request, arg);
    }
    const char *logPath = std::getenv("KERVALO_MODEM_LOG");
    if (!logPath || !*logPath || !isPtySlave(fd))
        return real(fd, request, arg);

    const std::lock_guard lock(g_mutex);
    Lines &lines = g_lines[fd];
    lines.known = true;
    // TIOCSBRK and TIOCCBRK take no argument: arg is whatever was there.
    const bool takesBits = request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    const int given = takesBits && arg ? *static_cast<const int *>(arg) : 0;
    switch (request) {
    case TIOCMGET:
        if (!arg) {
            errno = EFAULT;
            return -1;
        }
        *static_cast<int *>(arg) =
            inputs() | (lines.dtr ? TIOCM_DTR : 0) | (lines.rts ? TIOCM_RTS : 0);
        break;
    case TIOCMSET:
        lines.dtr = given & TIOCM_DTR;
        lines.rts = given & TIOCM_RTS;
        break;
    case TIOCMBIS:
    case TIOCMBIC:
        if (given & TIOCM_DTR)
            lines.dtr = request == TIOCMBIS;
        if (given & TIOCM_RTS)
            lines.rts = request == TIOCMBIS;
        break;
    case TIOCSBRK:
    case TIOCCBRK:
        lines.brk = request == TIOCSBRK;
        break;
    }
    log(fd, name, lines);
    return 0;
}

extern "C" int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    if (fd >= 0 && fd < kMaxFd) {
        const std::lock_guard lock(g_mutex);
        if (g_lines[fd].known) {
            log(fd, "close", g_lines[fd]);
            g_lines[fd] = Lines {};
        }
    }
    return real(fd);
}
