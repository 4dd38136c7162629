#include "pendingbytes.h"

#include "bytetext.h"

namespace {

// The pieces of every byte value, built once: the drain runs for every byte
// at line rate.
struct Pieces
{
    QString single[256];
    QString hex[256];
    QString dec[256];
    Pieces()
    {
        for (int b = 0; b < 256; ++b) {
            if (b != 0) // a byte 0 adds nothing
                single[b] = ByteText::single(uchar(b));
            hex[b] = DisplayRules::formatted(uchar(b), DisplayRules::Mode::Hex);
            dec[b] = DisplayRules::formatted(uchar(b), DisplayRules::Mode::Dec);
        }
    }
};

const Pieces &pieces()
{
    static const Pieces p;
    return p;
}

} // namespace

qsizetype PendingBytes::drain(ReceiveArea &area, DisplayRules::Mode mode, bool autoClear,
                              bool showLoneLead)
{
    using namespace DisplayRules;
    const Pieces &p = pieces();
    const auto *bytes = reinterpret_cast<const uchar *>(m_bytes.constData());
    const qsizetype n = m_bytes.size();
    qsizetype i = 0;
    qsizetype plainEnd = 0; // where the last run of plain text found ends
    while (i < n) {
        const uchar b = bytes[i];
        if (mode != Mode::Text) {
            area.addPiece(mode == Mode::Hex ? p.hex[b] : p.dec[b]);
            ++i;
        } else if (ByteText::isPlain(b) && !trimDue(area, autoClear)) {
            // A run of plain text up to where the row breaks: trim() after
            // each of its bytes would find no more rows than before it. A
            // run that fills many rows is looked for once, not once a row.
            if (plainEnd <= i) {
                plainEnd = i + 1;
                while (plainEnd < n && ByteText::isPlain(bytes[plainEnd]))
                    ++plainEnd;
            }
            const qsizetype took = area.addUnbroken(
                QLatin1StringView(reinterpret_cast<const char *>(bytes + i), plainEnd - i));
            if (took == 0) {
                area.addPiece(p.single[b]);
                ++i;
            } else {
                i += took;
            }
        } else if (b == '\n') {
            lineFeed(area);
            ++i;
        } else if (b < kFirstLeadByte) {
            area.addPiece(p.single[b]);
            ++i;
        } else if (i + 1 < n && ByteText::canEndPair(bytes[i + 1])) {
            area.addPiece(ByteText::pair(b, bytes[i + 1]));
            i += 2;
        } else if (i + 1 < n) {
            area.addPiece(ByteText::lone(b)); // the next byte is handled on its own
            ++i;
        } else if (showLoneLead) {
            area.addPiece(ByteText::lone(b));
            ++i;
        } else {
            break;
        }
        trim(area, autoClear);
    }
    m_bytes.remove(0, i);
    return i;
}
