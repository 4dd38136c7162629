/*
 * Checks that bytes turned into display text can be turned back into the same bytes. Single bytes
 * and two-byte characters are tried piece by piece through ByteText, then random streams take the
 * whole way through PendingBytes and ReceiveArea to ReceiveFile. For those the test works out the
 * expected file on its own, by walking the raw bytes.
 */
#include "receive/bytetext.h"
#include "receive/pendingbytes.h"
#include "receive/receivearea.h"
#include "receive/receivefile.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_ByteText : public QObject
{
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
    void everyPieceEncodesToItsBytes();
    void typedTextIsSavedInGb2312();
    void randomStreamsSaveAsReceived();
};

void tst_ByteText::pieces_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("text");

    QTest::newRow("letter") << ByteText::single(0x41) << u"A"_s;
    QTest::newRow("tab stays a tab") << ByteText::single(0x09) << u"\t"_s;
    QTest::newRow("CR is a mark") << ByteText::single(0x0D) << u"\u240D"_s;
    QTest::newRow("control byte") << ByteText::single(0x01) << u"\u2401"_s;
    QTest::newRow("DEL") << ByteText::single(0x7F) << u"\u2421"_s;
    QTest::newRow("128 is code page 936's euro") << ByteText::single(0x80) << u"€"_s;
    QTest::newRow("B0 A1") << ByteText::pair(0xB0, 0xA1) << u"啊"_s;
    QTest::newRow("81 40") << ByteText::pair(0x81, 0x40) << u"丂"_s;
    // A byte that cannot end a character leaves two pieces, and the line feed becomes a visible
    // mark, not a line break.
    QTest::newRow("B0 0A is no character")
        << ByteText::pair(0xB0, 0x0A) << ByteText::lone(0xB0) + u"\u240A"_s;
    QTest::newRow("FF A1 is no character")
        << ByteText::pair(0xFF, 0xA1) << ByteText::lone(0xFF) + ByteText::lone(0xA1);
}

void tst_ByteText::pieces()
{
    QFETCH(QString, piece);
    QFETCH(QString, text);
    QCOMPARE(piece, text);
}

void tst_ByteText::everyPieceEncodesToItsBytes()
{
    for (int b = 1; b <= 128; ++b) {
        // The line feed is left out here, as is zero by the loop's start; the random streams below
        // cover both.
        if (b != 0x0A)
            QCOMPARE(ByteText::encode(ByteText::single(uchar(b))), QByteArray(1, char(b)));
    }
    QCOMPARE(ByteText::encode(QString(ByteText::kLineEndCr)), "\r"_ba);
    for (int lead = 129; lead <= 255; ++lead) {
        QCOMPARE(ByteText::encode(ByteText::lone(uchar(lead))), QByteArray(1, char(lead)));
        // Trail bytes that form no character are tried too: even then both bytes must come back.
        for (int trail = 0; trail <= 255; ++trail) {
            const char pairBytes[2] = { char(lead), char(trail) };
            const QByteArray bytes(pairBytes, 2);
            const QString piece = ByteText::pair(uchar(lead), uchar(trail));
            QCOMPARE(ByteText::encode(piece), bytes);
            // A real line break inside a piece would split the line it is added to.
            QVERIFY(!piece.contains(u'\n'));
        }
    }
}

void tst_ByteText::typedTextIsSavedInGb2312()
{
    QCOMPARE(ByteText::encode(u"中A\t€"_s),
             QByteArray::fromHex("d6d04109"
                                 "80"));
    // The emoji is two UTF-16 units but must give a single question mark.
    QCOMPARE(ByteText::encode(u"😀"_s).count('?'), 1); // beyond GB2312
}

// Random byte streams shown in text mode and saved give back the stream, with
// each line feed as CR LF, or LF alone after a CR; zero bytes add nothing.
// Runs long under the sanitizer build as the decoder's fuzz run.
void tst_ByteText::randomStreamsSaveAsReceived()
{
    // A fixed seed repeats the same streams on every run, so a failure can be reproduced.
    QRandomGenerator random(20240607);
#ifdef __SANITIZE_ADDRESS__
    const int rounds = 15000; // the sanitizer build is the long run
#else
    const int rounds = 3000;
#endif
    for (int round = 0; round < rounds; ++round) {
        QByteArray stream(random.bounded(1, 600), Qt::Uninitialized);
        for (char &b : stream) {
            const int kind = random.bounded(8);
            // LF, zero and CR each get an eighth of the draws on top of their share of the random
            // bytes, so that line ends in odd places are common.
            b = char(kind == 0 ? 0x0A : kind == 1 ? 0x00 : kind == 2 ? 0x0D : random.bounded(256));
        }
        // A line feed on an area with no line gives it its first, empty line.
        QByteArray expected;
        bool hasLine = false;
        const auto *s = reinterpret_cast<const uchar *>(stream.constData());
        auto endsPair = [](uchar b) {
            return b >= 0x40 && b != 0x7F && b != 0xFF;
        };
        for (qsizetype i = 0; i < stream.size(); ++i) {
            if (s[i] == 0x0A) {
                // 41 0A 42 is saved as 41 0D 0A 42, and 41 0D 0A 42 stays as it is, without a
                // second CR.
                if (hasLine)
                    expected += expected.endsWith('\r') ? "\n" : "\r\n";
                hasLine = true;
            } else if (s[i] >= 129 && i + 1 < stream.size() && endsPair(s[i + 1])) {
                // The pair is taken whole. A lead byte at the end of the stream, or before a byte
                // that cannot end it, falls to the last branch and stands alone.
                expected += char(s[i]);
                expected += char(s[++i]);
                hasLine = true;
            } else if (s[i] != 0) {
                expected += char(s[i]);
                hasLine = true;
            }
        }
        // Narrow rows: wrapping must not touch the text either.
        ReceiveArea area(RowMetrics::columns(random.bounded(1, 40)));
        PendingBytes queue;
        queue.append(stream);
        // The last argument marks the end of the stream: a lead byte still waiting for its partner
        // is put out alone, where it would otherwise be held and missing from the file.
        queue.drain(area, DisplayRules::Mode::Text, false, true);
        const QByteArray saved = ReceiveFile::contents(area.lines());
        if (saved != expected)
            QFAIL(qPrintable(u"stream %1 saved as %2"_s.arg(
                QString::fromLatin1(stream.toHex(' ')), QString::fromLatin1(saved.toHex(' ')))));
    }
}

QTEST_APPLESS_MAIN(tst_ByteText)
#include "tst_bytetext.moc"
