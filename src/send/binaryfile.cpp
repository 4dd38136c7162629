#include "binaryfile.h"

#include "core/apperror.h"
#include "regularfile.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

BinaryFile::BinaryFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
    RegularFile::require(path, u"sent"_s);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw AppError(u"Cannot open file \"%1\". %2"_s.arg(path, m_file.errorString()));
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
    if (got == wanted)
        return piece;
    const qint64 byte = m_position + std::max<qint64>(got, 0) + 1;
    const QString reason = got < 0 ? m_file.errorString()
                                   : u"the file ends there: it has become shorter than the "
                                     "%1 bytes it had when the send began"_s.arg(m_size);
    throw AppError(u"Cannot read byte %1 of file \"%2\": %3. The send has stopped."_s.arg(
        QString::number(byte), m_path, reason));
}
