#pragma once

#include "sendformat.h"

#include <QByteArray>
#include <QStringView>

// The send area's text as it goes out on the line: GB2312 (GBK) bytes, a
// two-byte character lead byte first, every line break as `ending` (a file
// send always CR LF). A character the code page lacks goes out as "?", one
// per character.
namespace SendText {
QByteArray bytes(QStringView text, LineEnding ending = LineEnding::CrLf);
}
