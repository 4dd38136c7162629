/*
 * Moves a file to the line piece by piece, the file position advancing only after the write has
 * returned.
 */
#include "binaryfilesend.h"

#include "core/apperror.h"
#include "serial/settingsstring.h"
#include "transferline.h"

BinaryFileSend::BinaryFileSend(const QString &path, TransferLine &line)
    : m_file(path)
    , m_line(line)
{ }

void BinaryFileSend::tick(int room)
{
    QByteArray piece;
    try {
        piece = m_file.read(room);
    } catch (const AppError &e) {
        fail(e.message());
        return;
    }
    if (!piece.isEmpty()) {
        m_line.write(piece);
        m_file.advance(piece.size());
    }
    // Checked even when nothing was written, so an empty file finishes on its first tick.
    if (m_file.atEnd())
        finish();
}

double BinaryFileSend::expectedPace(std::chrono::milliseconds) const
{
    const LineSettings &line = m_line.settings();
    // 9600 baud at 10 bits a character gives 960 bytes a second.
    return double(line.baud) / double(line.bitsPerCharacter());
}
