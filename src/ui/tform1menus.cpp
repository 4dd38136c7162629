// The window's menu bar and its own commands there: the profiles and the help.

#include "desktop.h"
#include "eventguard.h"
#include "manualwindow.h"
#include "menubar.h"
#include "options/profile.h"
#include "tform1.h"
#include "ui_tform1.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

// Needs the three presenters and their actions to exist already, since it adds those same QAction
// objects to the menus. An action shared this way keeps one enabled and checked state wherever it
// appears. Buttons of the window go in through addButton(), and commands without a button through
// addCommand().
void TForm1::buildMenuBar()
{
    m_menuBar = new MenuBar(this);
    m_ui->FormDock->setMenuBar(m_menuBar);
    MenuBar &bar = *m_menuBar;
    Ui::TForm1 &ui = *m_ui;

    QMenu *file = bar.fileMenu();
    bar.addButton(file, ui.T_Save, u'S', u"保存接收区"_s, QKeySequence::Save);
    // Written out because the standard SaveAs key has no binding on some platforms.
    bar.addButton(file, ui.T_SaveAs, u'A', u"接收区另存为…"_s, QKeySequence(u"Ctrl+Shift+S"_s));
    bar.addButton(file, ui.Open_Filse, u'O', u"打开文件…"_s, QKeySequence::Open);
    file->addSeparator();
    file->addAction(m_receivePresenter->captureAction());
    file->addAction(m_receivePresenter->stampedCaptureAction());
    file->addAction(m_sendPresenter->sendBinaryFileAction());
    file->addMenu(m_sendPresenter->transferMenu());
    file->addSeparator();
    addCommand(file, u"保存设置为(&V)…"_s, &TForm1::SaveProfileClick);
    // The submenu stays empty here; fillProfileMenu() fills it each time it opens.
    buildProfileMenu(file->addMenu(u"载入设置(&I)"_s));
    file->addSeparator();
    bar.addButton(file, ui.Close_Uart, u'Q', u"退出"_s, QKeySequence::Quit);

    QMenu *port = bar.portMenu();
    bar.addButton(port, ui.U_OPEN, u'O');
    port->addSeparator();
    port->addActions(m_portPresenter->actions());
    port->addSeparator();
    port->addAction(m_portPresenter->detailsAction());
    // The window on top is a panel used as a toggle, not a button.
    QAction *onTop = addCommand(port, u"总在最前(&W)"_s, &TForm1::FrontShowClick);
    onTop->setCheckable(true);
    // The tick is taken from StayOnTop whenever the menu opens, so a change made through the panel
    // shows here too. setChecked() emits toggled but not triggered, so this does not run
    // FrontShowClick().
    connect(port, &QMenu::aboutToShow, onTop, [this, onTop] { onTop->setChecked(StayOnTop); });

    QMenu *receive = bar.receiveMenu();
    bar.addButton(receive, ui.T_Stop, u'T');
    bar.addButton(receive, ui.T_Clear, u'C', {}, QKeySequence(u"Ctrl+L"_s));
    bar.addButton(receive, ui.T_AutoClear, u'A');
    bar.addButton(receive, ui.T_TypeSet, u'F');
    bar.addButton(receive, ui.T_Type_Hex, u'X', u"十六进制"_s);
    bar.addButton(receive, ui.T_Type_Dec, u'D', u"十进制"_s);
    receive->addSeparator();
    receive->addAction(m_receivePresenter->timestampsAction());
    receive->addAction(m_receivePresenter->frameGapAction());
    receive->addAction(m_receivePresenter->echoSentAction());
    receive->addAction(m_receivePresenter->historyAction());
    receive->addSeparator();
    bar.addButton(receive, ui.ClearTXRX, u'R', u"计数器清零"_s);

    buildSendAndHelpMenus();
}

// The second half of buildMenuBar(), which must have set m_menuBar before.
void TForm1::buildSendAndHelpMenus()
{
    MenuBar &bar = *m_menuBar;
    Ui::TForm1 &ui = *m_ui;
    QMenu *send = bar.sendMenu();
    // Qt tells the main Return key from the keypad's Enter, so both get a sequence below;
    // KeysClick() lists them as one.
    QAction *sendAction = bar.addButton(send, ui.Send_Button, u'T', u"发送"_s);
    // Enter adds a line break in the send area; with Ctrl it sends.
    sendAction->setShortcuts({ QKeySequence(u"Ctrl+Return"_s), QKeySequence(u"Ctrl+Enter"_s) });
    bar.addButton(send, ui.Dec_Send, u'D', u"按十进制数发送"_s);
    send->addAction(m_sendPresenter->hexSendAction());
    send->addMenu(m_sendPresenter->lineEndingMenu());
    send->addAction(m_sendPresenter->appendEndingAction());
    send->addMenu(m_sendPresenter->recentMenu());
    send->addAction(m_sendPresenter->quickSendAction());
    send->addSeparator();
    bar.addButton(send, ui.Auto_Send, u'A', u"自动发送"_s);
    bar.addButton(send, ui.S_Clear, u'C');
    bar.addButton(send, ui.Send_Files, u'F', u"发送文件"_s);

    QMenu *help = bar.helpMenu();
    addCommand(help, u"使用说明(&M)"_s, &TForm1::ManualClick, QKeySequence::HelpContents);
    addCommand(help, u"快捷键(&K)"_s, &TForm1::KeysClick);
    help->addSeparator();
    addCommand(help, u"软件升级(&U)"_s, &TForm1::Label11Click);
    addCommand(help, u"关于(&A)"_s, &TForm1::Label12Click);
}

// Only makes the connection. guarded() wraps the filling because exceptions must not pass through
// Qt's signal delivery.
void TForm1::buildProfileMenu(QMenu *menu)
{
    // The saved names, read afresh each time: a user may write one by hand.
    connect(menu, &QMenu::aboutToShow, this,
            [this, menu] { guarded([&] { fillProfileMenu(menu); }); });
}

void TForm1::fillProfileMenu(QMenu *menu)
{
    // Deletes the items of the last opening together with their connections, so entries and
    // handlers do not pile up.
    menu->clear();
    const QStringList names = Profile::names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The lambda below keeps its own copy, as the list is gone by the time an item is chosen.
        // The name stays as saved for loadProfile(); only the caption gets doubled ampersands and
        // a digit.
        const QString name = names[i];
        QString text = name;
        text.replace(u'&', u"&&"_s);
        // The first nine get a digit: a profile "lab" at index 0 reads "&1 lab". The name is
        // filled in by the last arg(), so a "%1" inside it is not taken for a placeholder.
        if (i < 9)
            text = u"&%1 %2"_s.arg(i + 1).arg(text);
        connect(menu->addAction(text), &QAction::triggered, this,
                [this, name] { guarded([&] { loadProfile(name); }); });
    }
    if (names.isEmpty())
        menu->addAction(u"(还没有保存的设置)"_s)->setEnabled(false);
    menu->addSeparator();
    addCommand(menu, u"按名称载入(&N)…"_s, &TForm1::LoadProfileClick);
}

// Adds an item that runs a member function through connectGuarded(). The menu owns the action, so
// a later clear() of that menu deletes it, as happens in fillProfileMenu(). An empty key sequence
// means no shortcut.
QAction *TForm1::addCommand(QMenu *menu, const QString &text, void (TForm1::*handler)(),
                            const QKeySequence &key)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(key);
    connectGuarded(action, &QAction::triggered, this, handler);
    return action;
}

// Gives 0 while there is no menu bar, so it may be called before buildMenuBar().
int TForm1::menuBarHeight() const
{
    return m_menuBar ? m_menuBar->sizeHint().height() : 0;
}

// The list is kept by hand: a shortcut changed in buildMenuBar() or buildSendAndHelpMenus() must
// be changed here as well. The tab separates key and meaning, and the u prefix of the first
// literal holds for all those joined to it.
void TForm1::KeysClick()
{
    Desktop::instance().message(this, u"快捷键"_s,
                                u"Ctrl+Enter\t发送\n"
                                "Enter\t在发送区换行\n"
                                "Ctrl+L\t清空接收区\n"
                                "Ctrl+S\t保存接收区\n"
                                "Ctrl+Shift+S\t接收区另存为\n"
                                "Ctrl+O\t打开文件\n"
                                "Ctrl+Q\t退出\n"
                                "F1\t使用说明\n"
                                "Shift+F10\t打开当前控件的右键菜单\n"
                                "Alt+字母\t打开菜单"_s,
                                Desktop::Icon::None);
}

void TForm1::ManualClick()
{
    // Made at the first call with this window as its parent, then used again.
    if (!m_manual)
        m_manual = new ManualWindow(this);
    m_manual->show();
    // show() does nothing for a window already visible, so it is also raised and activated.
    m_manual->raise();
    m_manual->activateWindow();
}
