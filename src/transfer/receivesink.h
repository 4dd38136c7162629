#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

// Where a receiver puts each file. Every call returns an empty string when
// all went well, else what went wrong, in the user's words.
class ReceiveSink
{
public:
    virtual ~ReceiveSink() = default;
    // `name` is empty for XMODEM; `size` is -1 when the sender gave none.
    virtual QString begin(const QString &name, qint64 size) = 0;
    virtual QString write(QByteArrayView bytes) = 0;
    virtual QString finish() = 0;
    // The transfer failed: nothing of the file in hand is kept.
    virtual void abandon() = 0;
};

// XMODEM: the one file the user picked. It appears (or is replaced) only
// when the transfer ends well.
class FileSink : public ReceiveSink
{
public:
    explicit FileSink(const QString &path);

    QString begin(const QString &name, qint64 size) override;
    QString write(QByteArrayView bytes) override;
    QString finish() override;
    void abandon() override;

private:
    QSaveFile m_file;
};

// YMODEM: files named by the sender, in the folder the user picked. A name
// that would leave the folder is refused; an existing file is replaced only
// when `overwrite` says so for its path.
class FolderSink : public ReceiveSink
{
public:
    FolderSink(const QString &folder, std::function<bool(const QString &path)> overwrite);

    QString begin(const QString &name, qint64 size) override;
    QString write(QByteArrayView bytes) override;
    QString finish() override;
    void abandon() override;

private:
    QString m_folder;
    std::function<bool(const QString &)> m_overwrite;
    std::unique_ptr<QSaveFile> m_file;
};
