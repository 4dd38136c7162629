#pragma once

#include <QString>

// A serial line served across the network, spelled as pyserial spells it:
// rfc2217://HOST:PORT (telnet with the COM-PORT option) or socket://HOST:PORT
// (raw TCP). HOST is a name, an IPv4 address or an IPv6 address in brackets.
struct NetworkAddress
{
    enum class Kind { Rfc2217, Raw };

    Kind kind = Kind::Rfc2217;
    QString host; // without brackets
    quint16 port = 0;

    // Whether the text is meant as a network address (it has a scheme),
    // rather than a device path.
    static bool isNetwork(const QString &text);
    // Throws AppError saying what is wrong with the text.
    static NetworkAddress parse(const QString &text);

    // How the port is shown: the address as it is parsed back.
    QString text() const;

    bool operator==(const NetworkAddress &) const = default;
};
