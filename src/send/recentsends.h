#pragma once

#include "sendformat.h"

#include <QList>
#include <QString>

// The last manual sends of the session, newest first: each text with the
// format it went out in, a text and format once only.
class RecentSends
{
public:
    static constexpr qsizetype kMax = 20;

    struct Entry
    {
        QString text;
        SendFormat format;
        bool operator==(const Entry &) const = default;
    };

    // False when the entry was already the newest (nothing changed).
    bool add(const QString &text, SendFormat format);
    const QList<Entry> &entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};
