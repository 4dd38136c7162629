#pragma once

// The main window. How a byte travels:
//  in:  device → SerialPort (MSComm1) → comm() → MSComm1Comm counts it;
//       Timer1Timer takes what waits in MSComm1 and appends it to DISPLAY;
//       Timer1 runs only while bytes wait.
//  out: Send_Box → Send_ButtonClick (or Timer2Timer, which repeats it or
//       streams a loaded file) → MSComm1->output().
// Every control event reaches a handler named after the control and the event;
// each handler runs inside guarded(), and the state it shares lives in app/state.h.

#include "filedialog.h"
#include "receive/receiver.h"
#include "send/sendmessagegate.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

class QTimer;
class SerialPort;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of port; without one the system's serial ports are used.
    explicit TForm1(SerialPort *port = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    std::unique_ptr<Ui::TForm1> ui;
    SerialPort *MSComm1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    FileDialog SaveDialog1;
    FileDialog OpenDialog1;

    void FormCreate();

    // Port settings
    void U_PortChange();
    void U_BondChange();
    void U_CheckChange();
    void U_DataChange();
    void U_StopChange();
    void U_OPENClick();

    // Receiving
    void Timer1Timer();
    void MSComm1Comm();
    void ClearTXRXClick();
    void T_ClearClick();
    void T_StopClick();
    void T_TypeSetClick();
    void T_Type_HexClick();
    void T_Type_DecClick();
    void T_SaveClick();
    void T_SaveAsClick();

    // Sending
    void Send_ButtonClick();
    void Auto_SendClick();
    void AutoSend_TimeChange();
    void Timer2Timer();
    void S_ClearClick();
    void Send_BoxChange();
    void Open_FilseClick();
    void Send_FilesClick();

    // Window commands
    void FrontShowClick();
    void Close_UartClick();
    void Label11Click();
    void Label12Click();

    // Bytes the receive display has handled since the start (for benchmarks).
    quint64 receivedBytesShown() const { return m_receiver.bytesShown(); }

private:
    // Receive side state
    Receiver m_receiver;
    void startReceiveTick();
    void saveReceiveArea();

    // Send side state
    // The send area as it goes out, taken once for each text it holds.
    QByteArray sendAreaBytes();
    void sendFileTick();
    // Timer2 stopped at 1000 ms, Send_Files ready to start, Open_Filse back.
    void endFileSend();
    void clearSendArea();
    void reportExpected(const QString &title, const QString &text);
    void reportUnexpected(const QString &text);
    QByteArray m_sendBytes;
    bool m_sendBytesValid = false;
    SendMessageGate m_sendMessages;
    friend void LeaveFileMode();

    void wireEvents();
    template<typename Sender, typename Signal>
    void on(Sender *sender, Signal signal, void (TForm1::*handler)());
};

// Hands the settings to MSComm1 and opens the port; reaches the window through Form1.
void ApplyPortSettings();
// Ends file mode and gives the manual send controls back; reaches the window through Form1.
void LeaveFileMode();
