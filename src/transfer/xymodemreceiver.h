#pragma once

#include "transfer/receivesink.h"
#include "transfer/transferstatus.h"
#include "transfer/xymodemframe.h"

#include <QByteArray>

// Receives with XMODEM (128- and 1024-byte blocks, checksum or CRC-16) or
// YMODEM (a batch: each file's name and size from its block 0, kept to that
// size; an empty block 0 ends it). XMODEM keeps the 0x1A padding of the
// last block unless `stripPadding`. Asked for CRC-16, an XMODEM receiver
// falls back to the checksum after three unanswered 'C's, as the protocol
// says.
//
// Driven like XyModemSender: start() once, then feed() and timeout(); each
// returns the bytes to write to the line.
class XyModemReceiver
{
public:
    XyModemReceiver(XyModem::Variant variant, XyModem::Check check, ReceiveSink &sink,
                    bool stripPadding = false, TransferTiming timing = {});

    QByteArray start();
    QByteArray feed(QByteArrayView bytes);
    QByteArray timeout();
    QByteArray cancel();
    std::chrono::milliseconds timeoutInterval() const;

    const TransferStatus &status() const { return m_status; }
    int filesDone() const { return m_files; }

private:
    QByteArray nextFrame();
    QByteArray onBlock(const QByteArray &frame);
    QByteArray onHeader(const QByteArray &data);
    QByteArray onEot();
    QByteArray keep(const QByteArray &data, bool last);
    QByteArray again(const QString &why);
    QByteArray fail(const QString &message, bool tellSender = true);
    QByteArray done();
    char askChar() const;
    bool checkOk(const QByteArray &frame, qsizetype size) const;

    bool ymodem() const { return m_variant == XyModem::Variant::Ymodem; }

    XyModem::Variant m_variant;
    XyModem::Check m_check;
    ReceiveSink &m_sink;
    bool m_strip;
    TransferTiming m_timing;
    TransferStatus m_status;
    QByteArray m_buffer; // what came since the last whole block
    QByteArray m_held; // XMODEM's last block, held back to strip its padding
    quint8 m_expect = 1; // the next block number on the wire
    bool m_started = false; // a block came
    bool m_accepted = false; // and one was taken
    bool m_inFile = false;
    int m_tries = 0; // of the block awaited
    int m_polls = 0; // unanswered asks before the first block
    int m_eots = 0;
    int m_files = 0;
};
