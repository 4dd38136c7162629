#include "tform1.h"

#include "core/countertext.h"
#include "desktop.h"
#include "eventguard.h"
#include "quicksend/quicksendfile.h"
#include "serial/systemserialport.h"
#include "style.h"
#include "tform2.h"
#include "ui_tform1.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QUrl>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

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

    m_portPresenter = std::make_unique<PortPresenter>(*m_ui, m_session, m_start.demo, this);
    m_receivePresenter = std::make_unique<ReceivePresenter>(*m_ui, m_receiver, SaveDialog1,
                                                            CaptureDialog, this, this);
    m_sendPresenter =
        std::make_unique<SendPresenter>(*m_ui, m_send, OpenDialog1, BinaryDialog, this, this);
    m_quickSendPresenter = std::make_unique<QuickSendPresenter>(m_send, m_receiver, m_session, this,
                                                                QuickSendFile::defaultPath(), this);
    connect(m_sendPresenter->quickSendAction(), &QAction::triggered, m_quickSendPresenter.get(),
            &QuickSendPresenter::showQuickSend);
    qApp->installEventFilter(new ShiftF10Menus(this));
    m_history = std::make_unique<SessionHistory>(m_receiver, m_send);
    connect(m_receivePresenter->historyAction(), &QAction::triggered, this,
            [this] { guarded([this] { m_history->open(); }); });
    buildMenuBar();
    // The client area keeps its size below the bar.
    setMinimumSize(687, 429 + menuBarHeight());
    resize(minimumSize());
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    wireEvents();
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Controls going away may still raise events (a focused combo box reports
    // editing finished); no handler may run on a half-destroyed window. The
    // presenters go first, and their connections with them.
    const auto children = findChildren<QObject *>();
    for (QObject *child : children)
        child->disconnect(this);
    m_session.port().disconnect(this);
}

void TForm1::wireEvents()
{
    const auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connectGuarded(sender, signal, this, handler);
    };
    on(&MSComm1(), &SerialPort::comm, &TForm1::MSComm1Comm);
    on(m_ui->ClearTXRX, &QPushButton::clicked, &TForm1::ClearTXRXClick);
    on(m_ui->FrontShow, &Panel::clicked, &TForm1::FrontShowClick);
    on(m_ui->Close_Uart, &QPushButton::clicked, &TForm1::Close_UartClick);
    on(m_ui->Label11, &ClickLabel::clicked, &TForm1::Label11Click);
    on(m_ui->Label12, &ClickLabel::clicked, &TForm1::Label12Click);

    connect(&m_counters, &TrafficCounters::rxChanged, this, &TForm1::showRxCount);
    connect(&m_counters, &TrafficCounters::txChanged, this, &TForm1::showTxCount);
    connect(&m_send.files(), &FileSends::lineClaimChanged, this, &TForm1::showLineClaim);
    // A protocol transfer's bytes are not shown, as the replies it takes are not.
    connect(&m_send, &SendController::written, this,
            [this](const QByteArray &bytes, WriteSource source) {
                if (source != WriteSource::Transfer)
                    m_receiver.echo(bytes);
            });
}

void TForm1::FormCreate()
{
    m_session.configure();
    m_portPresenter->preset(m_start.comPort, m_start.line);
    m_session.lineSignals().setDtr(m_start.dtr);
    m_session.lineSignals().setRts(m_start.rts);
    // Before the port opens, so that the first line already has them.
    m_receiver.setTimestamps(m_start.timestamps);
    m_receiver.setFrameGap(m_start.frameGap);
    m_session.apply(); // ApplyPortSettings
    m_ui->T_Type_Hex->setChecked(true);
    T_Type_HexClick();
    m_ui->T_AutoClear->setChecked(true);
    m_receivePresenter->T_AutoClearClick();
    m_ui->T_Type_Hex->setEnabled(false);
    m_ui->T_Type_Dec->setEnabled(false);
    m_ui->Send_Files->setEnabled(false);
    m_ui->Label10->setText(u"Quenmark制作V1.5        "_s);
    setWindowTitle(m_ui->Label10->text());
    m_sendPresenter->setSendAreaText(QString());
    m_receiver.clear();
    m_ui->AutoSend_Time->setText(QString::number(1000));
    m_receiver.setDisplayMode(DisplayRules::Mode::Text);
    applyDisplayAndSend(m_start);
}

// ---- Counters ----------------------------------------------------------------

void TForm1::MSComm1Comm()
{
    // The bytes themselves reach the display through the receiver's own
    // dispatcher; those of a transfer that claims the line are no display event.
    if (!m_receiver.arrivals().isClaimed())
        m_counters.countReceiveEvent();
}

void TForm1::showRxCount(qint32 count)
{
    m_ui->RXCount->setCaption(counterText(u"RX:", static_cast<quint64>(count)));
}

void TForm1::showTxCount(quint64 count)
{
    m_ui->TXCount->setCaption(counterText(u"TX:", count));
}

void TForm1::ClearTXRXClick()
{
    m_counters.clear();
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
    const QUrl url(QStringLiteral(KERVALO_UPGRADE_URL));
    if (!Desktop::instance().openUrl(url))
        Desktop::instance().message(
            this, u"软件升级"_s,
            u"未能打开网页浏览器。请在浏览器中打开升级网址:\n%1"_s.arg(url.toString()),
            Desktop::Icon::None);
}

void TForm1::Label12Click()
{
    if (!m_about)
        return;
    m_about->showAbout();
    m_about->setTitle(m_ui->Label10->text());
}

// ---- Transfers ---------------------------------------------------------------

void TForm1::showLineClaim(bool claimed)
{
    // The capture still records what the transfer takes.
    if (claimed)
        m_receiver.arrivals().claim(
            [this](const QByteArray &bytes) { guarded([&] { m_send.files().incoming(bytes); }); });
    else
        m_receiver.arrivals().release();
    // A transfer runs at the settings it started with.
    for (QWidget *box :
         { static_cast<QWidget *>(m_ui->U_Port), static_cast<QWidget *>(m_ui->U_Bond),
           static_cast<QWidget *>(m_ui->U_Check), static_cast<QWidget *>(m_ui->U_Data),
           static_cast<QWidget *>(m_ui->U_Stop) })
        box->setEnabled(!claimed);
}
