/*
 * Ties the list of quick sends to its file, its window, its shortcuts and the port. Changes in the
 * model come back as entriesChanged, which writes the file and rebuilds the shortcuts. A click or
 * key lands in sendEntry, which sends a plain entry's bytes at once or hands a sequence to the
 * runner; repeats tick on timers of their own and share sendOnce with it. Timers and shortcuts
 * hold row numbers, so they are dropped or rebuilt when rows shift. Closing the port ends the
 * sequence and the repeats.
 */
#include "quicksendpresenter.h"

#include "core/apperror.h"
#include "desktop.h"
#include "eventguard.h"
#include "quicksend/quicksendfile.h"
#include "quicksendwindow.h"
#include "receive/receiver.h"
#include "send/sendcontroller.h"
#include "serial/portsession.h"

#include <QFile>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTableView>
#include <QTimer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTitle = u"快捷发送"_s;
const QString kFilter = u"Quick Sends(*.ini)|*.ini|All Files(*)|*"_s;

// Only a timeout or a failure carries the runner's message into the text; the other two ends have
// fixed words.
QString endText(SequenceRunner::End end, const QString &message)
{
    switch (end) {
    case SequenceRunner::End::Done:
        return u"序列已完成"_s;
    case SequenceRunner::End::Stopped:
        return u"序列已停止"_s;
    case SequenceRunner::End::TimedOut:
    case SequenceRunner::End::Failed:
        break;
    }
    return u"序列中止:%1"_s.arg(message);
}

} // namespace

QuickSendPresenter::QuickSendPresenter(SendController &send, Receiver &receiver,
                                       PortSession &session, QWidget *window,
                                       const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_send(send)
    , m_mainWindow(window)
    , m_filePath(filePath)
    , m_runner([this](const QByteArray &bytes) {
        // The callback returns nothing, so a refused send leaves it as an AppError. It counts as a
        // tick, like a repeat, not as a press.
        if (!m_send.sendBytes(bytes, {}, SendFormat::Hex, SendController::Trigger::Tick))
            throw AppError(u"数据未发送"_s);
    })
{
    m_window = new QuickSendWindow(m_model, window);
    m_window->setObjectName(u"QuickSendWindow"_s);
    // A copy of every arrival: the receive area keeps its bytes.
    const QPointer<QuickSendPresenter> self(this);
    // Nothing here takes the recorder off again, so it checks the guarded pointer: an arrival
    // after this presenter is gone does nothing.
    receiver.arrivals().addRecorder([self](const QByteArray &bytes) {
        if (self)
            self->m_runner.incoming(bytes);
    });
    connect(&session, &PortSession::stateChanged, this, [this](PortState state) {
        if (state == PortState::Closed) {
            stopRepeats();
            m_runner.stop();
        }
    });
    // The order matters: entriesChanged is connected only in wireEvents, so reading the file does
    // not write it back, and the shortcuts need this first build by hand.
    load();
    wireEvents();
    rebuildKeys();
}

QuickSendPresenter::~QuickSendPresenter()
{
    // The runner is a member and outlives this body; cut off first, it can no longer reach
    // showStep or showEnd once the window is deleted. stopRepeats also comes before the delete,
    // since it updates the window's buttons.
    m_runner.disconnect(this);
    stopRepeats();
    // Its table shows the model, which goes with this presenter.
    delete m_window;
}

void QuickSendPresenter::wireEvents()
{
    const auto onRow = [this](auto signal, void (QuickSendPresenter::*handler)(int)) {
        connect(m_window, signal, this,
                [this, handler](int row) { guarded([&] { (this->*handler)(row); }); });
    };
    onRow(&QuickSendWindow::sendClicked, &QuickSendPresenter::sendEntry);
    onRow(&QuickSendWindow::repeatClicked, &QuickSendPresenter::toggleRepeat);
    connectGuarded(m_window, &QuickSendWindow::stopClicked, this, &QuickSendPresenter::stop);
    connectGuarded(m_window, &QuickSendWindow::importClicked, this,
                   &QuickSendPresenter::importEntries);
    connectGuarded(m_window, &QuickSendWindow::exportClicked, this,
                   &QuickSendPresenter::exportEntries);
    connect(m_window, &QuickSendWindow::addClicked, this, [this] {
        // The count before the insert is the new entry's row: with 3 entries it is 3. Selecting it
        // makes the window fill its form.
        const int row = m_model.rowCount();
        QuickSendEntry entry;
        entry.name = u"新条目"_s;
        m_model.insertEntry(row, entry);
        m_window->setCurrentRow(row);
    });
    connect(m_window, &QuickSendWindow::removeClicked, this, [this](int row) {
        // The window sends -1 when no row is selected.
        if (row >= 0)
            m_model.removeRows(row, 1);
    });
    connect(m_window, &QuickSendWindow::edited, this, [this](int row, const QuickSendEntry &entry) {
        if (!m_model.setEntry(row, entry))
            m_window->showStatus(u"未修改:按键重复、内容含换行或步骤所指条目无效"_s);
    });

    // A change may touch a key or shift rows, so all shortcuts are rebuilt, not just one.
    connect(&m_model, &QuickSendModel::entriesChanged, this, [this] {
        save();
        rebuildKeys();
    });
    // Repeats follow their rows; rows that move take them away.
    for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        connect(&m_model, signal, this, &QuickSendPresenter::stopRepeats);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &QuickSendPresenter::stopRepeats);

    // The repeat button speaks for the selected row; with none, row -1 has no timer and the button
    // shows off.
    connect(m_window->table()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                m_window->showRepeating(m_repeats.contains(current.row()));
            });
    connect(&m_runner, &SequenceRunner::stepChanged, this, &QuickSendPresenter::showStep);
    connect(&m_runner, &SequenceRunner::finished, this, &QuickSendPresenter::showEnd);
    connect(&m_runner, &SequenceRunner::refused, m_window, &QuickSendWindow::showStatus);
}

// ---- The file ----------------------------------------------------------------

void QuickSendPresenter::load()
{
    try {
        const QSignalBlocker quiet(m_model);
        m_model.setEntries(QuickSendFile::load(m_filePath));
    } catch (const AppError &e) {
        // Kept aside, not overwritten by the next save: the user may mend it.
        const QString aside = m_filePath + u".damaged"_s;
        // QFile::rename does not overwrite, so an older copy would block the move.
        QFile::remove(aside);
        QFile::rename(m_filePath, aside);
        m_window->showStatus(u"%1(已另存为 %2)"_s.arg(e.message(), aside));
    }
}

void QuickSendPresenter::save()
{
    try {
        QuickSendFile::save(m_filePath, m_model.entries());
        // A success rearms the box for the next failure.
        m_saveFailing = false;
    } catch (const AppError &e) {
        // One box while saving keeps failing, change after change.
        m_window->showStatus(e.message());
        // exchange returns the earlier flag: false on the first failure, which opens the box, true
        // on the next, which leaves it at the status line.
        if (!std::exchange(m_saveFailing, true))
            showExpected(kTitle, e.message());
    }
}

void QuickSendPresenter::importEntries()
{
    Desktop::FileDialogSettings settings;
    settings.filter = kFilter;
    const QString path = Desktop::instance().openFileName(m_window, settings);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // A damaged file is refused before anything in use changes.
    QList<QuickSendEntry> entries;
    try {
        entries = QuickSendFile::load(path);
    } catch (const AppError &e) {
        return showExpected(kTitle, e.message());
    }
    // The file may read well and its entries still be refused by the model, for a duplicate key or
    // a step that points at no valid entry.
    if (!m_model.setEntries(entries))
        return showExpected(kTitle, u"%1:条目无法使用(按键重复或步骤所指条目无效)"_s.arg(path));
    m_window->showStatus(u"已导入 %1 个条目"_s.arg(entries.size()));
}

void QuickSendPresenter::exportEntries()
{
    Desktop::FileDialogSettings settings;
    settings.filter = kFilter;
    settings.defaultSuffix = u"ini"_s;
    settings.fileName = u"quicksend"_s;
    const QString path = Desktop::instance().saveFileName(m_window, settings);
    if (path.isEmpty())
        return;
    try {
        QuickSendFile::save(path, m_model.entries());
    } catch (const AppError &e) {
        showExpected(kTitle, e.message());
    }
}

// ---- Sending -----------------------------------------------------------------

void QuickSendPresenter::showQuickSend()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Each shortcut captures its row by value, so after an insert or removal an old one could send the
// wrong entry; all go and are made anew. Two entries with keys give four shortcuts, one per window
// each.
void QuickSendPresenter::rebuildKeys()
{
    qDeleteAll(m_keys);
    m_keys.clear();
    const QList<QuickSendEntry> &entries = m_model.entries();
    for (int row = 0; row < entries.size(); ++row) {
        if (entries[row].key.isEmpty())
            continue;
        // On both windows: each takes its keys while it has the focus.
        for (QWidget *on : { m_mainWindow, static_cast<QWidget *>(m_window) }) {
            auto *key = new QShortcut(QKeySequence(entries[row].key), on);
            key->setContext(Qt::WindowShortcut);
            connect(key, &QShortcut::activated, this,
                    [this, row] { guarded([&] { sendEntry(row); }); });
            m_keys << key;
        }
    }
}

// A row outside the model, such as -1 for no selection, is ignored. A plain entry may go out while
// a sequence runs; a second sequence is turned down with a status line.
void QuickSendPresenter::sendEntry(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const QuickSendEntry &entry = m_model.entry(row);
    if (!entry.isSequence()) {
        if (sendOnce(row, true))
            m_window->showStatus(u"已发送:%1"_s.arg(entry.name));
        return;
    }
    if (m_runner.isRunning())
        return m_window->showStatus(u"%1 正在运行;按 Esc 停止"_s.arg(m_runner.name()));
    // Copied first: the runner announces the first step as it starts.
    m_runningSteps = entry.steps;
    // The whole list goes along because steps can point at other entries.
    m_runner.start(entry, m_model.entries());
    // Asked after the start, so a sequence that has already ended leaves the stop button off.
    showStoppable();
}

// press tells a user's action from a timer tick: a bad payload opens a box only for a press, so a
// repeat does not raise one every period. It also picks the trigger given to the SendController,
// whose refusal goes to the status line alone.
bool QuickSendPresenter::sendOnce(int row, bool press)
{
    const QuickSendEntry &entry = m_model.entry(row);
    const Payload payload = entry.payload();
    if (!payload.ok()) {
        m_window->showStatus(u"%1:%2"_s.arg(entry.name, payload.error));
        if (press)
            showExpected(kTitle, u"%1:%2"_s.arg(entry.name, payload.error));
        return false;
    }
    const auto trigger = press ? SendController::Trigger::Press : SendController::Trigger::Tick;
    if (m_send.sendBytes(payload.bytes(), entry.content, entry.format, trigger))
        return true;
    m_window->showStatus(u"未发送:%1"_s.arg(entry.name));
    return false;
}

void QuickSendPresenter::toggleRepeat(int row)
{
    // take removes the timer from the hash as it finds it and gives null for a row without one, so
    // this branch runs just when the repeat is on.
    if (QTimer *timer = m_repeats.take(row)) {
        // Maybe from its own tick.
        timer->stop();
        timer->deleteLater();
        m_window->showRepeating(false);
        showStoppable();
        return;
    }
    if (row < 0 || row >= m_model.rowCount())
        return;
    const QuickSendEntry &entry = m_model.entry(row);
    // The button is checkable and has already flipped on the click, so it must be put back when no
    // repeat starts.
    if (entry.repeatMs <= 0 || entry.isSequence()) {
        m_window->showRepeating(false);
        m_window->showStatus(u"%1:没有重复周期"_s.arg(entry.name));
        return;
    }
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(entry.repeatMs);
    connect(timer, &QTimer::timeout, this, [this, row, timer] {
        guarded([&] {
            // Read anew on each tick, so an edit takes effect without restarting the repeat: going
            // from 1000 to 200 ms, the wait under way still lasts 1000 and the following ones 200.
            // A period of 0, or content that no longer gives a payload, ends the repeat.
            const int period = m_model.entry(row).repeatMs;
            if (period <= 0 || !m_model.entry(row).payload().ok()) {
                toggleRepeat(row);
                return;
            }
            timer->setInterval(period);
            sendOnce(row, false);
        });
    });
    m_repeats.insert(row, timer);
    m_window->showRepeating(true);
    showStoppable();
    timer->start();
    // The first send does not wait for the timer: with 500 ms, sends fall at about 0, 500 and
    // 1000. As a press, it may report a bad payload in a box.
    sendOnce(row, true);
}

void QuickSendPresenter::stopRepeats()
{
    // as_const keeps the loop from detaching the hash.
    for (QTimer *timer : std::as_const(m_repeats)) {
        timer->stop();
        timer->deleteLater();
    }
    m_repeats.clear();
    if (m_window) {
        m_window->showRepeating(false);
        showStoppable();
    }
}

void QuickSendPresenter::showStoppable()
{
    // One stop button serves both, so it stays on until the sequence and the last repeat have
    // ended.
    m_window->showRunning(m_runner.isRunning() || !m_repeats.isEmpty());
}

void QuickSendPresenter::stop()
{
    m_runner.stop();
    stopRepeats();
}

void QuickSendPresenter::showStep(int step)
{
    if (step < 0)
        return;
    // Steps count from 0 here and from 1 for the user, so step 0 reads 第 1 步. An index past the
    // copied list gives no text.
    const QString text =
        step < m_runningSteps.size() ? SequenceSteps::text(m_runningSteps[step]) : QString();
    // The three-argument arg fills all places in one pass, so a %2 inside an entry's name stays as
    // typed.
    m_window->showStatus(
        u"%1:第 %2 步  %3"_s.arg(m_runner.name(), QString::number(step + 1), text));
}

void QuickSendPresenter::showEnd(SequenceRunner::End end, const QString &message)
{
    m_window->showStatus(u"%1:%2"_s.arg(m_runner.name(), endText(end, message)));
    showStoppable();
}
