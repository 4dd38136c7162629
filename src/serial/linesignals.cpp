/*
 * Drives DTR, RTS and the break on the port and polls the modem inputs. The chosen DTR and RTS
 * live in m_lines, and drive() sends both together, whether one was just changed or the port was
 * just opened. Failures from the port are caught here and become refused().
 */
#include "linesignals.h"

#include "core/apperror.h"

LineSignals::LineSignals(SerialPort &port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    m_break.setSingleShot(true);
    m_break.setTimerType(Qt::PreciseTimer);
    m_break.setInterval(kBreakLength);
    connect(&m_break, &QTimer::timeout, this, &LineSignals::endBreak);
    m_modemPoll.setInterval(kModemPoll);
    connect(&m_modemPoll, &QTimer::timeout, this, &LineSignals::pollModemLines);
}

void LineSignals::setDtr(bool on)
{
    m_lines.dtr = on;
    // A change by the user forgets the last failure told, so the same message is reported again
    // for this attempt.
    m_told.clear();
    drive();
    emit changed();
}

void LineSignals::setRts(bool on)
{
    m_lines.rts = on;
    m_told.clear();
    drive();
    emit changed();
}

void LineSignals::handToOpening()
{
    drive();
}

void LineSignals::drive()
{
    try {
        m_port.setControlLines(m_lines);
    } catch (const AppError &e) {
        // The same failure at every reopening is told once.
        if (e.message() == m_told)
            return;
        m_told = e.message();
        emit refused(e.message());
        return;
    }
    // Success on a closed port does not count, so the failure stays remembered until an open port
    // has taken the lines.
    if (m_port.portOpen())
        m_told.clear();
}

void LineSignals::sendBreak()
{
    // A second request during a break is dropped; it does not lengthen the one running.
    if (m_break.isActive() || !m_port.portOpen())
        return;
    try {
        m_port.setBreak(true);
    } catch (const AppError &e) {
        emit refused(e.message());
        return;
    }
    m_break.start();
    emit changed();
}

void LineSignals::endBreak()
{
    try {
        m_port.setBreak(false);
    } catch (const AppError &e) {
        emit refused(e.message());
    }
    // Told even after a refusal: the timer has run out, so breakRunning() is already false.
    emit changed();
}

void LineSignals::watchModemLines(std::function<bool()> whileLooked)
{
    m_modemLooked = std::move(whileLooked);
    if (!m_modemLooked) {
        m_modemPoll.stop();
        return;
    }
    if (!m_modemPoll.isActive()) {
        // The first reading is the baseline, so the first poll announces only a real change.
        // Replacing the function during a watch keeps the baseline it has.
        m_modemSeen = m_port.modemLines();
        m_modemPoll.start();
    }
}

void LineSignals::pollModemLines()
{
    if (!m_modemLooked || !m_modemLooked()) {
        watchModemLines({});
        return;
    }
    const std::optional<ModemLines> now = m_port.modemLines();
    if (now == m_modemSeen)
        return;
    m_modemSeen = now;
    emit changed();
}
