#pragma once

#include <QtGlobal>

// Who put a record's bytes on the line: the device (an arrival) or one of
// the program's ways of writing.
enum class RecordSource : quint8 {
    Received,
    Manual,
    Automatic,
    File,
    Binary,
    Transfer,
};

constexpr bool isSent(RecordSource source)
{
    return source != RecordSource::Received;
}

// One arrival or one write, as the record keeps it. Offsets count every byte
// of the run, dropped ones included, so they never change.
struct RecordEntry
{
    quint64 number = 0; // among all records of the run
    quint64 offset = 0; // of its first byte
    quint64 size = 0;
    qint64 msecs = 0; // since the epoch
    RecordSource source = RecordSource::Received;

    quint64 end() const { return offset + size; }
};
