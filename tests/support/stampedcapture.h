#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The raw bytes of a stamped capture, or nothing when a line does not start
// with a stamp or a stamp is not followed by a byte.
std::optional<QByteArray> stripStamps(QByteArrayView stamped);
