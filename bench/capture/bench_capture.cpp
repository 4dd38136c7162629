// How much a capture costs the receive tick: the time of take(), which copies
// into memory and now and then writes a full buffer, for a 5 MiB burst.
#include "capture/capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text lines of 40 bytes with GB2312 characters and CR LF ends.
QByteArray pattern(qsizetype size)
{
    const QByteArray line = "0123456789 \xC4\xE3\xBA\xC3 ABCDEFGHIJKLMNOPQRSTU\r\n";
    QByteArray out;
    while (out.size() < size)
        out += line;
    out.truncate(size);
    return out;
}

void run(const char *name, Capture::Form form, qsizetype chunk, const QByteArray &bytes)
{
    QTemporaryDir dir;
    Capture capture;
    capture.start(dir.filePath(u"capture.log"_s), form);
    QElapsedTimer one;
    qint64 inTakes = 0;
    qint64 longest = 0;
    int overOneMs = 0;
    for (qsizetype pos = 0; pos < bytes.size(); pos += chunk) {
        const QDateTime now = QDateTime::currentDateTime();
        one.start();
        capture.take(QByteArrayView(bytes).sliced(pos, std::min(chunk, bytes.size() - pos)), now);
        const qint64 ns = one.nsecsElapsed();
        inTakes += ns;
        longest = std::max(longest, ns);
        overOneMs += ns > 1000000 ? 1 : 0;
        // The receive tick lets the event loop run between takes.
        if ((pos / chunk) % 64 == 0)
            QCoreApplication::processEvents();
    }
    one.start();
    capture.stop();
    std::printf("%-26s %.3f s in takes (%.1f MiB/s), longest %.2f ms, %d over 1 ms, "
                "stop %.2f ms, file %llu B\n",
                name, double(inTakes) / 1e9,
                double(bytes.size()) / (double(inTakes) / 1e9) / 1048576, double(longest) / 1e6,
                overOneMs, double(one.nsecsElapsed()) / 1e6,
                static_cast<unsigned long long>(capture.bytesWritten()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray burst = pattern(5 * 1024 * 1024);
    run("raw, 4096-byte takes", Capture::Form::Raw, 4096, burst);
    run("stamped, 4096-byte takes", Capture::Form::Stamped, 4096, burst);
    run("raw, 12-byte takes", Capture::Form::Raw, 12, burst);
    run("stamped, 12-byte takes", Capture::Form::Stamped, 12, burst);
    return 0;
}
