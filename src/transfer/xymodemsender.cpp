/*
 * Sends the file as a state machine driven from outside: feed() hands the receiver's bytes to
 * take(), where m_step decides which of them count. An ACK leads to advance(), which picks the
 * next step and reads the next block. A NAK, or a timeout once the transfer has begun, leads to
 * again(), which counts the try and resends what m_step and m_data still hold. So m_data must stay
 * untouched until its block is acknowledged. Once fail() or the last ACK has ended the transfer,
 * further input yields no bytes.
 */
#include "xymodemsender.h"

using namespace Qt::Literals::StringLiterals;
using namespace XyModem;

XyModemSender::XyModemSender(Variant variant, QIODevice &source, const QString &name, qint64 size,
                             TransferTiming timing)
    : m_variant(variant)
    , m_source(source)
    , m_timing(timing)
{
    m_status.fileName = name;
    m_status.bytesTotal = size;
    // YMODEM counts from its header, block 0; the first data block is 1 in either case.
    m_status.block = variant == Variant::Ymodem ? 0 : 1;
}

std::chrono::milliseconds XyModemSender::timeoutInterval() const
{
    return m_step == Step::Start ? m_timing.poll : m_timing.reply;
}

QByteArray XyModemSender::feed(QByteArrayView bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        if (m_status.finished())
            break;
        // Two CANs in a row end the transfer, even when split between two calls, as m_lastWasCan
        // outlives the call; a lone one is ignored. The receiver has already stopped, so the bytes
        // fail() returns are dropped.
        if (c == kCan && m_lastWasCan) {
            fail(u"接收方在第 %1 块取消了传输"_s.arg(m_status.block));
            return out;
        }
        m_lastWasCan = c == kCan;
        if (!m_lastWasCan)
            out += take(c);
    }
    return out;
}

QByteArray XyModemSender::take(char c)
{
    switch (m_step) {
    case Step::Start:
        return (c == kCrcStart || c == kNak) ? begin(c) : QByteArray();
    case Step::Header:
    case Step::Data:
    case Step::EmptyHeader:
        if (c == kAck)
            return advance();
        // A 'C' here may be one of several the receiver sent before we
        // began; a block it missed comes again at the timeout.
        return c == kNak ? again(u"接收方报告数据错误"_s) : QByteArray();
    case Step::DataStart:
    case Step::BatchEnd:
        return (c == kCrcStart || c == kNak) ? advance() : QByteArray();
    case Step::Eot:
        if (c == kAck)
            return advance();
        // YMODEM's receiver answers the first EOT with NAK on purpose.
        if (c == kNak && m_eotNaks++ == 0)
            return QByteArray(1, kEot);
        // From the second NAK on, each one uses up a retry.
        if (c == kNak)
            return again(u"接收方没有确认结束"_s);
        return {};
    case Step::Over:
        break;
    }
    return {};
}

QByteArray XyModemSender::begin(char c)
{
    // The first character settles the check, and with it whether readNext() may use 1K blocks.
    m_check = c == kCrcStart ? Check::Crc16 : Check::Sum;
    m_status.phase = TransferStatus::Phase::Running;
    if (m_variant == Variant::Ymodem) {
        m_step = Step::Header;
        return headerBlock();
    }
    m_step = Step::DataStart;
    return advance();
}

// The block in hand was taken: the next one, EOT, or the end.
QByteArray XyModemSender::advance()
{
    m_tries = 0;
    switch (m_step) {
    case Step::Header:
        ++m_status.block;
        // The ACK of block 0 is not enough: data waits for the receiver's next 'C' or NAK.
        m_step = Step::DataStart;
        return {};
    case Step::Data:
        // Counted only on the ACK; readNext() works out from bytesDone how much is left.
        m_status.bytesDone += m_dataBytes;
        ++m_status.block;
        [[fallthrough]];
    case Step::DataStart:
        if (!readNext())
            return fail(u"读取文件失败: %1"_s.arg(m_source.errorString()));
        // Nothing left, or an empty file: EOT follows without another data block.
        if (m_data.isEmpty()) {
            m_step = Step::Eot;
            return QByteArray(1, kEot);
        }
        m_step = Step::Data;
        // The number on the wire is one byte: block 256 goes out as 0, block 257 as 1.
        return block(quint8(m_status.block), m_data, m_check);
    case Step::Eot:
        if (m_variant != Variant::Ymodem) {
            m_step = Step::Over;
            m_status.phase = TransferStatus::Phase::Done;
            return {};
        }
        m_step = Step::BatchEnd;
        return {};
    case Step::BatchEnd:
        m_step = Step::EmptyHeader;
        return block(0, QByteArray(kShort, '\0'), Check::Crc16);
    case Step::EmptyHeader:
        m_step = Step::Over;
        m_status.phase = TransferStatus::Phase::Done;
        return {};
    case Step::Start:
    case Step::Over:
        break;
    }
    return {};
}

bool XyModemSender::readNext()
{
    const qint64 left = m_status.bytesTotal - m_status.bytesDone;
    // 1K blocks want CRC-16; the tail goes in 128-byte blocks so that no
    // more than 127 bytes of padding follow the file.
    const bool longBlocks = m_variant != Variant::Xmodem && m_check == Check::Crc16;
    // With 1500 bytes left, a 1K block goes first; the remaining 476 make four 128-byte blocks,
    // the last with 36 bytes of padding.
    const qsizetype size = longBlocks && left > kLong - kShort ? kLong : kShort;
    m_data = m_source.read(std::min<qint64>(size, left));
    // The size was fixed at the start, so a short read is a failure and must not pass for the end
    // of the file.
    if (m_data.size() < std::min<qint64>(size, left))
        return false;
    m_dataBytes = m_data.size();
    // Taken before the padding is added and once per block, since resends do not come through
    // here: it covers the file's bytes alone.
    m_status.crc32 = crc32(m_data, m_status.crc32);
    if (!m_data.isEmpty())
        m_data.append(QByteArray(size - m_data.size(), kPad));
    return true;
}

QByteArray XyModemSender::headerBlock() const
{
    QByteArray info = m_status.fileName.toUtf8() + '\0' + QByteArray::number(m_status.bytesTotal);
    // Zeros fill the block and end the size: "a.bin" of 1500 bytes takes 10 bytes and 118 zeros.
    // Text of exactly 128 bytes moves to a 1K block, as a short one would have no zero after the
    // size.
    info.append(QByteArray((info.size() < kShort ? kShort : kLong) - info.size(), '\0'));
    return block(0, info.left(kLong), m_check);
}

QByteArray XyModemSender::timeout()
{
    if (m_status.finished())
        return {};
    if (m_step == Step::Start) {
        // Each call counts as one poll interval, so the caller must let timeoutInterval() pass
        // between calls.
        m_waited += m_timing.poll;
        if (m_waited < m_timing.start)
            return {};
        return fail(u"接收方 %1 秒内没有开始接收"_s.arg(m_timing.start.count() / 1000.0));
    }
    return again(u"超时, 接收方 %1 秒内没有应答"_s.arg(m_timing.reply.count() / 1000.0));
}

// The block in hand failed once more: send it again, or give up.
QByteArray XyModemSender::again(const QString &why)
{
    // With 3 retries a block is resent three times and the fourth failure gives up; advance()
    // resets the count.
    if (++m_tries > m_timing.retries)
        return fail(u"第 %1 块发送失败: %2, 已重试 %3 次"_s.arg(m_status.block)
                        .arg(why)
                        .arg(m_timing.retries));
    ++m_status.retries;
    return resend();
}

QByteArray XyModemSender::resend()
{
    switch (m_step) {
    case Step::Header:
        return headerBlock();
    case Step::Data:
        return block(quint8(m_status.block), m_data, m_check);
    case Step::Eot:
        return QByteArray(1, kEot);
    case Step::EmptyHeader:
        return block(0, QByteArray(kShort, '\0'), Check::Crc16);
    case Step::Start:
    // Between blocks there is nothing to resend, yet again() has counted the try, so a silent
    // receiver still runs into the limit.
    case Step::DataStart:
    case Step::BatchEnd:
    case Step::Over:
        break;
    }
    return {};
}

QByteArray XyModemSender::cancel()
{
    if (m_status.finished())
        return {};
    return fail(u"已在第 %1 块取消传输"_s.arg(m_status.block));
}

QByteArray XyModemSender::fail(const QString &message)
{
    m_step = Step::Over;
    m_status.phase = TransferStatus::Phase::Failed;
    m_status.message = message;
    return cancelSequence();
}
