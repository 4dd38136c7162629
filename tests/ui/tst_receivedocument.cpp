/*
 * Checks how the receive area's rows become blocks of a text document and how edits in that
 * document get back into the area. The Shown helper joins an area four columns wide to a document
 * and plays the part of the view: it listens for document changes, passes user edits to readBack()
 * and shows the area again when told to. Expected rows are written with a leading "+" when they
 * carry on the line above. Two further tests cover the text copied out and the text taken from the
 * clipboard.
 */
#include "receive/receivearea.h"
#include "receiverows.h"
#include "ui/receivedocument.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// Verdicts are compared by name so that the data rows stay readable and a failed comparison prints
// a word instead of a number.
QString verdictName(ReceiveDocument::ReadBack verdict)
{
    switch (verdict) {
    case ReceiveDocument::ReadBack::MoveSelection:
        return u"move"_s;
    case ReceiveDocument::ReadBack::KeepSelection:
        return u"keep"_s;
    case ReceiveDocument::ReadBack::ShowArea:
        return u"show area"_s;
    }
    return u"?"_s;
}

// A document showing an area of four columns; edits made with `caret` are
// read back as the view reads them, at each change of the document.
struct Shown
{
    // The area is filled before the first show(), but the handler is connected before it. That
    // show changes the document too, and must not come back as an edit.
    explicit Shown(const QStringList &pieces)
    {
        text.documentLayout(); // without a layout the document announces no change
        QObject::connect(&text, &QTextDocument::contentsChange, &text,
                         [this](int position, int, int added) { edited(position, added); });
        document.setArea(&area);
        add(pieces);
        document.show();
    }

    // "\n" starts a new line, "clear" empties the area.
    void add(const QStringList &pieces)
    {
        for (const QString &piece : pieces) {
            if (piece == u"\n")
                area.newLine();
            else if (piece == u"clear")
                area.clear();
            else
                area.addPiece(piece);
        }
    }

    // Blocks as rowsOf() gives rows; an empty document holds no row.
    QStringList blocks() const
    {
        QStringList out;
        if (text.isEmpty())
            return out;
        for (QTextBlock b = text.firstBlock(); b.isValid(); b = b.next())
            out << (b.userState() == ReceiveDocument::kCarriesOn ? u"+"_s : QString()) + b.text();
        return out;
    }

    // show() and readBack() change the document themselves and so land here again; applying()
    // tells those changes from the user's. The caret is noted before readBack(), which corrects it
    // when the edit makes the line wrap differently. For ShowArea the edit is given up and the
    // document is brought back to the area's state.
    void edited(int position, int added)
    {
        if (document.applying())
            return;
        selection = { caret.anchor(), caret.position() };
        verdicts << document.readBack(position, added, selection);
        if (verdicts.last() == ReceiveDocument::ReadBack::ShowArea)
            document.show();
    }

    // The document object and the caret are both built on text, so text has to be declared before
    // them.
    QTextDocument text;
    ReceiveArea area { RowMetrics::columns(4) };
    ReceiveDocument document { text };
    QTextCursor caret { &text };
    QList<ReceiveDocument::ReadBack> verdicts;
    ReceiveDocument::Selection selection; // where the caret belongs after the last edit
};

} // namespace

class tst_ReceiveDocument : public QObject
{
    Q_OBJECT

private slots:
    void showPutsRowsIntoBlocks_data();
    void showPutsRowsIntoBlocks();
    void readBackAfterAnEdit_data();
    void readBackAfterAnEdit();
    void copiedText_data();
    void copiedText();
    void pastedText_data();
    void pastedText();
};

void tst_ReceiveDocument::showPutsRowsIntoBlocks_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("more"); // added after the first show
    QTest::addColumn<QStringList>("blocks");

    QTest::newRow("one row") << QStringList { u"AB"_s } << QStringList() << QStringList { u"AB"_s };
    QTest::newRow("a line wraps") << QStringList { u"ABCDEFGHIJ"_s } << QStringList()
                                  << QStringList { u"ABCD"_s, u"+EFGH"_s, u"+IJ"_s };
    QTest::newRow("a row grows") << QStringList { u"AB"_s } << QStringList { u"CDEFG"_s }
                                 << QStringList { u"ABCD"_s, u"+EFG"_s };
    QTest::newRow("new lines") << QStringList { u"ABCDE"_s }
                               << QStringList { u"\n"_s, u"XY"_s, u"\n"_s }
                               << QStringList { u"ABCD"_s, u"+E"_s, u"XY"_s, QString() };
    // Adding D to "AB C" makes five columns, and the line breaks at the space. The row already
    // shown has to give up its C, so showing new data cannot simply append to the last block.
    QTest::newRow("the first row breaks again")
        << QStringList { u"AB C"_s } << QStringList { u"D"_s }
        << QStringList { u"AB "_s, u"+CD"_s };
    QTest::newRow("a later row breaks again")
        << QStringList { u"X"_s, u"\n"_s, u"AB C"_s } << QStringList { u"D"_s }
        << QStringList { u"X"_s, u"AB "_s, u"+CD"_s };
    QTest::newRow("cleared") << QStringList { u"ABCDEFGHIJ"_s } << QStringList { u"clear"_s }
                             << QStringList();
    // After clearing, the blocks of the old rows have to go, and the new text starts again in the
    // first one.
    QTest::newRow("cleared, then new data")
        << QStringList { u"ABCDEFGHIJ"_s, u"\n"_s, u"X"_s } << QStringList { u"clear"_s, u"Y"_s }
        << QStringList { u"Y"_s };
}

void tst_ReceiveDocument::showPutsRowsIntoBlocks()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, more);
    QFETCH(QStringList, blocks);
    Shown s(pieces);

    s.add(more);
    s.document.show();

    QCOMPARE(s.blocks(), blocks);
    // The area's own rows are checked as well, so a wrong expectation about wrapping is not
    // mistaken for a fault in the document.
    QCOMPARE(rowsOf(s.area), blocks);
    QVERIFY(s.verdicts.isEmpty()); // showing is no edit
    // With nothing new in the area, show() reports that it had nothing to do.
    QVERIFY(!s.document.show());
}

void tst_ReceiveDocument::readBackAfterAnEdit_data()
{
    QTest::addColumn<QStringList>("pieces"); // shown
    QTest::addColumn<QStringList>("unshown"); // added after, not shown yet
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("typed"); // in place of the selection; empty deletes it
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("caret"); // where it belongs then; -1 when the view decides

    // Positions count one for each block boundary, wrapped or not: ABCD starts at 0, EFGH at 5, IJ
    // at 10.
    const QStringList wrapped { u"ABCDEFGHIJ"_s }; // ABCD +EFGH +IJ
    const QStringList twoLines { u"AB"_s, u"\n"_s, u"CD"_s };
    // The line becomes ABxy, +CDEF, +GHIJ. Right after typing the caret is at 4, the end of the
    // first row, but it belongs before C, which now starts the second row at 5.
    QTest::newRow("typing into a wrapped line")
        << wrapped << QStringList() << 2 << 2 << u"xy"_s << u"move"_s
        << QStringList { u"ABxyCDEFGHIJ"_s } << 5;
    QTest::newRow("typing into a continuation row")
        << wrapped << QStringList() << 10 << 10 << u"z"_s << u"move"_s
        << QStringList { u"ABCDEFGHzIJ"_s } << 11;
    // E does not fit into the full row and wraps to a row of its own, at 5. The caret behind it is
    // at 6, before the line XY.
    QTest::newRow("typing at the end of a full row")
        << QStringList { u"ABCD"_s, u"\n"_s, u"XY"_s } << QStringList() << 4 << 4 << u"E"_s
        << u"move"_s << QStringList { u"ABCDE"_s, u"XY"_s } << 6;
    QTest::newRow("typing into an empty area")
        << QStringList() << QStringList() << 0 << 0 << u"hi"_s << u"move"_s
        << QStringList { u"hi"_s } << 2;
    // The break goes in after E, giving ABCD, +E, FGHI, +J. The second line starts at 7.
    QTest::newRow("a new line splits a line")
        << wrapped << QStringList() << 6 << 6 << u"\n"_s << u"move"_s
        << QStringList { u"ABCDE"_s, u"FGHIJ"_s } << 7;
    // The wrap already ended the row there. Typing a break turns it into a real one and must not
    // leave an empty line between the two.
    QTest::newRow("a new line at the start of a wrapped row")
        << wrapped << QStringList() << 5 << 5 << u"\n"_s << u"move"_s
        << QStringList { u"ABCD"_s, u"EFGHIJ"_s } << 5;
    QTest::newRow("a deleted line break joins two lines")
        << twoLines << QStringList() << 2 << 3 << QString() << u"move"_s
        << QStringList { u"ABCD"_s } << 2;
    // From 2 to 8 the selection covers CD, the wrap and EFG. The wrap is no character of the line,
    // so ABzHIJ is left.
    QTest::newRow("a selection across rows replaced")
        << wrapped << QStringList() << 2 << 8 << u"z"_s << u"move"_s << QStringList { u"ABzHIJ"_s }
        << 3;
    // Ten letters, two wraps, one break and four letters make 17 positions. The area must end with
    // no line at all, not with one empty line.
    QTest::newRow("deleting everything leaves no line")
        << QStringList { u"ABCDEFGHIJ"_s, u"\n"_s, u"next"_s } << QStringList() << 0 << 17
        << QString() << u"keep"_s << QStringList() << -1;
    // The area already holds CD+x while the document still shows CD. The edit lies in the row
    // before, so it can be taken over, and the waiting change is shown afterwards.
    QTest::newRow("an edit before rows with unshown changes")
        << twoLines << QStringList { u"+x"_s } << 0 << 0 << u">"_s << u"move"_s
        << QStringList { u">AB"_s, u"CD+x"_s } << 1;
    // Here the edit hits the very row that is out of date. Reading it back would lose the "+x"
    // that has arrived, so the typed "?" is dropped.
    QTest::newRow("an edit into rows with unshown changes: the area wins")
        << twoLines << QStringList { u"+x"_s } << 5 << 5 << u"?"_s << u"show area"_s
        << QStringList { u"AB"_s, u"CD+x"_s } << -1;
}

void tst_ReceiveDocument::readBackAfterAnEdit()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, unshown);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(QString, verdict);
    QFETCH(QStringList, lines);
    QFETCH(int, caret);
    Shown s(pieces);
    s.add(unshown);

    s.caret.setPosition(anchor);
    s.caret.setPosition(position, QTextCursor::KeepAnchor);
    if (typed.isEmpty())
        s.caret.removeSelectedText();
    else
        s.caret.insertText(typed);

    // One verdict for one edit: the rewrapping that follows is not read back as a further edit.
    QCOMPARE(s.verdicts.size(), 1);
    QCOMPARE(verdictName(s.verdicts[0]), verdict);
    s.document.show(); // what still waits, as the view's next frame shows it
    QCOMPARE(s.area.lines(), lines);
    // Whatever the verdict, document and area must agree again after the next show.
    QCOMPARE(s.blocks(), rowsOf(s.area));
    if (caret >= 0) {
        QCOMPARE(s.selection.position, caret);
        QCOMPARE(s.selection.anchor, caret);
    }

    // Later data still lands where it belongs.
    s.area.addPiece(u"Z"_s);
    s.document.show();
    QCOMPARE(s.blocks(), rowsOf(s.area));
    QCOMPARE(s.verdicts.size(), 1);
}

void tst_ReceiveDocument::copiedText_data()
{
    // ABCD +EFGH +IJ next, at 0, 5, 10 and 13; the text ends at 17.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copied");

    QTest::newRow("everything") << 0 << 17 << u"ABCDEFGHIJ\nnext"_s;
    QTest::newRow("inside a row") << 1 << 3 << u"BC"_s;
    // Positions 2 to 7 hold CD, the wrap and EF. Wrapping depends on the width of the area and not
    // on the data, so the wrap adds nothing to the copy.
    QTest::newRow("across a wrapped row") << 2 << 7 << u"CDEF"_s;
    QTest::newRow("up to a wrapped row") << 2 << 5 << u"CD"_s;
    QTest::newRow("from a wrapped row") << 5 << 8 << u"EFG"_s;
    QTest::newRow("across a line break") << 10 << 15 << u"IJ\nne"_s;
    // Position 13 is the start of the next line, so the real break before it is inside the range
    // and is copied as a line feed.
    QTest::newRow("up to a line") << 10 << 13 << u"IJ\n"_s;
    QTest::newRow("from a line") << 13 << 17 << u"next"_s;
    QTest::newRow("nothing") << 3 << 3 << QString();
}

void tst_ReceiveDocument::copiedText()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copied);
    Shown s({ u"ABCDEFGHIJ"_s, u"\n"_s, u"next"_s });
    QCOMPARE(s.blocks(), (QStringList { u"ABCD"_s, u"+EFGH"_s, u"+IJ"_s, u"next"_s }));

    QCOMPARE(s.document.copiedText(from, to), copied);
}

// CR LF counts as one line break. A CR without a LF right behind it is kept as the visible sign
// U+240D, so it neither breaks the line nor disappears.
void tst_ReceiveDocument::pastedText_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("pasted");

    QTest::newRow("LF") << u"A\nB"_s << u"A\nB"_s;
    QTest::newRow("CR LF") << u"A\r\nB\r\n"_s << u"A\nB\n"_s;
    QTest::newRow("lone CR") << u"A\rB"_s << u"A\u240DB"_s;
    QTest::newRow("CR last") << u"A\r"_s << u"A\u240D"_s;
    // Only the CR directly before the LF belongs to the pair; the one before it stands alone and
    // is made visible.
    QTest::newRow("CR before CR LF") << u"A\r\r\nB"_s << u"A\u240D\nB"_s;
    QTest::newRow("LF CR") << u"A\n\rB"_s << u"A\n\u240DB"_s;
    // The Unicode paragraph and line separators both become an ordinary line feed.
    QTest::newRow("paragraph separator") << u"A\u2029B"_s << u"A\nB"_s;
    QTest::newRow("line separator") << u"A\u2028B"_s << u"A\nB"_s;
}

void tst_ReceiveDocument::pastedText()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, pasted);
    QCOMPARE(ReceiveDocument::pastedText(clipboard), pasted);
}

QTEST_MAIN(tst_ReceiveDocument)
#include "tst_receivedocument.moc"
