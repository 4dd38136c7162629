#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A ser2net of the test's own on 127.0.0.1 with its own configuration,
// serving one device over RFC 2217 and over raw TCP. The ports are picked
// once, free at that moment, and kept across stop() and start(). With the
// modem-lines library preloaded, a pseudo-terminal gets DTR, RTS and inputs:
// modemLog() records what ser2net set, setModemInputs() what it reads.
class Ser2NetServer
{
public:
    explicit Ser2NetServer(const QString &device, const QString &modemLinesLibrary = {});
    ~Ser2NetServer();
    Ser2NetServer(const Ser2NetServer &) = delete;
    Ser2NetServer &operator=(const Ser2NetServer &) = delete;

    // True once both ports answer.
    bool start();
    // Killed, as a crash or a pulled network cable would end it.
    void stop();

    qint64 pid() const { return m_process.processId(); }
    quint16 rfc2217Port() const { return m_rfc2217Port; }
    quint16 rawPort() const { return m_rawPort; }
    QString modemLog() const;
    void setModemInputs(const QString &words);

    // A port on 127.0.0.1 that nothing listens on at the moment.
    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    QString m_library;
    quint16 m_rfc2217Port = 0;
    quint16 m_rawPort = 0;
    QProcess m_process;
};
