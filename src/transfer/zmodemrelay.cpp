/*
 * Runs sz or rz as a child process and passes bytes both ways: incoming() writes the line's bytes
 * to its stdin, takeOutgoing() reads what it wrote to stdout. Its stderr is cut into lines, from
 * which parseLine() takes the file name and the byte counts. An exit, a failed start and a cancel
 * all report through end(), where the first outcome stands and finished() is emitted once.
 */
#include "zmodemrelay.h"

#include "transfer/xymodemframe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

// The whole file's CRC-32, read in pieces; 0 when it cannot be read.
quint32 fileCrc32(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    quint32 crc = 0;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 16);
        // Nothing read before the end means an error; the CRC of a part must not pass for the
        // whole file's.
        if (piece.isEmpty())
            return 0;
        crc = XyModem::crc32(piece, crc);
    }
    return crc;
}

} // namespace

ZmodemRelay::ZmodemRelay(QObject *parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ZmodemRelay::outgoingReady);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ZmodemRelay::onStderr);
    connect(&m_process, &QProcess::finished, this, &ZmodemRelay::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &ZmodemRelay::onError);
}

ZmodemRelay::~ZmodemRelay()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Disconnected first, so that the kill does not call onFinished() on an object being
    // destroyed.
    m_process.disconnect(this);
    m_process.kill();
    m_process.waitForFinished(2000);
}

QString ZmodemRelay::program(Direction direction)
{
    return QStandardPaths::findExecutable(direction == Direction::Send ? u"sz"_s : u"rz"_s);
}

bool ZmodemRelay::available()
{
    // Both programs are needed, even by a caller who wants one direction only.
    return !program(Direction::Send).isEmpty() && !program(Direction::Receive).isEmpty();
}

QString ZmodemRelay::missingText()
{
    return u"未找到 sz/rz: 请先安装 lrzsz"_s;
}

void ZmodemRelay::startSend(const QString &path)
{
    const QFileInfo file(path);
    m_status.fileName = file.fileName();
    m_status.bytesTotal = file.size();
    // Reads the whole file before the child starts.
    m_status.crc32 = fileCrc32(path);
    // -b: the bytes as they are; -vv: progress lines on stderr.
    start(Direction::Send, { u"-b"_s, u"-vv"_s, file.absoluteFilePath() }, file.absolutePath());
}

void ZmodemRelay::startReceive(const QString &folder)
{
    // -E: a file that exists already is never overwritten.
    start(Direction::Receive, { u"-b"_s, u"-E"_s, u"-vvv"_s }, folder);
}

void ZmodemRelay::start(Direction direction, const QStringList &arguments, const QString &folder)
{
    m_direction = direction;
    m_folder = folder;
    // This is how `folder` takes effect for rz, which writes into its working directory: it is not
    // among the arguments.
    m_process.setWorkingDirectory(folder);
    m_process.setProgram(program(direction));
    m_process.setArguments(arguments);
    if (m_process.program().isEmpty()) {
        end(TransferStatus::Phase::Failed, missingText());
        return;
    }
    // Set before start(), so that a failure reported from inside that call is not overwritten.
    m_status.phase = TransferStatus::Phase::Running;
    m_process.start(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void ZmodemRelay::incoming(QByteArrayView bytes)
{
    // Bytes that come before the child is running or after it has ended are dropped.
    if (m_process.state() == QProcess::Running)
        m_process.write(bytes.data(), bytes.size());
}

QByteArray ZmodemRelay::takeOutgoing(qsizetype room)
{
    // What exceeds the room stays in QProcess's buffer and still counts in outgoingPending().
    return room > 0 ? m_process.read(room) : QByteArray();
}

qint64 ZmodemRelay::outgoingPending() const
{
    return m_process.bytesAvailable();
}

QByteArray ZmodemRelay::cancel()
{
    if (m_status.finished())
        return {};
    // Ended before the kill, so that onFinished() finds the status finished and does not report a
    // crash.
    end(TransferStatus::Phase::Failed, u"已取消传输"_s);
    m_process.kill();
    // ZMODEM's abort: CANs that outnumber any in the data, then backspaces
    // that rub them out of a terminal.
    return QByteArray(8, XyModem::kCan) + QByteArray(8, '\b');
}

void ZmodemRelay::onStderr()
{
    m_stderr += m_process.readAllStandardError();
    // lrzsz rewrites its progress line with CR.
    static const QRegularExpression kBreak(u"[\r\n]"_s);
    QStringList lines = QString::fromLocal8Bit(m_stderr).split(kBreak);
    // The last piece has no line end yet and waits for more: "Bytes Sent: 1024/ 4096\rBytes Se"
    // yields one line and keeps "Bytes Se". CR LF yields an extra empty line, which parseLine()
    // skips.
    m_stderr = lines.takeLast().toLocal8Bit();
    for (const QString &line : std::as_const(lines))
        parseLine(line.trimmed());
}

void ZmodemRelay::parseLine(const QString &line)
{
    static const QRegularExpression kBytes(
        u"^Bytes (?:Sent|received):\\s*(\\d+)(?:/\\s*(\\d+))?"_s);
    static const QRegularExpression kFile(u"^(?:Sending|Receiving): (.+)$"_s);
    if (line.isEmpty())
        return;
    m_lastWords = line;
    if (const auto bytes = kBytes.match(line); bytes.hasMatch()) {
        // "Bytes Sent: 2048/ 8192" gives 2048 done of 8192; without the part after the slash the
        // total stays as it was.
        m_status.bytesDone = bytes.captured(1).toLongLong();
        if (bytes.hasCaptured(2))
            m_status.bytesTotal = bytes.captured(2).toLongLong();
        emit progressChanged();
    } else if (const auto file = kFile.match(line); file.hasMatch()) {
        m_status.fileName = file.captured(1);
        emit progressChanged();
    }
}

void ZmodemRelay::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (m_status.finished())
        return;
    // The child's last output may still be unread or lack a line end; both are parsed first, as
    // the failure message below quotes m_lastWords.
    onStderr();
    if (!m_stderr.isEmpty())
        parseLine(QString::fromLocal8Bit(m_stderr).trimmed());
    const QString name = QFileInfo(m_process.program()).fileName();
    if (exitStatus != QProcess::NormalExit) {
        end(TransferStatus::Phase::Failed, u"%1 意外终止"_s.arg(name));
        return;
    }
    if (exitCode != 0) {
        end(TransferStatus::Phase::Failed,
            u"%1 传输失败 (退出状态 %2): %3"_s.arg(name).arg(exitCode).arg(m_lastWords));
        return;
    }
    // The last progress line may fall short of the end, so a clean exit sets the count to the
    // total; a negative total is not copied.
    if (m_status.bytesTotal >= 0)
        m_status.bytesDone = m_status.bytesTotal;
    // After several files this is the CRC of the last one named, as parseLine() replaces the name
    // each time.
    if (m_direction == Direction::Receive && !m_status.fileName.isEmpty())
        m_status.crc32 = fileCrc32(QDir(m_folder).filePath(m_status.fileName));
    end(TransferStatus::Phase::Done, QString());
}

void ZmodemRelay::onError(QProcess::ProcessError error)
{
    // QProcess emits finished() after a crash but not after a failed start, so only the failed
    // start is ended here.
    if (error == QProcess::FailedToStart)
        end(TransferStatus::Phase::Failed,
            u"无法启动 %1: %2"_s.arg(m_process.program(), m_process.errorString()));
}

void ZmodemRelay::end(TransferStatus::Phase phase, const QString &message)
{
    if (m_status.finished())
        return;
    m_status.phase = phase;
    m_status.message = message;
    emit finished();
}
