/*
 * Empties the port's waiting bytes into one array on each comm signal and passes that array to the
 * recorders, then to the claim or the display. The choice of taker comes before the read, because
 * bytes once read are gone from the port.
 */
#include "arrivaldispatcher.h"

#include "serial/serialport.h"

#include <QScopedValueRollback>

ArrivalDispatcher::ArrivalDispatcher(SerialPort &port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    connect(&m_port, &SerialPort::comm, this, &ArrivalDispatcher::deliver);
}

void ArrivalDispatcher::setDisplay(Sink display, std::function<bool()> taking)
{
    m_display = std::move(display);
    m_displayTaking = std::move(taking);
}

void ArrivalDispatcher::addRecorder(Sink recorder)
{
    m_recorders << std::move(recorder);
}

void ArrivalDispatcher::claim(Sink sink)
{
    m_claim = std::move(sink);
}

void ArrivalDispatcher::release()
{
    m_claim = nullptr;
}

qsizetype ArrivalDispatcher::deliver()
{
    const bool display = !m_claim && m_display && (!m_displayTaking || m_displayTaking());
    if (!m_claim && !display)
        return 0;
    // Only what waits now, so that a fast line cannot keep this going; a
    // closed port answers 0 here, and input() is never asked then.
    qsizetype waiting = m_port.inBufferCount();
    QByteArray bytes;
    while (waiting > 0) {
        const QByteArray piece = m_port.input();
        // An empty read ends the loop even if the count promised more; otherwise it would spin
        // without progress.
        if (piece.isEmpty())
            break;
        bytes += piece;
        waiting -= piece.size();
    }
    if (bytes.isEmpty())
        return 0;
    // Puts the old value back on leaving, so a deliver() nested in a sink does not clear the flag
    // for the outer one.
    const QScopedValueRollback delivering(m_delivering, true);
    for (const Sink &recorder : std::as_const(m_recorders))
        recorder(bytes);
    if (m_claim)
        m_claim(bytes);
    else
        m_display(bytes);
    return bytes.size();
}
