#pragma once

#include "transfer/transferstatus.h"
#include "transfer/xymodemframe.h"

#include <QByteArray>
#include <QIODevice>

// Sends one file with XMODEM (128-byte blocks, checksum or CRC-16 as the
// receiver's first NAK or 'C' asks), XMODEM-1K or YMODEM (a batch of one:
// block 0 holds the name and exact size, an empty block 0 ends the batch).
// XMODEM fills the last block with 0x1A; a receiver keeps whole blocks.
//
// Driven by the caller: every byte that arrives goes to feed(), and when
// timeoutInterval() passes with nothing arriving, timeout(). Each returns
// the bytes to write to the line. No window, socket or clock of its own.
class XyModemSender
{
public:
    // `source` is open for reading, at its start, and outlives the sender.
    XyModemSender(XyModem::Variant variant, QIODevice &source, const QString &name, qint64 size,
                  TransferTiming timing = {});

    QByteArray feed(QByteArrayView bytes);
    QByteArray timeout();
    // The user stops it: CANs for the line.
    QByteArray cancel();
    std::chrono::milliseconds timeoutInterval() const;

    const TransferStatus &status() const { return m_status; }
    XyModem::Check check() const { return m_check; }

private:
    enum class Step { Start, Header, DataStart, Data, Eot, BatchEnd, EmptyHeader, Over };

    QByteArray take(char c);
    QByteArray begin(char c);
    QByteArray advance();
    QByteArray again(const QString &why);
    QByteArray resend();
    QByteArray fail(const QString &message);
    bool readNext();
    QByteArray headerBlock() const;

    XyModem::Variant m_variant;
    QIODevice &m_source;
    TransferTiming m_timing;
    TransferStatus m_status;
    XyModem::Check m_check = XyModem::Check::Crc16;
    Step m_step = Step::Start;
    QByteArray m_data; // the block in hand, padded
    qint64 m_dataBytes = 0; // of the file in m_data
    int m_tries = 0; // of the block in hand
    int m_eotNaks = 0;
    bool m_lastWasCan = false;
    std::chrono::milliseconds m_waited { 0 }; // for the receiver's start
};
