#pragma once

#include <QString>
#include <QStringList>

// The received-data file: the area's lines in GB2312, joined by CR LF (LF
// alone after a line that ends in CR), with no line break after the last one.
namespace ReceiveFile {

QByteArray contents(const QStringList &lines);

// Replaces the file only once it is written whole, so a failure leaves the
// earlier file as it was. Throws AppError "Cannot create file <name>".
void write(const QString &fileName, const QStringList &lines);

} // namespace ReceiveFile
