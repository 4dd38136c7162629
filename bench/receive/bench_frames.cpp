// A fixed replay of a paced stream through the receive view, frame by frame:
// each frame adds the lines a frame of 80 ms brings at 115200 baud, trims the
// area as the receiver does, shows the changes and paints the window
// offscreen. Nothing in it depends on timing or load, so run under callgrind
// its instruction count per frame compares builds exactly:
//
//   valgrind --tool=callgrind --toggle-collect='*replay*'
//       build/release/bench/receive/bench_frames [frames=300] [auto-clear=1] [piece=4]
//
// Each frame ends in a piece of the next line, piece characters long.
//
// With KERVALO_BENCH_GRABS=FILE it writes a checksum of the window as the
// screen shows it after each frame to FILE, so that two builds can be shown
// to draw the same pixels; halfway through it selects text, which holds the
// view while the data grows, and at three quarters follows the end again
// (not under callgrind: the grabs cost).
#include "receive/displayrules.h"
#include "receive/receivearea.h"
#include "ui/drawstats.h"
#include "ui/receiveview.h"
#include "ui/style.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QWindow>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The peer harness's lines: a sequence number, letters and a line feed.
QString line(int n)
{
    return QString::number(n).rightJustified(8, u'0')
        + u" ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01"_s;
}

// The window's pixels as the screen shows them, not drawn again.
QByteArray checksum(const QWidget &window)
{
    const QImage shown =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return QCryptographicHash::hash(QByteArrayView(shown.constBits(), shown.sizeInBytes()),
                                    QCryptographicHash::Md5)
        .toHex();
}

// Not inlined, so that callgrind can count from here.
[[gnu::noinline]] void replay(ReceiveView &view, ReceiveArea &area, int frames, bool autoClear,
                              int piece, QFile *grabs)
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
        area.addPiece(QString(piece, u'0'));
        view.flush();
        QCoreApplication::processEvents();
        if (!grabs)
            continue;
        grabs->write(checksum(*view.window()) + '\n');
        // The checks also read back: a selection holds the view while the
        // handle shrinks and moves up, until the view follows the end again.
        if (f == frames / 2) {
            QTextCursor selection = view.textCursor();
            selection.setPosition(selection.position() - 200, QTextCursor::KeepAnchor);
            view.setTextCursor(selection);
        } else if (f == frames * 3 / 4) {
            view.showEnd();
        }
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
    const int piece = argc > 3 ? atoi(argv[3]) : 4;
    QFile grabs(qEnvironmentVariable("KERVALO_BENCH_GRABS"));
    const bool grabbing = !grabs.fileName().isEmpty();
    if (grabbing) {
        // A blinking caret would make the checksums follow the clock.
        QApplication::setCursorFlashTime(0);
        if (!grabs.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(grabs.fileName()));
            return 1;
        }
    }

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
    replay(view, area, frames, autoClear, piece, grabbing ? &grabs : nullptr);
    std::printf("%d frames, auto-clear %s: rows drawn %lld, viewport pixel rows %lld, "
                "scroll-bar bands %lld\n",
                frames, autoClear ? "on" : "off", total(RowsDrawn) - rows,
                total(PixelRows) - pixelRows, total(BarBands) - bands);
    return 0;
}
