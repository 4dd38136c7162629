// Handlers of the send side: manual send, automatic send and file send.
#include "tform1.h"

#include "send/filetext.h"
#include "sendprogressline.h"
#include "ui_tform1.h"

#include <QAction>
#include <QCursor>
#include <QSignalBlocker>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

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
    m_send.setFormat(m_ui->Dec_Send->isChecked() ? SendFormat::Decimal : SendFormat::Text);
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

void TForm1::S_ClearClick()
{
    LeaveFileMode();
    setSendAreaText(QString());
}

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
    setSendAreaText(text);
    if (m_ui->Auto_Send->isChecked()) {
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
    if (m_ui->Auto_Send->isChecked()) {
        m_ui->Auto_Send->setChecked(false);
        Auto_SendClick(); // stopped already by the send
    }
}

void TForm1::LeaveFileMode()
{
    if (m_send.leaveFileMode())
        setSendAreaText(QString());
}
