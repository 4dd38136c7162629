// What the session record costs and how fast it reads: recording a fast
// line, opening a view at the end of 1 GiB, searching 1 GiB beside grep.
#include "history/historyrows.h"
#include "history/recordsearch.h"
#include "history/sessionrecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// User and system time of the whole process, all threads included, so work that a record might do
// off the main thread would count too.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The kernel gives VmRSS in kB, which is passed on unconverted. If the file cannot be opened,
// readAll gives nothing, the loop finds no such line and the result is 0.
long rssKiB()
{
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return 0;
}

// Text lines of 40 bytes with GB2312 characters and CR LF ends.
QByteArray lines(qsizetype size)
{
    const QByteArray line = "0123456789 \xC4\xE3\xBA\xC3 ABCDEFGHIJKLMNOPQRSTU\r\n";
    QByteArray out;
    while (out.size() < size)
        out += line;
    // The cut falls wherever size does, so the last line may lack its end.
    out.truncate(size);
    return out;
}

// 400 KB/s in arrivals of 300 bytes, from a 1 ms timer as the receive tick
// would see them; with record null the same loop without recording.
void paced(SessionRecord *record, int seconds)
{
    constexpr double kRate = 400'000;
    constexpr qsizetype kArrival = 300;
    const QByteArray bytes = lines(1 << 20);
    QElapsedTimer clock;
    clock.start();
    quint64 sent = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // The lambda holds the locals by reference; that works because exec() below returns before
    // they go out of scope.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The total due since the start, not a share per tick, so a late tick catches up. At 10 ms
        // 4000 bytes are due: 13 arrivals make 3900, and the other 100 wait for a later tick.
        const auto due = quint64(kRate * double(clock.elapsed()) / 1000);
        while (sent + kArrival <= due) {
            // Wrapping at the size less one arrival keeps a full 300 bytes after any start, so
            // mid() never returns a short piece.
            const qsizetype at = qsizetype(sent % quint64(bytes.size() - kArrival));
            // Copied with or without a record, so that the two phases differ by the append alone.
            const QByteArray arrival = bytes.mid(at, kArrival); // as a read gives it
            if (record)
                record->append(RecordSource::Received, arrival);
            sent += kArrival;
        }
        if (clock.elapsed() >= seconds * 1000)
            QCoreApplication::quit();
    });
    tick.start(1);
    // The timer already runs but cannot fire before exec(), so no arrival is missed by these
    // readings.
    const double cpu0 = cpuSeconds();
    const long rss0 = rssKiB();
    QCoreApplication::exec();
    std::printf("%-10s %d s, %.1f MB: CPU %.2f %% of a core, RSS %ld -> %ld KiB\n",
                record ? "recording" : "off", seconds, double(sent) / 1e6,
                100 * (cpuSeconds() - cpu0) / seconds, rss0, rssKiB());
}

// Appends whole pieces of 4000 bytes, so the total is size rounded up to a multiple of 4000.
void fill(SessionRecord &record, quint64 size)
{
    const QByteArray bytes = lines(1 << 20);
    QElapsedTimer t;
    t.start();
    for (quint64 done = 0; done < size; done += 4000) {
        const qsizetype at = qsizetype(done % quint64(bytes.size() - 4000));
        // One piece in ten is Manual: those at 0, 40000, 80000 and so on. The record thus holds
        // alternating sources, not a single run.
        record.append(done % 40'000 ? RecordSource::Received : RecordSource::Manual,
                      QByteArrayView(bytes).sliced(at, 4000));
    }
    std::printf("filled %.2f GiB in %.1f s, %.1f MiB on disk, RSS %ld KiB\n",
                double(record.endOffset()) / (1 << 30), double(t.elapsed()) / 1000,
                double(record.diskSize()) / (1 << 20), rssKiB());
}

void open(const SessionRecord &record)
{
    for (auto view : { HistoryRows::View::Text, HistoryRows::View::Hex }) {
        QElapsedTimer t;
        t.start();
        // Built anew for each view and inside the timed span, so the figure covers construction as
        // well as fetching the rows.
        HistoryRows rows(record, view);
        const auto last = rows.lastRows(60);
        const qint64 ns = t.nsecsElapsed();
        std::printf("open %s at the end: %zu rows in %.2f ms\n",
                    view == HistoryRows::View::Text ? "text" : "hex", last.size(),
                    double(ns) / 1e6);
    }
}

void search(const SessionRecord &record, const QString &folder)
{
    const double mb = double(record.endOffset()) / 1e6;
    const struct
    {
        const char *name;
        SearchPattern pattern;
    } cases[] = {
        { "text", SearchPattern(u"STU\r\n0123"_s, SearchPattern::Kind::Text) },
        { "text, any case", SearchPattern(u"stu\r\n0123"_s, SearchPattern::Kind::Text, false) },
        { "hex with ??", SearchPattern(u"55 ?? 0A 30"_s, SearchPattern::Kind::Hex) },
        { "GB2312 text", SearchPattern(u"你好 ABC"_s, SearchPattern::Kind::Text) },
        { "text, absent", SearchPattern(u"WXYZ"_s, SearchPattern::Kind::Text) },
    };
    for (const auto &c : cases) {
        QElapsedTimer t;
        t.start();
        const quint64 n = RecordSearch::count(record, c.pattern, 0, record.endOffset());
        const double s = double(t.elapsed()) / 1000;
        std::printf("search %-15s %llu matches in %.2f s: %.0f MB/s\n", c.name,
                    static_cast<unsigned long long>(n), s, mb / s);
    }
    // A regular expression decodes every byte: over the first 64 MiB, one
    // that matches in every line and one that never does.
    const quint64 part = std::min<quint64>(record.endOffset(), 64 << 20);
    // Both find "6789 你" in a line; the second then looks for a V, which no line has.
    for (const QString &expression : { u"\\d{4} 你"_s, u"\\d{4} 你.*V"_s }) {
        QElapsedTimer r;
        r.start();
        const quint64 n = RecordSearch::count(
            record, SearchPattern(expression, SearchPattern::Kind::RegularExpression), 0, part);
        std::printf("regex %-16s %llu matches in 64 MiB in %.2f s: %.0f MB/s\n",
                    qPrintable(expression), static_cast<unsigned long long>(n),
                    double(r.elapsed()) / 1000, double(part) / 1e6 / (double(r.elapsed()) / 1000));
    }
    // The same bytes in a file, for grep.
    QFile file(folder + u"/bytes"_s);
    file.open(QIODevice::WriteOnly);
    // Copied in steps of 16 MiB, so the whole record is never in memory at once.
    for (quint64 at = 0; at < record.endOffset(); at += 16 << 20)
        file.write(record.read(at, 16 << 20));
    // Closing flushes what is still buffered; without it grep could miss the end.
    file.close();
    for (const QString &needle : { u"STU"_s, u"WXYZ"_s }) {
        QProcess grep;
        QElapsedTimer t;
        t.start();
        // With -c grep counts matching lines, not matches, and its time includes starting the
        // process.
        grep.start(u"grep"_s, { u"-c"_s, u"-F"_s, needle, file.fileName() });
        // -1 lifts the default limit of 30 s, which a large file could exceed.
        grep.waitForFinished(-1);
        const double s = double(t.elapsed()) / 1000;
        std::printf("grep -c -F %-12s %s lines in %.2f s: %.0f MB/s\n", qPrintable(needle),
                    grep.readAllStandardOutput().trimmed().constData(), s, mb / s);
    }
    file.remove();
}

} // namespace

// bench_history [seconds of each paced phase] [GiB to open and search]
int main(int argc, char *argv[])
{
    // Line buffering shows each result as it comes, even when the output goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const double gib = argc > 2 ? std::atof(argv[2]) : 1.0;
    // Declared before the records, so it is destroyed, and the folder removed, after them.
    QTemporaryDir dir;
    if (seconds > 0) {
        paced(nullptr, seconds);
        // Lives in this block, so it is gone before the big record opens in the same folder.
        SessionRecord record(dir.path());
        paced(&record, seconds);
    }
    SessionRecord big(dir.path());
    // Twice what fill() appends, 2 GiB for the default of 1. As gib is a double, the product does
    // not overflow an int.
    big.setLimit(quint64(gib * 2 * (1 << 30)));
    fill(big, quint64(gib * (1 << 30)));
    open(big);
    search(big, dir.path());
    return 0;
}
