/*
 * Formats received bytes as numbers and applies line feeds and row limits to the receive area.
 */
#include "displayrules.h"

#include "bytetext.h"

using namespace Qt::Literals::StringLiterals;

namespace DisplayRules {

QString hardLimitMessage()
{
    return u"Kervalo提醒您,数据太长,自动清空!"_s;
}

QString formatted(uchar byte, Mode mode)
{
    if (mode == Mode::Hex)
        return u"%1  "_s.arg(byte, 2, 16, QChar(u'0')).toUpper();
    return u"%1  "_s.arg(byte, 3, 10, QChar(u'0'));
}

void lineFeed(ReceiveArea &area)
{
    // The mark is swapped before newLine(), while it is still the last character.
    if (area.lastChar() == ByteText::kCrMark)
        area.replaceLastChar(ByteText::kLineEndCr);
    area.newLine();
}

// Must test the same limits as trim(): the text display asks this before it adds a whole run
// without trimming between its bytes.
bool trimDue(const ReceiveArea &area, bool autoClear)
{
    return (autoClear && area.receivedRowCount() > kAutoClearRows)
        || area.rowCount() > kHardLimitRows;
}

void trim(ReceiveArea &area, bool autoClear)
{
    if (autoClear && area.receivedRowCount() > kAutoClearRows)
        area.clear();
    if (area.rowCount() > kHardLimitRows)
        area.setText(hardLimitMessage());
}

} // namespace DisplayRules
