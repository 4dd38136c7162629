#pragma once

#include "displayrules.h"

#include <QByteArray>
#include <QByteArrayView>

// Received bytes that wait to be shown. drain() shows them all at once and
// leaves the area exactly as one byte per tick would, both trims after each
// byte included; only a lead byte whose second byte has not come yet waits.
class PendingBytes
{
public:
    void append(QByteArrayView bytes) { m_bytes.append(bytes); }
    void clear() { m_bytes.clear(); }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Returns how many bytes it took. With showLoneLead a lead byte at the
    // end is shown alone instead of waiting.
    qsizetype drain(ReceiveArea &area, DisplayRules::Mode mode, bool autoClear, bool showLoneLead);

private:
    QByteArray m_bytes;
};
