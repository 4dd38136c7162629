#pragma once

#include "receivearea.h"

#include <QByteArray>
#include <QString>

// What one received byte does to the receive area, and the trims after it.
namespace ReceiveDisplay {

// How received bytes are shown: as text, or formatted as numbers.
enum class Mode : quint8 { Text = 0, Hex = 1, Dec = 2 };

constexpr int kAutoClearRows = 62;
constexpr int kHardLimitRows = 4096;
constexpr uchar kFirstLeadByte = 129;
QString hardLimitMessage();

// A received line feed: starts a new line, and a CR that ends the line
// before it turns invisible (it still saves as byte 13).
void lineFeed(ReceiveArea &area);

// Hexadecimal "0C  " or decimal "012  ".
QString formatted(uchar byte, Mode mode);

// Clears the area above 62 rows when automatic clearing is on; then, above
// 4096 rows, leaves only the message.
void trim(ReceiveArea &area, bool autoClear);
// Whether trim() would change the area now.
bool trimDue(const ReceiveArea &area, bool autoClear);

} // namespace ReceiveDisplay

// Received bytes that wait to be shown. drain() shows them all at once and
// leaves the area exactly as one byte per tick would, both trims after each
// byte included; only a lead byte whose second byte has not come yet waits.
class ReceiveQueue
{
public:
    void append(QByteArrayView bytes) { m_bytes.append(bytes); }
    void clear() { m_bytes.clear(); }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Returns how many bytes it took. With showLoneLead a lead byte at the
    // end is shown alone instead of waiting.
    qsizetype drain(ReceiveArea &area, ReceiveDisplay::Mode mode, bool autoClear,
                    bool showLoneLead);

private:
    QByteArray m_bytes;
};
