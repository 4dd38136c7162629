/*
 * Computes the checksums a send can carry and lays them out as bytes. value() picks the algorithm
 * and returns a number, and bytes() cuts that number into width() bytes in the order asked for.
 * The CRCs of up to 16 bits share one table-driven routine, with a table built at compile time for
 * each model; CRC-32 comes from zlib. One table of names, indexed by kind, supplies titles, tokens
 * and the list of kinds.
 */
#include "checksum.h"

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A CRC of up to 16 bits in the catalogue's terms. None of ours reflects
// only one side or inverts its result, so one flag and no final xor suffice.
struct CrcModel
{
    int width;
    // Written unreflected and without its top term, also for a reflected model; makeTable()
    // mirrors it.
    quint16 poly;
    // Loaded into the register as it stands. For a reflected model that is right only if the value
    // mirrors to itself, as 0xffff does.
    quint16 init;
    bool reflected;
};

constexpr CrcModel kCrc8 { 8, 0x07, 0x00, false };
constexpr CrcModel kModbus { 16, 0x8005, 0xffff, true };
constexpr CrcModel kCcittFalse { 16, 0x1021, 0xffff, false };
// Differs from kCcittFalse only in the start value, so empty data gives 0 here and 0xffff there.
constexpr CrcModel kXmodem { 16, 0x1021, 0x0000, false };

// Mirrors the lowest bits: 0x8005 over 16 bits becomes 0xa001.
constexpr quint16 reflect(quint16 value, int bits)
{
    quint16 out = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            out |= quint16(1u << (bits - 1 - i));
    return out;
}

using CrcTable = std::array<quint16, 256>;

// The register's change for each byte: reflected models shift right with
// the mirrored polynomial, the others shift left with the byte at the top.
constexpr CrcTable makeTable(CrcModel m)
{
    CrcTable table {};
    const quint16 top = quint16(1u << (m.width - 1));
    const quint16 mask = quint16((1u << m.width) - 1);
    for (unsigned byte = 0; byte < 256; ++byte) {
        quint16 r;
        if (m.reflected) {
            r = quint16(byte);
            for (int i = 0; i < 8; ++i)
                r = (r & 1) ? quint16((r >> 1) ^ reflect(m.poly, m.width)) : quint16(r >> 1);
        } else {
            r = quint16(byte << (m.width - 8));
            for (int i = 0; i < 8; ++i)
                r = (r & top) ? quint16((r << 1) ^ m.poly) : quint16(r << 1);
        }
        // An 8-bit model leaves shifted-out bits above its width, and the mask removes them. For
        // CRC-8, byte 0x01 reaches 0x80 after seven shifts, the eighth gives 0x100 ^ 0x07 = 0x107,
        // and 0x07 is stored.
        table[byte] = quint16(r & mask);
    }
    return table;
}

// Takes the model as a template argument, so each model gets its own table and only its own branch
// of the loop. For Modbus and the single byte 0x00, the register 0xffff selects table[0xff] =
// 0x4040, and 0x00ff ^ 0x4040 gives 0x40bf.
template<CrcModel M> quint16 crc(QByteArrayView data)
{
    static constexpr CrcTable table = makeTable(M);
    quint16 r = M.init;
    for (char c : data) {
        const uchar b = uchar(c);
        if constexpr (M.reflected)
            r = quint16((r >> 8) ^ table[(r ^ b) & 0xff]);
        else if constexpr (M.width == 8)
            r = table[(r ^ b) & 0xff];
        else
            r = quint16((r << 8) ^ table[((r >> (M.width - 8)) ^ b) & 0xff]);
    }
    return r;
}

quint32 sum8(QByteArrayView data)
{
    // May wrap on huge input without harm: 2^32 is a multiple of 256, so the low byte stays right.
    quint32 sum = 0;
    for (char c : data)
        sum += uchar(c);
    return sum & 0xff;
}

quint32 crc32(QByteArrayView data)
{
    // With a null buffer zlib returns its start value, which is also the result for empty data.
    uLong r = ::crc32(0, nullptr, 0);
    // zlib takes a uInt length: feed a large buffer in pieces.
    for (qsizetype at = 0; at < data.size();) {
        // 1 << 30 fits a uInt; passing r back in continues the same CRC across pieces.
        const uInt n = uInt(std::min<qsizetype>(data.size() - at, 1 << 30));
        r = ::crc32(r, reinterpret_cast<const Bytef *>(data.data() + at), n);
        at += n;
    }
    return quint32(r);
}

struct KindNames
{
    ChecksumKind kind;
    QStringView title;
    QStringView token;
};

// names() uses the enumerator's value as the index, so the rows must follow the order of
// ChecksumKind. A new kind also needs the array sizes raised here and in kinds().
constexpr std::array<KindNames, 9> kNames { {
    { ChecksumKind::None, u"无", u"none" },
    { ChecksumKind::Sum8, u"累加和 (8 位)", u"sum8" },
    { ChecksumKind::Xor8, u"异或 (8 位)", u"xor8" },
    { ChecksumKind::Crc8, u"CRC-8", u"crc8" },
    { ChecksumKind::Crc16Modbus, u"CRC-16/MODBUS", u"crc16-modbus" },
    { ChecksumKind::Crc16CcittFalse, u"CRC-16/CCITT-FALSE", u"crc16-ccitt-false" },
    { ChecksumKind::Crc16Xmodem, u"CRC-16/XMODEM", u"crc16-xmodem" },
    { ChecksumKind::Crc32, u"CRC-32", u"crc32" },
    { ChecksumKind::Lrc, u"LRC (Modbus ASCII)", u"lrc" },
} };

const KindNames &names(ChecksumKind kind)
{
    return kNames[std::size_t(kind)];
}

} // namespace

namespace Checksum {

const std::array<ChecksumKind, 9> &kinds()
{
    static const std::array<ChecksumKind, 9> all = [] {
        std::array<ChecksumKind, 9> out {};
        for (std::size_t i = 0; i < kNames.size(); ++i)
            out[i] = kNames[i].kind;
        return out;
    }();
    return all;
}

// In bytes, unlike CrcModel::width, which is in bits.
int width(ChecksumKind kind)
{
    switch (kind) {
    case ChecksumKind::None:
        return 0;
    case ChecksumKind::Sum8:
    case ChecksumKind::Xor8:
    case ChecksumKind::Crc8:
    case ChecksumKind::Lrc:
        return 1;
    case ChecksumKind::Crc16Modbus:
    case ChecksumKind::Crc16CcittFalse:
    case ChecksumKind::Crc16Xmodem:
        return 2;
    case ChecksumKind::Crc32:
        return 4;
    }
    return 0;
}

// For one-byte kinds the order makes no difference.
ByteOrder usualOrder(ChecksumKind kind)
{
    return kind == ChecksumKind::Crc16Modbus || kind == ChecksumKind::Crc32 ? ByteOrder::LowFirst
                                                                            : ByteOrder::HighFirst;
}

quint32 value(ChecksumKind kind, QByteArrayView data)
{
    switch (kind) {
    case ChecksumKind::None:
        return 0;
    case ChecksumKind::Sum8:
        return sum8(data);
    case ChecksumKind::Xor8: {
        uchar x = 0;
        for (char c : data)
            x ^= uchar(c);
        return x;
    }
    case ChecksumKind::Crc8:
        return crc<kCrc8>(data);
    case ChecksumKind::Crc16Modbus:
        return crc<kModbus>(data);
    case ChecksumKind::Crc16CcittFalse:
        return crc<kCcittFalse>(data);
    case ChecksumKind::Crc16Xmodem:
        return crc<kXmodem>(data);
    case ChecksumKind::Crc32:
        return crc32(data);
    case ChecksumKind::Lrc:
        // The two's complement of the sum: 0x05 gives 0xfb, and adding both gives 0 in the low
        // byte. The mask turns 0x100 into 0 when the sum is 0.
        return (0x100 - sum8(data)) & 0xff;
    }
    return 0;
}

QByteArray bytes(ChecksumKind kind, QByteArrayView data, ByteOrder order)
{
    const int n = width(kind);
    const quint32 v = value(kind, data);
    // Left unfilled because the loop writes each byte; for None the length is 0 and the result
    // empty.
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        // For 0x40bf in two bytes, LowFirst shifts by 0 then 8 and gives BF 40; HighFirst shifts
        // by 8 then 0 and gives 40 BF.
        const int shift = 8 * (order == ByteOrder::LowFirst ? i : n - 1 - i);
        out[i] = char((v >> shift) & 0xff);
    }
    return out;
}

QString title(ChecksumKind kind)
{
    return names(kind).title.toString();
}

QString token(ChecksumKind kind)
{
    return names(kind).token.toString();
}

// Undoes token(), ignoring case; nullopt for an unknown word. Titles are not accepted.
std::optional<ChecksumKind> fromToken(QStringView token)
{
    for (const KindNames &n : kNames)
        if (token.compare(n.token, Qt::CaseInsensitive) == 0)
            return n.kind;
    return std::nullopt;
}

} // namespace Checksum
