/*
 * Checks PendingBytes::drain, which shows many waiting bytes at once, against a plain model that
 * shows one byte a tick. The same stream goes through both: the model takes it byte by byte, while
 * the queue gets it in random chunks and is drained after each. Both areas must end with the same
 * rows, broken at the same places. The generators have fixed seeds, so a failure can be repeated.
 * The remaining tests fix single cases of split characters and of clearing, using the byte count
 * that drain returns.
 */
#include "receive/bytetext.h"
#include "receive/pendingbytes.h"
#include "receive/receivearea.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The display as designed for a 1 ms poll, written out plainly: one tick takes
// one byte (a lead byte takes the byte after it when that can end a pair),
// shows it and trims.
void oneByteTick(ReceiveArea &area, QByteArray &waiting, quint8 mode, bool autoClear)
{
    if (waiting.isEmpty())
        return;
    // Takes the first byte off the queue. The second call is made only after a look ahead has
    // found a byte, so there the 0 for an empty queue does not come up.
    auto read = [&]() -> uchar {
        if (waiting.isEmpty())
            return 0;
        const uchar b = uchar(waiting.front());
        waiting.remove(0, 1);
        return b;
    };
    const uchar b = read();
    // The test casts the same number to DisplayRules::Mode for drain, so 1 and 2 must stay
    // hexadecimal and decimal there.
    if (mode == 1) {
        area.addPiece(QString::asprintf("%02X  ", b));
    } else if (mode == 2) {
        area.addPiece(QString::asprintf("%03u  ", b));
    } else if (b == 10) {
        // U+240D is the visible sign for CR. When it stands last, the line feed replaces it with
        // the invisible U+2063, so a row ended by CR LF still differs from one ended by LF alone.
        if (area.lastChar() == QChar(0x240D))
            area.replaceLastChar(QChar(0x2063));
        area.newLine();
    } else if (b <= 128) {
        // A zero byte uses up its tick but shows nothing. 0x80 is handled here with ASCII; lead
        // bytes begin at 0x81.
        if (b != 0)
            area.addPiece(ByteText::single(b));
    } else {
        // Looks at the next byte without taking it. B0 A1 becomes one piece, while in B0 0A the
        // lead is shown alone and the line feed stays for the next tick.
        const uchar next = waiting.isEmpty() ? 0 : uchar(waiting.front());
        if (next >= 0x40 && next != 0x7F && next != 0xFF)
            area.addPiece(ByteText::pair(b, read()));
        else
            area.addPiece(ByteText::lone(b));
    }
    // Both limits are tried after each byte, so the byte that passes a limit is removed together
    // with the rows before it.
    if (autoClear && area.rowCount() > 62)
        area.clear();
    if (area.rowCount() > 4096)
        area.setText(DisplayRules::hardLimitMessage());
}

// Adds the continuation flag to each text, so that areas with equal texts but different line
// breaks do not compare equal.
QList<std::pair<QString, bool>> rowsOf(const ReceiveArea &area)
{
    QList<std::pair<QString, bool>> out;
    for (const ReceiveArea::Row &row : area.rows())
        out.append({ row.text, row.continuation });
    return out;
}

QByteArray randomStream(QRandomGenerator &random, int size)
{
    QByteArray stream(size, Qt::Uninitialized);
    for (char &b : stream) {
        // Of ten kinds, two give a line feed, one a zero byte, one a CR, two a byte from 81 to FF
        // and four printable ASCII. A lead byte can thus meet any of them as its next byte.
        const int kind = random.bounded(10);
        b = char(kind < 2        ? 0x0A
                     : kind == 2 ? 0x00
                     : kind == 3 ? 0x0D
                     : kind < 6  ? random.bounded(0x81, 256)
                                 : random.bounded(0x20, 0x7F));
    }
    return stream;
}

// Lines of words, as most devices send: long runs of plain text.
QByteArray textStream(QRandomGenerator &random, int size)
{
    QByteArray stream;
    // Whole lines are added, so the stream may end somewhat longer than size. A line may have no
    // words at all.
    while (stream.size() < size) {
        const int words = random.bounded(0, 30);
        for (int w = 0; w < words; ++w) {
            stream += QByteArray(random.bounded(1, 4), ' ');
            for (int c = random.bounded(1, 25); c > 0; --c)
                stream += char(random.bounded(0x21, 0x7F));
        }
        // Each of the three line ends comes about a third of the time; the last puts a tab and a
        // two-byte character before CR LF.
        stream += random.bounded(3) == 0 ? "\n" : random.bounded(2) ? "\r\n" : "\t\xB0\xA1\r\n";
    }
    return stream;
}

// Characters of four widths, so that rows break at uneven places.
RowMetrics unevenWidths(int columns)
{
    RowMetrics m = RowMetrics::columns(columns * 2);
    // A (65) is 2 wide, C (67) is 4, and the bar adds no width at all.
    m.advance = [](char16_t c) {
        return c == u'|' ? 0 : 1 + c % 4;
    };
    return m;
}

} // namespace

class tst_PendingBytes : public QObject
{
    Q_OBJECT

private slots:
    void drainEndsAsOneByteTicks_data();
    void drainEndsAsOneByteTicks();
    void aLeadByteAtTheEndWaits();
    void aLateSecondByteTakesNoOther();
    void anAreaAboveTheLimitClearsAfterOneByte();
};

void tst_PendingBytes::drainEndsAsOneByteTicks_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("autoClear");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("uneven");

    // One generator feeds all the random rows in turn, so a row added before others changes the
    // streams of those after it.
    QRandomGenerator random(7);
    for (int mode : { 0, 1, 2 }) {
        for (bool autoClear : { true, false }) {
            for (int round = 0; round < 4; ++round) {
                // Long enough to pass both limits in every mode.
                const int size = autoClear ? 3000 : mode == 0 ? 40000 : 20000;
                // In hexadecimal a byte takes 4 characters, so 16 columns hold 4 bytes and 20000
                // bytes fill 5000 rows. In text about a fifth of the 40000 bytes are line feeds,
                // some 8000 rows.
                QTest::addRow("mode %d, %s, random %d", mode, autoClear ? "auto" : "no auto", round)
                    << randomStream(random, size) << mode << autoClear << (mode == 0 ? 30 : 16)
                    << false;
            }
        }
    }
    for (bool autoClear : { true, false }) {
        for (int columns : { 1, 7, 40, 200 }) {
            QTest::addRow("text lines, %s, %d columns", autoClear ? "auto" : "no auto", columns)
                << textStream(random, autoClear ? 20000 : 100000) << 0 << autoClear << columns
                << false;
            QTest::addRow("text lines, %s, %d columns, uneven widths",
                          autoClear ? "auto" : "no auto", columns)
                << textStream(random, autoClear ? 20000 : 100000) << 0 << autoClear << columns
                << true;
        }
    }
    // Exactly the limits: A and 61 line feeds make 62 rows, one more 63.
    QTest::newRow("62 rows stay") << QByteArray("A" + QByteArray(61, '\n')) << 0 << true << 10
                                  << false;
    // The 62nd line feed makes the 63rd row and clears the area, so B is left alone.
    QTest::newRow("the 63rd row clears")
        << QByteArray("A" + QByteArray(62, '\n') + "B") << 0 << true << 10 << false;
    QTest::newRow("past 4096 rows the message")
        << QByteArray("A" + QByteArray(4096, '\n') + "B") << 0 << false << 10 << false;
    // Four bytes fill a row, so the bytes would fill 4200 rows. Those left after the message must
    // wrap behind it as the model does.
    QTest::newRow("the message wraps on") << QByteArray(4200 * 4, 'x') << 1 << false << 16 << false;
    QTest::newRow("a long word past 4096 rows")
        << QByteArray(4100 * 10, 'x') + "yz" << 0 << false << 10 << false;
}

void tst_PendingBytes::drainEndsAsOneByteTicks()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, mode);
    QFETCH(bool, autoClear);
    QFETCH(int, columns);
    QFETCH(bool, uneven);
    const RowMetrics metrics = uneven ? unevenWidths(columns) : RowMetrics::columns(columns);

    // The model has the whole stream from the start, so for it no character is ever split.
    ReceiveArea perByte(metrics);
    QByteArray waiting = stream;
    while (!waiting.isEmpty())
        oneByteTick(perByte, waiting, quint8(mode), autoClear);

    // The same bytes arriving in chunks of any size, each drained at once.
    QRandomGenerator random(quint32(stream.size()));
    ReceiveArea drained(metrics);
    PendingBytes queue;
    qsizetype shown = 0;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype chunk = std::min<qsizetype>(random.bounded(1, 300), stream.size() - at);
        queue.append(QByteArrayView(stream).sliced(at, chunk));
        at += chunk;
        // The last argument is true only for the final chunk, where a lead byte at the end has to
        // be shown alone. Before that it waits for the next chunk, since the model would pair it.
        shown += queue.drain(drained, DisplayRules::Mode(mode), autoClear, at == stream.size());
    }
    // Zero bytes and bytes cleared away count too, so the sum is the whole stream.
    QCOMPARE(shown, stream.size());
    QVERIFY(queue.isEmpty());
    QCOMPARE(drained.rowCount(), perByte.rowCount());
    QCOMPARE(rowsOf(drained), rowsOf(perByte));
}

void tst_PendingBytes::aLeadByteAtTheEndWaits()
{
    ReceiveArea area;
    PendingBytes queue;
    queue.append("A\xB0");
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Text, true, false), 1);
    QCOMPARE(queue.size(), 1);
    QCOMPARE(area.lines(), QStringList { u"A"_s });
    queue.append("\xA1");
    // The count is 2, as the waiting B0 is counted only now that it is shown.
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Text, true, false), 2);
    QCOMPARE(area.lines(), QStringList { u"A啊"_s });

    // In the number modes a byte above 128 is a byte like any other.
    queue.append("\xB0");
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Hex, true, false), 1);
    QCOMPARE(area.lines(), QStringList { u"A啊B0  "_s });
}

void tst_PendingBytes::aLateSecondByteTakesNoOther()
{
    // "中" whose second byte came after the lead was shown alone: the late
    // byte takes no ASCII byte with it.
    ReceiveArea area;
    PendingBytes queue;
    queue.append("\xD6");
    // With true as the last argument the lead byte does not wait and is shown alone.
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Text, true, true), 1);
    queue.append("\xD0"
                 "C\xD6\xD0");
    // D0 43 would pass as a pair by range alone. The four bytes are D0 by itself, C, and the two
    // of the whole character.
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Text, true, false), 4);
    const QString first = ByteText::lone(0xD6) + ByteText::lone(0xD0) + u"C中"_s;
    QCOMPARE(area.lines(), QStringList { first });
    // After a lone lead byte, a character that comes whole is one character.
    queue.append("\xB0");
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Text, true, true), 1);
    // Here a byte above ASCII follows D6, so the two form a character even though a lone lead byte
    // stands before them.
    queue.append("\xD6\xD0");
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Text, true, false), 2);
    QCOMPARE(area.lines(), QStringList { first + ByteText::lone(0xB0) + u"中"_s });
}

void tst_PendingBytes::anAreaAboveTheLimitClearsAfterOneByte()
{
    // The user may paste more rows into the area than automatic clearing keeps.
    ReceiveArea area(RowMetrics::columns(30));
    area.setText(QString(70, u'\n'));
    PendingBytes queue;
    queue.append("abc");
    // The 71 pasted rows are not cleared before the first byte: "a" is shown, then goes with them.
    // All 3 bytes still count as taken.
    QCOMPARE(queue.drain(area, DisplayRules::Mode::Text, true, false), 3);
    QCOMPARE(area.lines(), QStringList { u"bc"_s });
}

QTEST_APPLESS_MAIN(tst_PendingBytes)
#include "tst_pendingbytes.moc"
