#pragma once

#include "checksum.h"
#include "send/sendformat.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// What ends a quick send: unlike the send area's breaks, it is appended.
enum class EntryEnding { CrLf, Cr, Lf, None };

// The bytes of one quick send: its content made as the send area makes it
// (text as GB2312, hex pairs, one decimal number), the checksum of those
// bytes, then the ending, which the checksum does not cover.
struct Payload
{
    QByteArray content;
    QByteArray checksum;
    QByteArray ending;
    QString error; // why the content cannot be sent, in the send area's words

    bool ok() const { return error.isEmpty(); }
    QByteArray bytes() const { return content + checksum + ending; }
};

namespace Payloads {

Payload make(SendFormat format, QStringView content, EntryEnding ending,
             ChecksumKind checksum = ChecksumKind::None, ByteOrder order = ByteOrder::LowFirst);

QByteArray endingBytes(EntryEnding ending);

// Names in files ("text", "crlf") and for people ("文本", "CR LF").
QString formatToken(SendFormat format);
std::optional<SendFormat> formatFromToken(QStringView token);
QString formatTitle(SendFormat format);
QString endingToken(EntryEnding ending);
std::optional<EntryEnding> endingFromToken(QStringView token);
QString endingTitle(EntryEnding ending);

} // namespace Payloads
