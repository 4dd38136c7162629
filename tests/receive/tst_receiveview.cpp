/*
 * Drives a shown ReceiveView with key events, the clipboard and document cursors, and checks the
 * result in the ReceiveArea behind it. Received data enters the area through addPiece, newLine and
 * clear and reaches the document at the next flush; edits travel the other way, from the document
 * into the area. The area hands out whole lines while the document holds one block per wrapped
 * row, so many checks convert between the two. The later tests cover when the view follows new
 * data, when it holds still, and how its scroll bar paints.
 */
#include "receive/bytetext.h"
#include "receive/pendingbytes.h"
#include "ui/newdatamarker.h"
#include "ui/receiveview.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace Qt::Literals::StringLiterals;

// What the user does in the receive area: typing, editing across wrapped
// rows, copying and pasting all act on whole lines.
class tst_ReceiveView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each data row,
    // so no text, caret or scroll position carries over.
    void init();
    void cleanup()
    {
        // The view goes first, because setArea gave it a plain pointer to the area.
        m_view.reset();
        m_area.reset();
    }

    void typingIntoAWrappedLineRewrapsIt();
    void enterSplitsALine();
    void backspaceAtAWrappedRowTakesTheCharacterBefore();
    void copyJoinsWrappedRows();
    void copyGivesWhatWasReceived();
    void pasteKeepsCrInsideItsLine();
    void deletingEverythingLeavesNoLine();
    void editsWhileDataWaitsToBeShownKeepTheData();
    void newDataShowsTheEnd_data();
    void newDataShowsTheEnd();
    void aClearEndsReadingBack_data();
    void aClearEndsReadingBack();
    void theScrollBarCoversItsWholeBox();

private:
    ReceiveArea &area() { return *m_area; }
    // Fills the area with one line of `rows` full rows and shows it.
    QString fillOneLine(int rows);

    // Declared before the view, so that implicit destruction, which runs in reverse order, also
    // ends the view before the area it points to.
    std::unique_ptr<ReceiveArea> m_area;
    std::unique_ptr<ReceiveView> m_view;
};

void tst_ReceiveView::init()
{
    m_area = std::make_unique<ReceiveArea>();
    m_view = std::make_unique<ReceiveView>();
    m_view->setArea(m_area.get());
    m_view->resize(300, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

// Adds four characters at a time until row number rows + 1 has begun, which proves that the rows
// before it are full. No newLine is called, so it all stays one line; the returned string is that
// line without any row breaks.
QString tst_ReceiveView::fillOneLine(int rows)
{
    QString line;
    while (area().rowCount() < rows + 1) {
        area().addPiece(u"AB  "_s);
        line += u"AB  "_s;
    }
    m_view->flush();
    return line;
}

void tst_ReceiveView::typingIntoAWrappedLineRewrapsIt()
{
    const QString line = fillOneLine(3);
    const int rows = area().rowCount();
    QTextCursor c = m_view->textCursor();
    c.setPosition(2);
    m_view->setTextCursor(c);
    QTest::keyClicks(m_view.get(), u"xyz"_s);
    // The character travels as the event's text with key code 0, since it has no key of its own.
    QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, u"中"_s);
    QApplication::sendEvent(m_view.get(), &chinese);
    QCOMPARE(area().lines(), QStringList { line.left(2) + u"xyz中"_s + line.mid(2) });
    QVERIFY(area().rowCount() >= rows);
    // Holds only if the rows were wrapped again after the edit: each row of the area is one block
    // of the document.
    QCOMPARE(m_view->document()->blockCount(), area().rowCount());
    // The caret stays after what was typed.
    QCOMPARE(m_view->textCursor().position(), 6);
}

void tst_ReceiveView::enterSplitsALine()
{
    const QString line = fillOneLine(2);
    const QTextBlock second = m_view->document()->findBlockByNumber(1);
    QTextCursor c = m_view->textCursor();
    // Document positions count one separator between blocks that the line itself does not have.
    // With a first row of N characters the second block starts at position N + 1, but at offset N
    // of the line; the caret one character further in is therefore offset N + 1, as computed
    // below.
    c.setPosition(second.position() + 1);
    m_view->setTextCursor(c);
    const int offset = int(m_view->document()->firstBlock().text().size()) + 1;
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QCOMPARE(area().lines(), (QStringList { line.left(offset), line.mid(offset) }));
}

void tst_ReceiveView::backspaceAtAWrappedRowTakesTheCharacterBefore()
{
    const QString line = fillOneLine(2);
    const QTextBlock second = m_view->document()->findBlockByNumber(1);
    const int offset = int(m_view->document()->firstBlock().text().size());
    QTextCursor c = m_view->textCursor();
    // The caret stands at the start of a row that is not the start of a line. Backspace must not
    // just join two blocks, which would change nothing in the line; it has to remove the last
    // character of the row above, at offset - 1.
    c.setPosition(second.position());
    m_view->setTextCursor(c);
    QTest::keyClick(m_view.get(), Qt::Key_Backspace);
    QCOMPARE(area().lines(), QStringList { line.left(offset - 1) + line.mid(offset) });
}

void tst_ReceiveView::copyJoinsWrappedRows()
{
    const QString line = fillOneLine(3);
    area().newLine();
    area().addPiece(u"next"_s);
    m_view->flush();
    m_view->selectAll();
    m_view->copy();
    // The line fills more than three rows, yet the clipboard has a single line break, the one made
    // by newLine.
    QCOMPARE(QApplication::clipboard()->text(), line + u"\nnext"_s);
}

void tst_ReceiveView::copyGivesWhatWasReceived()
{
    // CR LF, a control byte, a tab, a lone CR, a lead byte without its second
    // byte, a two-byte character.
    PendingBytes queue;
    queue.append("OK\r\nA\x01\tB\rC\xC4\n\xD6\xD0");
    queue.drain(area(), DisplayRules::Mode::Text, false, true);
    m_view->flush();
    m_view->selectAll();
    m_view->copy();
    // CR LF copies as one line break, the lone CR and the control byte stay as they are, and the
    // unpaired lead byte becomes U+FFFD.
    QCOMPARE(QApplication::clipboard()->text(), u"OK\nA\u0001\tB\rC\uFFFD\n中"_s);
    // Saving stays byte for byte.
    QCOMPARE(ByteText::encode(area().lines().join(u'\n')), "OK\r\nA\x01\tB\rC\xC4\n\xD6\xD0"_ba);
}

void tst_ReceiveView::pasteKeepsCrInsideItsLine()
{
    QApplication::clipboard()->setText(u"A\rB\r\nC"_s);
    m_view->paste();
    // CR LF ends a line and leaves no trace, while a lone CR is held as the visible sign U+240D.
    QCOMPARE(area().lines(), (QStringList { u"A\u240DB"_s, u"C"_s }));
}

void tst_ReceiveView::deletingEverythingLeavesNoLine()
{
    fillOneLine(2);
    m_view->selectAll();
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    // The area must have no row at all, not one empty row, although a QTextDocument keeps one
    // block even when empty.
    QVERIFY(area().isEmpty());
    QCOMPARE(area().rowCount(), 0);
}

void tst_ReceiveView::editsWhileDataWaitsToBeShownKeepTheData()
{
    m_view->setPlainText(u"first\nsecond"_s);
    // Data arrives and is not on the screen yet when the user edits.
    area().addPiece(u"+data"_s);
    QTextCursor c(m_view->document());
    c.setPosition(0);
    // Edits the first row, which the waiting data does not touch, so both changes must survive the
    // flush.
    c.insertText(u">"_s);
    m_view->flush();
    QCOMPARE(area().lines(), (QStringList { u">first"_s, u"second+data"_s }));
    // An edit of the rows that are about to change gives way to the data.
    area().addPiece(u"!"_s);
    QTextCursor end(m_view->document());
    end.movePosition(QTextCursor::End);
    end.insertText(u"?"_s);
    m_view->flush();
    QCOMPARE(area().lines(), (QStringList { u">first"_s, u"second+data!"_s }));
    QCOMPARE(m_view->toPlainText(), u">first\nsecond+data!"_s);
}

void tst_ReceiveView::newDataShowsTheEnd_data()
{
    QTest::addColumn<int>("anchor"); // -1: the caret stays where the data left it
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("scrolledUp");
    QTest::addColumn<bool>("holds"); // the user reads back: the view stays

    // Moving the caret alone does not hold the view; a selection or a bar moved away from the end
    // does.
    QTest::newRow("caret at the end") << -1 << -1 << false << false;
    QTest::newRow("caret moved to the top") << 3 << 3 << false << false;
    QTest::newRow("text selected") << 1 << 5 << false << true;
    QTest::newRow("scrolled up") << -1 << -1 << true << true;
    QTest::newRow("scrolled up, a caret placed") << 3 << 3 << true << true;
}

void tst_ReceiveView::newDataShowsTheEnd()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(bool, scrolledUp);
    QFETCH(bool, holds);

    // Forty short lines are more than the 200 pixel high view can show, so there is something to
    // scroll, as the check on the maximum confirms.
    for (int i = 0; i < 40; ++i) {
        area().addPiece(QString::number(i));
        area().newLine();
    }
    m_view->flush();
    if (anchor >= 0) {
        QTextCursor c = m_view->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        m_view->setTextCursor(c);
    }
    QScrollBar *bar = m_view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    if (scrolledUp)
        bar->setValue(0);
    // Read after the caret and the bar are placed, so that the comparison below sees only movement
    // caused by new data.
    const int value = bar->value();
    auto *marker = m_view->viewport()->findChild<NewDataMarker *>();
    QVERIFY(marker);

    for (int i = 0; i < 5; ++i) {
        area().addPiece(u"new"_s);
        area().newLine();
        m_view->flush();
    }
    QCOMPARE(m_view->followsEnd(), !holds);
    if (holds) {
        QCOMPARE(bar->value(), value);
        // Without a placed caret this only says that nothing is selected; otherwise the anchor
        // must not have moved, for example it stays at 1 for the selection from 1 to 5.
        QCOMPARE(m_view->textCursor().anchor(),
                 anchor < 0 ? m_view->textCursor().position() : anchor);
        QVERIFY(marker->isVisible());
        // End goes back to the end and follows from there.
        QTest::keyClick(m_view.get(), Qt::Key_End);
        QVERIFY(!marker->isVisible());
        area().addPiece(u"more"_s);
        m_view->flush();
    }
    const QTextCursor caret = m_view->textCursor();
    QVERIFY(!caret.hasSelection());
    QVERIFY(caret.atEnd());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(m_view->viewport()->rect().contains(m_view->cursorRect()));
    QVERIFY(!marker->isVisible());
}

void tst_ReceiveView::aClearEndsReadingBack_data()
{
    QTest::addColumn<bool>("select");
    QTest::newRow("scrolled up") << false;
    QTest::newRow("text selected") << true;
}

void tst_ReceiveView::aClearEndsReadingBack()
{
    QFETCH(bool, select);
    for (int i = 0; i < 40; ++i) {
        area().addPiece(QString::number(i));
        area().newLine();
    }
    m_view->flush();
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(2);
    if (select) {
        QTextCursor c = m_view->textCursor();
        c.setPosition(1);
        c.setPosition(4, QTextCursor::KeepAnchor);
        m_view->setTextCursor(c);
    }
    QVERIFY(!m_view->followsEnd());
    // Cleared and filled again past the box's height within one frame.
    area().clear();
    // No flush comes between the clear and the refill, so the test never asks the view to show an
    // empty area.
    for (int i = 0; i < 30; ++i) {
        area().addPiece(u"after"_s);
        area().newLine();
    }
    m_view->flush();
    QVERIFY(m_view->followsEnd());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(m_view->textCursor().atEnd());
}

void tst_ReceiveView::theScrollBarCoversItsWholeBox()
{
    // It tells Qt that nothing behind it shows through, so every pixel of
    // it must be drawn, whatever part of it is painted.
    fillOneLine(40);
    QScrollBar *bar = m_view->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->testAttribute(Qt::WA_OpaquePaintEvent));
    for (const QRect part : { bar->rect(), QRect(0, bar->height() / 3, bar->width(), 7) }) {
        QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Empty render flags leave out the window background and child widgets, so a pixel that
        // the bar's own painting misses keeps alpha 0 from the fill. The second part is a strip 7
        // pixels high, which catches painting that is right only for the full box.
        bar->render(&image, part.topLeft(), part, QWidget::RenderFlags());
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(part.left() + x, part.top() + y)), 255);
        }
    }
}

QTEST_MAIN(tst_ReceiveView)
#include "tst_receiveview.moc"
