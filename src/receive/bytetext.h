#pragma once

#include <QByteArray>
#include <QString>

// The receive area's text stands for the received bytes one to one, so that a
// save writes back exactly what came in. Text-mode pieces are decoded as
// GB2312 (code page 936); what has no character of its own gets a mark that
// encode() turns back into its byte:
//  - control bytes other than tab as their control picture (CR as U+240D),
//    which keeps a lone CR inside its line;
//  - a lead byte without a valid second byte as a Braille pattern;
//  - a CR right before a line break as an invisible separator, so that the
//    CR LF that ends most devices' lines draws nothing and takes no width.
namespace ByteText {

constexpr QChar kCrMark = u'\u240D';
constexpr QChar kLineEndCr = u'\u2063';

// GBK never ends a two-byte character with a byte below 0x40, 0x7F or 0xFF:
// after a lead byte such a byte is a byte of its own (a line feed too).
constexpr bool canEndPair(uchar trail)
{
    return trail >= 0x40 && trail != 0x7F && trail != 0xFF;
}

// Printable ASCII (0x20 to 0x7E): a byte that stands for itself as one
// character, as most received text does.
constexpr bool isPlain(uchar byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

// Byte 1 to 128 shown on its own.
QString single(uchar byte);
// A lead byte (129 to 255) with the byte after it.
QString pair(uchar lead, uchar trail);
// A lead byte shown alone.
QString lone(uchar lead);

// The bytes a line of the area stands for; typed characters that GB2312
// cannot hold become '?'.
QByteArray encode(QStringView text);

// The text as it was received, for the clipboard: control bytes as
// themselves, a byte that is no character as U+FFFD, and the CR before a
// line break left out (the clipboard's lines end with a line feed).
QString received(QStringView text);

// True for the characters that stand for a byte without being text.
bool isMark(QChar c);
// The byte a mark stands for.
uchar markByte(QChar c);

} // namespace ByteText
