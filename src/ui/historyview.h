#pragma once

#include "history/historyrows.h"

#include <QAbstractScrollArea>

#include <optional>

class SessionRecord;

// The rows of the session record in view, and nothing else: the top row is
// addressed by its offset and each paint reads the rows it shows, so a view
// over a huge record costs what a screen of it costs. The scroll bar maps
// to offsets in the record. At the end it follows what arrives; elsewhere
// it holds its place and its selection (a range of the record's bytes).
class HistoryView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit HistoryView(const SessionRecord &record, QWidget *parent = nullptr);

    void setView(HistoryRows::View view);
    HistoryRows::View view() const { return rows().view(); }

    void scrollToEnd();
    bool following() const { return m_follow; }
    // Selects [from, to) and brings its first row into view.
    void select(quint64 from, quint64 to);
    quint64 selectionStart() const { return m_selFrom; }
    quint64 selectionEnd() const { return m_selTo; }
    bool hasSelection() const { return m_selTo > m_selFrom; }
    // The selected bytes as this view shows them.
    QString selectedText() const;
    static constexpr qint64 kMaxCopy = 64 * 1024 * 1024;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const HistoryRows &rows() const { return m_hex ? m_hexRows : m_textRows; }
    int visibleRows() const;
    int lineHeight() const;
    void scrollRows(int rows);
    void scrollBarAction(int action);
    void updateScrollBar();
    // The rows shown now, from the top (or the end while following).
    std::vector<HistoryRow> shownRows() const;
    // The row under pos, if any.
    std::optional<HistoryRow> rowAt(const QPoint &pos) const;
    QString rowLabel(const HistoryRow &row) const;

    const SessionRecord &m_record;
    HistoryRows m_textRows;
    HistoryRows m_hexRows;
    bool m_hex = false;
    mutable quint64 m_top = 0;
    bool m_follow = true;
    quint64 m_selFrom = 0;
    quint64 m_selTo = 0;
    quint64 m_anchorFrom = 0; // the row a drag started on
    quint64 m_anchorTo = 0;
};
