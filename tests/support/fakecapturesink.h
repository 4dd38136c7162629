#pragma once

#include "capture/capturesink.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A capture sink in memory that fails at a chosen byte, as a disk that fills
// up in the middle of a write.
class FakeCaptureSink final : public CaptureSink
{
public:
    // Outlives the sink, which the capture drops when it stops.
    struct Record
    {
        QByteArray bytes;
        int failures = 0;
    };

    explicit FakeCaptureSink(std::shared_ptr<Record> record, qsizetype failAtByte = -1)
        : m_record(std::move(record))
        , m_failAtByte(failAtByte)
    { }

    bool write(QByteArrayView bytes) override
    {
        QByteArray &out = m_record->bytes;
        if (m_failAtByte >= 0 && out.size() + bytes.size() > m_failAtByte) {
            out.append(bytes.first(m_failAtByte - out.size()));
            ++m_record->failures;
            return false;
        }
        out.append(bytes);
        return true;
    }
    QString errorString() const override { return QStringLiteral("No space left on device"); }

private:
    std::shared_ptr<Record> m_record;
    qsizetype m_failAtByte;
};
