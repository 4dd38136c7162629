#pragma once

#include <QByteArrayView>
#include <QString>

// Where a capture's bytes go: the file, or in tests a fake that fails at a
// chosen byte.
class CaptureSink
{
public:
    virtual ~CaptureSink() = default;

    // Writes all the bytes, or returns false with the reason in
    // errorString(). What was written before a failure stays.
    virtual bool write(QByteArrayView bytes) = 0;
    virtual QString errorString() const = 0;
};
