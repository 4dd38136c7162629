#pragma once

#include "receive/receivearea.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

// The receive area DISPLAY: a text box that shows a ReceiveArea one row per
// text block, so that appending to a line thousands of rows long lays out only
// the rows that changed. Rows that carry a line on are marked, and what the
// user types, pastes or copies is read back into whole lines.
class ReceiveView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ReceiveView(QWidget *parent = nullptr);

    // The lines and rows of the area; after changing it call showChanges().
    ReceiveArea &area() { return m_area; }
    const ReceiveArea &area() const { return m_area; }

    // Puts the area's changes on the screen, at most once a frame.
    void showChanges();
    // Puts them there now.
    void flush();

    // Empties the area.
    void clear();

signals:
    // The screen shows the area as it stands.
    void shown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    RowMetrics metrics() const;
    void updateMetrics();
    void onContentsChange(int position, int removed, int added);
    void replaceBlocks(int first, int blockCount, int rowFirst, int rowCount);
    QString textBetween(int from, int to) const;

    ReceiveArea m_area;
    int m_shownRows = 0; // rows the document holds; an empty document holds none
    int m_rowWidth = -1;
    bool m_applying = false;
    QTimer m_showTimer;
    QElapsedTimer m_sinceShown;
};
