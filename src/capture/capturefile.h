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

    // True when a capture into fileName would replace a file that exists.
    // Throws the AppError of the constructor when the path names something
    // other than a regular file. Opens nothing.
    static bool replaces(const QString &fileName);

    bool write(QByteArrayView bytes) override;
    QString errorString() const override { return m_error; }

private:
    QFile m_file;
    QString m_error;
};
