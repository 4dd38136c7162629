#pragma once

#include "capturesink.h"

#include <QFile>

// The capture's file, written without a buffer of its own: the capture
// buffers and decides when to write.
//
// Only a regular file, new or one that exists, is taken. A fifo would block
// the opening until a reader comes and every write once its reader stops; a
// device, a folder or a socket is not a place for a capture.
class CaptureFile final : public CaptureSink
{
public:
    // Creates or empties the file, without blocking. Throws AppError
    // "无法创建记录文件 <name>: <reason>" when it cannot be opened or is not a
    // regular file; nothing was opened or emptied then.
    explicit CaptureFile(const QString &fileName);

    // What a path named when the user was asked whether to replace it.
    struct Target
    {
        bool exists = false; // a regular file, reached through a link or not
        bool link = false; // the path itself was a symbolic link
        quint64 device = 0;
        quint64 inode = 0;
    };
    // The same, but refuses with "询问之后文件已被更换" when the path no
    // longer names what it named when asked: whoever can write to the folder
    // must not choose which file is emptied. A path that was a link when
    // asked may still be one.
    CaptureFile(const QString &fileName, const Target &asked);

    // True when a capture into fileName would replace a file that exists.
    // Throws the AppError of the constructor when the path names something
    // other than a regular file. Opens nothing.
    static bool replaces(const QString &fileName) { return look(fileName).exists; }
    // What the path names now, for the constructor that checks it.
    static Target look(const QString &fileName);

    bool write(QByteArrayView bytes) override;
    QString errorString() const override { return m_error; }

private:
    // asked: null when no question was asked.
    void open(const QString &fileName, const Target *asked);

    QFile m_file;
    QString m_error;
};
