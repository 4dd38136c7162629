#pragma once

#include "receive/receivearea.h"

#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <optional>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// Keeps a text document in step with a ReceiveArea, one text block per row:
// the area's changes go into the blocks (show()), and edits made in the
// document (typing, pasting, deleting) are read back into whole lines of the
// area (readBack()). Rows that carry a line on are marked by their block
// state, and the characters that stand for sent bytes by their format
// (sentFormat()), which edits keep. No widget is needed; ReceiveView drives it.
class ReceiveDocument
{
public:
    // Block state of a row that carries on the line of the row above.
    static constexpr int kCarriesOn = 1;
    // The format of sent characters: their own colour, and a mark that
    // reading an edit back finds.
    static QTextCharFormat sentFormat();
    static bool isSent(const QTextCharFormat &format);

    // Where a selection stands: its anchor and its caret.
    struct Selection
    {
        int anchor = 0;
        int position = 0;
    };

    enum class ReadBack {
        MoveSelection, // the edit is in the area; selection tells where it now belongs
        KeepSelection, // the edit is in the area; the selection stays
        ShowArea, // rows the edit touched had changes not shown yet: the area wins, show it
    };

    explicit ReceiveDocument(QTextDocument &document);

    void setArea(ReceiveArea *area);
    ReceiveArea *area() const { return m_area; }

    // Puts the area's changes into the document; false when there were none.
    bool show();
    // True while this class changes the document itself, whose change
    // events are then not edits.
    bool applying() const { return m_applying; }

    // The document changed at position (added characters) by an edit; the
    // selection as it stood after it is moved to where it belongs.
    ReadBack readBack(int position, int added, Selection &selection);

    // The text from position from to to, as the clipboard takes it: the
    // received characters (ByteText::received), and a row that carries a
    // line on is no line break.
    QString copiedText(int from, int to) const;
    // Text from the clipboard as it goes into the area.
    static QString pastedText(QString text);

private:
    struct Edit;
    struct Spot;
    // The steps of readBack(): the lines the edit touched, their text, where
    // the selection stands in them, the area's rows and blocks replaced by
    // them, and where the selection then belongs.
    Edit editedLines(int position, int added);
    std::vector<ReceiveArea::Line> linesOf(const Edit &edit) const;
    static std::optional<Spot> spotAt(const Edit &edit, int pos);
    void replaceLines(Edit &edit);
    int positionAt(const Edit &edit, int pos, const std::optional<Spot> &spot) const;
    void replaceBlocks(int first, int blockCount, int rowFirst, int rowCount);
    // The steps of show(): what stays of the blocks from row `next` on (the
    // row's new end, mostly), then the new rows; each returns the next row.
    int keepShown(QTextCursor &c, int next);
    void insertNewRows(QTextCursor &c, int next);
    // Puts the row's text from `from` on at the cursor, sent spans formatted.
    void insertRowText(QTextCursor &c, const ReceiveArea::Row &row, qsizetype from = 0) const;
    void formatSent(const QTextBlock &block, const ReceiveArea::Row &row) const;

    QTextDocument &m_doc;
    ReceiveArea *m_area = nullptr;
    int m_shownRows = 0; // rows the document holds; an empty document holds none
    bool m_applying = false;
    QTextCharFormat m_plain; // received text, never the format of the text before it
    QTextCharFormat m_sent = sentFormat();
};
