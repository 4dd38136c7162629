#pragma once

#include "capturesink.h"

#include <QFile>

// The capture's file, written without a buffer of its own: the capture
// buffers and decides when to write.
class CaptureFile final : public CaptureSink
{
public:
    // Creates or empties the file. Throws AppError
    // "无法创建记录文件 <name>: <reason>" when it cannot be opened.
    explicit CaptureFile(const QString &fileName);

    bool write(QByteArrayView bytes) override;
    QString errorString() const override { return m_error; }

private:
    QFile m_file;
    QString m_error;
};
