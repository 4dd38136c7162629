#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Which device stands behind COMn.
namespace PortDevices {

constexpr int kMaxPort = 16;

// The environment variable that names COMn's device: KERVALO_COMn.
QString variableFor(int port);

// Serial devices in COM order: USB adapters (ttyUSB*, ttyACM*) first, then the
// rest, each group sorted by name.
QStringList order(QStringList systemPorts);

// The device path for port n, or an empty string when there is none. When any
// KERVALO_COM1 … KERVALO_COM16 is set, those variables alone define the ports;
// otherwise COMn is the n-th of the ordered system ports (full /dev paths),
// asked for only then: enumerating them takes a while.
QString deviceFor(int port, const QProcessEnvironment &env,
                  const std::function<QStringList()> &systemPorts);

} // namespace PortDevices
