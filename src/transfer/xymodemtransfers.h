/*
 * Fits the two state machines to ProtocolTransfer: the line's bytes and timeouts go to the sender
 * or receiver, and what these return is queued for the line, while cancelBytes() hands its bytes
 * back instead. The receive side speaks first, through begin(); the send side has no begin() and
 * waits for the receiver's first character.
 */
#pragma once

#include "transfer/protocoltransfer.h"
#include "transfer/receivesink.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"

#include <QFile>

#include <memory>

// Sends one file with XMODEM, XMODEM-1K or YMODEM.
class XyModemSendTransfer : public ProtocolTransfer
{
    Q_OBJECT

public:
    // Throws AppError when the file cannot be opened.
    XyModemSendTransfer(XyModem::Variant variant, const QString &path, TransferLine &line,
                        TransferTiming timing = {});

    const TransferStatus &status() const override { return m_sender->status(); }

protected:
    void react(QByteArrayView bytes) override { queue(m_sender->feed(bytes)); }
    void timedOut() override { queue(m_sender->timeout()); }
    QByteArray cancelBytes() override { return m_sender->cancel(); }
    std::chrono::milliseconds timeoutInterval() const override;
    qint64 blocksTotal() const override;

private:
    // Declared before m_sender, which reads it through a reference and so must be destroyed first.
    QFile m_file;
    XyModem::Variant m_variant;
    // A pointer because it can be made only once the file is open and its size known.
    std::unique_ptr<XyModemSender> m_sender;
};

// Receives with XMODEM into one file, or with YMODEM into a folder.
class XyModemReceiveTransfer : public ProtocolTransfer
{
    Q_OBJECT

public:
    XyModemReceiveTransfer(XyModem::Variant variant, std::unique_ptr<ReceiveSink> sink,
                           bool stripPadding, TransferLine &line, TransferTiming timing = {});

    const TransferStatus &status() const override { return m_receiver.status(); }

protected:
    void begin() override { queue(m_receiver.start()); }
    void react(QByteArrayView bytes) override { queue(m_receiver.feed(bytes)); }
    void timedOut() override { queue(m_receiver.timeout()); }
    QByteArray cancelBytes() override { return m_receiver.cancel(); }
    std::chrono::milliseconds timeoutInterval() const override
    {
        return m_receiver.timeoutInterval();
    }

private:
    // Must stay above m_receiver, which is built on *m_sink: members are initialised in this order
    // and destroyed in reverse.
    std::unique_ptr<ReceiveSink> m_sink;
    XyModemReceiver m_receiver;
};
