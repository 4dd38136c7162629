#include "receivedisplay.h"

#include "bytetext.h"

using namespace Qt::Literals::StringLiterals;

namespace ReceiveDisplay {

QString hardLimitMessage()
{
    return u"Kervalo提醒您,数据太长,自动清空!"_s;
}

QString formatted(uchar byte, Mode mode)
{
    if (mode == Mode::Hex)
        return u"%1  "_s.arg(byte, 2, 16, QChar(u'0')).toUpper();
    return u"%1  "_s.arg(byte, 3, 10, QChar(u'0'));
}

void lineFeed(ReceiveArea &area)
{
    if (area.lastChar() == ByteText::kCrMark)
        area.replaceLastChar(ByteText::kLineEndCr);
    area.newLine();
}

bool trimDue(const ReceiveArea &area, bool autoClear)
{
    return (autoClear && area.rowCount() > kAutoClearRows) || area.rowCount() > kHardLimitRows;
}

void trim(ReceiveArea &area, bool autoClear)
{
    if (autoClear && area.rowCount() > kAutoClearRows)
        area.clear();
    if (area.rowCount() > kHardLimitRows)
        area.setText(hardLimitMessage());
}

} // namespace ReceiveDisplay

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
            hex[b] = ReceiveDisplay::formatted(uchar(b), ReceiveDisplay::Mode::Hex);
            dec[b] = ReceiveDisplay::formatted(uchar(b), ReceiveDisplay::Mode::Dec);
        }
    }
};

const Pieces &pieces()
{
    static const Pieces p;
    return p;
}

} // namespace

qsizetype ReceiveQueue::drain(ReceiveArea &area, ReceiveDisplay::Mode mode, bool autoClear,
                              bool showLoneLead)
{
    using namespace ReceiveDisplay;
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
