/*
 * Defines the plain globals that carry the window's port settings, counters and flags, each with
 * its start-up value. resetState() assigns those same values again, so the two lists must change
 * together.
 */
#include "state.h"

using namespace Qt::Literals::StringLiterals;

bool PortWanted = true;
quint8 PortNumber = 1;
QString BaudText = u"9600"_s;
QString ParityText = u"NONE"_s;
QString DataBitsText = u"8"_s;
QString StopBitsText = u"1"_s;
bool DisplayOn = true;
quint8 DisplayMode = 0;
qint32 RxCount = 0;
quint64 TxCount = 0;
bool FileSending = false;
bool SaveTargetChosen = false;
bool StayOnTop = false;
qint32 FilePos = 1;

TForm1 *Form1 = nullptr;
TForm2 *Form2 = nullptr;

// Form1 and Form2 are left as they are.
void resetState()
{
    PortWanted = true;
    PortNumber = 1;
    BaudText = u"9600"_s;
    ParityText = u"NONE"_s;
    DataBitsText = u"8"_s;
    StopBitsText = u"1"_s;
    DisplayOn = true;
    DisplayMode = 0;
    RxCount = 0;
    TxCount = 0;
    FileSending = false;
    SaveTargetChosen = false;
    StayOnTop = false;
    FilePos = 1;
}
