#pragma once

#include "transfer/protocoltransfer.h"
#include "transfer/zmodemrelay.h"

// ZMODEM through lrzsz: the relay's child speaks the protocol and times
// the far end; this carries its bytes to and from the line.
class ZmodemTransfer : public ProtocolTransfer
{
    Q_OBJECT

public:
    // Send: `path` is the file; receive: the folder files arrive in.
    ZmodemTransfer(ZmodemRelay::Direction direction, const QString &path, TransferLine &line);

    const TransferStatus &status() const override { return m_relay.status(); }

protected:
    void begin() override;
    void react(QByteArrayView bytes) override { m_relay.incoming(bytes); }
    QByteArray cancelBytes() override { return m_relay.cancel(); }

private:
    ZmodemRelay m_relay;
    ZmodemRelay::Direction m_direction;
    QString m_path;
};
