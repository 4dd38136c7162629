/*
 * Streams the send area's bytes to the line in single-byte writes; its one piece of state is a
 * 1-based position, from which the progress figures are derived.
 */
#include "textfilestream.h"

#include "filestreamer.h"
#include "sendarea.h"
#include "transferline.h"

#include <algorithm>

TextFileStream::TextFileStream(SendArea &area, TransferLine &line)
    : m_area(area)
    , m_line(line)
{ }

void TextFileStream::tick(int room)
{
    const bool ended = FileStreamer::tick(
        m_area.bytes(), FilePos, [this](char byte) { m_line.write(QByteArray(1, byte)); }, room);
    if (ended)
        finish();
}

qint64 TextFileStream::sent() const
{
    // FilePos 5 means 4 bytes are gone. The cap matters when a shorter text has replaced the one
    // the position was counted in.
    return std::min<qint64>(FilePos - 1, total());
}

qint64 TextFileStream::total() const
{
    return m_area.bytes().size();
}

double TextFileStream::expectedPace(std::chrono::milliseconds tick) const
{
    return FileStreamer::kBytesPerTick * 1000.0 / double(std::max<qint64>(tick.count(), 1));
}

bool TextFileStream::underWay() const
{
    const qint64 gone = sent();
    return gone > 0 && gone < total();
}
