#pragma once

#include <QObject>

// The RX and TX counters below the receive area. RxCount counts receive
// events and wraps to 0 above 9999999, so its caption never needs more than
// seven digits; TxCount is 64-bit so that it never shows a negative value.
class TrafficCounters : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 kRxLimit = 9999999;

    using QObject::QObject;

    qint32 rxCount() const { return RxCount; }
    quint64 txCount() const { return TxCount; }

    void countReceiveEvent()
    {
        ++RxCount;
        if (RxCount > kRxLimit)
            RxCount = 0;
        emit rxChanged(RxCount);
    }
    void countTransmission()
    {
        ++TxCount;
        emit txChanged(TxCount);
    }
    // Bytes that went out in one write, each counted, the caption told once.
    void countTransmissions(quint64 bytes)
    {
        TxCount += bytes;
        emit txChanged(TxCount);
    }
    void clear()
    {
        setRxCount(0);
        setTxCount(0);
    }
    void setRxCount(qint32 count)
    {
        RxCount = count;
        emit rxChanged(RxCount);
    }
    void setTxCount(quint64 count)
    {
        TxCount = count;
        emit txChanged(TxCount);
    }

signals:
    void rxChanged(qint32 count);
    void txChanged(quint64 count);

private:
    qint32 RxCount = 0;
    quint64 TxCount = 0;
};
