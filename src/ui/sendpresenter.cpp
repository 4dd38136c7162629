/*
 * Ties the send area's widgets to a SendController and its FileSends. A click or an edit runs a
 * handler, which hands the control's state to one of the two; their signals come back to the show
 * methods, which set the controls to match. The constructor builds the menus and actions before it
 * connects them. Text the program puts in the box through setSendAreaText raises no change event,
 * while an edit does and so ends file mode.
 */
#include "sendpresenter.h"

#include "eventguard.h"
#include "filedialog.h"
#include "send/filetext.h"
#include "sendprogressline.h"
#include "transfermenu.h"
#include "ui_tform1.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QHelpEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the wording for both the menu items and the tooltips.
QString lineEndingName(LineEnding ending)
{
    switch (ending) {
    case LineEnding::CrLf:
        return u"CR LF"_s;
    case LineEnding::Cr:
        return u"CR"_s;
    case LineEnding::Lf:
        return u"LF"_s;
    }
    return {};
}

// One line of a recent send's menu item: its format and the start of its text.
QString recentSendCaption(int index, const RecentSends::Entry &entry)
{
    // Counted in UTF-16 units after line breaks have become one arrow each, so a cut caption is 41
    // units long with its ellipsis.
    constexpr qsizetype kShown = 40;
    QString text = entry.text;
    // CR LF goes first, so that the pair gives one arrow; replacing CR and LF singly would give
    // two.
    text.replace(u"\r\n"_s, u"\u21b5"_s).replace(u'\n', u'\u21b5').replace(u'\r', u'\u21b5');
    if (text.size() > kShown)
        text = text.left(kShown) + u'\u2026';
    // A menu shows a doubled ampersand as one and takes a single one as the mark of a key.
    // Doubling after the cut keeps a pair from being split at the 40th place.
    text.replace(u'&', u"&&"_s);
    const QString format = entry.format == SendFormat::Hex ? u"HEX  "_s
        : entry.format == SendFormat::Decimal              ? u"DEC  "_s
                                                           : QString();
    // The first ten reached by their digit.
    const QString key = index < 10 ? u"&%1  "_s.arg((index + 1) % 10) : QString();
    // Index 0 gets key 1, index 9 gets key 0 as (9 + 1) % 10 is 0, and from index 10 on the
    // caption has no key.
    return key + format + text;
}

} // namespace

SendPresenter::SendPresenter(Ui::TForm1 &ui, SendController &send, FileDialog &openDialog,
                             FileDialog &binaryDialog, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_send(send)
    , m_files(send.files())
    , m_openDialog(openDialog)
    , m_binaryDialog(binaryDialog)
    , m_window(window)
{
    // The controller calls back for the text, so it reads what the box holds at that moment.
    m_send.setTextSource([this] { return m_ui.Send_Box->toPlainText(); });
    // The menus, the actions and the progress line must exist before wireEvents, which connects
    // them or the slots that use them.
    buildSendMenu();
    m_sendProgressLine = new SendProgressLine(m_ui.Send_Box, m_ui.Send_Box->viewport());
    m_ui.Send_Files->installEventFilter(this);
    wireEvents();
}

// Reads the three submenus through their pointers, so it can be called only once buildSendMenu has
// made them.
QList<QAction *> SendPresenter::actions() const
{
    return { m_hexSendAction,        m_lineEndingMenu->menuAction(), m_recentMenu->menuAction(),
             m_sendBinaryFileAction, transferMenu()->menuAction(),   m_appendEndingAction,
             m_quickSendAction };
}

void SendPresenter::buildSendMenu()
{
    m_hexSendAction = new QAction(u"十六进制发送(&H)"_s, this);
    m_hexSendAction->setCheckable(true);

    // A QMenu needs a widget as parent, which the presenter is not, so the window owns the menus.
    m_lineEndingMenu = new QMenu(u"换行符(&E)"_s, m_window);
    // An action group is exclusive by default: choosing one ending unticks the others.
    m_lineEndings = new QActionGroup(this);
    int key = 0;
    for (const LineEnding ending : { LineEnding::CrLf, LineEnding::Cr, LineEnding::Lf }) {
        QAction *action =
            m_lineEndingMenu->addAction(u"&%1 %2"_s.arg(++key).arg(lineEndingName(ending)));
        action->setCheckable(true);
        // LineEndingClick and showSendFormat read the ending from here, so the caption can change
        // freely.
        action->setData(QVariant::fromValue(ending));
        m_lineEndings->addAction(action);
    }

    m_recentMenu = new QMenu(u"最近发送(&S)"_s, m_window);

    m_sendBinaryFileAction = new QAction(u"发送二进制文件(&B)…"_s, this);
    m_ui.Open_Filse->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_ui.Open_Filse->addAction(m_sendBinaryFileAction);
    m_transferMenu = new TransferMenu(m_files, m_window, this);
    m_ui.Open_Filse->addAction(transferMenu()->menuAction());

    // A text box takes Ctrl+K for itself.
    m_quickSendAction = new QAction(u"快捷发送(&K)…"_s, this);
    m_quickSendAction->setShortcut(QKeySequence(u"Ctrl+Shift+K"_s));
    m_quickSendAction->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only while its action belongs to a widget; on the window it answers
    // wherever the focus is inside it.
    m_window->addAction(m_quickSendAction);
    m_appendEndingAction = new QAction(u"每次发送加换行符(&N)"_s, this);
    m_appendEndingAction->setCheckable(true);

    m_ui.Send_Box->setMenuActions(actions());
    // The controller's signals report later changes only, so the starting state is fetched here.
    showSendFormat();
    showRecentSends();
}

void SendPresenter::wireEvents()
{
    // The handlers take no arguments: a value the signal carries is dropped and the handler reads
    // the control itself.
    const auto on = [this](auto *sender, auto signal, void (SendPresenter::*handler)()) {
        connectGuarded(sender, signal, this, handler);
    };
    on(m_ui.Send_Button, &QPushButton::clicked, &SendPresenter::Send_ButtonClick);
    // clicked, unlike toggled, stays silent when the program calls setChecked, so showSendFormat
    // can set the tick without running the handler. The same holds for triggered on the actions.
    on(m_ui.Dec_Send, &QCheckBox::clicked, &SendPresenter::Dec_SendClick);
    on(m_ui.Auto_Send, &QCheckBox::clicked, &SendPresenter::Auto_SendClick);
    on(m_ui.AutoSend_Time, &QLineEdit::textChanged, &SendPresenter::AutoSend_TimeChange);
    on(&m_send.timer(), &QTimer::timeout, &SendPresenter::Timer2Timer);
    on(m_ui.S_Clear, &QPushButton::clicked, &SendPresenter::S_ClearClick);
    on(m_ui.Send_Box, &QPlainTextEdit::textChanged, &SendPresenter::Send_BoxChange);
    on(m_ui.Open_Filse, &QPushButton::clicked, &SendPresenter::Open_FilseClick);
    on(m_ui.Send_Files, &QPushButton::clicked, &SendPresenter::Send_FilesClick);
    on(m_hexSendAction, &QAction::triggered, &SendPresenter::HexSendClick);
    on(m_sendBinaryFileAction, &QAction::triggered, &SendPresenter::SendBinaryFileClick);
    on(m_appendEndingAction, &QAction::triggered, &SendPresenter::AppendEndingClick);
    connect(m_lineEndings, &QActionGroup::triggered, this,
            [this](QAction *chosen) { guarded([&] { LineEndingClick(chosen); }); });
    // Connected to the menu and not to its items, because showRecentSends replaces those.
    connect(m_recentMenu, &QMenu::triggered, this,
            [this](QAction *chosen) { guarded([&] { RecentSendClick(chosen); }); });

    connect(&m_files, &FileSends::modeChanged, this, &SendPresenter::showSendMode);
    connect(&m_send, &SendController::formatChanged, this, &SendPresenter::showSendFormat);
    connect(&m_send, &SendController::recentSendsChanged, this, &SendPresenter::showRecentSends);
    connect(&m_files, &FileSends::progressChanged, this, &SendPresenter::showSendProgress);
    connect(&m_send, &SendController::expectedFailure, this, &showExpected);
    connect(&m_send, &SendController::unexpectedFailure, this, &showUnexpected);
    connect(&m_files, &FileSends::transferEnded, this, &showExpected);
}

// ---- Showing -----------------------------------------------------------------

void SendPresenter::showSendFormat()
{
    // The format in force can differ from the options: with both DEC and hexadecimal ticked, hex()
    // is true but the format is decimal, and the button's tooltip explains it.
    const SendFormat format = m_send.format();
    const LineEnding ending = m_send.lineEnding();
    m_ui.Dec_Send->setChecked(m_send.decimal());
    m_hexSendAction->setChecked(m_send.hex());
    for (QAction *action : m_lineEndings->actions())
        action->setChecked(action->data().value<LineEnding>() == ending);
    m_appendEndingAction->setChecked(m_send.appendEnding());

    const bool hex = format == SendFormat::Hex;
    m_ui.Send_Button->setText(hex ? u"发送\n(HEX)"_s : u"发送"_s);
    QString buttonTip;
    if (hex)
        buttonTip = u"十六进制发送:发送区按十六进制字节发出\n(在发送区的右键菜单中关闭)"_s;
    else if (m_send.hex())
        buttonTip = u"DEC 已勾选,按十进制数发送;\n取消 DEC 后按十六进制发送"_s;
    m_ui.Send_Button->setToolTip(buttonTip);

    // The send area has no tooltip of its own: it names the menu's options
    // only while one of them is not at its default.
    QString areaTip;
    // For example, CR with an ending added to each send gives "换行符:CR,每次发送加换行符(右键菜单可改)".
    const QString endingTip = u"换行符:%1"_s.arg(lineEndingName(ending));
    if (hex)
        areaTip =
            u"十六进制发送:每字节两位,可用空格、逗号或换行分隔\n%1(用于文本发送)"_s.arg(endingTip);
    else if (m_send.hex() || ending != LineEnding::CrLf || m_send.appendEnding())
        areaTip = u"%1%2(右键菜单可改)"_s.arg(
            endingTip, m_send.appendEnding() ? u",每次发送加换行符"_s : QString());
    m_ui.Send_Box->setToolTip(areaTip);
}

void SendPresenter::showRecentSends()
{
    // Each item carries its index in the list as it is now, so the whole menu is rebuilt when the
    // list changes.
    m_recentMenu->clear();
    const QList<RecentSends::Entry> &entries = m_send.recentSends().entries();
    for (int i = 0; i < entries.size(); ++i)
        m_recentMenu->addAction(recentSendCaption(i, entries[i]))->setData(i);
    m_recentMenu->setEnabled(!entries.isEmpty());
}

// Manual mode enables Send_Button and Auto_Send and disables Send_Files. The other modes do the
// reverse, and while a file streams Send_Files stays enabled as the stop button, with opening
// another file locked out.
void SendPresenter::showSendMode(SendMode mode)
{
    const bool manual = mode == SendMode::Manual;
    const bool streaming = mode == SendMode::FileStreaming || mode == SendMode::BinaryStreaming;
    m_ui.Send_Button->setEnabled(manual);
    m_ui.Auto_Send->setEnabled(manual);
    m_ui.Send_Files->setEnabled(!manual);
    m_ui.Send_Files->setText(streaming ? u"终止发送"_s : u"发送文件"_s);
    m_ui.Open_Filse->setEnabled(!streaming);
    m_sendBinaryFileAction->setEnabled(!streaming);
    m_transferMenu->showRunning(streaming);
}

void SendPresenter::showSendProgress(const SendProgress &progress)
{
    m_sendProgressLine->showProgress(progress.permille(),
                                     progress.state == SendProgress::State::Stopped);
    // Only the None state hides the line, so a stopped send stays visible.
    m_sendProgressLine->setVisible(progress.state != SendProgress::State::None);
    // A tooltip open over Send_Files follows the send.
    if (QToolTip::isVisible() && m_ui.Send_Files->underMouse())
        QToolTip::showText(QCursor::pos(), progress.text(), m_ui.Send_Files);
}

bool SendPresenter::eventFilter(QObject *watched, QEvent *event)
{
    // Worked out when asked for: the progress changes at line rate.
    if (watched != m_ui.Send_Files || event->type() != QEvent::ToolTip)
        return false;
    const QString text = m_files.progress().text();
    if (text.isEmpty())
        return false;
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text, m_ui.Send_Files);
    // Handled here, so the button does not go on to show a tooltip of its own.
    return true;
}

void SendPresenter::setSendAreaText(const QString &text)
{
    // Filling or emptying by the program is no edit: no change event.
    const QSignalBlocker blocker(m_ui.Send_Box);
    m_ui.Send_Box->setPlainText(text);
    // With the box's signals blocked Send_BoxChange does not run, so the controller is told
    // directly.
    m_send.textChanged();
}

// ---- Handlers ----------------------------------------------------------------

void SendPresenter::Send_ButtonClick()
{
    m_send.sendOnce();
}

void SendPresenter::Dec_SendClick()
{
    m_send.setDecimal(m_ui.Dec_Send->isChecked());
}

void SendPresenter::HexSendClick()
{
    m_send.setHex(m_hexSendAction->isChecked());
}

void SendPresenter::LineEndingClick(QAction *chosen)
{
    m_send.setLineEnding(chosen->data().value<LineEnding>());
}

void SendPresenter::RecentSendClick(QAction *chosen)
{
    const QList<RecentSends::Entry> &entries = m_send.recentSends().entries();
    const qsizetype index = chosen->data().toInt();
    if (index < 0 || index >= entries.size())
        return;
    // A copy, so that the calls below cannot alter the entry while it is in use.
    const RecentSends::Entry entry = entries[index];
    // As an edit: a loaded file gives way, then the text comes with its change event.
    LeaveFileMode();
    m_send.setFormat(entry.format);
    // File mode must have been left by now: this call runs Send_BoxChange, whose LeaveFileMode
    // would otherwise empty the box again.
    m_ui.Send_Box->setPlainText(entry.text);
    m_ui.Send_Box->moveCursor(QTextCursor::End);
}

void SendPresenter::Auto_SendClick()
{
    m_send.setAutoSend(m_ui.Auto_Send->isChecked(), m_ui.AutoSend_Time->text());
}

void SendPresenter::AutoSend_TimeChange()
{
    // A refused text goes back to 1000, which runs this handler again.
    if (!m_send.setPeriodText(m_ui.AutoSend_Time->text()))
        m_ui.AutoSend_Time->setText(u"1000"_s);
}

void SendPresenter::Timer2Timer()
{
    m_send.tick();
}

void SendPresenter::S_ClearClick()
{
    // The quiet clearing below does not end file mode, so it is left explicitly first.
    LeaveFileMode();
    setSendAreaText(QString());
}

// An edit made in file mode empties the whole box, the typed character included. That clearing is
// quiet, so this handler does not run again.
void SendPresenter::Send_BoxChange()
{
    m_send.textEdited();
    LeaveFileMode();
}

void SendPresenter::Open_FilseClick()
{
    if (!m_openDialog.execute(m_window))
        return;
    // A load that fails leaves the area and the send as they were.
    const QString text = FileText::load(m_openDialog.fileName());
    // A change event here could run LeaveFileMode for a file loaded earlier and wipe the new text.
    setSendAreaText(text);
    uncheckAutoSend();
    m_files.fileLoaded();
}

void SendPresenter::Send_FilesClick()
{
    m_files.toggleFileSend();
}

void SendPresenter::SendBinaryFileClick()
{
    if (!m_binaryDialog.execute(m_window))
        return;
    // Runs before the untick, so a start that throws leaves Auto_Send as it was.
    m_files.startBinaryFile(m_binaryDialog.fileName());
    uncheckAutoSend(); // the send has stopped it already
}

void SendPresenter::uncheckAutoSend()
{
    if (!m_ui.Auto_Send->isChecked())
        return;
    m_ui.Auto_Send->setChecked(false);
    // setChecked emits no clicked signal, so the handler is called by hand to pass the new state
    // on.
    Auto_SendClick();
}

void SendPresenter::LeaveFileMode()
{
    // When leaveFileMode() returns false the box keeps its text, so handlers may call this without
    // checking the mode.
    if (m_files.leaveFileMode())
        setSendAreaText(QString());
}

void SendPresenter::AppendEndingClick()
{
    m_send.setAppendEnding(m_appendEndingAction->isChecked());
}

QMenu *SendPresenter::transferMenu() const
{
    return m_transferMenu->menu();
}
