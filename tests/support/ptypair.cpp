#include "ptypair.h"

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

PtyPair::PtyPair()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    m_path = QString::fromLocal8Bit(ptsname(m_master));
    // Held open so the master never sees a hang-up while the program has the
    // port closed; raw so the kernel neither echoes nor edits lines.
    m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
    termios tio {};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("write to pseudo-terminal failed");
        } else {
            pollfd pfd { m_master, POLLOUT, 0 };
            poll(&pfd, 1, 100);
        }
    }
}

QByteArray PtyPair::read(int count, int timeoutMs)
{
    QByteArray out;
    char buffer[4096];
    while (out.size() < count) {
        pollfd pfd { m_master, POLLIN, 0 };
        if (poll(&pfd, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

QByteArray PtyPair::readAvailable(int settleMs)
{
    return read(INT_MAX, settleMs);
}

unsigned int PtyPair::speedCode() const
{
    termios tio {};
    if (tcgetattr(m_slave, &tio) != 0)
        throw std::runtime_error("cannot read the pseudo-terminal's settings");
    return cfgetospeed(&tio);
}

unsigned int PtyPair::controlFlags() const
{
    termios tio {};
    if (tcgetattr(m_slave, &tio) != 0)
        throw std::runtime_error("cannot read the pseudo-terminal's settings");
    return tio.c_cflag;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void mapPorts(std::initializer_list<std::pair<int, QString>> ports)
{
    for (int n = 1; n <= 16; ++n)
        qunsetenv(qPrintable(u"KERVALO_COM%1"_s.arg(n)));
    for (const auto &[port, path] : ports)
        qputenv(qPrintable(u"KERVALO_COM%1"_s.arg(port)), path.toLocal8Bit());
    // With no port mapped, an empty variable still keeps the system's ports out.
    if (ports.size() == 0)
        qputenv("KERVALO_COM16", QByteArray());
}
