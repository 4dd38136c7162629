#include "receiver.h"

#include "serial/serialport.h"
#include "serial/settingsstring.h"

using namespace std::chrono_literals;

namespace {

constexpr int kQuietCharacters = 3;
// USB serial adapters hand bytes over in packets up to 16 ms apart.
constexpr auto kMinQuiet = 20ms;

} // namespace

std::chrono::milliseconds Receiver::quietTime(const QString &settings)
{
    const auto line = SettingsString::parse(settings);
    if (!line || line->baud <= 0)
        return kMinQuiet;
    const int bits =
        1 + line->dataBits + (line->parity == LineSettings::Parity::None ? 0 : 1) + line->stopBits;
    const auto characters = std::chrono::milliseconds(
        (qint64(kQuietCharacters) * bits * 1000 + line->baud - 1) / line->baud);
    return std::max(characters, std::chrono::milliseconds(kMinQuiet));
}

bool Receiver::waiting(const SerialPort &port) const
{
    return !m_queue.isEmpty() || port.inBufferCount() > 0;
}

bool Receiver::tick(SerialPort &port, ReceiveArea &area, const Options &options)
{
    qsizetype inPort = port.inBufferCount();
    if (inPort == 0 && m_queue.isEmpty())
        return false;

    if (options.take && inPort > 0) {
        // Only what waits now, so that a fast line cannot keep the tick going.
        while (inPort > 0) {
            const QByteArray bytes = port.input();
            if (bytes.isEmpty())
                break;
            m_queue.append(bytes);
            inPort -= bytes.size();
        }
        m_sinceArrival.start();
    }

    qsizetype shown = m_queue.drain(area, options.mode, options.autoClear, false);
    // What is left is a lead byte whose second byte has not come (yet).
    if (!m_queue.isEmpty()
        && (!port.portOpen() || !m_sinceArrival.isValid()
            || m_sinceArrival.hasExpired(quietTime(port.settings()).count())))
        shown += m_queue.drain(area, options.mode, options.autoClear, true);
    // The trims run on every tick that found bytes waiting, shown or not.
    if (shown == 0)
        ReceiveDisplay::trim(area, options.autoClear);
    m_shown += quint64(shown);
    return waiting(port);
}
