/*
 * Refuses folders, pipes and devices by throwing.
 */
#include "regularfile.h"

#include "core/apperror.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace RegularFile {

void require(const QString &path, const QString &use)
{
    // A path that does not exist passes, and so does a link to a regular file, because QFileInfo
    // follows links.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        throw AppError(
            u"Cannot open file \"%1\". It is not a regular file (%2); only regular "
            "files can be %3."_s.arg(
                path, info.isDir() ? u"a folder"_s : u"a pipe, device or socket"_s, use));
}

} // namespace RegularFile
