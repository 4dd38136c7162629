#pragma once

#include "testfiles.h"
#include "transfer/xymodemreceiver.h"
#include "transfer/xymodemsender.h"

#include <chrono>
#include <functional>

// Our sender and receiver joined in memory on a clock of the loop's own: when
// no byte is under way, time jumps to the nearer side's timeout.
struct TransferLoop
{
    enum class Way { ToReceiver, ToSender };
    using Fault = std::function<QByteArray(QByteArray bytes, Way way)>;

    std::chrono::milliseconds now { 0 };
    std::chrono::milliseconds lastByte { 0 }; // when a byte last went either way
    Fault fault = [](QByteArray bytes, Way) {
        return bytes;
    };

    void run(XyModemSender &sender, XyModemReceiver &receiver)
    {
        using std::chrono::milliseconds;
        QByteArray toSender = receiver.start();
        QByteArray toReceiver;
        milliseconds senderAt = sender.timeoutInterval();
        milliseconds receiverAt = receiver.timeoutInterval();
        for (int step = 0; step < 1000000; ++step) {
            const bool senderOver = sender.status().finished();
            const bool receiverOver = receiver.status().finished();
            if (!toSender.isEmpty()) {
                const QByteArray bytes = fault(std::exchange(toSender, {}), Way::ToSender);
                lastByte = now;
                toReceiver += sender.feed(bytes);
                senderAt = now + sender.timeoutInterval();
            } else if (!toReceiver.isEmpty()) {
                const QByteArray bytes = fault(std::exchange(toReceiver, {}), Way::ToReceiver);
                lastByte = now;
                toSender += receiver.feed(bytes);
                receiverAt = now + receiver.timeoutInterval();
            } else if (senderOver && receiverOver) {
                return;
            } else if (!senderOver && (receiverOver || senderAt <= receiverAt)) {
                now = senderAt;
                toReceiver += sender.timeout();
                senderAt = now + sender.timeoutInterval();
            } else {
                now = receiverAt;
                toSender += receiver.timeout();
                receiverAt = now + receiver.timeoutInterval();
            }
        }
    }
};

// What XMODEM promises: the file, then 0x1A up to a whole 128-byte block.
inline QByteArray xmodemPadded(const QByteArray &file)
{
    const qsizetype whole = (file.size() + 127) / 128 * 128;
    return file + QByteArray(whole - file.size(), 0x1A);
}
