#pragma once

#include "capture/capture.h"
#include "capture/capturesink.h"
#include "receive/displayrules.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace Ui {
class TForm1;
}

class CaptureMarker;
class FileDialog;
class QAction;
class QWidget;
class Receiver;

// The receive area: DISPLAY and the T_* controls beside it. Hands them to
// the Receiver and shows what it announces; owns the area's context menu
// (the capture and the line options), the capture's marker, the area's
// tooltip, Timer1's tick and saving the area.
class ReceivePresenter : public QObject
{
    Q_OBJECT

public:
    // saveDialog asks where T_Save and T_SaveAs write, captureDialog where a
    // capture goes; both outlive the presenter, as does window, which parents
    // its boxes.
    ReceivePresenter(Ui::TForm1 &ui, Receiver &receiver, FileDialog &saveDialog,
                     FileDialog &captureDialog, QWidget *window, QObject *parent = nullptr);
    ~ReceivePresenter() override;

    // One action a command, for any menu that shows them.
    QAction *captureAction() const { return m_captureAction; }
    QAction *stampedCaptureAction() const { return m_stampedCaptureAction; }
    QAction *timestampsAction() const { return m_timestampsAction; }
    QAction *frameGapAction() const { return m_frameGapAction; }
    // Shows the bytes sent among those received, in a colour of their own.
    QAction *echoSentAction() const { return m_echoSentAction; }
    // Opens the session's history window (Ctrl+H).
    QAction *historyAction() const { return m_historyAction; }
    // The area's menu items in their order, separator included.
    QList<QAction *> actions() const;

    bool saveTargetChosen() const { return SaveTargetChosen; }

    void Timer1Timer();
    void T_AutoClearClick();
    void T_ClearClick();
    void T_StopClick();
    void T_TypeSetClick();
    void T_Type_HexClick();
    void T_Type_DecClick();
    void T_SaveClick();
    void T_SaveAsClick();
    void StartCaptureClick();
    void StartStampedCaptureClick();
    void TimestampsClick();
    void FrameGapClick();
    void EchoSentClick();

    // Starts a capture into fileName without a dialog or question.
    void startCapture(const QString &fileName, Capture::Form form);
    // The same into a file already opened (the command line); fileName names it.
    void startCapture(std::unique_ptr<CaptureSink> file, const QString &fileName,
                      Capture::Form form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireEvents();
    DisplayRules::Mode displayModeFromControls() const;
    void saveReceiveArea();
    // Asks for a file, and whether to replace it if it exists, then starts.
    void startChosenCapture(Capture::Form form);
    // A gap typed in a box; one that is refused says why.
    void askFrameGap();
    void showCaptureState();
    QString captureToolTip() const;
    void showLineMarks();
    void showEchoSent();
    QString receiveToolTip() const;

    Ui::TForm1 &m_ui;
    Receiver &m_receiver;
    FileDialog &m_saveDialog;
    FileDialog &m_captureDialog;
    QWidget *m_window;
    QAction *m_captureAction = nullptr;
    QAction *m_stampedCaptureAction = nullptr;
    QAction *m_lineMarksSeparator = nullptr;
    QAction *m_timestampsAction = nullptr;
    QAction *m_frameGapAction = nullptr;
    QAction *m_echoSentAction = nullptr;
    QAction *m_historySeparator = nullptr;
    QAction *m_historyAction = nullptr;
    CaptureMarker *m_captureMarker = nullptr;
    bool SaveTargetChosen = false;
};
