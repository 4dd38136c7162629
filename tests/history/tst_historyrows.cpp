/*
 * Checks how a session record is cut into rows for display, as lines of text or as hex rows of up
 * to 16 bytes. The tests append bytes to the record that init() makes, then ask a HistoryRows over
 * it for rows from an offset, before an offset or at the end. Offset and size matter as much as
 * the text, since paging goes on from a row's offset plus its size. Chinese text is written as
 * GB2312 byte escapes, so that a character can be split between two appends.
 */
#include "history/historyrows.h"
#include "history/sessionrecord.h"
#include "receive/bytetext.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using View = HistoryRows::View;

class tst_HistoryRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void textRows();
    void hexRows();
    void longLinesBreakBetweenCharacters();
    void walkingBackAndForthAgrees_data();
    void walkingBackAndForthAgrees();

private:
    // Declared before the record, so that at destruction the record goes first and its folder
    // after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SessionRecord> m_record;
};

void tst_HistoryRows::init()
{
    // Qt Test calls init() before each test function and each data row, so offsets in a test start
    // at 0.
    m_dir = std::make_unique<QTemporaryDir>();
    m_record = std::make_unique<SessionRecord>(m_dir->path());
}

// Puts the direction in front of the text, so one list comparison checks order, text and side
// together.
static QStringList texts(const std::vector<HistoryRow> &rows)
{
    QStringList out;
    for (const HistoryRow &r : rows)
        out += (isSent(r.source) ? u"TX "_s : u"RX "_s) + r.text;
    return out;
}

// Lines as the receive area shows them, received and sent rows apart, a
// character split across arrivals whole, each row with its first byte's time.
void tst_HistoryRows::textRows()
{
    m_record->append(RecordSource::Received, "hello\r\nwor", 1000);
    m_record->append(RecordSource::Received, "ld \xD6", 2000);
    m_record->append(RecordSource::Manual, "AT\r\n", 3000);
    m_record->append(RecordSource::Received, "\xD0\x01", 4000);
    HistoryRows rows(*m_record, View::Text);
    const std::vector<HistoryRow> all = rows.rowsFrom(0, 10);
    // The first line takes bytes 0 to 6, the second 7 to 13 over two arrivals, the sent one 14 to
    // 17, and the last starts at 18. D6 and D0 would make one character, but the sent row lies
    // between them, so each shows alone.
    const QStringList expected { u"RX hello\u2063"_s, u"RX world "_s + ByteText::lone(0xD6),
                                 u"TX AT\u2063"_s,
                                 u"RX "_s + ByteText::single(0xD0) + u"\u2401"_s };
    QCOMPARE(texts(all), expected);
    QCOMPARE(all[1].msecs, 1000);
    QCOMPARE(all[2].msecs, 3000);
    QCOMPARE(all[2].source, RecordSource::Manual);
    QCOMPARE(texts(rows.lastRows(2)), expected.mid(2));
    // Offset 9 is the last byte of the first arrival, inside the line that began at 7.
    QCOMPARE(rows.rowStart(9), quint64(7));

    // Nothing is sent between these two arrivals, so D6 and D0 join into one character. The last
    // row had no line end yet and grows, seen through the same HistoryRows object.
    m_record->append(RecordSource::Received, "\xD6", 5000);
    m_record->append(RecordSource::Received, "\xD0!\n", 6000);
    QCOMPARE(rows.lastRows(1).front().text, ByteText::single(0xD0) + u"\u2401中!"_s);
}

void tst_HistoryRows::hexRows()
{
    QByteArray rx;
    for (int i = 0; i < 40; ++i)
        rx += char(0x30 + i % 10);
    m_record->append(RecordSource::Received, rx, 1000);
    // The length is given because the data ends in a zero byte, which a plain C string would lose.
    m_record->append(RecordSource::Binary, QByteArray("\x01\x55\xB0\xA1\x00", 5), 2000);
    HistoryRows rows(*m_record, View::Hex);
    const std::vector<HistoryRow> all = rows.rowsFrom(0, 10);
    // 40 bytes make rows of 16, 16 and 8. The 5 sent bytes open a new row at offset 40 instead of
    // filling up the third.
    QCOMPARE(all.size(), size_t(4));
    QCOMPARE(all[0].text, u"30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35"_s);
    QCOMPARE(all[0].chars, u"0123456789012345"_s);
    QCOMPARE(all[2].size, quint64(8));
    QVERIFY(all[0].firstOfRecord && !all[1].firstOfRecord && !all[2].firstOfRecord);
    QCOMPARE(all[3].offset, quint64(40));
    QVERIFY(all[3].firstOfRecord);
    QCOMPARE(all[3].msecs, 2000);
    QCOMPARE(all[3].text, u"01 55 B0 A1 00"_s);
    QCOMPARE(all[3].chars, u".U啊."_s);
    QCOMPARE(rows.rowStart(39), quint64(32));
}

// A line with no end is cut in rows of about 1 KiB, never inside a
// character, whatever the arrivals.
void tst_HistoryRows::longLinesBreakBetweenCharacters()
{
    // One leading byte puts the two-byte characters at odd offsets, so a cut at an even offset
    // such as 1024 would split one.
    m_record->append(RecordSource::Received, "x");
    for (int i = 0; i < 3000; ++i)
        m_record->append(RecordSource::Received, "\xD6\xD0");
    HistoryRows rows(*m_record, View::Text);
    QString joined;
    quint64 next = 0;
    for (const HistoryRow &r : rows.rowsFrom(0, 100)) {
        QCOMPARE(r.offset, next);
        // The extra byte leaves room for a row to finish its last character.
        QVERIFY(r.size <= HistoryRows::kLongRow + 1);
        QVERIFY2(!r.text.contains(ByteText::lone(0xD6)), qPrintable(QString::number(r.offset)));
        joined += r.text;
        next = r.offset + r.size;
    }
    QCOMPARE(next, m_record->endOffset());
    QCOMPARE(joined, u"x"_s + QString(3000, u'中'));
}

void tst_HistoryRows::walkingBackAndForthAgrees_data()
{
    QTest::addColumn<int>("view");
    QTest::newRow("text") << int(View::Text);
    QTest::newRow("hex") << int(View::Hex);
}

// Paging down from the top and up from the end give the same rows.
void tst_HistoryRows::walkingBackAndForthAgrees()
{
    QFETCH(int, view);
    for (int i = 0; i < 500; ++i) {
        // Two records in three end a line; the third kind ends in the first half of a character
        // and leaves its line open, so line ends and record ends do not coincide.
        m_record->append(i % 5 ? RecordSource::Received : RecordSource::File,
                         QByteArray::number(i * 7919) + (i % 3 ? "\r\n" : " \xB0"));
    }
    HistoryRows rows(*m_record, View(view));
    std::vector<quint64> down;
    for (quint64 at = 0; at < m_record->endOffset();) {
        const std::vector<HistoryRow> page = rows.rowsFrom(at, 7);
        QVERIFY(!page.empty());
        for (const HistoryRow &r : page)
            down.push_back(r.offset);
        at = page.back().offset + page.back().size;
    }
    std::vector<quint64> up;
    for (quint64 at = m_record->endOffset(); at > 0;) {
        const std::vector<HistoryRow> page = rows.rowsBefore(at, 7);
        QVERIFY(!page.empty());
        // A page is in rising order, so it is taken from its back; up then falls all the way and a
        // single reverse makes it comparable with down.
        for (auto r = page.rbegin(); r != page.rend(); ++r)
            up.push_back(r->offset);
        at = page.front().offset;
    }
    std::reverse(up.begin(), up.end());
    QCOMPARE(up, down);
    // Keeps the comparison from passing on a handful of rows.
    QVERIFY(down.size() >= 400);
}

QTEST_GUILESS_MAIN(tst_HistoryRows)
#include "tst_historyrows.moc"
