#pragma once

#include "history/sessionrecord.h"
#include "historywindow.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class Receiver;
class SendController;

// The session's record beside the receive area: fed by every arrival (a
// transfer's included) and every write to the line, and shown in the
// history window, which it opens. The record's files have no name and go
// with the process.
class SessionHistory : public QObject
{
    Q_OBJECT

public:
    // The record goes in folder; an empty one means the cache folder.
    SessionHistory(Receiver &receiver, SendController &send, const QString &folder = {},
                   QObject *parent = nullptr);
    ~SessionHistory() override;

    SessionRecord &record() { return *m_record; }
    // The history window, made on the first call; null before.
    HistoryWindow *window() const { return m_window; }

    // Shows the history window at the end of the record, or raises it.
    void open();

private:
    std::unique_ptr<SessionRecord> m_record;
    QPointer<HistoryWindow> m_window;
};
