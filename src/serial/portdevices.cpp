#include "portdevices.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace PortDevices {

namespace {

bool isUsbAdapter(const QString &name)
{
    const QString base = name.section(u'/', -1);
    return base.startsWith(u"ttyUSB"_s) || base.startsWith(u"ttyACM"_s);
}

} // namespace

QString variableFor(int port)
{
    return u"KERVALO_COM%1"_s.arg(port);
}

QStringList order(QStringList systemPorts)
{
    std::stable_sort(systemPorts.begin(), systemPorts.end(),
                     [](const QString &a, const QString &b) {
                         const bool usbA = isUsbAdapter(a);
                         const bool usbB = isUsbAdapter(b);
                         if (usbA != usbB)
                             return usbA;
                         return a < b;
                     });
    return systemPorts;
}

QString deviceFor(int port, const QProcessEnvironment &env,
                  const std::function<QStringList()> &systemPorts)
{
    if (port < 1 || port > kMaxPort)
        return {};

    bool mapped = false;
    for (int n = 1; n <= kMaxPort && !mapped; ++n)
        mapped = env.contains(variableFor(n));
    if (mapped)
        return env.value(variableFor(port));

    const QStringList ordered = order(systemPorts());
    return port <= ordered.size() ? ordered.at(port - 1) : QString();
}

} // namespace PortDevices
