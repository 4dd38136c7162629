#pragma once

#include "bandedscrollbarstyle.h"
#include "receive/receivearea.h"
#include "receivedocument.h"

#include <QPlainTextEdit>

class NewDataMarker;

// The receive area DISPLAY: a text box that shows a ReceiveArea one row per
// text block, so that appending to a line thousands of rows long lays out only
// the rows that changed. It follows the area's changed() at most once a
// frame; what the user types, pastes or copies goes through ReceiveDocument.
class ReceiveView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ReceiveView(QWidget *parent = nullptr);
    ~ReceiveView() override;

    // The model shown; not owned. Set before the view is used.
    void setArea(ReceiveArea *area);
    ReceiveArea &area() const { return *m_document.area(); }

    // Actions shown below the standard items of the context menu; not owned.
    void setMenuActions(const QList<QAction *> &actions) { m_menuActions = actions; }

    // Puts the area's changes on the screen, at most once a frame.
    void showChanges();
    // Puts them there now.
    void flush();

    // Whether new data moves the view to the end. It does not while the user
    // has scrolled away from the end or holds a selection, until the view is
    // back at the end (scrolled there, End, Ctrl+End) or the area is cleared.
    bool followsEnd() const;
    // Back to the end, following new data.
    void showEnd();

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
    QColor markColor(const QTextBlock &block, int i) const;
    void updateMetrics();
    // Repaints the rows from this one down; rows above it kept their pixels.
    void repaintFrom(int row);
    void onContentsChange(int position, int removed, int added);
    // Reading back: after the area's changes went into the document, the
    // view follows the end or stays where the user holds it.
    void placeView(bool cleared);
    bool takeClears();
    void onScrolled(int value);

    BandedScrollBarStyle m_scrollBarStyle;
    ReceiveDocument m_document;
    QList<QAction *> m_menuActions;
    QMetaObject::Connection m_areaChanged;
    int m_rowWidth = -1;
    bool m_atEnd = true; // the user left the scroll bar at its end
    quint64 m_clearsShown = 0;
    NewDataMarker *m_newBelow = nullptr;
};
