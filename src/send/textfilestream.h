#pragma once

#include "transfer.h"

class SendArea;
class TransferLine;

// The text file loaded into the send area, streamed out a few bytes a tick
// (FileStreamer), one write and one count per byte. It reads the area's
// bytes afresh each tick and keeps FilePos, which survives stopping,
// loading another file and leaving file mode; only the end puts it back
// at 1.
class TextFileStream : public Transfer
{
    Q_OBJECT

public:
    TextFileStream(SendArea &area, TransferLine &line);

    qint32 filePos() const { return FilePos; }

    void tick(int room) override;
    qint64 sent() const override;
    qint64 total() const override;
    double expectedPace(std::chrono::milliseconds tick) const override;
    WriteSource writeSource() const override { return WriteSource::File; }
    // At its start (or its end) a loaded file shows no progress.
    bool underWay() const override;

private:
    SendArea &m_area;
    TransferLine &m_line;
    qint32 FilePos = 1; // 1-based position of the next byte to write
};
