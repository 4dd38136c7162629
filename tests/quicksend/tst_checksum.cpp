/*
 * Compares computed checksums with known hex results, in both byte orders, and checks that the
 * token of a kind leads back to that kind. Each row of bytes_data() gives a kind, its input and
 * two expected strings; bytes() asks Checksum for the usual order, derives the opposite one and
 * checks both results. The width is checked from the same row, so a new kind needs only new rows
 * here.
 */
#include "quicksend/checksum.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Lets the enum travel through the QVariant-based test table; without it addColumn() and QFETCH
// could not use the type.
Q_DECLARE_METATYPE(ChecksumKind)

class tst_Checksum : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void tokens();
};

void tst_Checksum::bytes_data()
{
    QTest::addColumn<ChecksumKind>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("usual"); // hex, in the kind's usual order
    QTest::addColumn<QByteArray>("flipped"); // hex, in the other order

    // The catalogue's check values for "123456789".
    const QByteArray check = "123456789"_ba;
    // The bytes 0x31 to 0x39 add up to 477, which is 0x1dd, and only the low byte dd is kept. One
    // byte reads the same in either order.
    QTest::newRow("sum8") << ChecksumKind::Sum8 << check << "dd"_ba
                          << "dd"_ba;
    QTest::newRow("xor8") << ChecksumKind::Xor8 << check << "31"_ba
                          << "31"_ba;
    QTest::newRow("crc8") << ChecksumKind::Crc8 << check << "f4"_ba
                          << "f4"_ba;
    // The value is 0x4b37; this kind usually sends the low byte first, hence 374b.
    QTest::newRow("crc16-modbus") << ChecksumKind::Crc16Modbus << check << "374b"_ba
                                  << "4b37"_ba;
    QTest::newRow("crc16-ccitt-false") << ChecksumKind::Crc16CcittFalse << check << "29b1"_ba
                                       << "b129"_ba;
    QTest::newRow("crc16-xmodem") << ChecksumKind::Crc16Xmodem << check << "31c3"_ba
                                  << "c331"_ba;
    QTest::newRow("crc32") << ChecksumKind::Crc32 << check << "2639f4cb"_ba
                           << "cbf43926"_ba;
    // The two's complement of the sum above: 0x100 - 0xdd = 0x23.
    QTest::newRow("lrc") << ChecksumKind::Lrc << check << "23"_ba
                         << "23"_ba;
    // No checksum means no bytes, which also makes the expected width 0.
    QTest::newRow("none") << ChecksumKind::None << check << ""_ba
                          << ""_ba;

    // A Modbus request: read ten holding registers from address 0 of unit 1.
    const QByteArray request = QByteArray::fromHex("01030000000a");
    QTest::newRow("modbus request") << ChecksumKind::Crc16Modbus << request << "c5cd"_ba
                                    << "cdc5"_ba;
    // 01 + 03 + 0a = 0e, and 0x100 - 0x0e = 0xf2.
    QTest::newRow("modbus ascii lrc") << ChecksumKind::Lrc << request << "f2"_ba
                                      << "f2"_ba;

    // Nothing at all: each kind's register as it starts.
    QTest::newRow("empty crc16-modbus") << ChecksumKind::Crc16Modbus << ""_ba
                                        << "ffff"_ba
                                        << "ffff"_ba;
    QTest::newRow("empty crc16-xmodem") << ChecksumKind::Crc16Xmodem << ""_ba
                                        << "0000"_ba
                                        << "0000"_ba;
    // CRC-32 starts at ffffffff and is inverted at the end, so empty data gives zero.
    QTest::newRow("empty crc32") << ChecksumKind::Crc32 << ""_ba
                                 << "00000000"_ba
                                 << "00000000"_ba;
    QTest::newRow("empty lrc") << ChecksumKind::Lrc << ""_ba
                               << "00"_ba
                               << "00"_ba;

    // Every byte value once, so every entry of each table is used; the values
    // come from a bit-at-a-time reckoning of the same models.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // 0 to 255 add up to 32640, which is 0x7f80, so 80 remains.
    QTest::newRow("0-255 sum8") << ChecksumKind::Sum8 << all << "80"_ba
                                << "80"_ba;
    QTest::newRow("0-255 crc8") << ChecksumKind::Crc8 << all << "14"_ba
                                << "14"_ba;
    QTest::newRow("0-255 crc16-modbus") << ChecksumKind::Crc16Modbus << all << "6cde"_ba
                                        << "de6c"_ba;
    QTest::newRow("0-255 crc16-ccitt-false") << ChecksumKind::Crc16CcittFalse << all << "3fbd"_ba
                                             << "bd3f"_ba;
    QTest::newRow("0-255 crc16-xmodem") << ChecksumKind::Crc16Xmodem << all << "7e55"_ba
                                        << "557e"_ba;
    QTest::newRow("0-255 crc32") << ChecksumKind::Crc32 << all << "738c0529"_ba
                                 << "29058c73"_ba;
}

void tst_Checksum::bytes()
{
    QFETCH(ChecksumKind, kind);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, usual);
    QFETCH(QByteArray, flipped);

    const ByteOrder order = Checksum::usualOrder(kind);
    const ByteOrder other =
        order == ByteOrder::LowFirst ? ByteOrder::HighFirst : ByteOrder::LowFirst;
    // toHex() writes lower-case digits, so the expected strings in the table must be lower case
    // too.
    QCOMPARE(Checksum::bytes(kind, data, order).toHex(), usual);
    QCOMPARE(Checksum::bytes(kind, data, other).toHex(), flipped);
    // Two hex digits stand for one byte: "374b" gives 2, and the empty string gives 0.
    QCOMPARE(Checksum::width(kind), usual.size() / 2);
}

void tst_Checksum::tokens()
{
    // Two kinds sharing a token would fail here, as one of them would come back as the other.
    for (ChecksumKind kind : Checksum::kinds())
        QCOMPARE(Checksum::fromToken(Checksum::token(kind)), kind);
    QCOMPARE(Checksum::fromToken(u"CRC16-Modbus"), ChecksumKind::Crc16Modbus);
    // A mere beginning of a token is not enough: the result is empty instead of a guess among the
    // CRC-16 kinds.
    QCOMPARE(Checksum::fromToken(u"crc16"), std::nullopt);
}

QTEST_APPLESS_MAIN(tst_Checksum)
#include "tst_checksum.moc"
