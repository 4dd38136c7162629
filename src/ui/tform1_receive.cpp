// Handlers of the receive side: counters, the receive display and saving.
#include "tform1.h"

#include "app/countertext.h"
#include "app/state.h"
#include "serial/serialport.h"
#include "ui_tform1.h"

using namespace Qt::Literals::StringLiterals;

void TForm1::MSComm1Comm()
{
    ++RxCount;
    if (RxCount > 9999999)
        RxCount = 0;
    ui->RXCount->setCaption(counterText(u"RX:", static_cast<quint64>(RxCount)));
}

void TForm1::ClearTXRXClick()
{
    RxCount = 0;
    TxCount = 0;
    ui->RXCount->setCaption(u"RX:0"_s);
    ui->TXCount->setCaption(u"TX:0"_s);
}

void TForm1::Timer1Timer() { }

void TForm1::T_ClearClick() { }

void TForm1::T_StopClick() { }

void TForm1::T_TypeSetClick()
{
    const bool formatted = ui->T_TypeSet->isChecked();
    ui->T_Type_Hex->setEnabled(formatted);
    ui->T_Type_Dec->setEnabled(formatted);
    DisplayMode = !formatted ? 0 : ui->T_Type_Hex->isChecked() ? 1 : 2;
}

void TForm1::T_Type_HexClick()
{
    DisplayMode = ui->T_Type_Hex->isChecked() ? 1 : 2;
}

void TForm1::T_Type_DecClick()
{
    DisplayMode = ui->T_Type_Hex->isChecked() ? 1 : 2;
}

void TForm1::T_SaveClick() { }

void TForm1::T_SaveAsClick() { }
