#include "binaryfile.h"

#include "core/apperror.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

BinaryFile::BinaryFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
    const auto refuse = [&](const QString &reason) {
        throw AppError(u"无法打开文件 %1: %2"_s.arg(QDir::toNativeSeparators(path), reason));
    };
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        refuse(info.isDir() ? u"这是一个文件夹, 只能发送普通文件"_s
                            : u"这是一个管道、设备或套接字, 只能发送普通文件"_s);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        refuse(m_file.errorString());
    m_size = m_file.size();
}

QByteArray BinaryFile::read(qint64 most)
{
    const qint64 wanted = std::min(most, m_size - m_position);
    if (wanted <= 0)
        return {};
    // A piece that did not go out is read again from where it began.
    QByteArray piece(wanted, Qt::Uninitialized);
    const qint64 got = m_file.pos() == m_position || m_file.seek(m_position)
        ? m_file.read(piece.data(), wanted)
        : -1;
    // A file that became shorter still gives what it has; the read after
    // its new end says where it ended.
    if (got > 0) {
        piece.truncate(got);
        return piece;
    }
    const QString reason = got < 0
        ? m_file.errorString()
        : u"文件在第 %1 字节处结束, 比开始发送时的 %2 字节短"_s.arg(m_position).arg(m_size);
    throw AppError(u"无法读取文件 %1 的第 %2 字节: %3。发送已停止。"_s.arg(
        QDir::toNativeSeparators(m_path), QString::number(m_position + 1), reason));
}
