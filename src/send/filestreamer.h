#pragma once

#include <QByteArrayView>

#include <functional>

// Streams the send area out a few bytes per timer tick, one write per byte,
// from a 1-based position that survives stopping, resuming and loading.
namespace FileStreamer {

constexpr int kBytesPerTick = 11;

// One tick over text from position. Each byte goes to write(), which may
// throw; the position moves past a byte only once write() has returned, so
// a failed write is tried again at the next tick. Returns true when the end
// was found, the position then back at 1. With a multiple of eleven bytes
// the end is found by the tick after the last byte.
// At most `bytes` bytes go out in this tick (a line that cannot keep up
// takes fewer).
bool tick(QByteArrayView text, qint32 &position, const std::function<void(char)> &write,
          int bytes = kBytesPerTick);

} // namespace FileStreamer
