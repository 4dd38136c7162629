/*
 * Lets a network connection stand in for a serial port by forwarding the Transport calls to a
 * NetworkLine. open() makes a new line and wires its signals to the transport's own; until then
 * there is none, and the other calls answer with an empty or zero result or do nothing. Control
 * lines and breaks go through only where the connection carries line control.
 */
#include "networktransport.h"

#include "net/networkline.h"

using namespace Qt::Literals::StringLiterals;

NetworkTransport::NetworkTransport(QObject *parent)
    : Transport(parent)
{ }

NetworkTransport::~NetworkTransport() = default;

Transport::Opening NetworkTransport::open(const QString &address, const LineSettings &settings)
{
    // Assigning destroys the line of an earlier opening, and its connections with it, so no late
    // signal from it arrives here.
    m_line = std::make_unique<NetworkLine>(NetworkAddress::parse(address));
    NetworkLine *line = m_line.get();
    connect(line, &NetworkLine::connected, this, &Transport::opened);
    connect(line, &NetworkLine::failed, this, [this](const QString &reason) {
        // Stored before the signal, so a handler that asks for the error already gets this reason.
        m_error = reason;
        emit openFailed(reason);
    });
    connect(line, &NetworkLine::lost, this, [this](const QString &reason) {
        m_error = reason;
        emit lost();
    });
    connect(line, &NetworkLine::bytesArrived, this, &Transport::readyRead);
    connect(line, &NetworkLine::warning, this, &Transport::noted);
    // Given before open(), so the line knows the settings when it starts connecting.
    m_line->setLineSettings(settings);
    m_line->open();
    // The outcome comes later, as opened() or openFailed().
    return Opening::Pending;
}

void NetworkTransport::close()
{
    // The line object stays after closing, so the other calls still go to it until the next open()
    // replaces it.
    if (m_line)
        m_line->close();
}

bool NetworkTransport::isOpen() const
{
    return m_line && m_line->state() == NetworkLine::State::Open;
}

void NetworkTransport::changeSettings(const LineSettings &settings)
{
    // Over raw TCP they are only kept: there is nothing to refuse them.
    if (m_line)
        m_line->setLineSettings(settings);
}

bool NetworkTransport::carriesSettings() const
{
    // Before the first open() the answer is yes, so noLinesReason() has nothing to explain yet.
    return !m_line || m_line->carriesLineControl();
}

qint64 NetworkTransport::bytesAvailable() const
{
    return m_line ? m_line->bytesAvailable() : 0;
}

QByteArray NetworkTransport::read(qint64 bytes)
{
    return m_line ? m_line->read(bytes) : QByteArray();
}

bool NetworkTransport::write(const QByteArray &bytes)
{
    if (!isOpen()) {
        m_error = u"连接已断开"_s;
        return false;
    }
    // From here the result is true whatever becomes of the bytes; a connection that breaks later
    // is told through lost().
    m_line->write(bytes);
    return true;
}

qint64 NetworkTransport::bytesToWrite() const
{
    return m_line ? m_line->bytesToWrite() : 0;
}

qint64 NetworkTransport::unreadBelow() const
{
    return m_line ? m_line->bytesUnread() : 0;
}

void NetworkTransport::clearInput()
{
    if (m_line)
        m_line->clearInput();
}

void NetworkTransport::clearOutput()
{
    if (m_line)
        m_line->clearOutput();
}

bool NetworkTransport::setControlLines(const ControlLines &lines)
{
    // False means the lines were not passed on, for want of a connection or of line control on it.
    if (!m_line || !m_line->carriesLineControl())
        return false;
    m_line->setControlLines(lines);
    return true;
}

std::optional<ModemLines> NetworkTransport::modemLines() const
{
    return m_line ? m_line->modemLines() : std::nullopt;
}

void NetworkTransport::setBreak(bool on)
{
    // Without line control the break is dropped silently, unlike setControlLines(), which reports
    // it in its result.
    if (m_line && m_line->carriesLineControl())
        m_line->setBreak(on);
}

QString NetworkTransport::noLinesReason() const
{
    return carriesSettings() ? QString() : NetworkLine::noLineControlText();
}
