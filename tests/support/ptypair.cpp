/*
 * Plays the device on the master side of a pseudo-terminal, and reads the line's settings through
 * the slave side. The master does not block, so poll() does the waiting. The other two readers are
 * built on read().
 */
#include "ptypair.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

void PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The terminal may take only part of the bytes; `done` marks where the next write goes on.
        const ssize_t n = ::write(m_pty.master(), bytes.constData() + done,
                                  static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("write to pseudo-terminal failed");
        } else {
            // The queue is full or a signal came: wait up to 100 ms for room, then try again.
            pollfd pfd { m_pty.master(), POLLOUT, 0 };
            poll(&pfd, 1, 100);
        }
    }
}

QByteArray PtyPair::read(int count, int timeoutMs)
{
    QByteArray out;
    char buffer[4096];
    while (out.size() < count) {
        pollfd pfd { m_pty.master(), POLLIN, 0 };
        // The timeout starts anew for each chunk, so a slow but steady sender can make the whole
        // call last longer than timeoutMs.
        if (poll(&pfd, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        // A chunk is kept whole, so the result can be longer than `count`.
        out.append(buffer, n);
    }
    return out;
}

QByteArray PtyPair::readAvailable(int settleMs)
{
    // The count is out of reach in practice, so a silence of settleMs ends the read.
    return read(INT_MAX, settleMs);
}

QByteArray PtyPair::readWhileEventsRun(qsizetype count, int timeoutMs)
{
    QByteArray out;
    const QDeadlineTimer deadline(timeoutMs);
    while (out.size() < count && !deadline.hasExpired()) {
        QTest::qWait(2);
        // A timeout of 0 takes what is there without holding up the event loop.
        out += readAvailable(0);
    }
    return out;
}

unsigned int PtyPair::speedCode() const
{
    termios tio {};
    if (tcgetattr(m_pty.slave(), &tio) != 0)
        throw std::runtime_error("cannot read the pseudo-terminal's settings");
    return cfgetospeed(&tio);
}

unsigned int PtyPair::controlFlags() const
{
    termios tio {};
    if (tcgetattr(m_pty.slave(), &tio) != 0)
        throw std::runtime_error("cannot read the pseudo-terminal's settings");
    return tio.c_cflag;
}

void mapPorts(std::initializer_list<std::pair<int, QString>> ports)
{
    // Clearing comes first, so mappings of an earlier call don't linger.
    for (int n = 1; n <= 16; ++n)
        qunsetenv(qPrintable(u"KERVALO_COM%1"_s.arg(n)));
    for (const auto &[port, path] : ports)
        qputenv(qPrintable(u"KERVALO_COM%1"_s.arg(port)), path.toLocal8Bit());
    // With no port mapped, an empty variable still keeps the system's ports out.
    if (ports.size() == 0)
        qputenv("KERVALO_COM16", QByteArray());
}
