// Handlers of the send side: manual send, automatic send and file send.
#include "tform1.h"

#include "app/countertext.h"
#include "app/state.h"
#include "eventguard.h"
#include "send/decimalvalue.h"
#include "send/filestreamer.h"
#include "send/sendfile.h"
#include "send/sendperiod.h"
#include "send/sendtext.h"
#include "serial/serialport.h"
#include "ui_tform1.h"

#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kInputError = u"输入错误"_s;
const QString kDataOverflow = u"数据溢出"_s;
const QString kSendFileCaption = u"发送文件"_s;
const QString kStopSendingCaption = u"终止发送"_s;
const QString kDefaultPeriod = u"1000"_s;
constexpr int kStoppedInterval = 1000;
constexpr int kFileTickInterval = 1;

} // namespace

QByteArray TForm1::sendAreaBytes()
{
    // Every change of the text drops this (Send_BoxChange, and each place that
    // empties the area with its change event blocked).
    if (!m_sendBytesValid) {
        m_sendBytes = SendText::bytes(ui->Send_Box->toPlainText());
        m_sendBytesValid = true;
    }
    return m_sendBytes;
}

void TForm1::reportExpected(const QString &title, const QString &text)
{
    if (m_sendMessages.admit())
        showExpected(title, text);
}

void TForm1::reportUnexpected(const QString &text)
{
    if (m_sendMessages.admit())
        showUnexpected(text);
}

void TForm1::Send_ButtonClick()
{
    QByteArray out = sendAreaBytes();
    if (out.isEmpty() || !PortWanted)
        return;

    if (ui->Dec_Send->isChecked()) {
        const DecimalValue::Result value = DecimalValue::parse(out);
        switch (value.verdict) {
        case DecimalValue::Verdict::NotDigits:
            reportExpected(kInputError, u"请输入合法数字!"_s);
            return;
        case DecimalValue::Verdict::Overflow:
            reportExpected(kInputError, u"数值溢出!"_s);
            return;
        case DecimalValue::Verdict::Valid:
            break;
        }
        out = value.bytes;
    }
    for (char byte : out)
        MSComm1->output(QByteArray(1, byte));

    ++TxCount;
    ui->TXCount->setCaption(counterText(u"TX:", TxCount));
}

void TForm1::Auto_SendClick()
{
    m_sendMessages.rearm();
    if (ui->Auto_Send->isChecked()) {
        // Started before the conversion: a text that is no number leaves the
        // timer running at the interval set last.
        Timer2->start();
        Timer2->setInterval(SendPeriod::toInt(ui->AutoSend_Time->text()));
    } else {
        Timer2->stop();
    }
}

void TForm1::AutoSend_TimeChange()
{
    const QString text = ui->AutoSend_Time->text();
    if (!SendPeriod::allDigits(text)) {
        reportExpected(kInputError, u"请输入数字!"_s);
        // Runs this handler again, which makes 1000 the interval.
        ui->AutoSend_Time->setText(kDefaultPeriod);
        return;
    }
    // An empty text, or one beyond 2147483647, throws: reported, and the text
    // and the interval stay as they are.
    const int period = SendPeriod::toInt(text);
    if (!SendPeriod::inRange(period)) {
        reportExpected(kDataOverflow, u"定时范围:1~65535(ms)"_s);
        ui->AutoSend_Time->setText(kDefaultPeriod);
        return;
    }
    Timer2->setInterval(period);
}

void TForm1::Timer2Timer()
{
    m_sendMessages.tickStarted();
    const auto ended = qScopeGuard([this] { m_sendMessages.tickEnded(); });
    // Failures are reported here rather than by the event guard, so that a
    // failure repeating at every tick opens one box.
    try {
        if (FileSending && PortWanted)
            sendFileTick();
        else
            Send_ButtonClick();
    } catch (const std::exception &e) {
        reportUnexpected(QString::fromUtf8(e.what()));
    }
}

void TForm1::sendFileTick()
{
    const QByteArray text = sendAreaBytes();
    const bool ended = FileStreamer::tick(text, FilePos, [this](char byte) {
        MSComm1->output(QByteArray(1, byte));
        ++TxCount;
        ui->TXCount->setCaption(counterText(u"TX:", TxCount));
    });
    if (ended)
        endFileSend();
}

void TForm1::endFileSend()
{
    Timer2->setInterval(kStoppedInterval);
    Timer2->stop();
    ui->Send_Files->setText(kSendFileCaption);
    ui->Open_Filse->setEnabled(true);
    FileSending = false;
}

void TForm1::clearSendArea()
{
    // Emptying by the program is no edit: no change event.
    const QSignalBlocker blocker(ui->Send_Box);
    ui->Send_Box->clear();
    m_sendBytesValid = false;
}

void TForm1::S_ClearClick()
{
    LeaveFileMode();
    clearSendArea();
}

void TForm1::Send_BoxChange()
{
    m_sendBytesValid = false;
    m_sendMessages.rearm();
    LeaveFileMode();
}

void TForm1::Open_FilseClick()
{
    if (!OpenDialog1.execute(this))
        return;
    // Before the load: loading changes the send area, and the change must not
    // leave file mode.
    ui->Send_Files->setEnabled(false);
    ui->Send_Box->setPlainText(SendFile::load(OpenDialog1.fileName()));
    // Taken now, while the user waits for the load anyway, not in the first tick.
    sendAreaBytes();
    ui->Send_Button->setEnabled(false);
    ui->Auto_Send->setChecked(false); // stops an automatic send through Auto_SendClick
    ui->Auto_Send->setEnabled(false);
    FileSending = false;
    ui->Send_Files->setText(kSendFileCaption);
    ui->Send_Files->setEnabled(true);
}

void TForm1::Send_FilesClick()
{
    m_sendMessages.rearm();
    if (FileSending) {
        endFileSend();
    } else {
        // Eleven bytes a millisecond need the timer's full precision.
        Timer2->setTimerType(Qt::PreciseTimer);
        Timer2->setInterval(kFileTickInterval);
        Timer2->start();
        ui->Send_Files->setText(kStopSendingCaption);
        ui->Open_Filse->setEnabled(false);
        FileSending = true;
    }
}

void LeaveFileMode()
{
    TForm1 &form = *Form1;
    Ui::TForm1 &ui = *form.ui;
    if (!ui.Send_Files->isEnabled())
        return;
    FileSending = false;
    ui.Send_Button->setEnabled(true);
    ui.Auto_Send->setEnabled(true);
    form.Timer2->setInterval(kStoppedInterval);
    form.Timer2->stop();
    ui.Send_Files->setText(kSendFileCaption);
    ui.Open_Filse->setEnabled(true);
    ui.Send_Files->setEnabled(false);
    form.clearSendArea();
}
