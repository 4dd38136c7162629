#include "filestreamer.h"

#include <algorithm>

namespace FileStreamer {

bool tick(QByteArrayView text, qint32 &position, const std::function<void(char)> &write, int bytes)
{
    for (int i = 0; i < std::min(bytes, int(kBytesPerTick)); ++i) {
        // Compared unsigned, as the position may lie past the end of a shorter
        // text loaded since the last stop.
        if (quint32(position) > quint32(text.size())) {
            position = 1;
            return true;
        }
        write(text[position - 1]);
        ++position;
    }
    return false;
}

} // namespace FileStreamer
