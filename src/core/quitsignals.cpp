#include "quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalWriteEnd = -1;
bool quitting = false;

// A signal handler may only make async-signal-safe calls: it wakes the event
// loop through the socket, and the loop does the rest.
void onQuitSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

void quitOnSignals()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || signalWriteEnd >= 0)
        return;
    int ends[2];
    // Non-blocking, so that a burst of signals never blocks the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        qWarning("Cannot watch for SIGTERM, SIGINT and SIGHUP: %s", strerror(errno));
        return;
    }
    signalWriteEnd = ends[1];
    auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd = ends[0]] {
        char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) { }
        quitting = true;
        // quit() is lost before exec() and inside a modal box's loop; exit()
        // ends every loop that runs, and any started before exec().
        QCoreApplication::exit(0);
    });

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // SIGHUP: the terminal that started the program has closed.
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        struct sigaction before = {};
        // An ignored signal stays ignored: nohup, or a background job's SIGINT.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

bool quitRequested()
{
    return quitting;
}
