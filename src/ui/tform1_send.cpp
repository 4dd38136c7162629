// Handlers of the send side: manual send, automatic send and file send.
#include "tform1.h"

#include "send/filetext.h"
#include "sendprogressline.h"
#include "ui_tform1.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

namespace {

// The names serve as menu captions and as tooltip text. The final return is reached only by a
// value outside the enum and gives an empty string.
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
    constexpr qsizetype kShown = 40;
    QString text = entry.text;
    // CR LF goes first so that the pair becomes one mark: "a\r\nb" shows as "a↵b". Replacing the
    // single characters first would give two marks for it.
    text.replace(u"\r\n"_s, u"\u21b5"_s).replace(u'\n', u'\u21b5').replace(u'\r', u'\u21b5');
    // A text of 40 characters stays whole; one of 41 loses its last character to the ellipsis.
    if (text.size() > kShown)
        text = text.left(kShown) + u'\u2026';
    // Doubled so that the menu shows an ampersand instead of taking the next character as a key.
    // This comes after the cut, which could otherwise split a doubled pair.
    text.replace(u'&', u"&&"_s);
    const QString format = entry.format == SendFormat::Hex ? u"HEX  "_s
        : entry.format == SendFormat::Decimal              ? u"DEC  "_s
                                                           : QString();
    // The first ten reached by their digit.
    const QString key = index < 10 ? u"&%1  "_s.arg((index + 1) % 10) : QString();
    // Index 0 gets "&1", index 8 "&9" and index 9 "&0", as 10 % 10 is 0. From index 10 on there is
    // no key.
    return key + format + text;
}

} // namespace

// Creates the actions and submenus that the show functions update, so those two calls must stay at
// the end: showSendFormat() uses m_hexSendAction and m_lineEndings, and showRecentSends() uses
// m_recentMenu.
void TForm1::buildSendMenu()
{
    m_hexSendAction = new QAction(u"十六进制发送(&H)"_s, this);
    m_hexSendAction->setCheckable(true);

    m_lineEndingMenu = new QMenu(u"换行符(&E)"_s, this);
    m_lineEndings = new QActionGroup(this);
    // Each action carries its LineEnding as data, which showSendFormat() and LineEndingClick()
    // read back. A further ending must be added both to this list and to lineEndingName().
    for (const LineEnding ending : { LineEnding::CrLf, LineEnding::Cr, LineEnding::Lf }) {
        QAction *action = m_lineEndingMenu->addAction(lineEndingName(ending));
        action->setCheckable(true);
        action->setData(QVariant::fromValue(ending));
        // The group is exclusive by default, so ticking one ending unticks the others.
        m_lineEndings->addAction(action);
    }

    m_recentMenu = new QMenu(u"最近发送(&S)"_s, this);

    // One action serves the context menu of Open_Filse and that of Send_Box, so disabling it in
    // showSendMode() covers both.
    m_sendBinaryFileAction = new QAction(u"发送二进制文件(&B)…"_s, this);
    m_ui->Open_Filse->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_ui->Open_Filse->addAction(m_sendBinaryFileAction);

    m_ui->Send_Box->setMenuActions({
        m_hexSendAction,
        m_lineEndingMenu->menuAction(),
        m_recentMenu->menuAction(),
        m_sendBinaryFileAction,
    });
    showSendFormat();
    showRecentSends();
}

// Copies the state of m_send into the controls and never the other way round.
void TForm1::showSendFormat()
{
    const SendFormat format = m_send.format();
    const LineEnding ending = m_send.lineEnding();
    m_ui->Dec_Send->setChecked(m_send.decimal());
    m_hexSendAction->setChecked(m_send.hex());
    for (QAction *action : m_lineEndings->actions())
        action->setChecked(action->data().value<LineEnding>() == ending);

    // The format in effect, not the hex choice by itself: with decimal ticked, m_send.hex() can be
    // true while the format is not Hex. The button then keeps its plain text, and the second
    // tooltip below explains which choice counts.
    const bool hex = format == SendFormat::Hex;
    m_ui->Send_Button->setText(hex ? u"发送\n(HEX)"_s : u"发送"_s);
    QString buttonTip;
    if (hex)
        buttonTip = u"十六进制发送:发送区按十六进制字节发出\n(在发送区的右键菜单中关闭)"_s;
    else if (m_send.hex())
        buttonTip = u"DEC 已勾选,按十进制数发送;\n取消 DEC 后按十六进制发送"_s;
    m_ui->Send_Button->setToolTip(buttonTip);

    const QString endingTip = u"换行符:%1"_s.arg(lineEndingName(ending));
    m_ui->Send_Box->setToolTip(
        hex ? u"十六进制发送:每字节两位,可用空格、逗号或换行分隔\n%1(用于文本发送)"_s.arg(endingTip)
            : u"%1(右键菜单可改)"_s.arg(endingTip));
}

void TForm1::showRecentSends()
{
    // clear() also deletes the actions the menu made itself. Each item holds its index in the list
    // as data, so the menu must be rebuilt whenever the list changes.
    m_recentMenu->clear();
    const QList<RecentSends::Entry> &entries = m_send.recentSends().entries();
    for (int i = 0; i < entries.size(); ++i)
        m_recentMenu->addAction(recentSendCaption(i, entries[i]))->setData(i);
    m_recentMenu->setEnabled(!entries.isEmpty());
}

// Sets the controls for a mode. Manual allows single and automatic sends but not Send_Files.
// Outside Manual it is the reverse, and while streaming, Send_Files becomes the stop button and no
// other file can be opened.
void TForm1::showSendMode(SendMode mode)
{
    const bool manual = mode == SendMode::Manual;
    const bool streaming = mode == SendMode::FileStreaming || mode == SendMode::BinaryStreaming;
    m_ui->Send_Button->setEnabled(manual);
    m_ui->Auto_Send->setEnabled(manual);
    m_ui->Send_Files->setEnabled(!manual);
    m_ui->Send_Files->setText(streaming ? u"终止发送"_s : u"发送文件"_s);
    m_ui->Open_Filse->setEnabled(!streaming);
    m_sendBinaryFileAction->setEnabled(!streaming);
}

void TForm1::showSendProgress(const SendProgress &progress)
{
    m_sendProgressLine->showProgress(progress.permille(),
                                     progress.state == SendProgress::State::Stopped);
    m_sendProgressLine->setVisible(progress.state != SendProgress::State::None);
    // A tooltip open over Send_Files follows the send.
    if (QToolTip::isVisible() && m_ui->Send_Files->underMouse())
        QToolTip::showText(QCursor::pos(), progress.text(), m_ui->Send_Files);
}

// With the signals blocked, Send_BoxChange() does not run. It would call LeaveFileMode() and could
// empty the area again, losing a file's text just put there. As the signal is missing, m_send has
// to be told directly by textChanged().
void TForm1::setSendAreaText(const QString &text)
{
    // Filling or emptying by the program is no edit: no change event.
    const QSignalBlocker blocker(m_ui->Send_Box);
    m_ui->Send_Box->setPlainText(text);
    m_send.textChanged();
}

void TForm1::Send_ButtonClick()
{
    m_send.sendOnce();
}

void TForm1::Dec_SendClick()
{
    m_send.setDecimal(m_ui->Dec_Send->isChecked());
}

void TForm1::HexSendClick()
{
    m_send.setHex(m_hexSendAction->isChecked());
}

void TForm1::LineEndingClick(QAction *chosen)
{
    m_send.setLineEnding(chosen->data().value<LineEnding>());
}

void TForm1::RecentSendClick(QAction *chosen)
{
    const QList<RecentSends::Entry> &entries = m_send.recentSends().entries();
    const qsizetype index = chosen->data().toInt();
    // The index was stored when the menu was built, so it is checked against the list as it is
    // now.
    if (index < 0 || index >= entries.size())
        return;
    // A copy, not a reference: the calls below work on m_send, which owns the list.
    const RecentSends::Entry entry = entries[index];
    // As an edit: a loaded file gives way, then the text comes with its change event.
    LeaveFileMode();
    // File mode must be left before the text is set. Otherwise the change event from
    // setPlainText() would do it through Send_BoxChange() and wipe the recalled text.
    m_send.setFormat(entry.format);
    m_ui->Send_Box->setPlainText(entry.text);
    m_ui->Send_Box->moveCursor(QTextCursor::End);
}

void TForm1::Auto_SendClick()
{
    m_send.setAutoSend(m_ui->Auto_Send->isChecked(), m_ui->AutoSend_Time->text());
}

void TForm1::AutoSend_TimeChange()
{
    // A refused text goes back to 1000, which runs this handler again.
    if (!m_send.setPeriodText(m_ui->AutoSend_Time->text()))
        m_ui->AutoSend_Time->setText(u"1000"_s);
}

void TForm1::Timer2Timer()
{
    m_send.tick();
}

// LeaveFileMode() empties the area only if there was a file mode to leave; the second call empties
// it in the other case too.
void TForm1::S_ClearClick()
{
    LeaveFileMode();
    setSendAreaText(QString());
}

// In file mode an edit drops the whole loaded text, the edit included, because LeaveFileMode()
// then empties the area.
void TForm1::Send_BoxChange()
{
    m_send.textEdited();
    LeaveFileMode();
}

void TForm1::Open_FilseClick()
{
    if (!OpenDialog1.execute(this))
        return;
    // A load that fails leaves the area and the send as they were.
    const QString text = FileText::load(OpenDialog1.fileName());
    // The file is read completely before this point, so an exception from the load passes before
    // anything has changed.
    setSendAreaText(text);
    if (m_ui->Auto_Send->isChecked()) {
        // setChecked() emits no clicked signal, so the handler is called by hand. It reads the
        // box, so the tick must be removed first.
        m_ui->Auto_Send->setChecked(false);
        Auto_SendClick(); // stops an automatic send
    }
    m_send.fileLoaded();
}

void TForm1::Send_FilesClick()
{
    m_send.toggleFileSend();
}

void TForm1::SendBinaryFileClick()
{
    if (!BinaryDialog.execute(this))
        return;
    m_send.startBinaryFile(BinaryDialog.fileName());
    // Comes after the start, so if that throws, the tick stays as it was.
    if (m_ui->Auto_Send->isChecked()) {
        m_ui->Auto_Send->setChecked(false);
        Auto_SendClick(); // stopped already by the send
    }
}

// Empties the area only when m_send reports that it left a file mode. setSendAreaText() blocks the
// change signal, so this does not lead back into Send_BoxChange().
void TForm1::LeaveFileMode()
{
    if (m_send.leaveFileMode())
        setSendAreaText(QString());
}
