#include "demoline.h"

#include "core/apperror.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

DemoLine::DemoLine()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        const QString why = systemError();
        if (m_master >= 0)
            ::close(m_master);
        throw AppError(u"--demo: cannot make a pseudo-terminal: %1"_s.arg(why));
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) == 0)
        m_path = QFile::decodeName(name);
    m_device = m_path.isEmpty() ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio {};
    if (m_device < 0 || ::tcgetattr(m_device, &tio) != 0) {
        const QString why = systemError();
        if (m_device >= 0)
            ::close(m_device);
        ::close(m_master);
        throw AppError(u"--demo: cannot open the pseudo-terminal %1: %2"_s.arg(m_path, why));
    }
    // Raw: the kernel neither echoes nor changes line ends on its own.
    ::cfmakeraw(&tio);
    ::tcsetattr(m_device, TCSANOW, &tio);
}

DemoLine::~DemoLine()
{
    delete m_readable;
    delete m_writable;
    ::close(m_device);
    ::close(m_master);
}

void DemoLine::start()
{
    if (m_readable)
        return;
    m_readable = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    m_writable = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_readable, &QSocketNotifier::activated, this, &DemoLine::onReadable);
    connect(m_writable, &QSocketNotifier::activated, this, &DemoLine::onWritable);
}

void DemoLine::onReadable()
{
    char buffer[16384];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    m_unsent.append(buffer, n);
    onWritable();
}

void DemoLine::onWritable()
{
    while (!m_unsent.isEmpty()) {
        const ssize_t n = ::write(m_master, m_unsent.constData(), size_t(m_unsent.size()));
        if (n <= 0)
            break;
        m_unsent.remove(0, n);
    }
    // While the program does not read, the echo waits and takes nothing more:
    // the sender's own bound then holds it back.
    m_readable->setEnabled(m_unsent.isEmpty());
    m_writable->setEnabled(!m_unsent.isEmpty());
}
