#pragma once

#include "hextext.h"
#include "sendformat.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The send area as the send side sees it: its text as bytes, taken from
// the window once for each text it holds (a file send reads them every
// tick), and whether a file was loaded into it (file mode).
class SendArea
{
public:
    // Where the text comes from; read once per text (see changed()).
    void setTextSource(std::function<QString()> source) { m_source = std::move(source); }
    QString text() const { return m_source ? m_source() : QString(); }
    // The text as it goes out as text, line breaks as `ending`.
    QByteArray bytes(LineEnding ending = LineEnding::CrLf) const;
    // The text read as hexadecimal bytes.
    const HexText::Result &hex() const;
    // The text changed: what was taken from it is dropped.
    void changed();

    bool holdsFile() const { return m_holdsFile; }
    void setHoldsFile(bool holds) { m_holdsFile = holds; }

private:
    std::function<QString()> m_source;
    mutable std::optional<QByteArray> m_bytes;
    mutable LineEnding m_bytesEnding = LineEnding::CrLf;
    mutable std::optional<HexText::Result> m_hex;
    bool m_holdsFile = false;
};
