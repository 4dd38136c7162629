/*
 * Makes the pair in the order the system requires: the master is opened, granted and unlocked
 * before the slave can be opened by name. A constructor that throws gets no destructor call, so
 * each failing step closes by hand what is already open.
 */
#include "pseudoterminal.h"

#include "core/apperror.h"

#include <QFile>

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

PseudoTerminal::PseudoTerminal()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        // The reason is taken before closing, because close() may overwrite errno.
        const QString why = systemError();
        closeMaster();
        throw AppError(u"cannot make a pseudo-terminal: %1"_s.arg(why));
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) == 0)
        m_path = QFile::decodeName(name);
    // O_NOCTTY keeps the slave from becoming the controlling terminal of this process.
    m_slave = m_path.isEmpty() ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio {};
    if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0) {
        const QString why = systemError();
        if (m_slave >= 0)
            ::close(m_slave);
        closeMaster();
        throw AppError(u"cannot open the pseudo-terminal %1: %2"_s.arg(m_path, why));
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Resetting the descriptor lets the destructor call this again after an earlier closeMaster()
    // without closing a number reused elsewhere.
    m_master = -1;
}
