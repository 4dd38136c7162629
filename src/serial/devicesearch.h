#pragma once

#include "portdevices.h"

#include <chrono>
#include <functional>
#include <optional>

// Looks again for the device of a port that went away, a few times a second,
// at the cost of a stat or two per look. The system's device list (udev) is
// asked for only when the device's directory or its old node changed, and
// now and then for a few seconds after, as udev lags behind the kernel.
class DeviceSearch
{
public:
    // Enough of a stat to see that something changed.
    struct Stamp
    {
        bool exists = false;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        quint64 device = 0; // the node's device number

        bool operator==(const Stamp &) const = default;
    };
    using StampOf = std::function<Stamp(const QString &path)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How long after a change the list is asked for again, and how often.
    static constexpr auto kSettle = std::chrono::seconds(3);
    static constexpr auto kRelist = std::chrono::milliseconds(500);

    // byIdentity: COMn was the n-th device the system listed, so the same
    // adapter is looked for under any name; otherwise only `lost.path` is.
    // gonePty: the device number of the pseudo-terminal that went away. That
    // node, when it exists again, is a new pair: it is never found, under
    // any name; a link that now leads to another node is.
    DeviceSearch(PortDevice lost, bool byIdentity, PortDevices::SystemDevices system,
                 std::optional<quint64> gonePty = std::nullopt, StampOf stampOf = &stat,
                 Clock now = &std::chrono::steady_clock::now);

    // Where the device is now, or empty while it is away.
    QString find();

    static Stamp stat(const QString &path);

private:
    QString look();

    PortDevice m_lost;
    bool m_byIdentity;
    std::optional<quint64> m_gonePty;
    PortDevices::SystemDevices m_system;
    StampOf m_stampOf;
    Clock m_now;
    QString m_directory;
    std::optional<std::pair<Stamp, Stamp>> m_seen; // directory, old node
    std::chrono::steady_clock::time_point m_changedAt;
    std::chrono::steady_clock::time_point m_listedAt;
    QString m_found;
};
