#pragma once

#include "transport.h"

#include <memory>

class NetworkLine;

// A port served across the network (rfc2217:// or socket://) as a line of
// the serial component: the NetworkLine does the work, this only answers as
// a transport. Every opening is Pending; the connect runs in the event loop.
class NetworkTransport final : public Transport
{
    Q_OBJECT

public:
    explicit NetworkTransport(QObject *parent = nullptr);
    ~NetworkTransport() override;

    // Throws AppError for an address that does not parse.
    Opening open(const QString &address, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    void changeSettings(const LineSettings &settings) override;
    bool carriesSettings() const override;
    void setReadBufferSize(qint64) override { }
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 bytes) override;
    bool write(const QByteArray &bytes) override;
    qint64 bytesToWrite() const override;
    qint64 unreadBelow() const override;
    void clearInput() override;
    void clearOutput() override;
    QString errorString() const override { return m_error; }
    bool setControlLines(const ControlLines &lines) override;
    std::optional<ModemLines> modemLines() const override;
    void setBreak(bool on) override;
    QString noLinesReason() const override;

private:
    std::unique_ptr<NetworkLine> m_line;
    QString m_error;
};
