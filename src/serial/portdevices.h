#pragma once

#include "core/comports.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// A serial device as the system reports it. The USB ids and the serial number
// tell one adapter from another when its node name changes on replugging.
struct PortDevice
{
    QString path; // empty: the port has no device
    QString description;
    QString manufacturer;
    QString serialNumber;
    quint16 vendorId = 0; // 0: not a USB device, or the system does not say
    quint16 productId = 0;

    bool operator==(const PortDevice &) const = default;
};

// The device a port was picked on, kept for its reopenings. By identity
// (COMn was the n-th device the system listed), the same adapter is looked
// for under any name; otherwise a variable named the path, and an opening
// opens what the path names then.
struct ChosenDevice
{
    PortDevice device; // empty path: none chosen
    bool byIdentity = false;

    bool operator==(const ChosenDevice &) const = default;
};

// Which device stands behind COMn.
namespace PortDevices {

constexpr int kMaxPort = ComPorts::kMaxPort;

// The system's serial devices; asking is slow (udev), so it is a function
// called only when needed.
using SystemDevices = std::function<QList<PortDevice>()>;

// The environment variable that names COMn's device: KERVALO_COMn.
QString variableFor(int port);

// Serial devices in COM order: USB adapters (ttyUSB*, ttyACM*) first, then the
// rest, each group sorted by path.
QList<PortDevice> order(QList<PortDevice> devices);

// Whether KERVALO_COM1 … KERVALO_COM16 define the ports: when any is set,
// those variables alone do.
bool mappedByVariables(const QProcessEnvironment &env);

// The device for port n, or one with an empty path when there is none. A
// variable gives the path alone, without asking the system; otherwise COMn is
// the n-th of the ordered system devices.
PortDevice deviceFor(int port, const QProcessEnvironment &env, const SystemDevices &system);

// COM1 … COM16 (index 0 is COM1) by the same rules, with what the system
// knows of each device; a variable's path is matched to the system's device
// it leads to (a /dev/serial/by-id link, say).
QList<PortDevice> describe(const QProcessEnvironment &env, const SystemDevices &system);

// The path under which the adapter `lost` is found in `now`, or empty. The
// same vendor, product and serial number under any name; an adapter without
// a serial number, or a device without USB ids, only under its old path, as
// nothing else tells it from its twin. Never a different adapter on the old
// path, and nothing when two devices fit equally.
QString findAgain(const PortDevice &lost, const QList<PortDevice> &now);

} // namespace PortDevices
