#pragma once

#include "transfer/transferstatus.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>

// ZMODEM through lrzsz: `sz` or `rz` runs as a child on pipes and the relay
// carries bytes between it and the line, which stays open all along (so DTR
// and RTS hold). Progress comes from the child's verbose lines on stderr,
// the end from its exit status.
class ZmodemRelay : public QObject
{
    Q_OBJECT

public:
    enum class Direction { Send, Receive };

    explicit ZmodemRelay(QObject *parent = nullptr);
    ~ZmodemRelay() override;

    // The lrzsz program for a direction; empty when it is not installed.
    static QString program(Direction direction);
    static bool available();
    // Why the ZMODEM items are disabled.
    static QString missingText();

    void startSend(const QString &path);
    // Files arrive in `folder` under the sender's names; one that exists
    // already is kept and the new one renamed (name.0, name.1 …).
    void startReceive(const QString &folder);

    // Bytes from the line.
    void incoming(QByteArrayView bytes);
    // At most `room` bytes the child wrote for the line.
    QByteArray takeOutgoing(qsizetype room);
    qint64 outgoingPending() const;
    // The user stops it: the child ends, and these bytes tell the far end.
    QByteArray cancel();

    const TransferStatus &status() const { return m_status; }

signals:
    void outgoingReady();
    void progressChanged();
    void finished();

private:
    void start(Direction direction, const QStringList &arguments, const QString &folder);
    void onStderr();
    void parseLine(const QString &line);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onError(QProcess::ProcessError error);
    void end(TransferStatus::Phase phase, const QString &message);

    QProcess m_process;
    Direction m_direction = Direction::Send;
    QString m_folder;
    QByteArray m_stderr; // a line not yet whole
    QString m_lastWords; // the child's last line, for a failure's message
    TransferStatus m_status;
};
