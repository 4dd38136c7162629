/*
 * Writes received files through QSaveFile, which fills a temporary file and puts it in the
 * target's place at commit(). Both sinks share the helpers that open, write and commit, each
 * giving an empty string or the message to show. begin() must succeed before write() and finish();
 * abandon() drops a file not yet committed.
 */
#include "receivesink.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

QString openFor(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly))
        return u"无法创建文件 %1: %2"_s.arg(QDir::toNativeSeparators(file.fileName()),
                                            file.errorString());
    return {};
}

QString writeTo(QSaveFile &file, QByteArrayView bytes)
{
    // A short write counts as failed too: 1000 bytes taken of 1024 gives the message.
    if (file.write(bytes.data(), bytes.size()) != bytes.size())
        return u"写入文件 %1 失败: %2"_s.arg(QDir::toNativeSeparators(file.fileName()),
                                             file.errorString());
    return {};
}

QString commit(QSaveFile &file)
{
    if (!file.commit())
        return u"保存文件 %1 失败: %2"_s.arg(QDir::toNativeSeparators(file.fileName()),
                                             file.errorString());
    return {};
}

} // namespace

FileSink::FileSink(const QString &path)
    : m_file(path)
{ }

QString FileSink::begin(const QString &, qint64)
{
    return openFor(m_file);
}

QString FileSink::write(QByteArrayView bytes)
{
    return writeTo(m_file, bytes);
}

QString FileSink::finish()
{
    return commit(m_file);
}

void FileSink::abandon()
{
    // A cancelled QSaveFile drops its temporary file at commit().
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit();
}

FolderSink::FolderSink(const QString &folder, std::function<bool(const QString &)> overwrite)
    : m_folder(folder)
    , m_overwrite(std::move(overwrite))
{ }

QString FolderSink::begin(const QString &name, qint64)
{
    // The sender names the file: it must stay a plain name in our folder.
    if (name.contains(u'/') || name.contains(u'\\'))
        return u"发送方给的文件名“%1”含有路径分隔符, 已拒绝"_s.arg(name);
    // These hold no separator, yet name the folder itself and its parent.
    if (name == u"."_s || name == u".."_s)
        return u"发送方给的文件名“%1”不能用作文件名, 已拒绝"_s.arg(name);
    const QString path = QDir(m_folder).filePath(name);
    // With no m_overwrite set, an existing file is refused.
    if (QFileInfo::exists(path) && !(m_overwrite && m_overwrite(path)))
        return u"文件 %1 已存在, 未覆盖"_s.arg(QDir::toNativeSeparators(path));
    m_file = std::make_unique<QSaveFile>(path);
    return openFor(*m_file);
}

QString FolderSink::write(QByteArrayView bytes)
{
    return writeTo(*m_file, bytes);
}

QString FolderSink::finish()
{
    const QString error = commit(*m_file);
    // Released even when the commit failed, so an abandon() after it finds nothing to drop.
    m_file.reset();
    return error;
}

void FolderSink::abandon()
{
    // No file is in hand before the first begin() or after finish().
    if (!m_file || !m_file->isOpen())
        return;
    m_file->cancelWriting();
    m_file->commit();
    m_file.reset();
}
