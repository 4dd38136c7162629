/*
 * Keeps sends newest first and unique, up to kMax.
 */
#include "recentsends.h"

bool RecentSends::add(const QString &text, SendFormat format)
{
    const Entry entry { text, format };
    if (!m_entries.isEmpty() && m_entries.first() == entry)
        return false;
    m_entries.removeOne(entry);
    m_entries.prepend(entry);
    // One removal is enough, since a call adds at most one entry.
    if (m_entries.size() > kMax)
        m_entries.removeLast();
    return true;
}
