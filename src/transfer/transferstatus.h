#pragma once

#include <QString>

#include <chrono>

// How far a transfer has come, as a caller shows it. Bytes per second and
// time left come from the caller's clock over `bytesDone`.
struct TransferStatus
{
    enum class Phase { Waiting, Running, Done, Failed };

    Phase phase = Phase::Waiting;
    QString message; // why it failed; empty otherwise
    QString fileName; // as the far end named it, or the file sent
    qint64 block = 0; // the block in hand: 0 is YMODEM's header
    qint64 bytesDone = 0; // of the file, acknowledged or kept
    qint64 bytesTotal = -1; // -1 while unknown
    int retries = 0; // over the whole transfer
    quint32 crc32 = 0; // of the file's bytes, as U-Boot's crc32 prints it

    bool finished() const { return phase == Phase::Done || phase == Phase::Failed; }
};

// How long each side waits. Tests shorten them; the defaults are the
// protocol's own.
struct TransferTiming
{
    // The sender waits this long in all for the receiver's first NAK or 'C';
    // the receiver asks again every `poll` until then.
    std::chrono::milliseconds start { 60000 };
    std::chrono::milliseconds poll { 3000 };
    // For an answer to a block, and for the rest of a block once it began.
    std::chrono::milliseconds reply { 10000 };
    int retries = 10; // per block
};

// The end message: "N 字节, CRC-32 xxxxxxxx, 用时 T 秒, 重试 R 次".
QString transferSummary(const TransferStatus &status, std::chrono::milliseconds took);
