// A fixed replay of a paced stream through the receive view, frame by frame:
// each frame adds the lines a frame of 80 ms brings at 115200 baud, trims the
// area as the receiver does, shows the changes and paints the window
// offscreen. Nothing in it depends on timing or load, so run under callgrind
// its instruction count per frame compares builds exactly:
//
//   valgrind --tool=callgrind --toggle-collect='*replay*'
//       build/release/bench/receive/bench_frames [frames=300] [auto-clear=1]
#include "receive/displayrules.h"
#include "receive/receivearea.h"
#include "ui/drawstats.h"
#include "ui/receiveview.h"
#include "ui/style.h"

#include <QApplication>
#include <QScrollBar>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The peer harness's lines: a sequence number, letters and a line feed.
QString line(int n)
{
    return QString::number(n).rightJustified(8, u'0')
        + u" ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01"_s;
}

// Not inlined, so that callgrind can count from here.
[[gnu::noinline]] void replay(ReceiveView &view, ReceiveArea &area, int frames, bool autoClear)
{
    // 11,520 B/s of 64-byte lines: 14.4 lines a frame of 80 ms, a piece of
    // a line left over for the next frame.
    int sent = 0;
    for (int f = 0; f < frames; ++f) {
        const int due = (f + 1) * 144 / 10;
        for (; sent < due; ++sent) {
            area.addPiece(line(sent));
            area.newLine();
            DisplayRules::trim(area, autoClear);
        }
        area.addPiece(u"0000"_s);
        view.flush();
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DrawStats::enable();
    const int frames = argc > 1 ? atoi(argv[1]) : 300;
    const bool autoClear = argc > 2 ? atoi(argv[2]) != 0 : true;

    // The receive area as the main window holds it: its size and font.
    QWidget window;
    Style::applyClassicFont(&window);
    window.resize(558, 325);
    ReceiveView view(&window);
    view.setGeometry(0, 0, 558, 325);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ReceiveArea area;
    view.setArea(&area);
    window.show();
    QCoreApplication::processEvents();

    using namespace DrawStats;
    const qint64 rows = total(RowsDrawn);
    const qint64 bands = total(BarBands);
    const qint64 pixelRows = total(PixelRows);
    replay(view, area, frames, autoClear);
    std::printf("%d frames, auto-clear %s: rows drawn %lld, viewport pixel rows %lld, "
                "scroll-bar bands %lld\n",
                frames, autoClear ? "on" : "off", total(RowsDrawn) - rows,
                total(PixelRows) - pixelRows, total(BarBands) - bands);
    return 0;
}
