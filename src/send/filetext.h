#pragma once

#include <QString>

// The text of a file loaded into the send area: read whole in the GB2312 (GBK) code page,
// cut before its first zero byte, every CR, LF or CR LF one line break ("\n").
namespace FileText {

// Larger files are refused: the send area is not meant to hold them.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// Throws AppError with a message for the user when the file cannot be loaded,
// at once for anything but a regular file (a folder, fifo, device or socket).
QString load(const QString &path);

} // namespace FileText
