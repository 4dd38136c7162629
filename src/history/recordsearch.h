#pragma once

#include "searchpattern.h"

#include <QFutureWatcher>
#include <QObject>

class SessionRecord;

struct SearchMatch
{
    quint64 offset = 0;
    quint64 size = 0;
    bool wrapped = false; // found past an end of the record, from the other
};

struct SearchQuery
{
    SearchPattern pattern;
    // Forward: the first match starting at or after it; backward: the last
    // one starting before it. Either wraps at the ends of the record.
    quint64 from = 0;
    bool backward = false;
    bool count = true; // also count every match in the record
};

// One search at a time over the record, in a worker thread. It sees the
// record as it was when it started; appends go on meanwhile.
class RecordSearch : public QObject
{
    Q_OBJECT

public:
    explicit RecordSearch(const SessionRecord &record, QObject *parent = nullptr);
    ~RecordSearch() override;

    // Cancels a search that runs.
    void start(const SearchQuery &query);
    void cancel();
    bool isRunning() const;

    // The matches in [from, to), for a test or a benchmark, in this thread.
    static quint64 count(const SessionRecord &record, const SearchPattern &pattern, quint64 from,
                         quint64 to);

    struct Report
    {
        enum class Kind { Found, NotFound, Counted } kind;
        SearchMatch match;
        quint64 count = 0;
    };

signals:
    void progressChanged(int permille);
    void found(SearchMatch match);
    void notFound();
    void counted(quint64 matches);
    void finished(bool canceled);

private:
    void report(int index);

    const SessionRecord &m_record;
    QFutureWatcher<Report> m_watcher;
};
