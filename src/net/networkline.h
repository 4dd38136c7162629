#pragma once

#include "networkaddress.h"
#include "rfc2217codec.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class QTcpSocket;

// A serial line at a network address: a TCP connection, speaking RFC 2217
// (rfc2217://) or passing bytes only (socket://). Connecting and the name
// lookup run in the event loop; nothing here waits.
//
// The settings, DTR, RTS and the break it is given hold across connections:
// each new connection sends them once the server agrees to the com-port
// option. A connection that drops is not made again here: open() again.
class NetworkLine : public QObject
{
    Q_OBJECT

public:
    // A connect that has not completed by then is given up.
    static constexpr std::chrono::seconds kConnectTimeout { 10 };

    explicit NetworkLine(const NetworkAddress &address, QObject *parent = nullptr);
    ~NetworkLine() override;

    const NetworkAddress &address() const { return m_address; }
    // False for raw TCP: settings and control lines cannot reach the server.
    bool carriesLineControl() const { return m_address.kind == NetworkAddress::Kind::Rfc2217; }
    // Why, for a tooltip.
    static QString noLineControlText();

    enum class State { Closed, Connecting, Open };
    State state() const { return m_state; }
    // Starts connecting: connected() or failed() follows, never from within.
    // Received bytes not yet read are kept.
    void open();
    // Drops the connection and the bytes waiting in either direction; no signal.
    void close();

    void setLineSettings(const LineSettings &settings);
    const LineSettings &lineSettings() const { return m_settings; }
    // What the server reported running; nothing on raw TCP or before it answered.
    std::optional<LineSettings> reportedSettings() const;
    void setControlLines(const ControlLines &lines);
    const ControlLines &controlLines() const { return m_lines; }
    void setBreak(bool on);
    // Each drops the bytes waiting here in its direction and, over RFC 2217,
    // asks the server to drop what it holds in that direction.
    void clearInput();
    void clearOutput();
    // From the server's NOTIFY-MODEMSTATE; nothing on raw TCP or before the first.
    std::optional<ModemLines> modemLines() const;

    // Queues the data; dropped unless the line is open.
    void write(QByteArrayView data);
    // Bytes not yet taken by the far end: those queued here, in Qt's buffer
    // and in the kernel's send queue, as they go on the wire (0xFF twice).
    qint64 bytesToWrite() const;
    qint64 bytesAvailable() const { return m_input.size(); }
    // Data that came on the connection and is not read yet, in Qt's buffer
    // and the kernel's receive queue: telnet commands do not count.
    qint64 bytesUnread() const;
    // Takes at most `max` received bytes; a negative `max` takes all.
    QByteArray read(qint64 max = -1);

signals:
    void connected();
    void failed(const QString &reason);
    // The open connection dropped (the server went away or closed it).
    void lost(const QString &reason);
    void bytesArrived();
    void modemLinesChanged();
    // Something the user should know that does not stop the line: a server
    // that ignores the com-port option or does not answer commands. Once a
    // connection for each kind.
    void warning(const QString &text);

private:
    void onConnected();
    void onReadyRead();
    void onError();
    void onDisconnected();
    void flush();
    void sendCommands();
    void checkAnswers();
    void checkComPort();
    void dropConnection();
    void end(State from, const QString &reason);
    QString errorText() const;

    NetworkAddress m_address;
    State m_state = State::Closed;
    QTcpSocket *m_socket = nullptr;
    std::optional<Rfc2217Codec> m_codec;
    QByteArray m_queue; // encoded data not yet given to the socket
    QByteArray m_input;
    LineSettings m_settings;
    ControlLines m_lines;
    bool m_break = false;
    QTimer m_connectTimer;
    QTimer m_answerTimer;
    QTimer m_comPortTimer;
    bool m_warnedAnswers = false;
    bool m_warnedComPort = false;
};
