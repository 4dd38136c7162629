#pragma once

#include "receive/receivearea.h"

#include <QStringList>

// A receive area's rows as "text", a row that carries its line on as "+text".
inline QStringList rowsOf(const ReceiveArea &area)
{
    QStringList out;
    for (const ReceiveArea::Row &row : area.rows())
        out << (row.continuation ? QStringLiteral("+") : QString()) + row.text;
    return out;
}
