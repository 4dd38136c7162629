#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The framing XMODEM and YMODEM share: control bytes, blocks and their checks.
namespace XyModem {

inline constexpr char kSoh = 0x01; // a 128-byte block follows
inline constexpr char kStx = 0x02; // a 1024-byte block follows
inline constexpr char kEot = 0x04;
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;
inline constexpr char kCan = 0x18;
inline constexpr char kCrcStart = 'C';
inline constexpr char kPad = 0x1A; // CP/M's end of file
inline constexpr qsizetype kShort = 128;
inline constexpr qsizetype kLong = 1024;

enum class Variant { Xmodem, Xmodem1k, Ymodem };
enum class Check { Sum, Crc16 };

quint8 checksum(QByteArrayView data);
quint16 crc16(QByteArrayView data); // CCITT polynomial, initial 0, as XMODEM-CRC
quint32 crc32(QByteArrayView data, quint32 crc = 0); // zlib's, continued from `crc`

qsizetype checkSize(Check check);
// One block on the wire; `data` is 128 or 1024 bytes.
QByteArray block(quint8 number, QByteArrayView data, Check check);
// Two CANs in a row end a transfer at either end; a few more, so that a byte
// lost on the line does not leave only one.
QByteArray cancelSequence();

} // namespace XyModem
