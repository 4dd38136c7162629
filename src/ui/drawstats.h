#pragma once

#include <QtGlobal>

// Counts of what the receive area draws, for benchmarks: with KERVALO_STATS
// set in the environment the program prints them on standard error once a
// second, so frames and rows can be seen beside the CPU they cost. Off, a
// count is one test of a flag.
namespace DrawStats {

enum Counter {
    Frames, // frames of the frame clock
    ReplyFrames, // of them, frames that answered a change at once
    Paints, // paint events of the area's viewport
    RowsDrawn, // rows those paint events drew
    TallPaints, // of them, paints 96 pixel rows high or more (Qt fills those on several threads)
    PixelRows, // pixel rows they covered
    Clears, // frames that showed a cleared area
    BarPaints, // paints of the area's scroll bar
    BarBands, // bands of it drawn again
    Chars, // characters put into the view
    kCounters
};

extern bool g_counting;

inline bool enabled()
{
    return g_counting;
}
// Counts from now on without printing (a benchmark reads total()).
void enable();
void count(Counter counter, qint64 n);
// Since counting began.
qint64 total(Counter counter);

inline void add(Counter counter, qint64 n = 1)
{
    if (g_counting)
        count(counter, n);
}

} // namespace DrawStats
