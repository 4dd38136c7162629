#pragma once

#include <QString>
#include <QtGlobal>

// Program-wide state shared by the handlers of the main window. These are
// plain variables on purpose: every handler reads and writes them directly.

extern bool PortWanted; // the user wants the port open; lamp and U_OPEN follow it
extern quint8 PortNumber; // 1 = COM1 … 16 = COM16; 0 when no item of U_Port is selected
extern QString BaudText;
extern QString ParityText; // only its first character is used
extern QString DataBitsText;
extern QString StopBitsText;
extern bool DisplayOn; // received bytes are taken and shown
extern quint8 DisplayMode; // 0 text, 1 hexadecimal, 2 decimal
extern qint32 RxCount; // communication events, 0 … 9999999
extern quint64 TxCount; // transmissions; 64 bits so that it never shows a negative value
extern bool FileSending;
extern bool SaveTargetChosen;
extern bool StayOnTop;
extern qint32 FilePos; // 1-based position of the next byte a file send writes

class TForm1;
class TForm2;
extern TForm1 *Form1;
extern TForm2 *Form2;

// Puts every variable back to its start-up value; a program runs it never,
// tests run it before each fresh window.
void resetState();
