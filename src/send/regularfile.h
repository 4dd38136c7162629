#pragma once

#include <QString>

// Opening a fifo waits for a writer, for ever if none comes, and a device may
// stream without end: only a regular file has a whole content to load or send.
namespace RegularFile {

// Throws AppError when path names something that exists and is no regular
// file; use says what was to be done with it ("loaded", "sent").
void require(const QString &path, const QString &use);

} // namespace RegularFile
