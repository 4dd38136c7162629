#include "bytetext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <mutex>

namespace {

constexpr char16_t kControlPictures = 0x2400; // U+2400 + byte, for bytes 0 to 31
constexpr char16_t kDeletePicture = 0x2421;
// Braille patterns: present in common fonts, absent from GB2312, never typed
// by accident; U+2800 + byte, for bytes 128 to 255.
constexpr char16_t kRawBytes = 0x2800;
constexpr char16_t kNoCharacter = 0;

// The character of each two-byte sequence that decodes to one character and
// encodes back to the same two bytes; 0 for the others. Built a lead byte at a
// time on first use: decoding all of them costs tens of milliseconds.
class PairTable
{
public:
    // The lead must be 0x81 to 0xFF, which gives rows 0 to 126. Lead 0xB0 with trail 0xA1 is row
    // 47, index 47 * 256 + 161 = 12193. call_once makes a second thread wait until the row is
    // filled.
    char16_t at(uchar lead, uchar trail)
    {
        const int row = lead - 0x81;
        std::call_once(m_built[row], [&] { build(lead); });
        return m_chars[row * 256 + trail];
    }

private:
    void build(uchar lead)
    {
        QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
        QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
        const int row = lead - 0x81;
        for (int trail = 0; trail < 256; ++trail) {
            const char bytes[2] = { char(lead), char(trail) };
            const QString text = decoder.decode(QByteArrayView(bytes, 2));
            char16_t c = kNoCharacter;
            // A character that is itself a mark is turned down, since encode() would write it as
            // one byte. The last test turns down pairs whose character encodes to other bytes,
            // which a save would change.
            if (text.size() == 1 && text.front() != QChar::ReplacementCharacter
                && !ByteText::isMark(text.front())
                && QByteArray(encoder.encode(text)) == QByteArrayView(bytes, 2))
                c = text.front().unicode();
            m_chars[row * 256 + trail] = c;
        }
    }

    std::array<std::once_flag, 127> m_built;
    std::array<char16_t, 127 * 256> m_chars {};
};

PairTable &pairTable()
{
    static PairTable table;
    return table;
}

} // namespace

namespace ByteText {

QString single(uchar byte)
{
    if (byte == '\t')
        return QString(QChar(u'\t'));
    if (byte < 0x20)
        return QString(QChar(char16_t(kControlPictures + byte)));
    if (byte == 0x7F)
        return QString(QChar(kDeletePicture));
    if (byte == 0x80)
        return QString(QChar(char16_t(0x20AC))); // what code page 936 makes of it
    if (byte > 0x80)
        return lone(byte);
    return QString(QChar(char16_t(byte)));
}

// When the two bytes make no usable character, each is shown on its own, so the second is not
// swallowed by the first.
QString pair(uchar lead, uchar trail)
{
    if (const char16_t c = pairTable().at(lead, trail))
        return QString(QChar(c));
    return lone(lead) + single(trail);
}

QString lone(uchar lead)
{
    // Byte 0xB0 becomes U+28B0.
    return QString(QChar(char16_t(kRawBytes + lead)));
}

bool isMark(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= kControlPictures && u < kControlPictures + 0x20) || u == kDeletePicture
        || (u >= kRawBytes + 0x80 && u <= kRawBytes + 0xFF);
}

// Call it only for characters that isMark() accepts. U+2421 is tested first, as the last line
// would turn it into 0x21 instead of 0x7F.
uchar markByte(QChar c)
{
    const char16_t u = c.unicode();
    if (u == kDeletePicture)
        return 0x7F;
    if (u >= kRawBytes)
        return uchar(u - kRawBytes);
    return uchar(u - kControlPictures);
}

QString received(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == kLineEndCr)
            continue;
        // A CR that stands alone in its line is a control picture, not the separator skipped
        // above, so it comes out as byte 13.
        if (!isMark(c))
            out += c;
        else if (c.unicode() >= kRawBytes)
            out += QChar::ReplacementCharacter;
        else
            out += QChar(char16_t(markByte(c)));
    }
    return out;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    // One encoder for each thread: encoding changes the object, so threads must not share it.
    static thread_local QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
    qsizetype runStart = 0;
    // Other characters are encoded a run at a time, which keeps surrogate pairs whole. With two
    // such characters and then A, index 2 flushes 0 to 2, adds A and starts the next run at 3.
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            out += QByteArray(encoder.encode(text.sliced(runStart, end - runStart)));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            flushRun(i);
            out += char(c.unicode());
            runStart = i + 1;
        } else if (isMark(c) || c == kLineEndCr) {
            flushRun(i);
            out += c == kLineEndCr ? '\r' : char(markByte(c));
            runStart = i + 1;
        }
    }
    // A run that reaches the end of the text has no later character to flush it.
    flushRun(text.size());
    return out;
}

} // namespace ByteText
