#pragma once

#include "history/recordsearch.h"

#include <QWidget>

class HistoryView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class SessionRecord;

// "会话记录": the session's record in a window of its own, not modal. A
// text or hex view of the rows in sight, a search bar (Ctrl+F) over the
// whole record, copy and export of a selected range, and the record's limit.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryWindow(SessionRecord &record, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Shown (or raised) at the end of the record, following it.
    void openAtEnd();

    HistoryView &view() const { return *m_view; }
    QLineEdit &searchText() const { return *m_searchText; }
    QLabel &searchStatus() const { return *m_status; }
    RecordSearch &search() { return m_search; }

    // The search bar's pattern from the nearest match after the selection
    // (before it, backward), wrapping.
    void findNext();
    void findPrevious();
    void copy();
    // Writes the selection (the whole record without one) into fileName.
    enum class ExportForm { Raw, Shown };
    void exportTo(const QString &fileName, ExportForm form);

private:
    QWidget *makeToolBar();
    QWidget *makeSearchBar();
    void wireKeys();
    void find(bool backward);
    void showFound(const SearchMatch &match);
    void showDropped();
    void askExport(ExportForm form);

    SessionRecord &m_record;
    RecordSearch m_search;
    HistoryView *m_view = nullptr;
    QLabel *m_dropped = nullptr;
    QComboBox *m_viewBox = nullptr;
    QSpinBox *m_limit = nullptr;
    QWidget *m_searchBar = nullptr;
    QLineEdit *m_searchText = nullptr;
    QComboBox *m_kind = nullptr;
    QCheckBox *m_case = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
};
