#include "drawstats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

bool DrawStats::g_counting = qEnvironmentVariableIsSet("KERVALO_STATS");

namespace {

using Counts = std::array<qint64, DrawStats::kCounters>;
Counts g_total {};

qint64 ms(const timeval &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

// Prints the counts of each second, with what the process cost in it and
// how often it gave way (waits) or was put aside (preempted).
class Printer
{
public:
    Printer()
    {
        m_since.start();
        getrusage(RUSAGE_SELF, &m_usage);
        auto *tick = new QTimer(QApplication::instance());
        QObject::connect(tick, &QTimer::timeout, [this] { print(); });
        tick->start(1000);
    }

private:
    void print()
    {
        using namespace DrawStats;
        Counts c;
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = g_total[i] - m_printed[i];
        m_printed = g_total;
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        std::fprintf(stderr, "stats t=%.1f user=%lld sys=%lld waits=%ld preempted=%ld ",
                     double(m_since.elapsed()) / 1000, ms(u.ru_utime) - ms(m_usage.ru_utime),
                     ms(u.ru_stime) - ms(m_usage.ru_stime), u.ru_nvcsw - m_usage.ru_nvcsw,
                     u.ru_nivcsw - m_usage.ru_nivcsw);
        m_usage = u;
        std::fprintf(stderr,
                     "frames=%lld reply=%lld paints=%lld rows=%lld tall=%lld pixelrows=%lld "
                     "clears=%lld bar=%lld bands=%lld chars=%lld ",
                     c[Frames], c[ReplyFrames], c[Paints], c[RowsDrawn], c[TallPaints],
                     c[PixelRows], c[Clears], c[BarPaints], c[BarBands], c[Chars]);
        // Whether the window is active and which widget has the keys: a
        // focused text box draws its blinking caret.
        const QWidget *focus = QApplication::focusWidget();
        const QString name = !focus         ? u"-"_s
            : focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                            : focus->objectName();
        std::fprintf(stderr, "active=%d focus=%s\n", QApplication::activeWindow() != nullptr,
                     qPrintable(name));
        std::fflush(stderr);
    }

    QElapsedTimer m_since;
    rusage m_usage {};
    Counts m_printed {};
};

} // namespace

void DrawStats::enable()
{
    g_counting = true;
}

void DrawStats::count(Counter counter, qint64 n)
{
    // The first count comes from the event loop, so the application exists.
    static const bool printing = [] {
        if (qEnvironmentVariableIsSet("KERVALO_STATS") && QApplication::instance())
            new Printer; // lives as long as the process
        return true;
    }();
    Q_UNUSED(printing);
    g_total[counter] += n;
}

qint64 DrawStats::total(Counter counter)
{
    return g_total[counter];
}
