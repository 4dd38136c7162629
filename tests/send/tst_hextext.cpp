/*
 * Checks HexText::parse, which turns typed hex into bytes or says which character stands in the
 * way. Each row gives a text and the whole expected result: verdict, bytes, offending character
 * and its position. A valid text has no character and position 0; a refused one has no bytes, even
 * if good pairs came first. Positions start at 1 and count separators.
 */
#include "send/hextext.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

using Verdict = HexText::Verdict;
// Makes the enum known to Qt's meta-type system, through which the test data columns carry their
// values.
Q_DECLARE_METATYPE(Verdict)

class tst_HexText : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void tst_HexText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // hex, when Valid
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("character");
    QTest::addColumn<qsizetype>("position");

    const auto valid = [](const char *name, const QString &text, const QByteArray &bytes) {
        QTest::newRow(name) << text << bytes << Verdict::Valid << QString() << qsizetype(0);
    };
    const auto refused = [](const char *name, const QString &text, Verdict verdict,
                            const QString &character, qsizetype position) {
        QTest::newRow(name) << text << QByteArray() << verdict << character << position;
    };
    valid("Modbus frame, spaces", u"01 03 00 00 00 0A C5 CD"_s, "01030000000ac5cd"_ba);
    valid("no spaces", u"01030000000AC5CD"_s, "01030000000ac5cd"_ba);
    valid("lower case", u"ab cd ef"_s, "abcdef"_ba);
    valid("mixed case in a pair", u"aB"_s, "ab"_ba);
    valid("0x and 0X", u"0x01 0X0a"_s, "010a"_ba);
    // The prefix is accepted straight after a complete pair, with no separator between.
    valid("0x pairs run together", u"0x010x02"_s, "0102"_ba);
    valid("0x before a run", u"0x0102"_s, "0102"_ba);
    valid("commas", u"01,02, 03 ,04"_s, "01020304"_ba);
    valid("full-width comma and blank", u"01,02\u300003"_s, "010203"_ba);
    valid("tabs and line breaks", u"01\t02\n03\r\n04\u2029"_s, "01020304"_ba);
    valid("blanks around", u"  ff  "_s, "ff"_ba);
    // No pairs at all is still Valid, with no bytes; a caller cannot tell an empty text by the
    // verdict.
    valid("empty", QString(), QByteArray());
    valid("only separators", u" ,\n"_s, QByteArray());
    valid("00 is a byte", u"00"_s, "00"_ba);

    refused("odd digit at the end", u"01 02 3"_s, Verdict::Unpaired, u"3"_s, 7);
    refused("odd digit in a run", u"01023"_s, Verdict::Unpaired, u"3"_s, 5);
    // A separator ends a pair, so the 2 is not joined to the 0 after the blank.
    refused("digit alone between pairs", u"01 2 03"_s, Verdict::Unpaired, u"2"_s, 4);
    refused("0x without a pair", u"0x1"_s, Verdict::Unpaired, u"1"_s, 3);
    // 0x counts as a prefix only with a hex digit after it. Here the x itself is the stray
    // character, while in "0x1" the prefix holds and the lone 1 is reported.
    refused("0x alone", u"0x"_s, Verdict::NotHex, u"x"_s, 2);
    refused("x in the middle of a pair", u"01 0x 02"_s, Verdict::NotHex, u"x"_s, 5);
    // The 0 before the G has no partner either, but the stray character is what gets reported.
    refused("stray letter", u"01 0G"_s, Verdict::NotHex, u"G"_s, 5);
    refused("stray first", u"h1"_s, Verdict::NotHex, u"h"_s, 1);
    refused("semicolon", u"01;02"_s, Verdict::NotHex, u";"_s, 3);
    refused("minus", u"-1"_s, Verdict::NotHex, u"-"_s, 1);
    refused("Chinese character", u"01 中"_s, Verdict::NotHex, u"中"_s, 4);
    // Counted in characters: the emoji before is one.
    refused("after a character beyond the BMP", u"😀"_s, Verdict::NotHex, u"😀"_s, 1);
    // The emoji takes two UTF-16 units in a QString, and the reported character must hold both.
    refused("position past such a character", u"0😀"_s, Verdict::NotHex, u"😀"_s, 2);
}

void tst_HexText::parse()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(Verdict, verdict);
    QFETCH(QString, character);
    QFETCH(qsizetype, position);

    const HexText::Result result = HexText::parse(text);
    QCOMPARE(result.verdict, verdict);
    // toHex() writes lower case, so the expected column does too, whatever case the text uses.
    QCOMPARE(result.bytes.toHex(), bytes);
    QCOMPARE(result.character, character);
    QCOMPARE(result.position, position);
}

QTEST_APPLESS_MAIN(tst_HexText)
#include "tst_hextext.moc"
