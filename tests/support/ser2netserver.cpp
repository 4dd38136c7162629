/*
 * Runs ser2net as a child process that makes one serial device reachable through two TCP ports.
 * The constructor picks the ports and writes the configuration into a temporary folder, start()
 * launches the process and polls until both ports are taken, and stop() kills it. Folder and ports
 * belong to the object, not to the process, so a later start() serves the same addresses.
 */
#include "ser2netserver.h"

#include "childprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Asked without connecting: a connection would open the device, and the
// test's own connection could meet ser2net still closing it.
bool listening(quint16 port)
{
    QTcpServer probe; // SO_REUSEADDR: only a listening socket stops it
    // Failure to listen is the positive answer here. When the probe does succeed, it is closed on
    // return and gives the port back.
    return !probe.listen(QHostAddress::LocalHost, port);
}

} // namespace

Ser2NetServer::Ser2NetServer(const QString &device, const QString &modemLinesLibrary)
    : m_library(modemLinesLibrary)
    , m_rfc2217Port(freePort())
    , m_rawPort(freePort())
{
    // local: ser2net leaves the modem lines to the client.
    const QString connector = u"serialdev,%1,9600n81,local"_s.arg(device);
    // arg() fills the lowest marker number left, wherever it occurs, so the single last call sets
    // %3 in both connections. With the device text going in last, no later arg() can mistake a
    // percent sign in it for a marker.
    const QString config = u"connection: &rfc2217\n"
                           "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                           "  connector: %3\n"
                           "connection: &raw\n"
                           "  accepter: tcp,127.0.0.1,%2\n"
                           "  connector: %3\n"_s.arg(m_rfc2217Port)
                               .arg(m_rawPort)
                               .arg(connector);
    writeFile(m_dir.filePath(u"ser2net.yaml"_s), config.toUtf8());
    writeFile(m_dir.filePath(u"modem.log"_s), {});
    writeFile(m_dir.filePath(u"inputs"_s), {});
}

Ser2NetServer::~Ser2NetServer()
{
    stop();
}

// Port 0 makes the system choose a free port. The number is read while the server still listens,
// since its end on return releases the port.
quint16 Ser2NetServer::freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("no free TCP port");
    return server.serverPort();
}

bool Ser2NetServer::start()
{
    // A process left running would hold both ports, and the probes below would then take the old
    // ser2net for the new one.
    stop();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!m_library.isEmpty()) {
        env.insert(u"LD_PRELOAD"_s, m_library);
        env.insert(u"KERVALO_MODEM_LOG"_s, modemLog());
        env.insert(u"KERVALO_MODEM_INPUTS"_s, m_dir.filePath(u"inputs"_s));
    }
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    endWithTest(m_process);
    // -n: stay in front; -u: no UUCP lock files; -c: this file only; -P: a
    // pid file of its own instead of the system's.
    m_process.start(u"ser2net"_s,
                    { u"-n"_s, u"-u"_s, u"-c"_s, m_dir.filePath(u"ser2net.yaml"_s), u"-P"_s,
                      m_dir.filePath(u"ser2net.pid"_s) });
    if (!m_process.waitForStarted(5000))
        return false;
    // This limit comes on top of the five seconds allowed for launching, so a failing start() can
    // block for about ten.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (listening(m_rfc2217Port) && listening(m_rawPort))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void Ser2NetServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString Ser2NetServer::modemLog() const
{
    return m_dir.filePath(u"modem.log"_s);
}

void Ser2NetServer::setModemInputs(const QString &words)
{
    // The file is truncated first, so the words replace the earlier ones instead of adding to
    // them.
    writeFile(m_dir.filePath(u"inputs"_s), words.toUtf8());
}
