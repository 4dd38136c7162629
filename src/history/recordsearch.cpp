/*
 * Searches the session record in blocks on a worker thread and reports through signals of the
 * object that started it. The worker looks from the query's offset to one end of the record, then
 * wraps to the rest, and reports that outcome before it counts all matches, if asked to. Results
 * and progress travel through the future to the watcher, which turns them into signals. The worker
 * holds a pointer to the record, so the record must outlive the search, and a new search first
 * waits for the old one.
 */
#include "recordsearch.h"

#include "sessionrecord.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Bytes read at a time: within the cache, as grep reads.
constexpr qsizetype kBlock = 256 * 1024;

// Offsets where a match may start, with to left out. The match itself may run past to.
struct Span
{
    quint64 from;
    quint64 to;
};

// Calls found(offset, size) for the matches starting in span, block by
// block, a block from its end when backward; stops when found or keepGoing
// return false.
template<typename Found, typename KeepGoing>
bool forEachMatch(const SessionRecord &record, const SearchPattern &pattern, Span span, quint64 end,
                  bool backward, Found found, KeepGoing keepGoing)
{
    // Rounds up, and gives no blocks for an empty or reversed span. 600 KiB make three blocks of
    // 256, 256 and 88 KiB; backward they are taken as 2, 1, 0.
    const quint64 blocks = (span.to - std::min(span.from, span.to) + kBlock - 1) / kBlock;
    quint64 next = 0;
    QByteArray bytes;
    for (quint64 b = 0; b < blocks; ++b) {
        const quint64 i = backward ? blocks - 1 - b : b;
        const quint64 a = span.from + i * kBlock;
        const quint64 z = std::min(span.to, a + kBlock);
        // Bytes before the block let the pattern tell whether a match would start inside a
        // character.
        const quint64 context = std::min<quint64>(a, SearchPattern::kContext);
        // A match that starts in this block may end in the next, so the read goes on by the
        // pattern's reach, but not past the end fixed for the search.
        const quint64 readEnd = std::min(end, z + quint64(pattern.reach()));
        record.read(a - context, qsizetype(readEnd - (a - context)), bytes);
        // What was dropped meanwhile is not read.
        const quint64 base = readEnd - quint64(bytes.size());
        const quint64 scanFrom = std::max(a, base);
        bool go = true;
        std::vector<std::pair<quint64, quint64>> inBlock;
        if (scanFrom < z) {
            const auto each = [&](qsizetype s, qsizetype n) {
                const quint64 offset = base + quint64(s);
                if (backward) {
                    // A scan runs forward only, so a backward search gathers the block's matches
                    // and hands them out in reverse below.
                    inBlock.emplace_back(offset, quint64(n));
                } else if (offset >= next) { // not inside the last block's final match
                    // A match of 8 bytes found 4 bytes before a block's end sets this 4 bytes into
                    // the next block, and a hit starting before that is passed over.
                    next = offset + quint64(n);
                    go = found(offset, quint64(n));
                }
                return go;
            };
            pattern.scan(bytes, qsizetype(scanFrom - base), qsizetype(z - base), each);
        }
        for (auto m = inBlock.rbegin(); go && m != inBlock.rend(); ++m)
            go = found(m->first, m->second);
        // The whole block counts as done even if part of it was dropped, so the progress still
        // adds up. Cancelling takes effect here, between blocks.
        if (!go || !keepGoing(z - a))
            return false;
    }
    return true;
}

void run(QPromise<RecordSearch::Report> &promise, const SessionRecord *record, SearchQuery query,
         Span all)
{
    using Report = RecordSearch::Report;
    // Counting goes over the record a second time, so it takes the upper half of the progress
    // range.
    const quint64 total = (all.to - all.from) * (query.count ? 2 : 1);
    quint64 done = 0;
    promise.setProgressRange(0, 1000);
    auto keepGoing = [&](quint64 bytes) {
        done += bytes;
        promise.setProgressValue(total ? int(done * 1000 / total) : 1000);
        return !promise.isCanceled();
    };
    const quint64 from = std::clamp(query.from, all.from, all.to);
    const Span near = query.backward ? Span { all.from, from } : Span { from, all.to };
    const Span far = query.backward ? Span { from, all.to } : Span { all.from, from };
    std::optional<SearchMatch> match;
    auto take = [&](bool wrapped) {
        return [&, wrapped](quint64 offset, quint64 size) {
            match = SearchMatch { offset, size, wrapped };
            // False ends the scan at the first match, which going backward is the last one before
            // the offset.
            return false;
        };
    };
    // True means that this side was searched to its end without a match; a match or a cancel skips
    // the other side.
    if (forEachMatch(*record, query.pattern, near, all.to, query.backward, take(false), keepGoing))
        forEachMatch(*record, query.pattern, far, all.to, query.backward, take(true), keepGoing);
    if (promise.isCanceled())
        return;
    promise.addResult(match ? Report { Report::Kind::Found, *match, 0 }
                            : Report { Report::Kind::NotFound, {}, 0 });
    if (!query.count)
        return;
    // The first part may have stopped early at a match, so the count starts from the halfway mark,
    // 500 of 1000.
    done = total / 2;
    quint64 n = 0;
    const bool whole = forEachMatch(
        *record, query.pattern, all, all.to, false, [&](quint64, quint64) { return ++n, true; },
        keepGoing);
    // The counting callback never stops the scan, so only a cancel makes this false, and a partial
    // count is not reported.
    if (whole)
        promise.addResult(Report { Report::Kind::Counted, {}, n });
}

} // namespace

RecordSearch::RecordSearch(const SessionRecord &record, QObject *parent)
    : QObject(parent)
    , m_record(record)
{
    // The watcher delivers in its own thread, so the signals do not come from the worker.
    connect(&m_watcher, &QFutureWatcher<Report>::resultReadyAt, this, &RecordSearch::report);
    connect(&m_watcher, &QFutureWatcher<Report>::progressValueChanged, this,
            &RecordSearch::progressChanged);
    connect(&m_watcher, &QFutureWatcher<Report>::finished, this,
            [this] { emit finished(m_watcher.isCanceled()); });
}

RecordSearch::~RecordSearch()
{
    // The worker uses the record through a pointer and must have ended before the owner may go on
    // to destroy it.
    cancel();
    m_watcher.waitForFinished();
}

void RecordSearch::start(const SearchQuery &query)
{
    cancel();
    // Blocks the caller until the old worker reaches the end of its block.
    m_watcher.waitForFinished();
    // Both ends are fixed here, so bytes appended later are not searched.
    const Span all { m_record.firstOffset(), m_record.endOffset() };
    m_watcher.setFuture(QtConcurrent::run(run, &m_record, query, all));
}

void RecordSearch::cancel()
{
    m_watcher.cancel();
}

bool RecordSearch::isRunning() const
{
    return m_watcher.isRunning();
}

void RecordSearch::report(int index)
{
    // The first result is the match or its absence; a count, if there is one, comes second.
    const Report r = m_watcher.resultAt(index);
    switch (r.kind) {
    case Report::Kind::Found:
        emit found(r.match);
        break;
    case Report::Kind::NotFound:
        emit notFound();
        break;
    case Report::Kind::Counted:
        emit counted(r.count);
        break;
    }
}

quint64 RecordSearch::count(const SessionRecord &record, const SearchPattern &pattern, quint64 from,
                            quint64 to)
{
    quint64 n = 0;
    // The end of the span is also the end of reading, so a match has to lie wholly before it to be
    // counted.
    forEachMatch(
        record, pattern, Span { from, to }, to, false, [&](quint64, quint64) { return ++n, true; },
        [](quint64) { return true; });
    return n;
}
