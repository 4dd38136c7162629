#pragma once

#include "serialport.h"
#include "settingsstring.h"

#include <QString>

#include <optional>

// What the kernel tells of a local serial line and does to it, given the
// descriptor of the open device: the settings it really runs at, the control
// lines, the break and the bytes its driver still holds.
namespace PosixLine {

// The first setting the line does not run at, read back from the kernel: a
// driver may take settings and quietly run at others.
std::optional<RefusedSettingsError::Setting> refusedSetting(int fd, const LineSettings &asked);

// Sets DTR and RTS. False where the device has no control lines; throws
// AppError naming the line on any other failure.
bool setControlLines(int fd, const ControlLines &lines);
// The inputs now; nothing where the device has no control lines.
std::optional<ModemLines> modemLines(int fd);
// Holds the transmit line in the break state, or ends it; a device without
// control lines takes it without effect.
void setBreak(int fd, bool on);

// Bytes the driver has taken and not yet sent.
qint64 unsentInDriver(int fd);
// Bytes the driver has received and nobody has read yet.
qint64 unreadInDriver(int fd);

// A Unix98 pseudo-terminal slave, links followed.
bool isPseudoTerminal(const QString &path);
// The device number of the node a path leads to: what a pseudo-terminal is
// known by.
std::optional<quint64> deviceNumber(const QString &path);

} // namespace PosixLine
