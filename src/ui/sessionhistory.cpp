/*
 * Feeds one session record from two sides, the receiver's arrivals and the send controller's
 * written signal, and shows it in a window made on demand. Each write is tagged with its source on
 * the way in; arrivals all carry the same tag.
 */
#include "sessionhistory.h"

#include "eventguard.h"
#include "historywindow.h"
#include "receive/receiver.h"
#include "send/sendcontroller.h"

namespace {

RecordSource recordSource(WriteSource source)
{
    switch (source) {
    case WriteSource::Manual:
        return RecordSource::Manual;
    case WriteSource::Automatic:
        return RecordSource::Automatic;
    case WriteSource::File:
        return RecordSource::File;
    case WriteSource::Binary:
        return RecordSource::Binary;
    case WriteSource::Transfer:
        break;
    }
    return RecordSource::Transfer;
}

} // namespace

SessionHistory::SessionHistory(Receiver &receiver, SendController &send, const QString &folder,
                               QObject *parent)
    : QObject(parent)
    , m_record(std::make_unique<SessionRecord>(folder))
{
    // The dispatcher outlives this object: its recorder checks the record is there.
    QPointer<SessionRecord> record = m_record.get();
    receiver.arrivals().addRecorder([record](const QByteArray &bytes) {
        if (record)
            record->append(RecordSource::Received, bytes);
    });
    // The record is the connection's context object, so the connection ends when the record is
    // destroyed.
    connect(&send, &SendController::written, m_record.get(),
            [record](const QByteArray &bytes, WriteSource source) {
                if (record)
                    record->append(recordSource(source), bytes);
            });
    // Already queued by the record: one box, never inside a receive tick.
    connect(m_record.get(), &SessionRecord::failed, this, &showSystemError);
}

SessionHistory::~SessionHistory()
{
    // The window is built on the record, so it goes first: m_record is destroyed only after this
    // body. Deleting a null pointer does nothing if the window was never opened.
    delete m_window;
}

void SessionHistory::open()
{
    // The QPointer also turns null if the window is deleted elsewhere, and then a new one is made.
    if (!m_window)
        m_window = new HistoryWindow(*m_record);
    m_window->openAtEnd();
}
