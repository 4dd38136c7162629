/*
 * Builds the window around one session record: the view, a tool bar for view mode, export and size
 * limit, and a search bar that starts hidden. A search goes from a key or button through find(),
 * which makes a query of the bar's contents and hands it to m_search; the signals of m_search then
 * move the view's selection and fill the status label. That selection is shared state: it decides
 * where the next search begins, what copy() takes and which range exportTo() writes. The view and
 * both bars must exist before the constructor connects the signals that use them.
 */
#include "historywindow.h"

#include "core/apperror.h"
#include "eventguard.h"
#include "history/sessionrecord.h"
#include "historyview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint64 kMiB = 1024 * 1024;
// The most bytes read from the record at a time, so an export of a huge range holds one block in
// memory and not the range.
constexpr qsizetype kExportBlock = 1024 * 1024;

} // namespace

HistoryWindow::HistoryWindow(SessionRecord &record, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_record(record)
    , m_search(record)
{
    setWindowTitle(u"会话记录"_s);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(820, 560);
    m_view = new HistoryView(record, this);
    m_dropped = new QLabel(this);
    m_dropped->setWordWrap(true);
    m_dropped->setStyleSheet(u"color: #a05000"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_dropped);
    layout->addWidget(makeToolBar());
    layout->addWidget(m_view, 1);
    layout->addWidget(makeSearchBar());
    m_searchBar->hide();
    // Called once by hand, as the record may have dropped data before this window existed; the
    // signal covers what is dropped later.
    showDropped();
    connect(&m_record, &SessionRecord::dropped, this, &HistoryWindow::showDropped);
    connect(&m_search, &RecordSearch::found, this, &HistoryWindow::showFound);
    connect(&m_search, &RecordSearch::notFound, this, [this] { m_status->setText(u"未找到"_s); });
    // The count is appended to the text already there, so a result shown by showFound() stays in
    // front of it.
    connect(&m_search, &RecordSearch::counted, this,
            [this](quint64 n) { m_status->setText(m_status->text() + u"  共 %1 处"_s.arg(n)); });
    connect(&m_search, &RecordSearch::progressChanged, m_progress, &QProgressBar::setValue);
    // Undoes what find() showed when it started the search.
    connect(&m_search, &RecordSearch::finished, this, [this] {
        m_progress->hide();
        m_cancel->hide();
    });
    wireKeys();
}

HistoryWindow::~HistoryWindow() = default;

QWidget *HistoryWindow::makeToolBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_viewBox = new QComboBox(bar);
    m_viewBox->setObjectName(u"viewBox"_s);
    // The order matters: the handler below takes index 1 as hex and every other index as text.
    m_viewBox->addItems({ u"文本"_s, u"十六进制"_s });
    connect(m_viewBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_view->setView(i == 1 ? HistoryRows::View::Hex : HistoryRows::View::Text);
    });
    auto *exportButton = new QToolButton(bar);
    exportButton->setText(u"导出…"_s);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(exportButton);
    menu->addAction(u"原始字节(&R)…"_s, this, [this] { askExport(ExportForm::Raw); });
    menu->addAction(u"按显示内容(&S)…"_s, this, [this] { askExport(ExportForm::Shown); });
    exportButton->setMenu(menu);
    m_limit = new QSpinBox(bar);
    m_limit->setRange(1, 1024 * 1024);
    m_limit->setSuffix(u" MiB"_s);
    // The box counts whole MiB, so a limit of 2.5 MiB shows as 2, and std::min keeps a huge limit
    // within int. The value is set before the connection below is made; otherwise showing it would
    // write the rounded limit back into the record.
    m_limit->setValue(int(std::min<quint64>(m_record.limit() / kMiB, 1024 * 1024)));
    m_limit->setToolTip(u"记录保留的数据量;超出时先丢弃最早的数据"_s);
    connect(m_limit, &QSpinBox::valueChanged, this,
            [this](int mib) { m_record.setLimit(quint64(mib) * kMiB); });
    row->addWidget(new QLabel(u"视图:"_s, bar));
    row->addWidget(m_viewBox);
    row->addWidget(exportButton);
    row->addStretch(1);
    row->addWidget(new QLabel(u"上限:"_s, bar));
    row->addWidget(m_limit);
    return bar;
}

// Besides the bar it creates m_status, m_progress and m_cancel, which the constructor's
// connections and find() use.
QWidget *HistoryWindow::makeSearchBar()
{
    m_searchBar = new QWidget(this);
    auto *row = new QHBoxLayout(m_searchBar);
    row->setContentsMargins(0, 0, 0, 0);
    m_searchText = new QLineEdit(m_searchBar);
    m_searchText->setPlaceholderText(u"查找(十六进制如 AA 55 ?? 01)"_s);
    m_kind = new QComboBox(m_searchBar);
    m_kind->setObjectName(u"searchKind"_s);
    // find() reads the kind by index: 1 is a regular expression, 2 is hex, the rest plain text.
    m_kind->addItems({ u"文本"_s, u"正则表达式"_s, u"十六进制"_s });
    m_case = new QCheckBox(u"区分大小写(&C)"_s, m_searchBar);
    auto *previous = new QPushButton(u"上一个"_s, m_searchBar);
    auto *next = new QPushButton(u"下一个"_s, m_searchBar);
    m_status = new QLabel(m_searchBar);
    m_progress = new QProgressBar(m_searchBar);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(120);
    m_cancel = new QPushButton(u"取消"_s, m_searchBar);
    m_progress->hide();
    m_cancel->hide();
    // The casts give the list a single element type. Only the text field gets a stretch, so it
    // takes the spare width.
    for (QWidget *w : { static_cast<QWidget *>(m_searchText), static_cast<QWidget *>(m_kind),
                        static_cast<QWidget *>(m_case), static_cast<QWidget *>(previous),
                        static_cast<QWidget *>(next), static_cast<QWidget *>(m_status),
                        static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_cancel) })
        row->addWidget(w, w == m_searchText ? 1 : 0);
    connect(m_searchText, &QLineEdit::returnPressed, this,
            [this] { guarded([this] { findNext(); }); });
    connect(next, &QPushButton::clicked, this, [this] { guarded([this] { findNext(); }); });
    connect(previous, &QPushButton::clicked, this, [this] { guarded([this] { findPrevious(); }); });
    connect(m_cancel, &QPushButton::clicked, &m_search, &RecordSearch::cancel);
    return m_searchBar;
}

void HistoryWindow::wireKeys()
{
    // Each action belongs to the window itself, so its shortcut works whichever child has the
    // focus. The handler is captured by value, because it runs long after wireKeys() has returned.
    const auto key = [this](QKeySequence sequence, auto handler) {
        auto *action = new QAction(this);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded([&] { handler(); }); });
    };
    key(QKeySequence::Copy, [this] { copy(); });
    key(QKeySequence::Find, [this] {
        m_searchBar->show();
        m_searchText->setFocus();
        m_searchText->selectAll();
    });
    key(QKeySequence(Qt::Key_F3), [this] { findNext(); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findPrevious(); });
    // While a search runs, Escape cancels it and leaves the bar open; pressed again after that, it
    // hides the bar.
    key(QKeySequence(Qt::Key_Escape), [this] {
        if (m_search.isRunning())
            m_search.cancel();
        else
            m_searchBar->hide();
    });
}

// show() does nothing for a window that is already visible, so raise() and activateWindow() bring
// forward one that lies behind others.
void HistoryWindow::openAtEnd()
{
    m_view->scrollToEnd();
    show();
    raise();
    activateWindow();
}

void HistoryWindow::findNext()
{
    find(false);
}

void HistoryWindow::findPrevious()
{
    find(true);
}

void HistoryWindow::find(bool backward)
{
    if (m_searchText->text().isEmpty())
        return;
    const auto kind = m_kind->currentIndex() == 1 ? SearchPattern::Kind::RegularExpression
        : m_kind->currentIndex() == 2             ? SearchPattern::Kind::Hex
                                                  : SearchPattern::Kind::Text;
    SearchQuery query;
    // A pattern that can't be built puts its message in the status label and returns before the
    // selection, the progress bar or m_search is touched.
    try {
        query.pattern = SearchPattern(m_searchText->text(), kind, m_case->isChecked());
    } catch (const AppError &e) {
        m_status->setText(e.message());
        return;
    }
    query.backward = backward;
    const HistoryView &v = *m_view;
    // Forward begins one byte after the selection's start, not at its end, so overlapping matches
    // are found: in AAA at offset 10, a search for AA selects 10 to 12 and the next one starts
    // from 11.
    if (v.hasSelection())
        query.from = backward ? v.selectionStart() : v.selectionStart() + 1;
    else
        query.from = m_record.endOffset(); // from the end: forward wraps to the top
    // The progress widgets are shown before start(), so that a finished signal, however early,
    // hides them last.
    m_status->setText(u"查找中…"_s);
    m_progress->setValue(0);
    m_progress->show();
    m_cancel->show();
    m_search.start(query);
}

// Selecting the match also sets the place from which the next find() goes on.
void HistoryWindow::showFound(const SearchMatch &match)
{
    m_view->select(match.offset, match.offset + match.size);
    m_status->setText(match.wrapped ? u"已找到(从另一端继续)"_s : u"已找到"_s);
}

// A temporary HistoryRows over the record words the notice; when that is empty the label is hidden
// and takes no room.
void HistoryWindow::showDropped()
{
    const QString notice = HistoryRows(m_record, HistoryRows::View::Text).droppedNotice();
    m_dropped->setText(notice);
    m_dropped->setVisible(!notice.isEmpty());
}

void HistoryWindow::copy()
{
    if (m_view->hasSelection())
        QApplication::clipboard()->setText(m_view->selectedText());
}

void HistoryWindow::askExport(ExportForm form)
{
    // An empty name means the dialog was cancelled.
    const QString fileName = QFileDialog::getSaveFileName(this, u"导出"_s);
    if (!fileName.isEmpty())
        exportTo(fileName, form);
}

// Both ends of the range are read once at the start, so bytes that arrive during a whole-record
// export are not added to it. An existing file is emptied on opening.
void HistoryWindow::exportTo(const QString &fileName, ExportForm form)
{
    const HistoryView &v = *m_view;
    const quint64 from = v.hasSelection() ? v.selectionStart() : m_record.firstOffset();
    const quint64 to = v.hasSelection() ? v.selectionEnd() : m_record.endOffset();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(u"无法写入 %1:%2"_s.arg(fileName, file.errorString()));
    QByteArray block;
    // Advances by what was read, not by what was asked for: 2.5 MiB goes out as two blocks of 1
    // MiB and one of half a MiB, and a short read continues where it stopped.
    for (quint64 at = from; at < to; at += quint64(block.size())) {
        m_record.read(at, qsizetype(std::min<quint64>(to - at, kExportBlock)), block);
        // Without this an empty read would leave at where it is and the loop would never end.
        if (block.isEmpty())
            break;
        QByteArray out = block;
        if (form == ExportForm::Shown)
            out = (v.view() == HistoryRows::View::Hex ? block.toHex(' ').toUpper().append('\n')
                                                      : HistoryRows::textOf(block).toUtf8());
        if (file.write(out) != out.size())
            throw AppError(u"无法写入 %1:%2"_s.arg(fileName, file.errorString()));
    }
}
