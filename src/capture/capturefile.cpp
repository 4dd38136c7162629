#include "capturefile.h"

#include "core/apperror.h"

#include <QDir>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

CaptureFile::CaptureFile(const QString &fileName)
    : m_file(fileName)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw AppError(u"无法创建记录文件 %1: %2"_s.arg(QDir::toNativeSeparators(fileName),
                                                        m_file.errorString()));
}

bool CaptureFile::write(QByteArrayView bytes)
{
    // A short write reports no error; the next one says why.
    while (!bytes.isEmpty()) {
        const qint64 written = m_file.write(bytes.data(), bytes.size());
        if (written <= 0) {
            m_error = m_file.errorString();
            return false;
        }
        bytes = bytes.sliced(written);
    }
    // Writes to a deleted file succeed on Linux and go nowhere anyone can read.
    struct stat status = {};
    if (::fstat(m_file.handle(), &status) == 0 && status.st_nlink == 0) {
        m_error = u"文件已被删除"_s;
        return false;
    }
    return true;
}
