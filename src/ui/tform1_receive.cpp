// Handlers of the receive side: counters, the receive display and saving.
#include "tform1.h"

#include "app/countertext.h"
#include "app/state.h"
#include "receive/receivefile.h"
#include "serial/serialport.h"
#include "ui_tform1.h"

#include <QTimer>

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

void TForm1::startReceiveTick()
{
    if (!Timer1->isActive())
        Timer1->start(0);
}

void TForm1::Timer1Timer()
{
    Receiver::Options options;
    options.take = DisplayOn && PortWanted;
    options.mode = DisplayMode;
    options.autoClear = ui->T_AutoClear->isChecked();
    const bool bytesWait = m_receiver.tick(*MSComm1, ui->DISPLAY->area(), options);
    ui->DISPLAY->showChanges();
    if (bytesWait)
        Timer1->start(1);
}

void TForm1::T_ClearClick()
{
    ui->DISPLAY->clear();
}

void TForm1::T_StopClick()
{
    if (DisplayOn) {
        // Closing and reopening drops what arrived but was not shown; the
        // kernel keeps its queue across a reopen, so empty that too.
        if (MSComm1->portOpen()) {
            MSComm1->setPortOpen(false);
            MSComm1->setPortOpen(true);
            MSComm1->clearInBuffer();
        }
        m_receiver.dropWaiting();
        DisplayOn = false;
        ui->T_Stop->setText(u"继续显示"_s);
    } else {
        DisplayOn = true;
        ui->T_Stop->setText(u"停止显示"_s);
        startReceiveTick(); // for the bytes that came while stopped
    }
}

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

void TForm1::T_SaveClick()
{
    if (!SaveTargetChosen) {
        if (!SaveDialog1.execute(this))
            return;
        SaveTargetChosen = true;
    }
    saveReceiveArea();
}

void TForm1::T_SaveAsClick()
{
    if (!SaveDialog1.execute(this))
        return;
    SaveTargetChosen = true;
    saveReceiveArea();
}

void TForm1::saveReceiveArea()
{
    ReceiveFile::write(SaveDialog1.fileName(), ui->DISPLAY->area().lines());
}
