/*
 * Receives files by XMODEM or YMODEM as a state machine with no clock or line of its own: the
 * caller reports arrivals to feed() and silence to timeout(), and sends the bytes they return.
 * start() comes first and gives the opening request. feed() collects bytes in m_buffer,
 * nextFrame() cuts frames off its front, onBlock() and onEot() choose the answer, and keep()
 * passes file data to the sink. Once done() or fail() has set the final phase, feed(), timeout()
 * and cancel() return nothing.
 */
#include "xymodemreceiver.h"

using namespace Qt::Literals::StringLiterals;
using namespace XyModem;

namespace {

constexpr int kCrcAsks = 3; // 'C's before XMODEM falls back to the checksum

} // namespace

XyModemReceiver::XyModemReceiver(Variant variant, Check check, ReceiveSink &sink, bool stripPadding,
                                 TransferTiming timing)
    : m_variant(variant)
    , m_check(variant == Variant::Ymodem ? Check::Crc16 : check)
    , m_sink(sink)
    , m_strip(stripPadding)
    , m_timing(timing)
{
    // YMODEM opens with header block 0, XMODEM with data block 1.
    m_expect = ymodem() ? 0 : 1;
    m_status.block = m_expect;
}

std::chrono::milliseconds XyModemReceiver::timeoutInterval() const
{
    return m_started ? m_timing.reply : m_timing.poll;
}

char XyModemReceiver::askChar() const
{
    return m_check == Check::Crc16 ? kCrcStart : kNak;
}

QByteArray XyModemReceiver::start()
{
    if (!ymodem()) {
        // XMODEM sends no header, so the file is opened before the first request goes out.
        if (const QString error = m_sink.begin(QString(), -1); !error.isEmpty())
            return fail(error, false);
        m_inFile = true;
    }
    return QByteArray(1, askChar());
}

QByteArray XyModemReceiver::feed(QByteArrayView bytes)
{
    if (m_status.finished())
        return {};
    m_buffer.append(bytes);
    QByteArray out;
    while (!m_status.finished() && !m_buffer.isEmpty()) {
        const qsizetype before = m_buffer.size();
        out += nextFrame();
        if (m_buffer.size() == before)
            break; // a block not yet whole
    }
    return out;
}

// Takes what starts the buffer: a whole block, EOT, CAN CAN, or a byte of
// noise between blocks.
QByteArray XyModemReceiver::nextFrame()
{
    const char head = m_buffer.front();
    if (head == kSoh || head == kStx) {
        const qsizetype size = head == kStx ? kLong : kShort;
        // Head, number and its complement come before the data: 3 + 128 + 2 = 133 bytes with a
        // CRC, 3 + 1024 + 1 = 1028 with a checksum.
        const qsizetype whole = 3 + size + checkSize(m_check);
        if (m_buffer.size() < whole)
            return {};
        const QByteArray frame = m_buffer.left(whole);
        m_buffer.remove(0, whole);
        return onBlock(frame);
    }
    if (head == kCan) {
        // A lone CAN stays in the buffer until the next byte shows whether it is a cancel or
        // noise.
        if (m_buffer.size() < 2)
            return {};
        if (m_buffer.at(1) == kCan)
            return fail(u"发送方在第 %1 块取消了传输"_s.arg(m_status.block), false);
    }
    m_buffer.remove(0, 1);
    return head == kEot ? onEot() : QByteArray();
}

bool XyModemReceiver::checkOk(const QByteArray &frame, qsizetype size) const
{
    const QByteArrayView data(frame.constData() + 3, size);
    if (m_check == Check::Sum)
        return quint8(frame.at(3 + size)) == checksum(data);
    const quint16 crc = quint16(quint8(frame.at(3 + size)) << 8 | quint8(frame.at(4 + size)));
    return crc == crc16(data);
}

// A damaged block is asked for again, a repeat is acknowledged without being written twice, and
// another wrong number ends the transfer. m_accepted keeps a first XMODEM block numbered 0 from
// passing as a repeat of one never taken.
QByteArray XyModemReceiver::onBlock(const QByteArray &frame)
{
    const qsizetype size = frame.front() == kStx ? kLong : kShort;
    const quint8 number = quint8(frame.at(1));
    if (quint8(number ^ quint8(frame.at(2))) != 0xFF || !checkOk(frame, size))
        return again(u"数据校验错误"_s);
    m_started = true;
    m_status.phase = TransferStatus::Phase::Running;
    // Our ACK was lost and the sender sent the block again.
    if (m_accepted && number == quint8(m_expect - 1))
        return QByteArray(1, kAck);
    if (number != m_expect)
        return fail(u"第 %1 块的块号错乱: 收到 %2, 应为 %3"_s.arg(m_status.block)
                        .arg(number)
                        .arg(m_expect));
    m_accepted = true;
    m_tries = 0;
    // An accepted block shows that an earlier EOT was noise, so the count starts over.
    m_eots = 0;
    const QByteArray data = frame.mid(3, size);
    if (ymodem() && !m_inFile)
        return onHeader(data);
    ++m_expect;
    ++m_status.block;
    return keep(data, false) + kAck;
}

QByteArray XyModemReceiver::onHeader(const QByteArray &data)
{
    // The name ends at a NUL and the size at a space or NUL: "a.bin", NUL, "300 0" gives a.bin and
    // 300. A size that is missing or no number becomes -1, and keep() then has no length to cut
    // at.
    const qsizetype end = data.indexOf('\0');
    const QByteArray name = data.left(end);
    // An empty name ends the batch; the status still describes the last file.
    if (name.isEmpty())
        return done() + kAck;
    const QList<QByteArray> fields = data.mid(end + 1).split(' ');
    bool ok = false;
    const qint64 size = fields.front().split('\0').front().toLongLong(&ok);
    m_status.fileName = QString::fromUtf8(name);
    m_status.bytesTotal = ok && size >= 0 ? size : -1;
    m_status.bytesDone = 0;
    m_status.crc32 = 0;
    if (const QString error = m_sink.begin(m_status.fileName, m_status.bytesTotal);
        !error.isEmpty())
        return fail(error);
    m_inFile = true;
    m_expect = 1;
    m_status.block = 1;
    // The ACK takes the header, and the 'C' asks for the file's first data block.
    return QByteArray(1, kAck) + kCrcStart;
}

// Writes a block's bytes: up to the size YMODEM gave, or all of them, the
// padding of the last one stripped if asked.
QByteArray XyModemReceiver::keep(const QByteArray &data, bool last)
{
    QByteArray out = data;
    if (m_status.bytesTotal >= 0) {
        // For a file of 1100 bytes in 1024-byte blocks, the second block is cut to 76 bytes.
        out.truncate(std::min<qint64>(data.size(), m_status.bytesTotal - m_status.bytesDone));
    } else if (m_strip) {
        // Only EOT tells which block was the last, so one block is held back and the one before it
        // written. The first call therefore writes nothing, and onEot() calls once more with no
        // data to strip and write the held block.
        out = std::exchange(m_held, data);
        if (last)
            while (out.endsWith(kPad))
                out.chop(1);
    }
    if (out.isEmpty())
        return {};
    if (const QString error = m_sink.write(out); !error.isEmpty())
        return fail(error);
    // Covers just the bytes written, so dropped padding never enters the CRC.
    m_status.crc32 = crc32(out, m_status.crc32);
    m_status.bytesDone += out.size();
    return {};
}

QByteArray XyModemReceiver::onEot()
{
    if (!m_inFile)
        return QByteArray(1, kAck);
    // YMODEM answers the first EOT with NAK: a single noisy byte must not
    // end a file.
    if (ymodem() && m_eots++ == 0)
        return QByteArray(1, kNak);
    m_eots = 0;
    QByteArray out = m_strip && m_status.bytesTotal < 0 ? keep(QByteArray(), true) : QByteArray();
    if (m_status.finished())
        return out;
    if (m_status.bytesTotal >= 0 && m_status.bytesDone < m_status.bytesTotal)
        return fail(u"文件不完整: 收到 %1 字节, 应为 %2 字节"_s.arg(m_status.bytesDone)
                        .arg(m_status.bytesTotal));
    // The file is committed before the ACK, so the sender does not hear of success when saving
    // failed.
    if (const QString error = m_sink.finish(); !error.isEmpty())
        return fail(error);
    ++m_files;
    m_inFile = false;
    if (!ymodem())
        return done() + kAck;
    m_expect = 0;
    m_status.block = 0;
    return QByteArray(1, kAck) + kCrcStart;
}

QByteArray XyModemReceiver::done()
{
    m_status.phase = TransferStatus::Phase::Done;
    return {};
}

QByteArray XyModemReceiver::timeout()
{
    if (m_status.finished())
        return {};
    if (!m_started) {
        ++m_polls;
        // With the default timing the 20th silent poll gives up: 20 × 3000 ms reaches 60000 ms.
        if (m_polls * m_timing.poll >= m_timing.start)
            return fail(u"发送方 %1 秒内没有开始发送"_s.arg(m_timing.start.count() / 1000.0));
        // start() and the first two timeouts send 'C'; the third switches to the checksum and
        // sends NAK. YMODEM stays with the CRC.
        if (!ymodem() && m_check == Check::Crc16 && m_polls >= kCrcAsks)
            m_check = Check::Sum;
        return QByteArray(1, askChar());
    }
    return again(u"超时, 发送方 %1 秒内没有发来数据"_s.arg(m_timing.reply.count() / 1000.0));
}

// The block awaited did not come whole: ask for it again, or give up.
QByteArray XyModemReceiver::again(const QString &why)
{
    // What remains of a broken block must go, or its data bytes could be read as the head of a new
    // frame.
    m_buffer.clear();
    // m_tries restarts with each accepted block, unlike m_status.retries. With the default of 10,
    // the 11th failure in a row gives up.
    if (++m_tries > m_timing.retries)
        return fail(u"第 %1 块接收失败: %2, 已重试 %3 次"_s.arg(m_status.block)
                        .arg(why)
                        .arg(m_timing.retries));
    ++m_status.retries;
    // Between YMODEM's files the sender waits for a 'C'.
    return QByteArray(1, ymodem() && !m_inFile ? kCrcStart : kNak);
}

QByteArray XyModemReceiver::cancel()
{
    if (m_status.finished())
        return {};
    return fail(u"已在第 %1 块取消传输"_s.arg(m_status.block));
}

// Drops the unfinished file and ends the transfer; the message stays in the status. With
// tellSender false no cancel goes out, as when the sender itself cancelled.
QByteArray XyModemReceiver::fail(const QString &message, bool tellSender)
{
    m_sink.abandon();
    m_status.phase = TransferStatus::Phase::Failed;
    m_status.message = message;
    m_buffer.clear();
    return tellSender ? cancelSequence() : QByteArray();
}
