#pragma once

#include "hextext.h"

#include <QByteArray>
#include <QString>

// What a press of the send button writes in a format, or the message that
// says why it writes nothing: the controller asks the area and the port,
// these decide.
namespace PressBytes {

struct Result
{
    QByteArray bytes; // empty when refused, or when there is nothing to send
    QString title; // of the refusal's box
    QString message; // empty unless refused
};

Result hex(const HexText::Result &hex);
Result decimal(const QByteArray &digits);

// Refusals that depend on the line, titled kSystemError as the line's other failures.
extern const QString kSystemError;
QString noRoom(const QString &portName, int waiting, qsizetype needed, int room);

} // namespace PressBytes
