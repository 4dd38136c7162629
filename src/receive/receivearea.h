#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <climits>
#include <functional>
#include <vector>

// How wide text is where the area shows it, so that a line can be broken into
// the rows the box displays. Widths are in any fixed unit (1/64 pixel in the
// window).
struct RowMetrics
{
    std::function<int(char16_t)> advance; // width of one character; unset: 1
    int rowWidth = 0; // 0: rows never wrap
    int tabStop = 8;

    // Every character one unit wide, so a row holds `columns` characters.
    static RowMetrics columns(int columns, int tabStop = 8);
};

// The receive area as a list of lines, each broken into rows that fit the
// box (a long line wraps at its last space or CJK character, a word longer
// than a row anywhere). Appending costs what is appended plus the last row,
// never the whole line: a hexadecimal line may run to thousands of rows.
//
// The area may hold no line at all, which differs from one empty line.
//
// It is the model of the receive area's view: changed() announces that rows
// changed since the view last showed them.
class ReceiveArea : public QObject
{
    Q_OBJECT

public:
    // Characters from..to of a row or line that stand for bytes the program
    // sent (shown while the echo of sent data is on), not received ones.
    struct Span
    {
        qsizetype from = 0;
        qsizetype to = 0;
        friend bool operator==(const Span &, const Span &) = default;
    };
    using Spans = std::vector<Span>; // in order, apart, none empty
    struct Row
    {
        QString text;
        bool continuation = false; // the row carries on the line of the row above
        Spans sent;
    };
    // A whole line, with the spans of it that were sent.
    struct Line
    {
        QString text;
        Spans sent;
    };

    explicit ReceiveArea(RowMetrics metrics = {}, QObject *parent = nullptr);

    // Breaks every line again for a box of another width or font.
    void setMetrics(RowMetrics metrics);

    // Adds text to the end of the last line; on an area with no line it
    // becomes the first one.
    void addPiece(QStringView piece);
    // Adds printable ASCII (0x20 to 0x7E) as addPiece() would, as far as it
    // goes without breaking the last row; returns how much it took, maybe
    // nothing. Received text is mostly such runs, and a run costs far less
    // this way than a character at a time.
    qsizetype addUnbroken(QLatin1StringView text);
    void newLine();
    // While on, what addPiece() and addUnbroken() add stands for sent bytes.
    void setSending(bool on) { m_sending = on; }
    bool sending() const { return m_sending; }
    // The last character of the last line; a null QChar when it has none.
    QChar lastChar() const;
    // Puts c in place of that character, breaking the line into rows again.
    void replaceLastChar(QChar c);
    void clear();
    // The area becomes these lines, separated by '\n'.
    void setText(QStringView text);

    int rowCount() const { return int(m_rows.size()); }
    // The rows that hold more than sent text: automatic clearing counts these.
    int receivedRowCount() const
    {
        return m_sentRows == 0 && (m_rows.empty() || m_rows.back().sent.empty())
            ? rowCount()
            : rowCount() - m_sentRows - int(isSentOnly(m_rows.back()));
    }
    bool isEmpty() const { return m_rows.empty(); }
    QStringList lines() const;
    // The lines with what was sent in them.
    std::vector<Line> sentLines() const;
    const std::vector<Row> &rows() const { return m_rows; }

    // Puts these lines, broken into rows, in place of `count` rows from
    // `first` (whole lines); returns how many rows they take.
    int replaceRows(int first, int count, const QStringList &lines);
    int replaceRows(int first, int count, const std::vector<Line> &lines);

    // The first row that changed since markShown(); rowCount() when none did.
    int changedFrom() const { return std::min(m_changedFrom, rowCount()); }
    bool hasChanges() const { return m_changedFrom != INT_MAX; }
    void markShown() { m_changedFrom = INT_MAX; }
    void markChanged(int row) { touch(row); }
    // How many times the area was cleared (setText() too): a view that
    // kept its place in the rows starts again from their end.
    quint64 clearCount() const { return m_clears; }

signals:
    // Rows changed while none waited to be shown; raised once until markShown().
    void changed();

private:
    static bool isSentOnly(const Row &row)
    {
        return row.sent.size() == 1 && row.sent[0].from == 0 && row.sent[0].to == row.text.size()
            && !row.text.isEmpty();
    }
    static void markSent(Row &row, qsizetype from, qsizetype to);
    // A row broken at cut: what was sent of its end moves with it to next.
    // Apart from the hot path, where received text is added.
    Q_DECL_COLD_FUNCTION void moveSent(Row &row, Row &next, qsizetype cut);
    // Rows first to end (exclusive) as one line.
    Line joinedRows(int first, int end) const;
    void countSentRows();
    void addSentPiece(QStringView piece);
    void forgetAdvances();
    int advance(char16_t c);
    // The width of c when it starts at x (a tab reaches the next stop).
    int widthAt(char16_t c, int x);
    // An area with no line gets an empty one to add to.
    void startFirstRow();
    // Whether c, `width` wide, stays on a row whose characters reach x.
    bool staysOnRow(char16_t c, int width, int x, bool rowEmpty) const;
    void appendChar(char16_t c);
    void startLastRowState();
    void touch(int row)
    {
        const bool first = m_changedFrom == INT_MAX;
        m_changedFrom = std::min(m_changedFrom, row);
        if (first)
            emit changed();
    }

    RowMetrics m_metrics;
    std::vector<int> m_advances; // cache of m_metrics.advance, -1 unknown
    std::vector<Row> m_rows;
    // How the last row stands: its width and where it may break.
    int m_lastWidth = 0;
    qsizetype m_breakAt = -1; // a new row may start at this index of the last row
    int m_changedFrom = INT_MAX;
    quint64 m_clears = 0;
    bool m_sending = false;
    int m_sentRows = 0; // rows above the last that hold only sent text
};
