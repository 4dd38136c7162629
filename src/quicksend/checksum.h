#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

// A check value appended to a frame, as the protocols on serial lines use them.
enum class ChecksumKind {
    None,
    Sum8, // the bytes added, modulo 256
    Xor8,
    Crc8, // poly 0x07, init 0
    Crc16Modbus,
    Crc16CcittFalse,
    Crc16Xmodem,
    Crc32, // IEEE 802.3, as zlib
    Lrc, // Modbus ASCII: the two's complement of the 8-bit sum
};

// Which byte of a wider check value goes out first.
enum class ByteOrder { LowFirst, HighFirst };

namespace Checksum {

// Every kind, None first, in the order a chooser lists them.
const std::array<ChecksumKind, 9> &kinds();

// Bytes appended: 0, 1, 2 or 4.
int width(ChecksumKind kind);
// Modbus and zlib put the low byte first, the XMODEM family the high byte.
ByteOrder usualOrder(ChecksumKind kind);

quint32 value(ChecksumKind kind, QByteArrayView data);
// The value as it is appended, in `order` where the kind has more than one byte.
QByteArray bytes(ChecksumKind kind, QByteArrayView data, ByteOrder order);

// The name a person reads ("CRC-16/MODBUS") and the one files use ("crc16-modbus").
QString title(ChecksumKind kind);
QString token(ChecksumKind kind);
std::optional<ChecksumKind> fromToken(QStringView token);

} // namespace Checksum
