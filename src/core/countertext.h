#pragma once

#include <QString>

// "RX:12", "TX:0": the counter in decimal, no sign, no separators.
inline QString counterText(QStringView prefix, quint64 value)
{
    return prefix.toString() + QString::number(value);
}
