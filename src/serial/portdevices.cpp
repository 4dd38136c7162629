/*
 * Answers which serial device stands behind a COM number, and under which path a lost adapter has
 * come back. Environment variables and the ordered system list are alternatives, never mixed:
 * deviceFor() and describe() both ask mappedByVariables() which one counts. Nothing is kept
 * between calls, so an answer changes when the environment or the plugged devices do.
 */
#include "portdevices.h"

#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace PortDevices {

namespace {

bool isUsbAdapter(const QString &path)
{
    const QString base = path.section(u'/', -1);
    return base.startsWith(u"ttyUSB"_s) || base.startsWith(u"ttyACM"_s);
}

} // namespace

QString variableFor(int port)
{
    return u"KERVALO_COM%1"_s.arg(port);
}

namespace {

// A link and its target name one device.
QString resolved(const QString &path)
{
    // The canonical path is empty when nothing exists there; the path as given then stands for
    // itself.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

bool sameAdapter(const PortDevice &a, const PortDevice &b)
{
    return a.vendorId == b.vendorId && a.productId == b.productId
        && a.serialNumber == b.serialNumber;
}

} // namespace

QList<PortDevice> order(QList<PortDevice> devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const PortDevice &a, const PortDevice &b) {
        const bool usbA = isUsbAdapter(a.path);
        const bool usbB = isUsbAdapter(b.path);
        if (usbA != usbB)
            return usbA;
        // Paths compare as text, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
        return a.path < b.path;
    });
    return devices;
}

bool mappedByVariables(const QProcessEnvironment &env)
{
    for (int n = 1; n <= kMaxPort; ++n) {
        // A variable set to an empty value counts too: its port has no device, and the system list
        // is still not used.
        if (env.contains(variableFor(n)))
            return true;
    }
    return false;
}

PortDevice deviceFor(int port, const QProcessEnvironment &env, const SystemDevices &system)
{
    if (port < 1 || port > kMaxPort)
        return {};
    if (mappedByVariables(env)) {
        PortDevice device;
        device.path = env.value(variableFor(port));
        return device;
    }
    const QList<PortDevice> ordered = order(system());
    return port <= ordered.size() ? ordered.at(port - 1) : PortDevice {};
}

QList<PortDevice> describe(const QProcessEnvironment &env, const SystemDevices &system)
{
    const QList<PortDevice> known = order(system());
    QList<PortDevice> ports(kMaxPort);
    if (!mappedByVariables(env)) {
        // Devices beyond the last port are dropped, and ports beyond the last device keep an empty
        // path.
        std::copy_n(known.cbegin(), std::min<qsizetype>(known.size(), kMaxPort), ports.begin());
        return ports;
    }
    for (int n = 1; n <= kMaxPort; ++n) {
        const QString path = env.value(variableFor(n));
        if (path.isEmpty())
            continue;
        const QString target = resolved(path);
        const auto it = std::find_if(known.cbegin(), known.cend(), [&](const PortDevice &d) {
            return resolved(d.path) == target;
        });
        ports[n - 1] = it != known.cend() ? *it : PortDevice {};
        // The path stays as the variable spells it, even where the details come from the device a
        // link leads to.
        ports[n - 1].path = path;
    }
    return ports;
}

QString findAgain(const PortDevice &lost, const QList<PortDevice> &now)
{
    QList<PortDevice> candidates;
    std::copy_if(now.cbegin(), now.cend(), std::back_inserter(candidates),
                 [&](const PortDevice &d) { return sameAdapter(d, lost); });
    // The old path decides first, so twins without a serial number are still found where they
    // were.
    for (const PortDevice &d : std::as_const(candidates)) {
        if (d.path == lost.path)
            return d.path;
    }
    if (lost.serialNumber.isEmpty() || candidates.size() != 1)
        return {};
    return candidates.constFirst().path;
}

} // namespace PortDevices
