/*
 * Keeps both readings of the area's text until changed() drops them.
 */
#include "sendarea.h"

#include "sendtext.h"

QByteArray SendArea::bytes(LineEnding ending) const
{
    // Only one ending is cached, so asking for another converts again.
    if (!m_bytes || m_bytesEnding != ending) {
        m_bytes = SendText::bytes(text(), ending);
        m_bytesEnding = ending;
    }
    return *m_bytes;
}

const HexText::Result &SendArea::hex() const
{
    if (!m_hex)
        m_hex = HexText::parse(text());
    return *m_hex;
}

void SendArea::changed()
{
    m_bytes.reset();
    m_hex.reset();
}
