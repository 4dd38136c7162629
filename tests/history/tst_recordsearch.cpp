/*
 * Checks searching, first for a pattern over one block of bytes, then for a search over a whole
 * session record. SearchPattern is scanned directly against tables of expected start offsets, and
 * must throw when a pattern cannot be used. RecordSearch is driven in two ways: start() reports
 * through signals, which the tests collect with spies while the event loop runs, and the static
 * count() returns its number at once. Text matches respect character boundaries, while hex matches
 * take the bytes wherever they lie.
 */
#include "core/apperror.h"
#include "history/recordsearch.h"
#include "history/sessionrecord.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Kind = SearchPattern::Kind;

// Lets the spies' QVariant arguments be turned back into a SearchMatch with value().
Q_DECLARE_METATYPE(SearchMatch)

class tst_RecordSearch : public QObject
{
    Q_OBJECT

private slots:
    void matchesInABlock_data();
    void matchesInABlock();
    void refusesPatternsThatFindNothing_data();
    void refusesPatternsThatFindNothing();
    void findsLineOneAmongManyArrivals();
    void findsFramesInBinaryData();
    void findsACharacterSplitAcrossArrivals();
};

// The starts column holds byte offsets, not character positions: a GB2312 character counts as two.
void tst_RecordSearch::matchesInABlock_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QList<int>>("starts");

    // Each of the first two lines is 4 bytes with its CR LF, so the third starts at 8; the
    // lower-case one at 4 must be passed over.
    QTest::newRow("text") << "OK\r\nok\r\nOK"_ba << u"OK"_s << int(Kind::Text) << true
                          << QList { 0, 8 };
    QTest::newRow("any case") << "OK\r\nok\r\nOk"_ba << u"ok"_s << int(Kind::Text) << false
                              << QList { 0, 4, 8 };
    // 中 is D6 D0; in B0 D6 D0 A1 those bytes end one character and start
    // the next, so the text is not there though the bytes are.
    QTest::newRow("GB2312") << "a\xD6\xD0\xB0\xD6\xD0\xA1"_ba << u"中"_s << int(Kind::Text) << true
                            << QList { 1 };
    // Looked for by its rarest byte, which may stand anywhere in it.
    QTest::newRow("rare byte last")
        << "aaaz aaz aaaz"_ba << u"aaz"_s << int(Kind::Text) << true << QList { 1, 5, 10 };
    // The Z at 0 is followed by b, so the scan has to give up there and still find the match at 2.
    QTest::newRow("rare byte first, a false start")
        << "ZbZab"_ba << u"Zab"_s << int(Kind::Text) << true << QList { 2 };
    // After a match at 0 the scan goes on at 2, then at 4, where a single z is left and cannot
    // match.
    QTest::newRow("matches do not overlap")
        << "zzzzz"_ba << u"zz"_s << int(Kind::Text) << true << QList { 0, 2 };
    QTest::newRow("at the end, any case")
        << "xxQz"_ba << u"qZ"_s << int(Kind::Text) << false << QList { 2 };
    // 81 41 is one two-byte character, so its 41 is not a letter A; the real one is at 2. The
    // literal is in two parts because a hex escape runs on over any hex digit, and \x41A would be
    // read as one number.
    QTest::newRow("ASCII inside a GBK character")
        << "\x81\x41"
           "A"_ba
        << u"A"_s << int(Kind::Text) << true << QList { 2 };
    // The same two bytes as in the GB2312 row, again astride two characters, but a hex pattern
    // asks for bytes and so matches at 1.
    QTest::newRow("hex across characters")
        << "\xB0\xD6\xD0\xA1"_ba << u"D6 D0"_s << int(Kind::Hex) << true << QList { 1 };
    // Three frames of 4 bytes: those at 0 and 8 end in 01, the one at 4 ends in 02 and is left
    // out.
    QTest::newRow("hex wildcard") << "\xAA\x55\x00\x01\xAA\x55\x01\x02\xAA\x55\xFF\x01"_ba
                                  << u"AA 55 ?? 01"_s << int(Kind::Hex) << true << QList { 0, 8 };
    QTest::newRow("hex without spaces")
        << "\x01\xAA\x55"_ba << u"aa55"_s << int(Kind::Hex) << true << QList { 1 };
    // The only fixed byte is the second, found at 1 and 3, so the reported starts lie one before
    // it.
    QTest::newRow("wildcard first")
        << "\x10\x20\x30\x20"_ba << u"?? 20"_s << int(Kind::Hex) << true << QList { 0, 2 };
    // The dollar sign matches at each line end, not just at the end of the block, and the CR stays
    // visible to the expression. The second line starts at 6, after T=21 and its CR LF.
    QTest::newRow("regex") << "T=21\r\nT=3\r\nX=4"_ba << u"T=\\d+\\r$"_s
                           << int(Kind::RegularExpression) << true << QList { 0, 6 };
    QTest::newRow("regex over GB2312") << "\xCE\xC2\xB6\xC8=21"_ba << u"温度=(\\d)"_s
                                       << int(Kind::RegularExpression) << true << QList { 0 };
    // Greek has cases in GB2312 too.
    QTest::newRow("any case beyond ASCII")
        << "\xA6\xA1\xA6\xC1"_ba << u"α"_s << int(Kind::Text) << false << QList { 0, 2 };
}

void tst_RecordSearch::matchesInABlock()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, pattern);
    QFETCH(int, kind);
    QFETCH(bool, caseSensitive);
    QFETCH(QList<int>, starts);
    const SearchPattern p(pattern, Kind(kind), caseSensitive);
    QList<int> found;
    // Returning true asks for the next match; rows with several starts depend on it.
    p.scan(bytes, 0, bytes.size(), [&](qsizetype start, qsizetype) {
        found += int(start);
        return true;
    });
    QCOMPARE(found, starts);
}

void tst_RecordSearch::refusesPatternsThatFindNothing_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("kind");
    QTest::newRow("empty") << QString() << int(Kind::Text);
    // Three digits leave the second byte incomplete.
    QTest::newRow("half a byte") << u"AA 5"_s << int(Kind::Hex);
    QTest::newRow("not hex") << u"GG"_s << int(Kind::Hex);
    // With no fixed byte the pattern would fit at any offset.
    QTest::newRow("only wildcards") << u"?? ??"_s << int(Kind::Hex);
    QTest::newRow("bad expression") << u"(ab"_s << int(Kind::RegularExpression);
    QTest::newRow("not in GB2312") << u"😀"_s << int(Kind::Text);
}

void tst_RecordSearch::refusesPatternsThatFindNothing()
{
    QFETCH(QString, pattern);
    QFETCH(int, kind);
    // The constructor itself must throw, so a SearchPattern that exists can be searched for.
    QVERIFY_THROWS_EXCEPTION(AppError, SearchPattern(pattern, Kind(kind)));
}

// 200,000 numbered lines in arrivals of a few bytes, replies among them, the
// record past one search block: from the end, the search wraps to line 1;
// backward it finds the last; every line is counted, and lines appended
// while it runs are not.
void tst_RecordSearch::findsLineOneAmongManyArrivals()
{
    QTemporaryDir dir;
    SessionRecord record(dir.path());
    // A fixed seed gives the same arrival sizes on each run, so a failure can be repeated.
    QRandomGenerator random(3);
    QByteArray pending;
    int replies = 0;
    auto arrive = [&] {
        for (qsizetype at = 0; at < pending.size();) {
            // Arrivals are 1 to 39 bytes long, as the upper bound is excluded. A line is 27 bytes,
            // so many are split, some within a character.
            const qsizetype n = std::min<qsizetype>(random.bounded(1, 40), pending.size() - at);
            record.append(RecordSource::Received, QByteArrayView(pending).sliced(at, n));
            at += n;
        }
        pending.clear();
    };
    for (int i = 1; i <= 200'000; ++i) {
        pending += "\xCA\xFD\xBE\xDD " + QByteArray::number(i).rightJustified(6, '0')
            + " 0123456789 ok\r\n";
        if (i % 100 == 0) { // 数据 nnnnnn ok, then a write between lines
            // Pending bytes must go into the record first, or the reply would land ahead of lines
            // that came before it.
            arrive();
            record.append(RecordSource::Automatic, "AT\r\n");
            ++replies;
        }
    }
    arrive();
    // 200,000 lines of 27 bytes and 2,000 replies of 4 make 5,408,000 bytes, against 4,194,304
    // here.
    QVERIFY(record.endOffset() > 4 * 1024 * 1024);

    RecordSearch search(record);
    QSignalSpy found(&search, &RecordSearch::found);
    QSignalSpy counted(&search, &RecordSearch::counted);
    QSignalSpy finished(&search, &RecordSearch::finished);
    // Starting forward from the end leaves nothing ahead, so the match can only come by wrapping
    // round to offset 0.
    search.start({ SearchPattern(u"数据 000001 "_s, Kind::Text), record.endOffset(), false, true });
    // These lines hold the text searched for, so a search that ran on past its starting end would
    // count 1,001 instead of 1.
    for (int i = 0; i < 1000; ++i) // appended while the search runs
        record.append(RecordSource::Received, "\xCA\xFD\xBE\xDD 000001 0123456789 ok\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60'000);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(found.size(), 1);
    const auto first = found.first().at(0).value<SearchMatch>();
    QVERIFY(first.wrapped);
    QCOMPARE(first.offset, quint64(0));
    QCOMPARE(counted.first().at(0).toULongLong(), quint64(1));

    // Backward from 0 is the mirror case: nothing lies before, so the search wraps to the end.
    search.start({ SearchPattern(u"ok"_s, Kind::Text, false), 0, true, true });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60'000);
    const auto last = found.last().at(0).value<SearchMatch>();
    QVERIFY(last.wrapped);
    // The last match is followed by CR LF, so ok and its line end are the final 4 bytes.
    QCOMPARE(last.offset + 4, record.endOffset());
    // The second search starts after the 1,000 extra lines went in, so they count now: 200,000 +
    // 1,000.
    QCOMPARE(counted.last().at(0).toULongLong(), quint64(201'000));
    QCOMPARE(RecordSearch::count(record, SearchPattern(u"\\r\\n"_s, Kind::RegularExpression), 0,
                                 record.endOffset()),
             quint64(201'000 + replies));
}

// Frames in a random binary stream: the same count as a plain scan.
void tst_RecordSearch::findsFramesInBinaryData()
{
    QTemporaryDir dir;
    SessionRecord record(dir.path());
    QRandomGenerator random(11);
    QByteArray all;
    for (int i = 0; i < 20'000; ++i) {
        QByteArray bytes(random.bounded(1, 200), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        // Random bytes alone would hold few frames, so one is planted in every tenth record, 2,000
        // in all. Its third byte varies with i, under the pattern's wildcard.
        if (i % 10 == 0)
            bytes += QByteArray("\xAA\x55") + char(i) + '\x01';
        record.append(i % 3 ? RecordSource::Received : RecordSource::Binary, bytes);
        all += bytes;
    }
    quint64 expected = 0;
    // Runs over the joined bytes, so a frame that starts in one record and ends in the next counts
    // too. Skipping 3 here and 1 in the loop header steps over the whole frame, as matches must
    // not overlap.
    for (qsizetype i = 0; i + 4 <= all.size(); ++i) {
        if (all[i] == '\xAA' && all[i + 1] == '\x55' && all[i + 3] == '\x01') {
            ++expected;
            i += 3;
        }
    }
    QVERIFY(expected >= 2000);
    QCOMPARE(RecordSearch::count(record, SearchPattern(u"AA 55 ?? 01"_s, Kind::Hex), 0,
                                 record.endOffset()),
             expected);
}

void tst_RecordSearch::findsACharacterSplitAcrossArrivals()
{
    QTemporaryDir dir;
    SessionRecord record(dir.path());
    record.append(RecordSource::Received, "temp \xCE");
    record.append(RecordSource::Received, "\xC2\xB6\xC8 21\r\n"); // 温度
    record.append(RecordSource::Manual, "\xB6\xC8"); // 度 again, sent
    RecordSearch search(record);
    QSignalSpy found(&search, &RecordSearch::found);
    search.start({ SearchPattern(u"温度"_s, Kind::Text), 0, false, true });
    QTRY_COMPARE(found.size(), 1);
    // Five bytes of ASCII come first, so the match starts at the last byte of the first arrival
    // and takes 4 bytes, three of them from the second.
    QCOMPARE(found.first().at(0).value<SearchMatch>().offset, quint64(5));
    QCOMPARE(found.first().at(0).value<SearchMatch>().size, quint64(4));
    // One is the second half of the word received, the other is the sent record; the count takes
    // in both directions.
    QCOMPARE(RecordSearch::count(record, SearchPattern(u"度"_s, Kind::Text), 0, record.endOffset()),
             quint64(2));
}

QTEST_GUILESS_MAIN(tst_RecordSearch)
#include "tst_recordsearch.moc"
