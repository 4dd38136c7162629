#pragma once

#include "transfer/xymodemframe.h"
#include "transfer/zmodemrelay.h"

#include <QList>
#include <QObject>
#include <QPointer>

class ProtocolTransfer;
class QAction;
class QMenu;
class QWidget;
class FileSends;

// The submenu "文件传输(&F)": XMODEM, YMODEM and ZMODEM each way, and the
// cancel of the one under way. Asks for the file or folder, makes the
// transfer on the transfers' line and starts it there.
class TransferMenu : public QObject
{
    Q_OBJECT

public:
    TransferMenu(FileSends &files, QWidget *window, QObject *parent = nullptr);

    QMenu *menu() const { return m_menu; }
    QAction *cancelAction() const { return m_cancelAction; }
    // The starting items, sends then receives.
    const QList<QAction *> &startActions() const { return m_startActions; }

    void XySendClick(XyModem::Variant variant);
    void XyReceiveClick(XyModem::Variant variant);
    void ZmodemClick(ZmodemRelay::Direction direction);
    void CancelTransferClick();

    // While a transfer runs, none starts; the cancel shows while one of ours
    // is under way, paused or not.
    void showRunning(bool running);

private:
    void start(std::unique_ptr<ProtocolTransfer> transfer);
    QString chooseFile(bool save);
    QString chooseFolder();

    FileSends &m_files;
    QWidget *m_window;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_startActions;
    QList<QAction *> m_zmodemActions;
    QAction *m_cancelAction = nullptr;
    QPointer<ProtocolTransfer> m_transfer;
    QString m_folder; // last used, for the next dialog
};
