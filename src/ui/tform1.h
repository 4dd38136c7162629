#pragma once

// The main window. How a byte travels:
//  in:  device → SerialPort (MSComm1) → comm() → the Receiver's
//       ArrivalDispatcher takes what waits and hands it to the Capture and
//       to the display (or to a transfer that claims the line): the
//       ReceiveArea announces the change, and DISPLAY (ReceiveView) shows it
//       at the next frame (FrameClock). MSComm1Comm only counts the event.
//  out: Send_Box → Send_ButtonClick (or Timer2Timer, which repeats it, or
//       has FileSends stream a loaded file) → SendController → SendPath →
//       MSComm1->output().
// Each area has a presenter that wires its controls to its controller, owns
// its actions, menus and tooltips and shows what the controller announces:
// PortPresenter (PortSession), ReceivePresenter (Receiver), SendPresenter
// (SendController and its FileSends). The window keeps the counters and its
// own commands, and the controls' handlers by their names, forwarding to the
// presenters.
// docs/architecture.md has the map.

#include "core/trafficcounters.h"
#include "filedialog.h"
#include "options/startoptions.h"
#include "portpresenter.h"
#include "quicksendpresenter.h"
#include "receive/receiver.h"
#include "receivepresenter.h"
#include "send/sendcontroller.h"
#include "sendpresenter.h"
#include "serial/portsession.h"
#include "sessionhistory.h"

#include <QKeySequence>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

class ManualWindow;
class QAction;
class QMenu;
class MenuBar;
class SerialPort;
class TForm2;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of port; without one the system's serial ports are used.
    explicit TForm1(SerialPort *port = nullptr, const StartOptions &start = {},
                    QWidget *parent = nullptr);
    ~TForm1() override;

    // The about window that Label12 shows and FrontShow keeps on top; not owned.
    void setAboutWindow(TForm2 *about) { m_about = about; }

    // The parts, for tests and benchmarks, and the presenters whose actions
    // a menu may show.
    Ui::TForm1 &ui() const { return *m_ui; }
    SerialPort &MSComm1() const { return m_session.port(); }
    const PortSession &portSession() const { return m_session; }
    Receiver &receiver() { return m_receiver; }
    SendController &sendController() { return m_send; }
    TrafficCounters &counters() { return m_counters; }
    PortPresenter &portPresenter() { return *m_portPresenter; }
    ReceivePresenter &receivePresenter() { return *m_receivePresenter; }
    SendPresenter &sendPresenter() { return *m_sendPresenter; }
    QuickSendPresenter &quickSendPresenter() { return *m_quickSendPresenter; }
    SessionHistory &history() { return *m_history; }
    QTimer &Timer1() { return m_receiver.timer(); }
    QTimer &Timer2() { return m_send.timer(); }
    bool saveTargetChosen() const { return m_receivePresenter->saveTargetChosen(); }
    bool stayOnTop() const { return StayOnTop; }
    MenuBar *menuBar() const { return m_menuBar; }
    // The bar's height: the client area lies below it.
    int menuBarHeight() const;
    // Bytes the receive display has handled since the start (for benchmarks).
    quint64 receivedBytesShown() const { return m_receiver.bytesShown(); }

    FileDialog SaveDialog1;
    FileDialog OpenDialog1;
    FileDialog CaptureDialog;
    FileDialog BinaryDialog; // the file a binary send sends

    void FormCreate();

    // Port settings
    void U_PortChange() { m_portPresenter->U_PortChange(); }
    void U_BondChange() { m_portPresenter->U_BondChange(); }
    void U_CheckChange() { m_portPresenter->U_CheckChange(); }
    void U_DataChange() { m_portPresenter->U_DataChange(); }
    void U_StopChange() { m_portPresenter->U_StopChange(); }
    void U_OPENClick() { m_portPresenter->U_OPENClick(); }

    // Receiving
    void Timer1Timer() { m_receivePresenter->Timer1Timer(); }
    void MSComm1Comm();
    void ClearTXRXClick();
    void T_ClearClick() { m_receivePresenter->T_ClearClick(); }
    void T_StopClick() { m_receivePresenter->T_StopClick(); }
    void T_TypeSetClick() { m_receivePresenter->T_TypeSetClick(); }
    void T_Type_HexClick() { m_receivePresenter->T_Type_HexClick(); }
    void T_Type_DecClick() { m_receivePresenter->T_Type_DecClick(); }
    void T_SaveClick() { m_receivePresenter->T_SaveClick(); }
    void T_SaveAsClick() { m_receivePresenter->T_SaveAsClick(); }
    // Starts a capture into fileName without a dialog or question.
    void startCapture(const QString &fileName, Capture::Form form)
    {
        m_receivePresenter->startCapture(fileName, form);
    }
    // The same into a file already opened (the command line); fileName names it.
    void startCapture(std::unique_ptr<CaptureSink> file, const QString &fileName,
                      Capture::Form form)
    {
        m_receivePresenter->startCapture(std::move(file), fileName, form);
    }

    // Sending
    void Send_ButtonClick() { m_sendPresenter->Send_ButtonClick(); }
    void Auto_SendClick() { m_sendPresenter->Auto_SendClick(); }
    void AutoSend_TimeChange() { m_sendPresenter->AutoSend_TimeChange(); }
    void Timer2Timer() { m_sendPresenter->Timer2Timer(); }
    void S_ClearClick() { m_sendPresenter->S_ClearClick(); }
    void Send_BoxChange() { m_sendPresenter->Send_BoxChange(); }
    void Open_FilseClick() { m_sendPresenter->Open_FilseClick(); }
    void Send_FilesClick() { m_sendPresenter->Send_FilesClick(); }
    void SendBinaryFileClick() { m_sendPresenter->SendBinaryFileClick(); }

    // Window commands
    void FrontShowClick();
    void Close_UartClick();
    void Label11Click();
    void Label12Click();

    // The menu bar's own commands.
    void SaveProfileClick();
    void LoadProfileClick();
    void KeysClick();
    void ManualClick();
    // Loads a saved profile over the choices in force; a refused one changes
    // nothing and says why.
    bool loadProfile(const QString &name);
    // The choices in force, as a profile holds them.
    StartOptions currentOptions() const;

private:
    void buildMenuBar();
    void buildSendAndHelpMenus();
    void buildProfileMenu(QMenu *menu);
    void fillProfileMenu(QMenu *menu);
    QAction *addCommand(QMenu *menu, const QString &text, void (TForm1::*handler)(),
                        const QKeySequence &key = {});
    void applyOptions(const StartOptions &s);
    // The display mode, the send format, the line ending and the period.
    void applyDisplayAndSend(const StartOptions &s);
    void showRxCount(qint32 count);
    void showTxCount(quint64 count);
    void wireEvents();
    // While a transfer claims the line: its arrivals go to it, the settings stay.
    void showLineClaim(bool claimed);

    const StartOptions m_start;
    std::unique_ptr<Ui::TForm1> m_ui;
    TrafficCounters m_counters;
    PortSession m_session;
    Receiver m_receiver;
    SendController m_send;
    // Made once the controls are; gone before the controllers.
    std::unique_ptr<PortPresenter> m_portPresenter;
    std::unique_ptr<ReceivePresenter> m_receivePresenter;
    std::unique_ptr<SendPresenter> m_sendPresenter;
    std::unique_ptr<QuickSendPresenter> m_quickSendPresenter;
    std::unique_ptr<SessionHistory> m_history;
    TForm2 *m_about = nullptr;
    MenuBar *m_menuBar = nullptr;
    ManualWindow *m_manual = nullptr;
    QString m_profileName; // last saved or loaded
    bool StayOnTop = false;
};
