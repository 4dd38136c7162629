/*
 * Checks, as hex, the bytes that SendText::bytes makes of a text. The first table leaves the line
 * ending at its default, which gives CR LF, and covers GBK characters and those without a code;
 * the second passes each LineEnding in turn for one fixed text.
 */
#include "send/sendtext.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_SendText : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void lineEndings_data();
    void lineEndings();
};

void tst_SendText::bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // hex

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << u"AB 1"_s << "41422031"_ba;
    QTest::newRow("LF") << u"A\nB"_s << "410d0a42"_ba;
    QTest::newRow("CR LF stays one break") << u"A\r\nB"_s << "410d0a42"_ba;
    QTest::newRow("CR") << u"A\rB"_s << "410d0a42"_ba;
    QTest::newRow("paragraph separator") << u"A\u2029B"_s << "410d0a42"_ba;
    QTest::newRow("break last") << u"A\n\n"_s << "410d0a0d0a"_ba;
    QTest::newRow("GB2312, lead byte first") << u"中文"_s << "d6d0cec4"_ba;
    QTest::newRow("GBK beyond GB2312") << u"€"_s << "80"_ba;
    // A character without a code becomes one 3f ("?"), so two of them give 3f3f.
    QTest::newRow("not in the code page") << u"a한ə"_s << "613f3f"_ba;
    QTest::newRow("outside the BMP: one ?") << u"a😀b"_s << "613f62"_ba;
    QTest::newRow("lone high surrogate last") << (u"a"_s + QChar(0xd800)) << "613f"_ba;
    QTest::newRow("lone low surrogate") << (u"a"_s + QChar(0xdc00) + u"b"_s) << "613f62"_ba;
}

void tst_SendText::bytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(SendText::bytes(text).toHex(), bytes);
}

// QTest::addColumn and QFETCH need the enum as a metatype, so this has to precede their use.
Q_DECLARE_METATYPE(LineEnding)

void tst_SendText::lineEndings_data()
{
    QTest::addColumn<LineEnding>("ending");
    QTest::addColumn<QByteArray>("bytes"); // hex

    // Every kind of break in the area becomes the one chosen, once.
    QTest::newRow("CR LF") << LineEnding::CrLf << "410d0a420d0a430d0a440d0a"_ba;
    QTest::newRow("CR") << LineEnding::Cr << "410d420d430d440d"_ba;
    QTest::newRow("LF") << LineEnding::Lf << "410a420a430a440a"_ba;
}

void tst_SendText::lineEndings()
{
    QFETCH(LineEnding, ending);
    QFETCH(QByteArray, bytes);
    // Four breaks, the CR LF pair counting once: Cr gives 41 0d 42 0d 43 0d 44 0d, eight bytes.
    QCOMPARE(SendText::bytes(u"A\r\nB\nC\rD\u2029"_s, ending).toHex(), bytes);
}

QTEST_APPLESS_MAIN(tst_SendText)
#include "tst_sendtext.moc"
