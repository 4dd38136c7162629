/*
 * Sets up the XMODEM and YMODEM state machines for a transfer on a line: the send side opens its
 * file before it makes the sender, the receive side takes over a sink. blocksTotal() repeats the
 * way the sender cuts the file, so the two must change together.
 */
#include "xymodemtransfers.h"

#include "core/apperror.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

XyModemSendTransfer::XyModemSendTransfer(XyModem::Variant variant, const QString &path,
                                         TransferLine &line, TransferTiming timing)
    : ProtocolTransfer(line)
    , m_file(path)
    , m_variant(variant)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw AppError(u"无法打开文件 %1: %2"_s.arg(path, m_file.errorString()));
    m_sender = std::make_unique<XyModemSender>(variant, m_file, QFileInfo(path).fileName(),
                                               m_file.size(), timing);
}

std::chrono::milliseconds XyModemSendTransfer::timeoutInterval() const
{
    return m_sender->timeoutInterval();
}

qint64 XyModemSendTransfer::blocksTotal() const
{
    // As the sender cuts the file: 1K blocks while more than 896 bytes are
    // left (when the receiver asked for CRC-16), then 128-byte blocks.
    const qint64 size = m_file.size();
    const bool longBlocks =
        m_variant != XyModem::Variant::Xmodem && m_sender->check() == XyModem::Check::Crc16;
    qint64 blocks = 0;
    qint64 rest = size;
    if (longBlocks && size > XyModem::kLong - XyModem::kShort) {
        // For 1500 bytes, (1500 - 896 + 1023) / 1024 gives one 1K block, and the 476 left make
        // four short ones: 5 in all. For 2000 bytes the second 1K block is partly padding, so the
        // rest is clamped to 0.
        blocks = (size - (XyModem::kLong - XyModem::kShort) + XyModem::kLong - 1) / XyModem::kLong;
        rest = std::max<qint64>(0, size - blocks * XyModem::kLong);
    }
    return blocks + (rest + XyModem::kShort - 1) / XyModem::kShort;
}

// The receiver is given *m_sink because `sink` is empty once moved from; the caller must not pass
// null.
XyModemReceiveTransfer::XyModemReceiveTransfer(XyModem::Variant variant,
                                               std::unique_ptr<ReceiveSink> sink, bool stripPadding,
                                               TransferLine &line, TransferTiming timing)
    : ProtocolTransfer(line)
    , m_sink(std::move(sink))
    , m_receiver(variant, XyModem::Check::Crc16, *m_sink, stripPadding, timing)
{ }
