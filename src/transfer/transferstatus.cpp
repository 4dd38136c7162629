#include "transferstatus.h"

using namespace Qt::Literals::StringLiterals;

QString transferSummary(const TransferStatus &status, std::chrono::milliseconds took)
{
    // Eight lowercase digits, as U-Boot's crc32 prints them.
    return u"%1 字节, CRC-32 %2, 用时 %3 秒, 重试 %4 次"_s.arg(status.bytesDone)
        .arg(status.crc32, 8, 16, QLatin1Char('0'))
        .arg(took.count() / 1000.0, 0, 'f', 1)
        .arg(status.retries);
}
