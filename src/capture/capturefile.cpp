#include "capturefile.h"

#include "core/apperror.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Why a path that is not a regular file takes no capture.
QString notRegular(mode_t mode)
{
    const QString kind = S_ISDIR(mode)   ? u"这是一个文件夹"_s
        : S_ISFIFO(mode)                 ? u"这是一个管道"_s
        : S_ISCHR(mode) || S_ISBLK(mode) ? u"这是一个设备"_s
        : S_ISSOCK(mode)                 ? u"这是一个套接字"_s
                                         : u"这不是普通文件"_s;
    return kind + u",记录只写入普通文件"_s;
}

[[noreturn]] void refuseFile(const QString &fileName, const QString &reason)
{
    throw AppError(u"无法创建记录文件 %1: %2"_s.arg(QDir::toNativeSeparators(fileName), reason));
}

// Looked at before opening, so that no fifo or device is ever opened: opening
// one may wait for a reader or tell the device something. True when a
// regular file is there.
bool lookAt(const QString &fileName, struct stat &status)
{
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        refuseFile(fileName, notRegular(status.st_mode));
    return true;
}

const QString kReplaced = u"询问之后文件已被更换"_s;

// How to open the path so that it can only reach the file the user was asked
// about: the path of a file that was not a link must not have become one,
// and where nothing was, nothing may have been put.
int openFlags(const CaptureFile::Target *asked)
{
    // Non-blocking: a fifo put in its place since the look fails at once
    // instead of waiting for a reader. A regular file ignores the flag.
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!asked)
        return flags | O_CREAT;
    if (asked->exists)
        return asked->link ? flags : flags | O_NOFOLLOW;
    return asked->link ? flags | O_CREAT : flags | O_CREAT | O_EXCL;
}

} // namespace

CaptureFile::Target CaptureFile::look(const QString &fileName)
{
    Target target;
    struct stat status = {};
    target.link =
        ::lstat(QFile::encodeName(fileName).constData(), &status) == 0 && S_ISLNK(status.st_mode);
    target.exists = lookAt(fileName, status);
    if (target.exists) {
        target.device = status.st_dev;
        target.inode = status.st_ino;
    }
    return target;
}

CaptureFile::CaptureFile(const QString &fileName)
{
    open(fileName, nullptr);
}

CaptureFile::CaptureFile(const QString &fileName, const Target &asked)
{
    open(fileName, &asked);
}

void CaptureFile::open(const QString &fileName, const Target *asked)
{
    const auto refuse = [&](const QString &reason) {
        refuseFile(fileName, reason);
    };
    struct stat status = {};
    lookAt(fileName, status);
    const int fd = ::open(QFile::encodeName(fileName).constData(), openFlags(asked), 0666);
    if (fd < 0) {
        const bool changed = asked && (errno == ELOOP || errno == EEXIST || errno == ENOENT);
        refuse(changed ? kReplaced : qt_error_string(errno));
    }
    // What was opened decides, whatever the path names by now; only then is
    // the file emptied.
    const auto closeAndRefuse = [&](const QString &reason) {
        ::close(fd);
        refuse(reason);
    };
    if (::fstat(fd, &status) != 0)
        closeAndRefuse(qt_error_string(errno));
    if (!S_ISREG(status.st_mode))
        closeAndRefuse(notRegular(status.st_mode));
    if (asked && asked->exists
        && (quint64(status.st_dev) != asked->device || quint64(status.st_ino) != asked->inode))
        closeAndRefuse(kReplaced);
    if (::ftruncate(fd, 0) != 0)
        closeAndRefuse(qt_error_string(errno));
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        closeAndRefuse(m_file.errorString());
    }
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
