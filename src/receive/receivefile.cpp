#include "receivefile.h"

#include "bytetext.h"
#include "core/apperror.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace ReceiveFile {

QByteArray contents(const QStringList &lines)
{
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line that ends in its received CR needs only the LF, so that
        // CR LF received saves as CR LF.
        if (i > 0)
            out += out.endsWith('\r') ? "\n" : "\r\n";
        out += ByteText::encode(lines[i]);
    }
    return out;
}

void write(const QString &fileName, const QStringList &lines)
{
    QSaveFile file(fileName);
    const QByteArray bytes = contents(lines);
    // commit() does not see a failure of the final flush of its buffer, so
    // flush first.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()
        || !file.commit())
        throw AppError(u"Cannot create file %1"_s.arg(QDir::toNativeSeparators(fileName)));
}

} // namespace ReceiveFile
