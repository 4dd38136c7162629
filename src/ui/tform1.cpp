#include "tform1.h"

#include "capturemarker.h"
#include "eventguard.h"
#include "sendprogressline.h"
#include "serial/linechoices.h"
#include "serial/systemserialport.h"
#include "style.h"
#include "tform2.h"
#include "ui_tform1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSystemError = u"系统错误"_s;
// What COM1 is under --demo: no device of the machine.
const QString kDemoLine = u"演示线路(--demo): 本次运行专用的回环, 发出的每个字节都会原样返回"_s;
const QString kNoControlLines = u"该设备没有控制信号线"_s;

// A device's path and what the system knows of the adapter, a line each.
QString deviceDescription(const PortDevice &device)
{
    if (device.path.isEmpty())
        return {};
    QStringList lines { device.path };
    if (!device.description.isEmpty())
        lines << device.description;
    if (!device.manufacturer.isEmpty())
        lines << u"制造商: %1"_s.arg(device.manufacturer);
    if (!device.serialNumber.isEmpty())
        lines << u"序列号: %1"_s.arg(device.serialNumber);
    return lines.join(u'\n');
}

// Leaves a combo box with no item selected while its field shows text.
void showUnselected(QComboBox *box, const QString &text)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Selects the item that reads text, without a change event.
void showSelected(QComboBox *box, const QString &text)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findText(text));
}

} // namespace

TForm1::TForm1(SerialPort *port, const StartOptions &start, QWidget *parent)
    : QWidget(parent)
    , SaveDialog1(FileDialog::Mode::Save, u"Text File(*.txt)|*.txt"_s, u"txt"_s, u"RXData"_s)
    , OpenDialog1(FileDialog::Mode::Open, u"Text Files(*.txt)|*.txt"_s)
    , CaptureDialog(FileDialog::Mode::Save, u"Log File(*.log)|*.log|All Files(*)|*"_s, u"log"_s,
                    u"RXCapture"_s)
    , BinaryDialog(FileDialog::Mode::Open, u"All Files(*)|*"_s)
    , m_start(start)
    , m_ui(std::make_unique<Ui::TForm1>())
    , m_session(port ? port : new SystemSerialPort)
    , m_receiver(m_session)
    , m_send(m_session, m_counters)
{
    m_ui->setupUi(this);
    Style::applyClassicFont(this);
    setMinimumSize(687, 429);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    m_ui->U_Bond->setCurrentIndex(6);
    m_ui->U_Stop->setCurrentIndex(0);
    showUnselected(m_ui->U_Port, u"COM1"_s);
    showUnselected(m_ui->U_Check, u"NONE"_s);
    showUnselected(m_ui->U_Data, u"8"_s);
    m_ui->DISPLAY->setArea(&m_receiver.area());
    m_send.setTextSource([this] { return m_ui->Send_Box->toPlainText(); });
    m_captureAction = new QAction(this);
    m_stampedCaptureAction = new QAction(u"开始记录(带时间)…"_s, this);
    auto *lineMarksSeparator = new QAction(this);
    lineMarksSeparator->setSeparator(true);
    m_timestampsAction = new QAction(u"显示时间(&S)"_s, this);
    m_timestampsAction->setCheckable(true);
    m_frameGapAction = new QAction(u"按间隔分行(&G)…"_s, this);
    m_frameGapAction->setCheckable(true);
    m_ui->DISPLAY->setMenuActions({ m_captureAction, m_stampedCaptureAction, lineMarksSeparator,
                                    m_timestampsAction, m_frameGapAction });
    m_captureMarker = new CaptureMarker(m_ui->DISPLAY->viewport());
    buildSendMenu();
    showCaptureState();
    showLineMarks();
    m_sendProgressLine = new SendProgressLine(m_ui->Send_Box, m_ui->Send_Box->viewport());
    m_dtrAction = new QAction(u"DTR(&D)"_s, this);
    m_rtsAction = new QAction(u"RTS(&R)"_s, this);
    m_breakAction = new QAction(u"发送中断信号(&B)"_s, this);
    m_dtrAction->setCheckable(true);
    m_rtsAction->setCheckable(true);
    auto *inputs = new QAction(this);
    inputs->setSeparator(true);
    for (const QString &name : { u"CTS"_s, u"DSR"_s, u"DCD"_s, u"RI"_s })
        m_modemActions << new QAction(name, this);
    for (QWidget *widget :
         { static_cast<QWidget *>(m_ui->U_Status), static_cast<QWidget *>(m_ui->U_OPEN) }) {
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
        widget->addActions({ m_dtrAction, m_rtsAction, m_breakAction, inputs });
        widget->addActions(m_modemActions);
    }
    const QList<QObject *> withToolTips { m_ui->DISPLAY,   m_ui->RXCount,        m_ui->U_Status,
                                          m_ui->U_Port,    m_ui->U_Port->view(), m_ui->U_OPEN,
                                          m_ui->Send_Files };
    for (QObject *watched : withToolTips)
        watched->installEventFilter(this);

    qApp->installEventFilter(new ShiftF10Menus(this));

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
    m_session.port().disconnect(this);
    m_ui->DISPLAY->setArea(nullptr);
}

template<typename Sender, typename Signal>
void TForm1::on(Sender *sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::wireEvents()
{
    on(m_ui->U_Port, &CompletingComboBox::changed, &TForm1::U_PortChange);
    on(m_ui->U_Bond, &CompletingComboBox::changed, &TForm1::U_BondChange);
    on(m_ui->U_Check, &CompletingComboBox::changed, &TForm1::U_CheckChange);
    on(m_ui->U_Data, &CompletingComboBox::changed, &TForm1::U_DataChange);
    on(m_ui->U_Stop, &CompletingComboBox::changed, &TForm1::U_StopChange);
    on(m_ui->U_OPEN, &QPushButton::clicked, &TForm1::U_OPENClick);
    on(m_dtrAction, &QAction::triggered, &TForm1::DTRClick);
    on(m_rtsAction, &QAction::triggered, &TForm1::RTSClick);
    on(m_breakAction, &QAction::triggered, &TForm1::BreakClick);

    on(&Timer1(), &QTimer::timeout, &TForm1::Timer1Timer);
    on(&MSComm1(), &SerialPort::comm, &TForm1::MSComm1Comm);
    on(m_ui->ClearTXRX, &QPushButton::clicked, &TForm1::ClearTXRXClick);
    on(m_ui->T_Clear, &QPushButton::clicked, &TForm1::T_ClearClick);
    on(m_ui->T_Stop, &QPushButton::clicked, &TForm1::T_StopClick);
    on(m_ui->T_AutoClear, &QCheckBox::clicked, &TForm1::T_AutoClearClick);
    on(m_ui->T_TypeSet, &QCheckBox::clicked, &TForm1::T_TypeSetClick);
    on(m_ui->T_Type_Hex, &QRadioButton::clicked, &TForm1::T_Type_HexClick);
    on(m_ui->T_Type_Dec, &QRadioButton::clicked, &TForm1::T_Type_DecClick);
    on(m_ui->T_Save, &QPushButton::clicked, &TForm1::T_SaveClick);
    on(m_ui->T_SaveAs, &QPushButton::clicked, &TForm1::T_SaveAsClick);

    on(m_ui->Send_Button, &QPushButton::clicked, &TForm1::Send_ButtonClick);
    on(m_ui->Dec_Send, &QCheckBox::clicked, &TForm1::Dec_SendClick);
    on(m_ui->Auto_Send, &QCheckBox::clicked, &TForm1::Auto_SendClick);
    on(m_ui->AutoSend_Time, &QLineEdit::textChanged, &TForm1::AutoSend_TimeChange);
    on(&Timer2(), &QTimer::timeout, &TForm1::Timer2Timer);
    on(m_ui->S_Clear, &QPushButton::clicked, &TForm1::S_ClearClick);
    on(m_ui->Send_Box, &QPlainTextEdit::textChanged, &TForm1::Send_BoxChange);
    on(m_ui->Open_Filse, &QPushButton::clicked, &TForm1::Open_FilseClick);
    on(m_ui->Send_Files, &QPushButton::clicked, &TForm1::Send_FilesClick);

    on(m_hexSendAction, &QAction::triggered, &TForm1::HexSendClick);
    connect(m_lineEndings, &QActionGroup::triggered, this,
            [this](QAction *chosen) { guarded([&] { LineEndingClick(chosen); }); });
    connect(m_recentMenu, &QMenu::triggered, this,
            [this](QAction *chosen) { guarded([&] { RecentSendClick(chosen); }); });

    on(m_captureAction, &QAction::triggered, &TForm1::StartCaptureClick);
    on(m_stampedCaptureAction, &QAction::triggered, &TForm1::StartStampedCaptureClick);
    on(m_timestampsAction, &QAction::triggered, &TForm1::TimestampsClick);
    on(m_frameGapAction, &QAction::triggered, &TForm1::FrameGapClick);
    on(m_sendBinaryFileAction, &QAction::triggered, &TForm1::SendBinaryFileClick);

    on(m_ui->FrontShow, &Panel::clicked, &TForm1::FrontShowClick);
    on(m_ui->Close_Uart, &QPushButton::clicked, &TForm1::Close_UartClick);
    on(m_ui->Label11, &ClickLabel::clicked, &TForm1::Label11Click);
    on(m_ui->Label12, &ClickLabel::clicked, &TForm1::Label12Click);

    // What the controllers announce.
    connect(&m_session, &PortSession::stateChanged, this, &TForm1::showPortState);
    connect(&m_session, &PortSession::lineSignalsChanged, this, &TForm1::showLineSignals);
    connect(&m_session, &PortSession::refused, this,
            [](const QString &text) { showExpected(kSystemError, text); });
    connect(&m_send, &SendController::modeChanged, this, &TForm1::showSendMode);
    connect(&m_send, &SendController::formatChanged, this, &TForm1::showSendFormat);
    connect(&m_send, &SendController::recentSendsChanged, this, &TForm1::showRecentSends);
    connect(&m_send, &SendController::progressChanged, this, &TForm1::showSendProgress);
    connect(&m_send, &SendController::expectedFailure, this, &showExpected);
    connect(&m_send, &SendController::unexpectedFailure, this, &showUnexpected);
    connect(&m_counters, &TrafficCounters::rxChanged, this, &TForm1::showRxCount);
    connect(&m_counters, &TrafficCounters::txChanged, this, &TForm1::showTxCount);
    Capture &capture = m_receiver.capture();
    connect(&capture, &Capture::started, this, &TForm1::showCaptureState);
    connect(&capture, &Capture::stopped, this, &TForm1::showCaptureState);
    connect(&m_receiver, &Receiver::lineMarksChanged, this, &TForm1::showLineMarks);
    // Queued: a failure may be found inside a receive tick, which the box's
    // own event loop must not run again.
    connect(
        &capture, &Capture::failed, this,
        [](const QString &text) { showExpected(kSystemError, text); }, Qt::QueuedConnection);
}

void TForm1::FormCreate()
{
    m_session.configure();
    presetPortSettings();
    m_session.lineSignals().setDtr(m_start.dtr);
    m_session.lineSignals().setRts(m_start.rts);
    // Before the port opens, so that the first line already has them.
    m_receiver.setTimestamps(m_start.timestamps);
    m_receiver.setFrameGap(m_start.frameGap);
    ApplyPortSettings();
    m_ui->T_Type_Hex->setChecked(true);
    T_Type_HexClick();
    m_ui->T_AutoClear->setChecked(true);
    T_AutoClearClick();
    m_ui->T_Type_Hex->setEnabled(false);
    m_ui->T_Type_Dec->setEnabled(false);
    m_ui->Send_Files->setEnabled(false);
    m_ui->Label10->setText(u"Quenmark制作V1.5        "_s);
    setWindowTitle(m_ui->Label10->text());
    setSendAreaText(QString());
    m_receiver.clear();
    m_ui->AutoSend_Time->setText(QString::number(1000));
    m_receiver.setDisplayMode(DisplayRules::Mode::Text);
}

// ---- Port settings -------------------------------------------------------

namespace {

QString selectedItemText(const QComboBox *box)
{
    return box->currentIndex() < 0 ? QString() : box->itemText(box->currentIndex());
}

} // namespace

void TForm1::presetPortSettings()
{
    // The command line's choices (or the defaults), shown as the start shows
    // its own: baud rate and stop bits selected, the others as text.
    const LineSettings &line = m_start.line;
    m_session.preset(m_start.comPort, line);
    showUnselected(m_ui->U_Port, u"COM%1"_s.arg(m_start.comPort));
    showSelected(m_ui->U_Bond, QString::number(line.baud));
    showUnselected(m_ui->U_Check, LineChoices::parityName(line.parity));
    showUnselected(m_ui->U_Data, QString::number(line.dataBits));
    showSelected(m_ui->U_Stop, QString::number(line.stopBits));
}

void TForm1::ApplyPortSettings()
{
    m_session.apply();
}

void TForm1::showPortState(PortState state)
{
    switch (state) {
    case PortState::Closed:
        m_ui->U_Status->setFill(Style::kLampOff);
        m_ui->U_OPEN->setText(u"打开串口"_s);
        break;
    case PortState::Open:
        m_ui->U_Status->setFill(Style::kLampOn);
        m_ui->U_OPEN->setText(u"关闭串口"_s);
        break;
    case PortState::Missing:
        // Still wanted: pressing U_OPEN stops waiting and closes.
        m_ui->U_Status->setFill(Style::kLampMissing);
        m_ui->U_OPEN->setText(u"关闭串口"_s);
        break;
    }
}

QString TForm1::portToolTip() const
{
    if (m_start.demo && m_session.portNumber() == 1) {
        const bool open = m_session.state() != PortState::Closed;
        return u"%1\n%2"_s.arg(open ? u"COM1 已打开"_s : u"COM1"_s, kDemoLine);
    }
    switch (m_session.state()) {
    case PortState::Closed:
        return {};
    case PortState::Missing:
        // A pseudo-terminal's number goes to the next pair made: never taken back.
        if (MSComm1().lostForGood())
            return u"%1,不会自动重新打开;按“关闭串口”再按“打开串口”可重新打开"_s.arg(
                m_session.missingText());
        return m_session.missingText();
    case PortState::Open:
        break;
    }
    if (!MSComm1().portOpen())
        return {};
    const QString device = MSComm1().devicePath();
    const QList<PortDevice> devices = MSComm1().portDevices();
    QString text = u"%1 已打开"_s.arg(m_session.portName());
    for (const PortDevice &d : devices) {
        if (d.path == device) {
            text += u'\n' + deviceDescription(d);
            break;
        }
    }
    return text + u'\n' + lineSignalsText(m_session.lineSignals().modemLines());
}

QString TForm1::lineSignalsText(const std::optional<ModemLines> &inputs) const
{
    if (!MSComm1().portOpen())
        return {};
    if (!inputs)
        return kNoControlLines;
    const auto level = [](bool high) {
        return high ? u"高"_s : u"低"_s;
    };
    return u"CTS %1  DSR %2  DCD %3  RI %4"_s.arg(level(inputs->cts), level(inputs->dsr),
                                                  level(inputs->dcd), level(inputs->ri));
}

void TForm1::showLineSignals()
{
    const std::optional<ModemLines> inputs = m_session.lineSignals().modemLines();
    const bool open = MSComm1().portOpen();
    // Without control lines nothing here does anything; chosen DTR and RTS
    // still hold for the next device.
    const bool lines = !open || inputs.has_value();
    const QString noLines = lines ? QString() : kNoControlLines;
    const ControlLines &outputs = m_session.lineSignals().controlLines();
    m_dtrAction->setChecked(outputs.dtr);
    m_rtsAction->setChecked(outputs.rts);
    for (QAction *action : { m_dtrAction, m_rtsAction }) {
        action->setEnabled(lines);
        action->setToolTip(noLines);
    }
    m_breakAction->setEnabled(open && inputs && !m_session.lineSignals().breakRunning());
    m_breakAction->setToolTip(open ? noLines : u"串口未打开"_s);
    const bool levels[] = { inputs && inputs->cts, inputs && inputs->dsr, inputs && inputs->dcd,
                            inputs && inputs->ri };
    for (qsizetype i = 0; i < m_modemActions.size(); ++i) {
        QAction *action = m_modemActions[i];
        const QString name = action->text().section(u' ', 0, 0);
        action->setText(inputs ? u"%1 %2"_s.arg(name, levels[i] ? u"高"_s : u"低"_s) : name);
        action->setEnabled(false);
        action->setToolTip(noLines);
    }
    if (QToolTip::isVisible() && QToolTip::text() == m_lampTip) {
        m_lampTip = portToolTip();
        QToolTip::showText(m_lampTipAt, m_lampTip, m_ui->U_Status);
    }
}

void TForm1::showLineMenu(QWidget *widget, const QPoint &globalPos)
{
    showLineSignals();
    QMenu menu(widget);
    menu.addActions(widget->actions());
    menu.setToolTipsVisible(true);
    m_session.lineSignals().watchModemLines([] { return true; });
    menu.exec(globalPos);
    m_session.lineSignals().watchModemLines({});
}

void TForm1::showPortDevices()
{
    // Worked out afresh each time the list opens: adapters come and go.
    const QList<PortDevice> devices = MSComm1().portDevices();
    for (int i = 0; i < m_ui->U_Port->count(); ++i) {
        const PortDevice device = i < devices.size() ? devices[i] : PortDevice();
        QString description = deviceDescription(device);
        if (i == 0 && m_start.demo)
            description = u"%1\n%2"_s.arg(device.path, kDemoLine);
        m_ui->U_Port->setItemData(i, description, Qt::ToolTipRole);
    }
}

void TForm1::U_OPENClick()
{
    m_session.toggleWanted();
}

void TForm1::DTRClick()
{
    m_session.lineSignals().setDtr(!m_session.lineSignals().controlLines().dtr);
}

void TForm1::RTSClick()
{
    m_session.lineSignals().setRts(!m_session.lineSignals().controlLines().rts);
}

void TForm1::BreakClick()
{
    m_session.lineSignals().sendBreak();
}

void TForm1::U_PortChange()
{
    m_session.choosePort(static_cast<quint8>(m_ui->U_Port->currentIndex() + 1));
}

void TForm1::U_BondChange()
{
    m_session.chooseBaud(selectedItemText(m_ui->U_Bond));
}

void TForm1::U_CheckChange()
{
    m_session.chooseParity(selectedItemText(m_ui->U_Check));
}

void TForm1::U_DataChange()
{
    m_session.chooseDataBits(selectedItemText(m_ui->U_Data));
}

void TForm1::U_StopChange()
{
    m_session.chooseStopBits(selectedItemText(m_ui->U_Stop));
}

// ---- Tooltips ------------------------------------------------------------

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == static_cast<QObject *>(m_ui->U_Port->view()) && event->type() == QEvent::Show)
        showPortDevices();
    const bool lineMenu = watched == static_cast<QObject *>(m_ui->U_Status)
        || watched == static_cast<QObject *>(m_ui->U_OPEN);
    if (lineMenu && event->type() == QEvent::ContextMenu) {
        guarded([&] {
            showLineMenu(static_cast<QWidget *>(watched),
                         static_cast<QContextMenuEvent *>(event)->globalPos());
        });
        return true;
    }
    if (watched == static_cast<QObject *>(m_ui->U_OPEN))
        return QWidget::eventFilter(watched, event);
    // Tooltips worked out when asked for: counts change at line rate, and
    // asking the system for its devices is slow.
    if (event->type() == QEvent::ToolTip) {
        const bool port = watched == static_cast<QObject *>(m_ui->U_Status)
            || watched == static_cast<QObject *>(m_ui->U_Port);
        const bool send = watched == static_cast<QObject *>(m_ui->Send_Files);
        const QString text = port                              ? portToolTip()
            : send                                             ? m_send.progress().text()
            : watched == static_cast<QObject *>(m_ui->DISPLAY) ? receiveToolTip()
                                                               : captureToolTip();
        if (!text.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text,
                               static_cast<QWidget *>(watched));
            // A change of an input shows in the lamp's tooltip while it is up.
            if (watched == static_cast<QObject *>(m_ui->U_Status)) {
                m_lampTip = text;
                m_lampTipAt = static_cast<QHelpEvent *>(event)->globalPos();
                m_session.lineSignals().watchModemLines(
                    [this] { return QToolTip::isVisible() && QToolTip::text() == m_lampTip; });
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Window commands -----------------------------------------------------

namespace {

// QWidget::setWindowFlag would recreate a native window, which a window
// manager may place anew and take the focus from. The QWindow changes the
// stacking of the window it has in place (on X11 a _NET_WM_STATE request);
// the widget's own flags only follow, and one not created yet takes them
// when it is.
void setStaysOnTop(QWidget *window, bool onTop)
{
    Qt::WindowFlags flags = window->windowFlags();
    window->overrideWindowFlags(flags.setFlag(Qt::WindowStaysOnTopHint, onTop));
    if (QWindow *handle = window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

} // namespace

void TForm1::FrontShowClick()
{
    StayOnTop = !StayOnTop;
    m_ui->FrontShow->setCaption(StayOnTop ? u"OFF"_s : u"TOP"_s);
    setStaysOnTop(this, StayOnTop);
    if (m_about)
        setStaysOnTop(m_about, StayOnTop);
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
    if (!m_about)
        return;
    m_about->showAbout();
    m_about->setTitle(m_ui->Label10->text());
}
