/*
 * Echoes what arrives at the master end of a pseudo-terminal back into it, driven by two socket
 * notifiers. Bytes read go into m_unsent and are written from there. At the end of each write
 * attempt just one notifier is left enabled: reading while nothing waits, writing while something
 * does.
 */
#include "demoline.h"

#include "core/apperror.h"

#include <QSocketNotifier>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

PseudoTerminal makePair()
try {
    return PseudoTerminal();
} catch (const AppError &e) {
    throw AppError(u"--demo: "_s + e.message());
}

} // namespace

DemoLine::DemoLine()
    : m_pty(makePair())
{ }

DemoLine::~DemoLine()
{
    // As children they would be deleted only in ~QObject, after m_pty is destroyed; here they go
    // while the master is still open.
    delete m_readable;
    delete m_writable;
}

void DemoLine::start()
{
    if (m_readable)
        return;
    m_readable = new QSocketNotifier(m_pty.master(), QSocketNotifier::Read, this);
    m_writable = new QSocketNotifier(m_pty.master(), QSocketNotifier::Write, this);
    // An idle line can nearly always take bytes, so this notifier would fire without pause if it
    // stayed on with nothing to send.
    m_writable->setEnabled(false);
    connect(m_readable, &QSocketNotifier::activated, this, &DemoLine::onReadable);
    connect(m_writable, &QSocketNotifier::activated, this, &DemoLine::onWritable);
}

void DemoLine::onReadable()
{
    char buffer[16384];
    const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
    if (n <= 0)
        return;
    m_unsent.append(buffer, n);
    onWritable();
}

void DemoLine::onWritable()
{
    while (!m_unsent.isEmpty()) {
        const ssize_t n = ::write(m_pty.master(), m_unsent.constData(), size_t(m_unsent.size()));
        if (n <= 0)
            break;
        // A write may take only part: of 100 bytes with 60 taken, the last 40 stay in front for
        // the next round.
        m_unsent.remove(0, n);
    }
    // While the program does not read, the echo waits and takes nothing more:
    // the sender's own bound then holds it back.
    m_readable->setEnabled(m_unsent.isEmpty());
    m_writable->setEnabled(!m_unsent.isEmpty());
}
