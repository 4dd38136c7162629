#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file sent as it is, byte for byte, read from disk a piece at a time as
// the line takes it: a file of hundreds of megabytes never sits in memory.
// Its size is the one it had when it was chosen.
class BinaryFile
{
public:
    // Throws AppError with a message for the user when the file cannot be
    // opened, at once for anything but a regular file.
    explicit BinaryFile(const QString &path);

    QString path() const { return m_path; }
    qint64 size() const { return m_size; }
    // Bytes already sent; the next piece starts here.
    qint64 position() const { return m_position; }
    bool atEnd() const { return m_position >= m_size; }

    // Up to `most` bytes from position(), fewer where a file that became
    // shorter ends. Throws AppError naming the file and the byte when they
    // cannot be read, or the file has ended before its first size.
    QByteArray read(qint64 most);
    // The piece read last went out: the next one starts after it.
    void advance(qint64 bytes) { m_position += bytes; }

private:
    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_position = 0;
};
