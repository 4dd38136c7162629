/*
 * Talks to the kernel about a serial line through termios and ioctl calls on a descriptor that the
 * caller opens, keeps and closes. No state is held here, so every answer is what the kernel says
 * at that moment. The last two functions take a path instead and only stat it, which follows links
 * and does not open the device. Where the platform lacks these calls, the functions do nothing and
 * return an empty, false or zero answer.
 */
#include "posixline.h"

#include "core/apperror.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <tuple>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

#ifdef Q_OS_UNIX
// The kernel's speed codes; a custom rate has none and is left to Qt's check.
constexpr std::pair<int, speed_t> kSpeedCodes[] = {
    { 50, B50 },           { 75, B75 },           { 110, B110 },         { 134, B134 },
    { 150, B150 },         { 200, B200 },         { 300, B300 },         { 600, B600 },
    { 1200, B1200 },       { 1800, B1800 },       { 2400, B2400 },       { 4800, B4800 },
    { 9600, B9600 },       { 19200, B19200 },     { 38400, B38400 },     { 57600, B57600 },
    { 115200, B115200 },   { 230400, B230400 },   { 460800, B460800 },
#ifdef Q_OS_LINUX
    { 500000, B500000 },   { 576000, B576000 },
#endif
    { 921600, B921600 },
#ifdef Q_OS_LINUX
    { 1000000, B1000000 }, { 1152000, B1152000 }, { 1500000, B1500000 }, { 2000000, B2000000 },
    { 2500000, B2500000 }, { 3000000, B3000000 }, { 3500000, B3500000 }, { 4000000, B4000000 },
#endif
};

std::optional<speed_t> speedCode(int baud)
{
    for (const auto &[rate, code] : kSpeedCodes) {
        if (rate == baud)
            return code;
    }
    return std::nullopt;
}

bool isSpeedCode(speed_t running)
{
    return std::ranges::any_of(kSpeedCodes,
                               [&](const auto &entry) { return entry.second == running; });
}

// Compares the parity flags with the choice. Mark is PARENB, PARODD and CMSPAR together, Space is
// the same without PARODD, and Odd and Even have CMSPAR clear. For None only PARENB matters, as
// the other two flags have no effect without it.
bool parityHeld(tcflag_t cflag, LineSettings::Parity parity)
{
    using Parity = LineSettings::Parity;
    const bool enabled = cflag & PARENB;
    const bool odd = cflag & PARODD;
    const bool stick = cflag & CMSPAR;
    return parity == Parity::None
        ? !enabled
        : enabled && odd == (parity == Parity::Odd || parity == Parity::Mark)
            && stick == (parity == Parity::Mark || parity == Parity::Space);
}

// What a device without modem control lines answers (a pseudo-terminal:
// ENOTTY; some USB adapters: EINVAL).
bool noControlLines(int error)
{
    return error == ENOTTY || error == EINVAL;
}
#endif

} // namespace

namespace PosixLine {

std::optional<RefusedSettingsError::Setting> refusedSetting(int fd, const LineSettings &asked)
{
    using Setting = RefusedSettingsError::Setting;
#ifdef Q_OS_UNIX
    termios tio {};
    // With no settings to read back there is nothing to compare, so no setting is reported as
    // refused.
    if (::tcgetattr(fd, &tio) != 0)
        return std::nullopt;

    const std::optional<speed_t> code = speedCode(asked.baud);
    const speed_t running = ::cfgetospeed(&tio);
    // Speeds are compared only when both have a code in the table. Asked for 115200 and running at
    // B9600, the line reports Baud; asked for 250000, which has no code, it goes on to the data
    // bits.
    if (code && isSpeedCode(running) && running != *code)
        return Setting::Baud;

    static constexpr tcflag_t sizes[] = { CS5, CS6, CS7, CS8 };
    // The index needs dataBits from 5 to 8: 8 picks sizes[3], which is CS8. CSIZE masks out the
    // other flags first.
    if ((tio.c_cflag & CSIZE) != sizes[asked.dataBits - 5])
        return Setting::DataBits;
    if (!parityHeld(tio.c_cflag, asked.parity))
        return Setting::Parity;
    if (bool(tio.c_cflag & CSTOPB) != (asked.stopBits == 2))
        return Setting::StopBits;
#else
    Q_UNUSED(fd);
    Q_UNUSED(asked);
#endif
    return std::nullopt;
}

bool setControlLines(int fd, const ControlLines &lines)
{
#ifdef Q_OS_UNIX
    // TIOCMBIS and TIOCMBIC change only the bits in the mask, so each line is set without
    // disturbing the other or needing a read first. DTR goes first; if it fails, RTS is not
    // touched.
    for (const auto &[bit, on, name] :
         { std::tuple(TIOCM_DTR, lines.dtr, "DTR"), std::tuple(TIOCM_RTS, lines.rts, "RTS") }) {
        // The request takes its mask through a pointer to int.
        const int bits = bit;
        if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
            continue;
        if (noControlLines(errno))
            return false;
        // When RTS is the one that fails, DTR already has its new state and is not put back.
        throw ControlLineError(QString::fromLatin1(name));
    }
    return true;
#else
    Q_UNUSED(fd);
    Q_UNUSED(lines);
    return false;
#endif
}

std::optional<ModemLines> modemLines(int fd)
{
#ifdef Q_OS_UNIX
    int bits = 0;
    // Any failure gives no answer, not just a device without these lines.
    if (::ioctl(fd, TIOCMGET, &bits) != 0)
        return std::nullopt;
    return ModemLines {
        .cts = (bits & TIOCM_CTS) != 0,
        .dsr = (bits & TIOCM_DSR) != 0,
        .dcd = (bits & TIOCM_CD) != 0,
        .ri = (bits & TIOCM_RI) != 0,
    };
#else
    Q_UNUSED(fd);
    return std::nullopt;
#endif
}

void setBreak(int fd, bool on)
{
#ifdef Q_OS_UNIX
    // errno is looked at only after a failed call, since a successful one leaves an old value in
    // it.
    if (::ioctl(fd, on ? TIOCSBRK : TIOCCBRK) != 0 && !noControlLines(errno))
        throw AppError(u"该串口无法发送中断信号!请检查..."_s);
#else
    Q_UNUSED(fd);
    Q_UNUSED(on);
#endif
}

qint64 unsentInDriver(int fd)
{
#ifdef Q_OS_UNIX
    int inDriver = 0;
    // A failed query falls through to 0, so a caller cannot tell it from an empty queue.
    if (::ioctl(fd, TIOCOUTQ, &inDriver) == 0)
        return inDriver;
#else
    Q_UNUSED(fd);
#endif
    return 0;
}

qint64 unreadInDriver(int fd)
{
#ifdef Q_OS_UNIX
    int inDriver = 0;
    if (::ioctl(fd, FIONREAD, &inDriver) == 0)
        return inDriver;
#else
    Q_UNUSED(fd);
#endif
    return 0;
}

bool isPseudoTerminal(const QString &path)
{
#ifdef Q_OS_LINUX
    struct stat st
    {
    };
    // Only a device node has a meaningful st_rdev, so anything but a character device is ruled out
    // before its major number is read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // UNIX98_PTY_SLAVE_MAJOR and the seven majors after it.
    const unsigned int m = major(st.st_rdev);
    return m >= 136 && m <= 143;
#else
    Q_UNUSED(path);
    return false;
#endif
}

std::optional<quint64> deviceNumber(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // st_rdev is the number of the device itself; st_dev would be that of the file system holding
    // the node.
    return quint64(st.st_rdev);
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

} // namespace PosixLine
