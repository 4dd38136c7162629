/*
 * Plays a serial port in memory. Bytes given to feed() wait in m_waiting until input() takes them,
 * and output() adds to `written`, or to m_unsent while the line is stalled. m_open, m_lost and
 * m_deviceBack hold the state: a lost port comes back through returnDevice() and then reopen(),
 * while setPortOpen() gives up the loss first. Opening, reopening and live changes of settings
 * share checkRefusals().
 */
#include "fakeserialport.h"

#include "core/apperror.h"

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

FakeSerialPort::FakeSerialPort(QObject *parent)
    : SerialPort(parent)
{
    for (int n = 1; n <= PortDevices::kMaxPort; ++n) {
        PortDevice device;
        device.path = u"/dev/ttyFAKE%1"_s.arg(n);
        devices << device;
    }
}

void FakeSerialPort::failIf(const QString &call) const
{
    if (failing.contains(call))
        throw AppError(u"%1 failed"_s.arg(call));
}

bool FakeSerialPort::exists(int port) const
{
    return port >= 1 && port <= devices.size() && !missingPorts.contains(port)
        && !devices.at(port - 1).path.isEmpty();
}

// Compares the settings string field by field with the refusals: baud is field 0, parity 1, data
// bits 2, stop bits 3. With "9600,M,8,1" a refusal of { Parity, "M" } throws, unless
// pseudoTerminal is set. When several values are refused, the order of the pairs decides which one
// the error names.
void FakeSerialPort::checkRefusals() const
{
    using Setting = RefusedSettingsError::Setting;
    const QStringList fields = settings().split(u',');
    // In the order the system port finds them.
    for (const auto &[setting, field] :
         { std::pair(Setting::Baud, 0), std::pair(Setting::DataBits, 2),
           std::pair(Setting::Parity, 1), std::pair(Setting::StopBits, 3) }) {
        for (const Refusal &refusal : refusals) {
            if (refusal.setting != setting || refusal.value != fields.at(field))
                continue;
            const bool ptyTakesIt = setting == Setting::Parity || setting == Setting::DataBits;
            if (!(pseudoTerminal && ptyTakesIt))
                throw RefusedSettingsError(setting, m_settings);
        }
    }
}

void FakeSerialPort::setCommPort(int port)
{
    failIf(u"setCommPort"_s);
    m_commPort = port;
}

void FakeSerialPort::setLineSettings(const LineSettings &settings)
{
    failIf(u"setLineSettings"_s);
    m_settings = settings;
}

void FakeSerialPort::changeLineSettings(const LineSettings &settings)
{
    // Shares its name in `failing` with setLineSettings(), so one entry fails both.
    failIf(u"setLineSettings"_s);
    m_settings = settings;
    if (!m_open)
        return;
    // Recorded before the check, so a refused change is listed too and stays in m_settings.
    changedLive << this->settings();
    checkRefusals();
}

void FakeSerialPort::setControlLines(const ControlLines &lines)
{
    if (!m_open)
        return;
    // Only the first call after an opening is recorded here, even on a device without control
    // lines, which returns just below.
    if (std::exchange(m_justOpened, false))
        linesAtOpen << lines;
    if (!hasControlLines)
        return;
    for (const auto &[name, on] :
         { std::pair(u"DTR"_s, lines.dtr), std::pair(u"RTS"_s, lines.rts) }) {
        // DTR comes first: when RTS fails, the DTR event is already in lineEvents.
        if (failing.contains(name))
            throw ControlLineError(name);
        lineEvents << u"%1 %2"_s.arg(name, on ? u"on"_s : u"off"_s);
    }
}

std::optional<ModemLines> FakeSerialPort::modemLines() const
{
    if (!m_open || !hasControlLines)
        return std::nullopt;
    return inputs;
}

void FakeSerialPort::setBreak(bool on)
{
    if (!m_open || !hasControlLines)
        return;
    failIf(u"break"_s);
    lineEvents << (on ? u"break on"_s : u"break off"_s);
}

void FakeSerialPort::setPortOpen(bool open)
{
    // Either argument ends the wait for a lost device and drops its unread bytes. Closing a lost
    // port then returns below, with no signal and no change to closeCount.
    if (m_lost) {
        m_lost = false;
        m_deviceBack = false;
        m_waiting.clear();
    }
    if (open == m_open)
        return;
    if (open) {
        failIf(u"open"_s);
        if (chosen.device.path.isEmpty() && !exists(m_commPort))
            throw AppError(u"Port does not exist"_s);
        if (!chosen.device.path.isEmpty() && !chosenPresent()) {
            // The failed opening counts as a loss, so returnDevice() and reopen() can still open
            // the port later.
            m_lost = true;
            m_devicePort = m_commPort;
            throw AbsentDeviceError(u"Device not there"_s);
        }
        // Must come before the lines below: a refused opening leaves the port closed and
        // openedWith unchanged.
        checkRefusals();
        openedWith << settings();
        m_devicePort = m_commPort;
        m_open = true;
        m_justOpened = true;
    } else {
        failIf(u"close"_s);
        ++closeCount;
        m_waiting.clear();
        m_unsent.clear();
    }
    // Set before the signal, so that a slot asking portOpen() gets the new state.
    m_open = open;
    emit portOpenChanged(open);
}

int FakeSerialPort::inBufferCount() const
{
    failIf(u"inBufferCount"_s);
    return static_cast<int>(m_waiting.size());
}

void FakeSerialPort::clearInBuffer()
{
    m_waiting.clear();
}

void FakeSerialPort::clearOutBuffer()
{
    if (m_open)
        m_unsent.clear();
}

QByteArray FakeSerialPort::input()
{
    failIf(u"input"_s);
    // After loseDevice() the bytes already received can still be read; only a closed port with
    // nothing waiting throws.
    if (!m_open && m_waiting.isEmpty())
        throw AppError(u"Operation valid only when the port is open"_s);
    // A length of 0 takes everything. With a length of 5 and 12 bytes waiting, 5 are returned and
    // 7 stay.
    const qsizetype n =
        m_inputLen > 0 ? qMin<qsizetype>(m_inputLen, m_waiting.size()) : m_waiting.size();
    const QByteArray out = m_waiting.left(n);
    m_waiting.remove(0, n);
    return out;
}

void FakeSerialPort::output(const QByteArray &bytes)
{
    failIf(u"output"_s);
    if (!m_open)
        throw AppError(u"Operation valid only when the port is open"_s);
    ++outputCalls;
    for (char byte : bytes) {
        // The sum is the index of the byte about to go. With failOutputAtByte at 3, sending
        // "ABCDE" on a fresh port keeps "ABC" and throws at "D"; the default -1 never matches.
        if (written.size() + m_unsent.size() == failOutputAtByte)
            throw AppError(u"Write failed"_s);
        (stalled ? m_unsent : written).append(byte);
    }
}

void FakeSerialPort::drain(qsizetype bytes)
{
    // A negative count lets all queued bytes through.
    const qsizetype n = bytes < 0 ? m_unsent.size() : qMin(bytes, m_unsent.size());
    written += m_unsent.left(n);
    m_unsent.remove(0, n);
}

ChosenDevice FakeSerialPort::deviceFor(int port) const
{
    return { exists(port) ? devices.at(port - 1) : PortDevice {}, false };
}

bool FakeSerialPort::chosenPresent() const
{
    const QList<PortDevice> present = portDevices();
    return std::ranges::any_of(present,
                               [&](const PortDevice &d) { return d.path == chosen.device.path; });
}

QString FakeSerialPort::devicePath() const
{
    // Uses the port number kept at the opening, as m_commPort may have been changed since.
    return m_open || m_lost ? devices.value(m_devicePort - 1).path : QString();
}

QList<PortDevice> FakeSerialPort::portDevices() const
{
    QList<PortDevice> ports = devices;
    // A missing port is blanked, not removed, so that COM n stays at index n - 1.
    for (int port : missingPorts) {
        if (port >= 1 && port <= ports.size())
            ports[port - 1] = PortDevice {};
    }
    return ports;
}

void FakeSerialPort::feed(const QByteArray &bytes)
{
    if (!m_open)
        return;
    m_waiting.append(bytes);
    if (m_rThreshold > 0)
        emit comm();
}

void FakeSerialPort::loseDevice()
{
    if (!m_open)
        return;
    // The state changes before the signals, so their slots find the port closed and lost.
    // m_waiting is left alone for input() to read.
    m_open = false;
    m_lost = true;
    m_deviceBack = false;
    m_unsent.clear();
    emit portOpenChanged(false);
    emit deviceLost();
}

void FakeSerialPort::returnDevice()
{
    m_deviceBack = true;
}

bool FakeSerialPort::deviceReturned()
{
    return m_lost && m_deviceBack;
}

bool FakeSerialPort::reopen()
{
    if (!m_lost)
        return m_open;
    if (!m_deviceBack || failing.contains(u"reopen"_s))
        return false;
    try {
        checkRefusals();
    } catch (const AppError &) {
        // A refusal leaves m_lost set, so a later reopen() can try again.
        return false;
    }
    openedWith << settings();
    m_lost = false;
    m_open = true;
    m_justOpened = true;
    emit portOpenChanged(true);
    return true;
}
