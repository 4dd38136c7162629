#pragma once

#include "send/sendcontroller.h"

#include <QList>
#include <QObject>
#include <QString>

namespace Ui {
class TForm1;
}

class FileDialog;
class QAction;
class QActionGroup;
class QMenu;
class QWidget;
class SendProgressLine;
class TransferMenu;

// The send area: Send_Box, Send_Button, Dec_Send, Auto_Send with
// AutoSend_Time, S_Clear and the file buttons Open_Filse and Send_Files.
// Hands them to the SendController and its FileSends and shows what they
// announce; owns the send area's context menu (hex, the line ending, the
// recent sends, the binary send), the progress line, the area's tooltips
// and Timer2's tick.
class SendPresenter : public QObject
{
    Q_OBJECT

public:
    // openDialog chooses the text file Open_Filse loads, binaryDialog the
    // file a binary send sends; both outlive the presenter, as does window,
    // which parents their boxes.
    SendPresenter(Ui::TForm1 &ui, SendController &send, FileDialog &openDialog,
                  FileDialog &binaryDialog, QWidget *window, QObject *parent = nullptr);

    // One action a command, for any menu that shows them.
    QAction *hexSendAction() const { return m_hexSendAction; }
    // CR LF, CR and LF, one of them checked.
    QActionGroup *lineEndings() const { return m_lineEndings; }
    QMenu *lineEndingMenu() const { return m_lineEndingMenu; }
    // The recent sends, rebuilt as they change.
    QMenu *recentMenu() const { return m_recentMenu; }
    QAction *sendBinaryFileAction() const { return m_sendBinaryFileAction; }
    // Opens the window "快捷发送" (Ctrl+Shift+K on the main window).
    QAction *quickSendAction() const { return m_quickSendAction; }
    QAction *appendEndingAction() const { return m_appendEndingAction; }
    // "文件传输(&F)": XMODEM, YMODEM and ZMODEM each way, and the cancel.
    QMenu *transferMenu() const;
    TransferMenu &transfers() const { return *m_transferMenu; }
    // The send area's menu items in their order (submenus as their actions).
    QList<QAction *> actions() const;

    void Send_ButtonClick();
    void Dec_SendClick();
    void Auto_SendClick();
    void AutoSend_TimeChange();
    void Timer2Timer();
    void S_ClearClick();
    void Send_BoxChange();
    void Open_FilseClick();
    void Send_FilesClick();
    void SendBinaryFileClick();
    void HexSendClick();
    void LineEndingClick(QAction *chosen);
    void RecentSendClick(QAction *chosen);
    void AppendEndingClick();

    // Puts text into the send area without a change event.
    void setSendAreaText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSendMenu();
    void wireEvents();
    void LeaveFileMode();
    // A file send takes the line's place: the automatic send stops.
    void uncheckAutoSend();
    void showSendMode(SendMode mode);
    void showSendProgress(const SendProgress &progress);
    // The format, hex and line ending on the menu, the send button and tooltips.
    void showSendFormat();
    void showRecentSends();

    Ui::TForm1 &m_ui;
    SendController &m_send;
    FileSends &m_files;
    FileDialog &m_openDialog;
    FileDialog &m_binaryDialog;
    QWidget *m_window;
    QAction *m_hexSendAction = nullptr;
    QMenu *m_lineEndingMenu = nullptr;
    QActionGroup *m_lineEndings = nullptr;
    QMenu *m_recentMenu = nullptr;
    QAction *m_sendBinaryFileAction = nullptr;
    QAction *m_appendEndingAction = nullptr;
    SendProgressLine *m_sendProgressLine = nullptr;
    QAction *m_quickSendAction = nullptr;
    TransferMenu *m_transferMenu = nullptr;
};
