/*
 * Checks how a ReceiveArea breaks text into rows of a given number of columns and keeps them right
 * as text is added or edited. Text goes in through addPiece, newLine, setText or replaceRows, and
 * rowsOf lists the rows, with a leading + on a row that continues its line. Several tests build
 * the same text along two routes and compare the rows, so step by step layout has to agree with
 * layout in one go. markShown sets the point from which changes count.
 */
#include "receive/receivearea.h"
#include "receiverows.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_ReceiveArea : public QObject
{
    Q_OBJECT

private slots:
    void rowsAsTheBoxWraps_data();
    void rowsAsTheBoxWraps();
    void piecesAddUpToTheSameRows();
    void anotherWidthBreaksLinesAgain();
    void replacedLinesAreBrokenIntoRows();
    void reportsTheFirstChangedRow();
    void replacingTheLastCharacterLaysTheLineOutAgain();
};

void tst_ReceiveArea::rowsAsTheBoxWraps_data()
{
    QTest::addColumn<QStringList>("pieces"); // "\n" starts a new line
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("fits") << QStringList { u"ABC"_s } << QStringList { u"ABC"_s };
    QTest::newRow("line feed on no line") << QStringList { u"\n"_s } << QStringList { QString() };
    QTest::newRow("line feeds") << QStringList { u"AB"_s, u"\n"_s, u"\n"_s, u"C"_s }
                                << QStringList { u"AB"_s, QString(), u"C"_s };
    QTest::newRow("words wrap at spaces") << QStringList { u"hello world again"_s }
                                          << QStringList { u"hello "_s, u"+world "_s, u"+again"_s };
    QTest::newRow("a long word breaks anywhere")
        << QStringList { u"ABCDEFGHIJKLMN"_s } << QStringList { u"ABCDEFGHIJ"_s, u"+KLMN"_s };
    QTest::newRow("spaces hang past the edge")
        << QStringList { u"ABCDEFGHIJ   K"_s } << QStringList { u"ABCDEFGHIJ   "_s, u"+K"_s };
    // A Chinese character takes two columns, so AB中文 ends at 6. The nine letters after it would
    // reach 15, and as they fit a row of their own they move down together.
    QTest::newRow("CJK breaks between characters")
        << QStringList { u"AB中文CDEFGHIJK"_s } << QStringList { u"AB中文"_s, u"+CDEFGHIJK"_s };
    QTest::newRow("tabs reach the next stop")
        << QStringList { u"\t\tA"_s } << QStringList { u"\t\t"_s, u"+A"_s };
    // Each number is four columns wide with its two spaces. The digits of the third end at column
    // 10 and its spaces hang; the fourth would start past the edge.
    QTest::newRow("hexadecimal numbers")
        << QStringList { u"0C  "_s, u"0C  "_s, u"0C  "_s, u"0C  "_s }
        << QStringList { u"0C  0C  0C  "_s, u"+0C  "_s };
    QTest::newRow("the CR of a CR LF takes no width")
        << QStringList { u"ABCDEFGHIJ\u2063"_s } << QStringList { u"ABCDEFGHIJ\u2063"_s };
    QTest::newRow("only the last line grows") << QStringList { u"ABCDEFGHIJK"_s, u"\n"_s, u"XY"_s }
                                              << QStringList { u"ABCDEFGHIJ"_s, u"+K"_s, u"XY"_s };
}

void tst_ReceiveArea::rowsAsTheBoxWraps()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, rows);
    ReceiveArea area(RowMetrics::columns(10));
    for (const QString &piece : pieces) {
        if (piece == u"\n"_s)
            area.newLine();
        else
            area.addPiece(piece);
    }
    QCOMPARE(rowsOf(area), rows);
    QCOMPARE(area.rowCount(), rows.size());

    // The same lines laid out in one go give the same rows.
    ReceiveArea again(RowMetrics::columns(10));
    again.replaceRows(0, 0, area.lines());
    QCOMPARE(rowsOf(again), rows);
}

void tst_ReceiveArea::piecesAddUpToTheSameRows()
{
    const QString text = u"0A  FF  12  中文 hello\tworld ABCDEFGHIJKLMNOPQRSTUVWXYZ  7"_s;
    ReceiveArea whole(RowMetrics::columns(7));
    whole.addPiece(text);
    ReceiveArea byChar(RowMetrics::columns(7));
    // With 7 columns, 文 and a space take 3 and "hell" fills the row. The o then has to move the
    // whole word down, although its first letters were already placed.
    for (QChar c : text)
        byChar.addPiece(QString(c));
    QCOMPARE(rowsOf(byChar), rowsOf(whole));
    QCOMPARE(whole.lines(), QStringList { text });
}

void tst_ReceiveArea::anotherWidthBreaksLinesAgain()
{
    ReceiveArea area(RowMetrics::columns(10));
    area.addPiece(u"ABCDEFGHIJKLMNOPQRSTUVWXY"_s);
    area.newLine();
    area.addPiece(u"Z"_s);
    // The 25 letters make rows of 10, 10 and 5, and Z has its own. At 5 columns the letters take
    // five rows, so there are six.
    QCOMPARE(area.rowCount(), 4);
    area.setMetrics(RowMetrics::columns(5));
    QCOMPARE(area.rowCount(), 6);
    QCOMPARE(area.lines(), (QStringList { u"ABCDEFGHIJKLMNOPQRSTUVWXY"_s, u"Z"_s }));
    area.addPiece(u"12345"_s); // the last row's state follows the new width
    QCOMPARE(rowsOf(area).last(), u"+5"_s);
}

void tst_ReceiveArea::replacedLinesAreBrokenIntoRows()
{
    ReceiveArea area(RowMetrics::columns(4));
    area.setText(u"AAAAAA\nBB\nCCCCC"_s);
    QCOMPARE(rowsOf(area), (QStringList { u"AAAA"_s, u"+AA"_s, u"BB"_s, u"CCCC"_s, u"+C"_s }));
    // The user typed into BB and broke it in two.
    QCOMPARE(area.replaceRows(2, 1, { u"BxyzwB"_s, u"Q"_s }), 3);
    // The one row of BB gives way to three, the count that replaceRows returned, and the rows of
    // the other lines only move.
    QCOMPARE(
        rowsOf(area),
        (QStringList { u"AAAA"_s, u"+AA"_s, u"Bxyz"_s, u"+wB"_s, u"Q"_s, u"CCCC"_s, u"+C"_s }));
    // The last row holds one C of four columns, so DDD fits beside it. This needs the state at the
    // end of the last line to survive a replacement higher up.
    area.addPiece(u"DDD"_s);
    QCOMPARE(rowsOf(area).last(), u"+CDDD"_s);
}

void tst_ReceiveArea::reportsTheFirstChangedRow()
{
    ReceiveArea area(RowMetrics::columns(4));
    area.setText(u"AAAAAA\nBB"_s);
    area.markShown();
    QVERIFY(!area.hasChanges());
    // With nothing changed, the first changed row equals the row count: AAAA, AA and BB make 3.
    QCOMPARE(area.changedFrom(), 3);
    area.addPiece(u"CCC"_s);
    QCOMPARE(area.changedFrom(), 2);
    area.markShown();
    area.newLine();
    QCOMPARE(area.changedFrom(), 4);
    area.clear();
    // No rows are left, yet row 0 counts as changed, so the loss of the old rows is still
    // reported.
    QCOMPARE(area.changedFrom(), 0);
    QVERIFY(area.hasChanges());
}

void tst_ReceiveArea::replacingTheLastCharacterLaysTheLineOutAgain()
{
    // Wide, spaces that hang past the edge, tabs, marks and the invisible CR.
    const QString alphabet = u"ab  \t中\u240D\u2063"_s;
    QRandomGenerator random(11);
    for (int round = 0; round < 3000; ++round) {
        const RowMetrics metrics = RowMetrics::columns(random.bounded(1, 12), random.bounded(1, 5));
        QString line;
        // One to 39 characters, never none, since the line needs a last character to replace.
        for (int i = random.bounded(1, 40); i > 0; --i)
            line += alphabet[random.bounded(alphabet.size())];
        ReceiveArea area(metrics);
        area.addPiece(u"earlier"_s);
        area.newLine();
        area.addPiece(line);
        area.markShown();
        // This may draw the character that is already there; the area must still report a change
        // below.
        const QChar c = alphabet[random.bounded(alphabet.size())];
        area.replaceLastChar(c);
        QCOMPARE(area.lastChar(), c);

        line.back() = c;
        ReceiveArea fresh(metrics);
        fresh.addPiece(u"earlier"_s);
        fresh.newLine();
        fresh.addPiece(line);
        QCOMPARE(rowsOf(area), rowsOf(fresh));
        QVERIFY(area.changedFrom() < area.rowCount());
        // What comes next continues the rows as it would on the fresh area.
        area.addPiece(u"xy z"_s);
        fresh.addPiece(u"xy z"_s);
        QCOMPARE(rowsOf(area), rowsOf(fresh));
    }
}

QTEST_APPLESS_MAIN(tst_ReceiveArea)
#include "tst_receivearea.moc"
