/*
 * Builds blocks for the wire and computes the checks that guard them. Both CRC tables are worked
 * out at compile time, which leaves one lookup per byte at run time; block() frames the data and
 * adds the check chosen.
 */
#include "xymodemframe.h"

#include <array>

namespace XyModem {

namespace {

// Highest bit first: n = 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth
// gives 0x11021, cut to 0x1021.
constexpr std::array<quint16, 256> makeCrc16Table()
{
    std::array<quint16, 256> table {};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[n] = quint16(crc);
    }
    return table;
}

constexpr std::array<quint32, 256> makeCrc32Table()
{
    std::array<quint32, 256> table {};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 crc = n;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[n] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();
constexpr auto kCrc32Table = makeCrc32Table();

} // namespace

quint8 checksum(QByteArrayView data)
{
    unsigned sum = 0;
    for (const char c : data)
        sum += quint8(c);
    return quint8(sum);
}

quint16 crc16(QByteArrayView data)
{
    quint16 crc = 0;
    for (const char c : data)
        crc = quint16((crc << 8) ^ kCrc16Table[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

quint32 crc32(QByteArrayView data, quint32 crc)
{
    // Inverting on entry and exit cancels out between calls, so a file's CRC can be built piece by
    // piece.
    crc = ~crc;
    for (const char c : data)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ quint8(c)) & 0xFF];
    return ~crc;
}

qsizetype checkSize(Check check)
{
    return check == Check::Crc16 ? 2 : 1;
}

QByteArray block(quint8 number, QByteArrayView data, Check check)
{
    QByteArray out;
    out.reserve(3 + data.size() + 2);
    // Any size but 1024 gets SOH, so data must already be padded to 128 or 1024.
    out.append(data.size() == kLong ? kStx : kSoh);
    out.append(char(number));
    out.append(char(quint8(~number)));
    out.append(data);
    if (check == Check::Crc16) {
        const quint16 crc = crc16(data);
        out.append(char(crc >> 8));
        out.append(char(crc & 0xFF));
    } else {
        out.append(char(checksum(data)));
    }
    return out;
}

QByteArray cancelSequence()
{
    return QByteArray(5, kCan);
}

} // namespace XyModem
