// Handlers of the send side: manual send, automatic send and file send.
#include "tform1.h"

#include "send/filetext.h"
#include "ui_tform1.h"

#include <QSignalBlocker>

using namespace Qt::Literals::StringLiterals;

void TForm1::showSendMode(SendMode mode)
{
    const bool manual = mode == SendMode::Manual;
    const bool streaming = mode == SendMode::FileStreaming;
    m_ui->Send_Button->setEnabled(manual);
    m_ui->Auto_Send->setEnabled(manual);
    m_ui->Send_Files->setEnabled(mode == SendMode::FileLoaded || streaming);
    m_ui->Send_Files->setText(streaming ? u"终止发送"_s : u"发送文件"_s);
    m_ui->Open_Filse->setEnabled(!streaming);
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
    QString text;
    try {
        text = FileText::load(OpenDialog1.fileName());
    } catch (...) {
        m_send.fileLoadFailed();
        throw;
    }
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

void TForm1::LeaveFileMode()
{
    if (m_send.leaveFileMode())
        setSendAreaText(QString());
}
