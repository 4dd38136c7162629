#include "tform1.h"

#include "app/apperror.h"
#include "app/state.h"
#include "eventguard.h"
#include "serial/settingsstring.h"
#include "serial/systemserialport.h"
#include "style.h"
#include "tform2.h"
#include "ui_tform1.h"
#include "ui_tform2.h"

#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kOpenCaption = u"打开串口"_s;
const QString kCloseCaption = u"关闭串口"_s;
const QString kSystemError = u"系统错误"_s;

QString selectedItemText(const QComboBox *box)
{
    return box->currentIndex() < 0 ? QString() : box->itemText(box->currentIndex());
}

// Leaves a combo box with no item selected while its field shows text.
void showUnselected(QComboBox *box, const QString &text)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void setStaysOnTop(QWidget *window, bool onTop)
{
    const bool visible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) {
        window->setGeometry(geometry);
        window->show();
    }
}

} // namespace

TForm1::TForm1(SerialPort *port, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , MSComm1(port ? port : new SystemSerialPort)
    , Timer1(new QTimer(this))
    , Timer2(new QTimer(this))
    , SaveDialog1(FileDialog::Mode::Save, u"Text File(*.txt)|*.txt"_s, u"txt"_s, u"RXData"_s)
    , OpenDialog1(FileDialog::Mode::Open, u"Text Files(*.txt)|*.txt"_s)
{
    MSComm1->setParent(this);
    Form1 = this;

    ui->setupUi(this);
    Style::applyClassicFont(this);
    setMinimumSize(687, 429);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    ui->U_Bond->setCurrentIndex(6);
    ui->U_Stop->setCurrentIndex(0);
    showUnselected(ui->U_Port, u"COM1"_s);
    showUnselected(ui->U_Check, u"NONE"_s);
    showUnselected(ui->U_Data, u"8"_s);

    Timer1->setObjectName(u"Timer1"_s);
    // Ticks only while received bytes wait: an arrival starts it and each
    // tick re-arms it while bytes remain, so an idle line costs nothing.
    Timer1->setInterval(1);
    Timer1->setSingleShot(true);
    Timer2->setObjectName(u"Timer2"_s);
    Timer2->setInterval(1000);

    wireEvents();
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Controls going away may still raise events (a focused combo box reports
    // editing finished); no handler may run on a half-destroyed window.
    const auto children = findChildren<QObject *>();
    for (QObject *child : children)
        child->disconnect(this);
    if (Form1 == this)
        Form1 = nullptr;
}

template<typename Sender, typename Signal>
void TForm1::on(Sender *sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::wireEvents()
{
    on(ui->U_Port, &CompletingComboBox::changed, &TForm1::U_PortChange);
    on(ui->U_Bond, &CompletingComboBox::changed, &TForm1::U_BondChange);
    on(ui->U_Check, &CompletingComboBox::changed, &TForm1::U_CheckChange);
    on(ui->U_Data, &CompletingComboBox::changed, &TForm1::U_DataChange);
    on(ui->U_Stop, &CompletingComboBox::changed, &TForm1::U_StopChange);
    on(ui->U_OPEN, &QPushButton::clicked, &TForm1::U_OPENClick);

    on(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    // Arrivals (and an opening, with bytes already queued) start the display's ticks.
    connect(MSComm1, &SerialPort::comm, this, &TForm1::startReceiveTick);
    connect(MSComm1, &SerialPort::portOpenChanged, this, &TForm1::startReceiveTick);
    on(MSComm1, &SerialPort::comm, &TForm1::MSComm1Comm);
    on(ui->ClearTXRX, &QPushButton::clicked, &TForm1::ClearTXRXClick);
    on(ui->T_Clear, &QPushButton::clicked, &TForm1::T_ClearClick);
    on(ui->T_Stop, &QPushButton::clicked, &TForm1::T_StopClick);
    on(ui->T_TypeSet, &QCheckBox::toggled, &TForm1::T_TypeSetClick);
    // A radio button reports a click when it becomes checked, not when it is unchecked.
    for (auto [button, handler] : { std::pair { ui->T_Type_Hex, &TForm1::T_Type_HexClick },
                                    std::pair { ui->T_Type_Dec, &TForm1::T_Type_DecClick } }) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                guarded([this, handler] { (this->*handler)(); });
        });
    }
    on(ui->T_Save, &QPushButton::clicked, &TForm1::T_SaveClick);
    on(ui->T_SaveAs, &QPushButton::clicked, &TForm1::T_SaveAsClick);

    on(ui->Send_Button, &QPushButton::clicked, &TForm1::Send_ButtonClick);
    on(ui->Auto_Send, &QCheckBox::toggled, &TForm1::Auto_SendClick);
    on(ui->AutoSend_Time, &QLineEdit::textChanged, &TForm1::AutoSend_TimeChange);
    on(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);
    on(ui->S_Clear, &QPushButton::clicked, &TForm1::S_ClearClick);
    on(ui->Send_Box, &QPlainTextEdit::textChanged, &TForm1::Send_BoxChange);
    on(ui->Open_Filse, &QPushButton::clicked, &TForm1::Open_FilseClick);
    on(ui->Send_Files, &QPushButton::clicked, &TForm1::Send_FilesClick);

    on(ui->FrontShow, &Panel::clicked, &TForm1::FrontShowClick);
    on(ui->Close_Uart, &QPushButton::clicked, &TForm1::Close_UartClick);
    on(ui->Label11, &ClickLabel::clicked, &TForm1::Label11Click);
    on(ui->Label12, &ClickLabel::clicked, &TForm1::Label12Click);
}

void TForm1::FormCreate()
{
    MSComm1->setInputLen(0); // each tick takes every byte that waits
    MSComm1->setInBufferSize(8192);
    MSComm1->clearInBuffer();
    MSComm1->clearOutBuffer();
    MSComm1->setCommPort(1);
    // Input always arrives as bytes, and no event is raised for the transmit side.
    MSComm1->setRThreshold(1);
    MSComm1->clearInBuffer();
    MSComm1->clearOutBuffer();
    ApplyPortSettings();
    ui->T_Type_Hex->setChecked(true);
    ui->T_AutoClear->setChecked(true);
    ui->T_Type_Hex->setEnabled(false);
    ui->T_Type_Dec->setEnabled(false);
    ui->Send_Files->setEnabled(false);
    ui->Label10->setText(u"Quenmark制作V1.5        "_s);
    setWindowTitle(ui->Label10->text());
    ui->Send_Box->clear();
    ui->DISPLAY->clear();
    ui->AutoSend_Time->setText(QString::number(1000));
    DisplayMode = 0;
}

// ---- Port settings -------------------------------------------------------

void ApplyPortSettings()
{
    SerialPort &port = *Form1->MSComm1;
    Ui::TForm1 &ui = *Form1->ui;

    if (port.portOpen())
        port.setPortOpen(false);
    const QString settings =
        SettingsString::build(BaudText, ParityText, DataBitsText, StopBitsText);
    try {
        port.setSettings(settings);
    } catch (const AppError &) {
        showExpected(kSystemError, u"设置不正确!请检查..."_s);
    }
    port.setCommPort(PortNumber);
    try {
        port.setPortOpen(true);
    } catch (const AppError &) {
        PortWanted = false;
        showExpected(kSystemError, u"该串口不存在或串口被占用!请检查..."_s);
        ui.U_Status->setFill(Style::kLampOff);
        ui.U_OPEN->setText(kOpenCaption);
        return;
    }
    port.setPortOpen(false);
    QThread::msleep(10);
    port.setPortOpen(true);
    if (!PortWanted)
        port.setPortOpen(false);
}

void TForm1::U_OPENClick()
{
    if (!PortWanted) {
        PortWanted = true;
        ui->U_Status->setFill(Style::kLampOn);
        ui->U_OPEN->setText(kCloseCaption);
        if (!MSComm1->portOpen())
            ApplyPortSettings();
    } else {
        PortWanted = false;
        ui->U_Status->setFill(Style::kLampOff);
        ui->U_OPEN->setText(kOpenCaption);
        if (MSComm1->portOpen())
            MSComm1->setPortOpen(false);
    }
}

void TForm1::U_PortChange()
{
    PortNumber = static_cast<quint8>(ui->U_Port->currentIndex() + 1);
    ApplyPortSettings();
}

void TForm1::U_BondChange()
{
    BaudText = selectedItemText(ui->U_Bond);
    ApplyPortSettings();
}

void TForm1::U_CheckChange()
{
    ParityText = selectedItemText(ui->U_Check);
    ApplyPortSettings();
}

void TForm1::U_DataChange()
{
    DataBitsText = selectedItemText(ui->U_Data);
    ApplyPortSettings();
}

void TForm1::U_StopChange()
{
    StopBitsText = selectedItemText(ui->U_Stop);
    ApplyPortSettings();
}

// ---- Window commands -----------------------------------------------------

void TForm1::FrontShowClick()
{
    StayOnTop = !StayOnTop;
    ui->FrontShow->setCaption(StayOnTop ? u"OFF"_s : u"TOP"_s);
    setStaysOnTop(this, StayOnTop);
    if (Form2)
        setStaysOnTop(Form2, StayOnTop);
}

void TForm1::Close_UartClick()
{
    close();
}

void TForm1::Label11Click()
{
    Desktop::instance().openUrl(QUrl(QStringLiteral(KERVALO_UPGRADE_URL)));
}

void TForm1::Label12Click()
{
    if (!Form2)
        return;
    Form2->showAbout();
    Form2->ui->Label1->setText(ui->Label10->text());
}
