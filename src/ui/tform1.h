#pragma once

// The main window. How a byte travels:
//  in:  device → SerialPort (MSComm1) → comm() → MSComm1Comm counts it and
//       runs Timer1's tick at once: Timer1Timer → Receiver::tick takes what
//       waits in MSComm1 and appends it to the ReceiveArea, which announces
//       the change;
//       DISPLAY (ReceiveView) shows it at the next frame (FrameClock).
//  out: Send_Box → Send_ButtonClick (or Timer2Timer, which repeats it or
//       streams a loaded file) → SendController → MSComm1->output().
// Every control event reaches a handler named after the control and the
// event; each runs inside guarded() and forwards to the controller that owns
// the state: PortSession (port, settings, PortWanted), Receiver (DisplayOn,
// DisplayMode, automatic clearing, the area), SendController (send mode and
// format, FilePos, Timer2), TrafficCounters (RxCount, TxCount).
// docs/architecture.md has the map.

#include "core/trafficcounters.h"
#include "filedialog.h"
#include "options/startoptions.h"
#include "receive/receiver.h"
#include "send/sendcontroller.h"
#include "serial/portsession.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

class CaptureMarker;
class QAction;
class QActionGroup;
class QMenu;
class SendProgressLine;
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

    // The parts, for tests and benchmarks.
    Ui::TForm1 &ui() const { return *m_ui; }
    SerialPort &MSComm1() const { return m_session.port(); }
    const PortSession &portSession() const { return m_session; }
    Receiver &receiver() { return m_receiver; }
    SendController &sendController() { return m_send; }
    TrafficCounters &counters() { return m_counters; }
    QTimer &Timer1() { return m_receiver.timer(); }
    QTimer &Timer2() { return m_send.timer(); }
    bool saveTargetChosen() const { return SaveTargetChosen; }
    bool stayOnTop() const { return StayOnTop; }
    // Bytes the receive display has handled since the start (for benchmarks).
    quint64 receivedBytesShown() const { return m_receiver.bytesShown(); }

    FileDialog SaveDialog1;
    FileDialog OpenDialog1;
    FileDialog CaptureDialog;
    FileDialog BinaryDialog; // the file a binary send sends

    void FormCreate();

    // Port settings
    void U_PortChange();
    void U_BondChange();
    void U_CheckChange();
    void U_DataChange();
    void U_StopChange();
    void U_OPENClick();
    // The line's signals, from the context menus of U_Status and U_OPEN
    void DTRClick();
    void RTSClick();
    void BreakClick();

    // Receiving
    void Timer1Timer();
    void MSComm1Comm();
    void ClearTXRXClick();
    void T_AutoClearClick();
    void T_ClearClick();
    void T_StopClick();
    void T_TypeSetClick();
    void T_Type_HexClick();
    void T_Type_DecClick();
    void T_SaveClick();
    void T_SaveAsClick();

    // Sending
    void Send_ButtonClick();
    void Dec_SendClick();
    void Auto_SendClick();
    void AutoSend_TimeChange();
    void Timer2Timer();
    void S_ClearClick();
    void Send_BoxChange();
    void Open_FilseClick();
    void Send_FilesClick();
    // From the context menus of Open_Filse and Send_Box.
    void SendBinaryFileClick();

    // Sending, from the send area's context menu
    void HexSendClick();
    void LineEndingClick(QAction *chosen);
    void RecentSendClick(QAction *chosen);

    // Capture, from the receive area's context menu
    void StartCaptureClick();
    void StartStampedCaptureClick();
    // Starts a capture into fileName without a dialog or question.
    void startCapture(const QString &fileName, Capture::Form form);
    // The same into a file already opened (the command line); fileName names it.
    void startCapture(std::unique_ptr<CaptureSink> file, const QString &fileName,
                      Capture::Form form);

    // The receive area's lines, from its context menu
    void TimestampsClick();
    void FrameGapClick();

    // Window commands
    void FrontShowClick();
    void Close_UartClick();
    void Label11Click();
    void Label12Click();

private:
    void ApplyPortSettings();
    // The port and settings start-up opens, in the session and the boxes.
    void presetPortSettings();
    void LeaveFileMode();

    // What the controllers announce, on the controls.
    void showPortState(PortState state);
    QString portToolTip() const;
    // DTR, RTS, the break and the modem inputs on the menu items, read now.
    void showLineSignals();
    // The inputs as the lamp's tooltip shows them; empty while closed.
    QString lineSignalsText(const std::optional<ModemLines> &inputs) const;
    // The menu of U_Status and U_OPEN; the inputs are watched while it is open.
    void showLineMenu(QWidget *widget, const QPoint &globalPos);
    // Each item of U_Port with its device, as tooltips.
    void showPortDevices();
    void showSendMode(SendMode mode);
    void showSendProgress(const SendProgress &progress);
    void showRxCount(qint32 count);
    void showTxCount(quint64 count);
    DisplayRules::Mode displayModeFromControls() const;
    void saveReceiveArea();
    // Asks for a file, and whether to replace it if it exists, then starts.
    void startChosenCapture(Capture::Form form);
    void showCaptureState();
    QString captureToolTip() const;
    void showLineMarks();
    QString receiveToolTip() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Puts text into the send area without a change event.
    void setSendAreaText(const QString &text);
    // Our items of the send area's context menu, in their order.
    void buildSendMenu();
    // The format, hex and line ending on the menu, the send button and tooltips.
    void showSendFormat();
    void showRecentSends();

    void wireEvents();
    template<typename Sender, typename Signal>
    void on(Sender *sender, Signal signal, void (TForm1::*handler)());

    const StartOptions m_start;
    std::unique_ptr<Ui::TForm1> m_ui;
    TrafficCounters m_counters;
    PortSession m_session;
    Receiver m_receiver;
    SendController m_send;
    TForm2 *m_about = nullptr;
    QAction *m_captureAction = nullptr;
    QAction *m_stampedCaptureAction = nullptr;
    QAction *m_dtrAction = nullptr;
    QAction *m_rtsAction = nullptr;
    QAction *m_breakAction = nullptr;
    QList<QAction *> m_modemActions; // CTS, DSR, DCD, RI: shown, never chosen
    QString m_lampTip; // as last shown, kept up to date while it is up
    QPoint m_lampTipAt;
    CaptureMarker *m_captureMarker = nullptr;
    QAction *m_hexSendAction = nullptr;
    QMenu *m_lineEndingMenu = nullptr;
    QActionGroup *m_lineEndings = nullptr;
    QMenu *m_recentMenu = nullptr;
    QAction *m_timestampsAction = nullptr;
    QAction *m_frameGapAction = nullptr;
    QAction *m_sendBinaryFileAction = nullptr;
    SendProgressLine *m_sendProgressLine = nullptr;
    bool SaveTargetChosen = false;
    bool StayOnTop = false;
};
