#pragma once

#include "binaryfile.h"
#include "transfer.h"

class TransferLine;

// A file sent as it is, from disk, in pieces as large as the room the line
// leaves: one write and one count of its bytes a piece. A read that fails
// stops it with a message; resuming reads the piece again.
class BinaryFileSend : public Transfer
{
    Q_OBJECT

public:
    // Throws AppError when the file cannot be opened.
    BinaryFileSend(const QString &path, TransferLine &line);

    QString path() const { return m_file.path(); }

    void tick(int room) override;
    qint64 sent() const override { return m_file.position(); }
    qint64 total() const override { return m_file.size(); }
    // The line's own pace: each byte takes its start, data, parity and stop bits.
    double expectedPace(std::chrono::milliseconds tick) const override;
    WriteSource writeSource() const override { return WriteSource::Binary; }

private:
    BinaryFile m_file;
    TransferLine &m_line;
};
