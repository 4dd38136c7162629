#pragma once

#include "quicksendentry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The quick-send file: one group per entry, [1], [2], … in order, each with
// name, content, format, ending, checksum, order, key, repeat and step1,
// step2, … (see SequenceSteps); a key left out keeps its default. UTF-8,
// blank lines and lines starting with # or ; are skipped. A value may be
// quoted as a step's content is, to keep blanks at its ends.
namespace QuickSendFile {

struct Parsed
{
    QList<QuickSendEntry> entries;
    int line = 0; // the damaged line, counted from 1; 0 for a whole file
    QString error; // empty when the whole file was read

    bool ok() const { return error.isEmpty(); }
};

Parsed parse(QByteArrayView data);
QByteArray write(const QList<QuickSendEntry> &entries);

// $XDG_CONFIG_HOME/kervalo/quicksend.ini
QString defaultPath();

// Every entry of the file, or AppError naming the file and the damaged line;
// a file that does not exist holds no entries.
QList<QuickSendEntry> load(const QString &path);
// Replaces the file whole, or throws AppError and leaves it as it was.
void save(const QString &path, const QList<QuickSendEntry> &entries);

} // namespace QuickSendFile
