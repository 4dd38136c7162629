#pragma once

#include <QByteArray>
#include <QString>

// The receive area's text stands for the received bytes one to one, so that a
// save writes back exactly what came in. Text-mode pieces are decoded as
// GB2312 (code page 936); what has no character of its own gets a mark that
// encode() turns back into its byte:
//  - control bytes other than tab as their control picture (CR as U+240D),
//    which keeps a lone CR inside its line;
//  - a lead byte without a valid second byte as a Braille pattern.
namespace ByteText {

// Byte 1 to 128 shown on its own (10 only as the second byte of a pair).
QString single(uchar byte);
// A lead byte (129 to 255) with the byte after it.
QString pair(uchar lead, uchar trail);
// A lead byte shown alone.
QString lone(uchar lead);

// The bytes a line of the area stands for; typed characters that GB2312
// cannot hold become '?'.
QByteArray encode(QStringView text);

// True for the characters that stand for a byte without being text.
bool isMark(QChar c);
// The byte a mark stands for.
uchar markByte(QChar c);

} // namespace ByteText
