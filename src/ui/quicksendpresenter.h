#pragma once

#include "quicksend/quicksendmodel.h"
#include "quicksend/sequencerunner.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class PortSession;
class QShortcut;
class QTimer;
class QuickSendWindow;
class Receiver;
class SendController;

// The quick sends: the entries (read from their file at start and saved as
// they change), the window "快捷发送", the entries' keys on the main window,
// each entry's repeat timer and the one sequence that runs. Every send goes
// through the SendController, as the send button's does.
class QuickSendPresenter : public QObject
{
    Q_OBJECT

public:
    // window is the main window: the keys work while it has the focus, and
    // it parents the quick-send window. filePath: where the entries live.
    QuickSendPresenter(SendController &send, Receiver &receiver, PortSession &session,
                       QWidget *window, const QString &filePath, QObject *parent = nullptr);
    ~QuickSendPresenter() override;

    QuickSendModel &model() { return m_model; }
    QuickSendWindow &window() const { return *m_window; }
    SequenceRunner &runner() { return m_runner; }
    bool repeating(int row) const { return m_repeats.contains(row); }

    void showQuickSend();
    // A click, Enter or the key of the entry in `row`.
    void sendEntry(int row);
    void toggleRepeat(int row);
    void stop();
    void importEntries();
    void exportEntries();

private:
    void wireEvents();
    void load();
    void save();
    void rebuildKeys();
    void stopRepeats();
    // The bytes of a non-sequence entry, or false after saying why not.
    bool sendOnce(int row, bool press);
    void showStep(int step);
    // The stop button while a sequence or a repeat runs.
    void showStoppable();
    void showEnd(SequenceRunner::End end, const QString &message);

    SendController &m_send;
    QWidget *m_mainWindow;
    QString m_filePath;
    QuickSendModel m_model;
    SequenceRunner m_runner;
    QuickSendWindow *m_window = nullptr;
    QList<QShortcut *> m_keys;
    QHash<int, QTimer *> m_repeats; // by row
    bool m_saveFailing = false;
    QList<SequenceStep> m_runningSteps; // of the sequence shown running
};
