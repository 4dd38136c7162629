/*
 * Reads a file within the size limit, then cuts and folds line breaks on the raw bytes before
 * decoding them.
 */
#include "filetext.h"

#include "core/apperror.h"
#include "regularfile.h"

#include <QFile>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace FileText {

QString load(const QString &path)
{
    RegularFile::require(path, u"loaded"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(u"Cannot open file \"%1\". %2"_s.arg(path, file.errorString()));
    // Read one byte past the limit: the file may grow while it is read.
    QByteArray data = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw AppError(u"Cannot read file \"%1\". %2"_s.arg(path, file.errorString()));
    if (data.size() > kMaxBytes)
        throw AppError(
            u"File \"%1\" is larger than 16 MiB, more than the send area holds."_s.arg(path));

    // Comes after the size check, so an early zero byte does not get an oversized file accepted.
    // GBK second bytes start at 0x40, so none is mistaken for zero, CR or LF.
    if (const qsizetype zero = data.indexOf('\0'); zero >= 0)
        data.truncate(zero);
    // CR LF goes first; replacing single CRs before it would make two line breaks of each pair.
    data.replace("\r\n", "\n");
    data.replace('\r', '\n');
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(data);
}

} // namespace FileText
