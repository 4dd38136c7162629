#pragma once

#include "checksum.h"
#include "payload.h"
#include "sequencestep.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A named quick send: content sent at a click or a key, or, when it has
// steps, a sequence of sends and waits.
struct QuickSendEntry
{
    QString name;
    QString content;
    SendFormat format = SendFormat::Text;
    EntryEnding ending = EntryEnding::CrLf;
    ChecksumKind checksum = ChecksumKind::None;
    std::optional<ByteOrder> order; // unset: the checksum's usual order
    QString key; // one of EntryKeys::all(), or empty
    int repeatMs = 0; // 0: sent once
    QList<SequenceStep> steps;

    bool isSequence() const { return !steps.isEmpty(); }
    ByteOrder byteOrder() const { return order.value_or(Checksum::usualOrder(checksum)); }
    // What goes to the line, or why nothing can.
    Payload payload() const
    {
        return Payloads::make(format, content, ending, checksum, byteOrder());
    }

    friend bool operator==(const QuickSendEntry &, const QuickSendEntry &) = default;
};

// The keys an entry can have: F2 to F12 and Ctrl+1 to Ctrl+9, written as
// QKeySequence's portable text reads them.
namespace EntryKeys {
const QStringList &all();
// The key in its written form, or an empty string for one that is not offered.
QString canonical(QStringView key);
} // namespace EntryKeys
