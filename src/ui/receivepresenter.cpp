/*
 * Ties the receive controls and the display's menu actions to a Receiver: a click becomes a call
 * on the receiver or its capture, and each receiver timeout becomes a tick. State comes back the
 * other way, through signals that lead to the show functions, which read the receiver afresh and
 * set check marks, texts and the capture marker. Saving and capturing first get their file from a
 * dialog, and a cancelled dialog ends the action with nothing written. What is kept here is little
 * more than the actions themselves and whether a save target has been chosen. The tool tip of the
 * display is built from the same receiver state at the moment it is asked for.
 */
#include "receivepresenter.h"

#include "capture/capturefile.h"
#include "capture/capturesink.h"
#include "capturemarker.h"
#include "desktop.h"
#include "eventguard.h"
#include "filedialog.h"
#include "receive/receivefile.h"
#include "receive/receiver.h"
#include "ui_tform1.h"

#include <QAction>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

ReceivePresenter::ReceivePresenter(Ui::TForm1 &ui, Receiver &receiver, FileDialog &saveDialog,
                                   FileDialog &captureDialog, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_receiver(receiver)
    , m_saveDialog(saveDialog)
    , m_captureDialog(captureDialog)
    , m_window(window)
{
    m_ui.DISPLAY->setArea(&m_receiver.area());
    // Made without a text: showCaptureState() gives it one, since it reads as start or stop
    // depending on the capture.
    m_captureAction = new QAction(this);
    m_stampedCaptureAction = new QAction(u"开始记录(带时间)(&M)…"_s, this);
    m_lineMarksSeparator = new QAction(this);
    m_lineMarksSeparator->setSeparator(true);
    m_timestampsAction = new QAction(u"显示时间(&S)"_s, this);
    m_timestampsAction->setCheckable(true);
    m_frameGapAction = new QAction(u"按间隔分行(&G)…"_s, this);
    m_frameGapAction->setCheckable(true);
    m_echoSentAction = new QAction(u"显示发送数据(&E)"_s, this);
    m_echoSentAction->setCheckable(true);
    m_historySeparator = new QAction(this);
    m_historySeparator->setSeparator(true);
    m_historyAction = new QAction(u"会话记录(&H)…"_s, this);
    m_historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_historyAction->setShortcutContext(Qt::WindowShortcut);
    // A window shortcut works only for an action that belongs to a widget of that window; being in
    // the context menu alone would not make Ctrl+H reliable.
    window->addAction(m_historyAction);
    // actions() lists the member pointers as they are now, so every action must have been created
    // before this.
    m_ui.DISPLAY->setMenuActions(actions());
    m_captureMarker = new CaptureMarker(m_ui.DISPLAY->viewport());
    m_ui.DISPLAY->installEventFilter(this);
    // The receiver may already have settings, and signals tell only of later changes, so the first
    // state is read here.
    showCaptureState();
    showLineMarks();
    showEchoSent();
    wireEvents();
}

ReceivePresenter::~ReceivePresenter()
{
    // The display is not owned here and may live on, so it must let go of the receiver's area.
    m_ui.DISPLAY->setArea(nullptr);
}

QList<QAction *> ReceivePresenter::actions() const
{
    return { m_captureAction,  m_stampedCaptureAction, m_lineMarksSeparator, m_timestampsAction,
             m_frameGapAction, m_echoSentAction,       m_historySeparator,   m_historyAction };
}

void ReceivePresenter::wireEvents()
{
    // Handlers take no arguments, so the checked flag that clicked and triggered carry is dropped;
    // each handler reads the state it needs from the widget or the receiver.
    const auto on = [this](auto *sender, auto signal, void (ReceivePresenter::*handler)()) {
        connectGuarded(sender, signal, this, handler);
    };
    on(&m_receiver.timer(), &QTimer::timeout, &ReceivePresenter::Timer1Timer);
    on(m_ui.T_Clear, &QPushButton::clicked, &ReceivePresenter::T_ClearClick);
    on(m_ui.T_Stop, &QPushButton::clicked, &ReceivePresenter::T_StopClick);
    on(m_ui.T_AutoClear, &QCheckBox::clicked, &ReceivePresenter::T_AutoClearClick);
    on(m_ui.T_TypeSet, &QCheckBox::clicked, &ReceivePresenter::T_TypeSetClick);
    on(m_ui.T_Type_Hex, &QRadioButton::clicked, &ReceivePresenter::T_Type_HexClick);
    on(m_ui.T_Type_Dec, &QRadioButton::clicked, &ReceivePresenter::T_Type_DecClick);
    on(m_ui.T_Save, &QPushButton::clicked, &ReceivePresenter::T_SaveClick);
    on(m_ui.T_SaveAs, &QPushButton::clicked, &ReceivePresenter::T_SaveAsClick);
    on(m_captureAction, &QAction::triggered, &ReceivePresenter::StartCaptureClick);
    on(m_stampedCaptureAction, &QAction::triggered, &ReceivePresenter::StartStampedCaptureClick);
    on(m_timestampsAction, &QAction::triggered, &ReceivePresenter::TimestampsClick);
    on(m_frameGapAction, &QAction::triggered, &ReceivePresenter::FrameGapClick);
    on(m_echoSentAction, &QAction::triggered, &ReceivePresenter::EchoSentClick);

    Capture &capture = m_receiver.capture();
    connect(&capture, &Capture::started, this, &ReceivePresenter::showCaptureState);
    connect(&capture, &Capture::stopped, this, &ReceivePresenter::showCaptureState);
    connect(&m_receiver, &Receiver::lineMarksChanged, this, &ReceivePresenter::showLineMarks);
    connect(&m_receiver, &Receiver::echoSentChanged, this, &ReceivePresenter::showEchoSent);
    // Queued: a failure may be found inside a receive tick, which the box's
    // own event loop must not run again.
    connect(&capture, &Capture::failed, this, &showSystemError, Qt::QueuedConnection);
}

// ---- The display -------------------------------------------------------------

void ReceivePresenter::Timer1Timer()
{
    m_receiver.tick();
}

void ReceivePresenter::T_AutoClearClick()
{
    m_receiver.setAutoClear(m_ui.T_AutoClear->isChecked());
}

void ReceivePresenter::T_ClearClick()
{
    m_receiver.clear();
}

void ReceivePresenter::T_StopClick()
{
    // The button's text names what the next click does: once the display is off it offers to go
    // on.
    m_receiver.setDisplayOn(!m_receiver.displayOn());
    m_ui.T_Stop->setText(m_receiver.displayOn() ? u"停止显示"_s : u"继续显示"_s);
}

DisplayRules::Mode ReceivePresenter::displayModeFromControls() const
{
    using Mode = DisplayRules::Mode;
    // The radio buttons count only while T_TypeSet is checked. Dec is the fallback, so a mode
    // results even if neither radio button is checked.
    if (!m_ui.T_TypeSet->isChecked())
        return Mode::Text;
    return m_ui.T_Type_Hex->isChecked() ? Mode::Hex : Mode::Dec;
}

void ReceivePresenter::T_TypeSetClick()
{
    const bool formatted = m_ui.T_TypeSet->isChecked();
    // Disabling a radio button leaves its check alone, so switching formatting off and on again
    // returns to the same Hex or Dec mode.
    m_ui.T_Type_Hex->setEnabled(formatted);
    m_ui.T_Type_Dec->setEnabled(formatted);
    m_receiver.setDisplayMode(displayModeFromControls());
}

void ReceivePresenter::T_Type_HexClick()
{
    m_receiver.setDisplayMode(displayModeFromControls());
}

void ReceivePresenter::T_Type_DecClick()
{
    m_receiver.setDisplayMode(displayModeFromControls());
}

void ReceivePresenter::T_SaveClick()
{
    // Only the first save asks. Cancelling leaves the flag unset, so the next click asks again.
    if (!SaveTargetChosen) {
        if (!m_saveDialog.execute(m_window))
            return;
        SaveTargetChosen = true;
    }
    saveReceiveArea();
}

void ReceivePresenter::T_SaveAsClick()
{
    if (!m_saveDialog.execute(m_window))
        return;
    // From here on T_Save also writes to the file chosen here, without a dialog.
    SaveTargetChosen = true;
    saveReceiveArea();
}

void ReceivePresenter::saveReceiveArea()
{
    ReceiveFile::write(m_saveDialog.fileName(), m_receiver.area().lines());
}

// ---- Capture -----------------------------------------------------------------

void ReceivePresenter::StartCaptureClick()
{
    Capture &capture = m_receiver.capture();
    // One action both starts and stops. The stamped action needs no such branch, as it is disabled
    // while a capture runs.
    if (capture.isRunning()) {
        capture.stop();
        return;
    }
    startChosenCapture(Capture::Form::Raw);
}

void ReceivePresenter::StartStampedCaptureClick()
{
    startChosenCapture(Capture::Form::Stamped);
}

void ReceivePresenter::startChosenCapture(Capture::Form form)
{
    if (!m_captureDialog.execute(m_window))
        return;
    const QString fileName = m_captureDialog.fileName();
    // The dialog does not ask (DontConfirmOverwrite): this is the one question.
    // A path that takes no capture is refused before it.
    const CaptureFile::Target asked = CaptureFile::look(fileName);
    if (asked.exists
        && !Desktop::instance().question(
            m_window, u"开始记录"_s,
            u"%1 已存在。\n要替换它吗?"_s.arg(QDir::toNativeSeparators(fileName))))
        return;
    // The target as it was looked at before the question goes along, so that start() knows which
    // state of the file the answer was about.
    m_receiver.capture().start(fileName, form, asked);
}

void ReceivePresenter::startCapture(const QString &fileName, Capture::Form form)
{
    m_receiver.capture().start(fileName, form);
}

void ReceivePresenter::startCapture(std::unique_ptr<CaptureSink> file, const QString &fileName,
                                    Capture::Form form)
{
    // Ownership of the sink passes to the capture; the pointer is empty afterwards.
    m_receiver.capture().start(std::move(file), fileName, form);
}

void ReceivePresenter::showCaptureState()
{
    // Asked of the capture rather than taken from a signal, so the constructor, started and
    // stopped can all share this function.
    const bool running = m_receiver.capture().isRunning();
    m_captureAction->setText(running ? u"停止记录(&L)"_s : u"开始记录(&L)…"_s);
    m_stampedCaptureAction->setEnabled(!running);
    m_captureMarker->setVisible(running);
}

QString ReceivePresenter::captureToolTip() const
{
    const Capture &capture = m_receiver.capture();
    if (!capture.isRunning())
        return {};
    return u"正在记录到 %1\n已记录 %2 字节"_s.arg(QDir::toNativeSeparators(capture.fileName()))
        .arg(capture.bytesCaptured());
}

// ---- Lines of the receive area -----------------------------------------------

void ReceivePresenter::TimestampsClick()
{
    // Toggled from the receiver's value, not from the action's check mark, which Qt has already
    // flipped by now.
    m_receiver.setTimestamps(!m_receiver.lineMarks().timestamps);
    showLineMarks();
}

void ReceivePresenter::FrameGapClick()
{
    using namespace std::chrono_literals;
    // A checked item turns the cut off; Qt has already toggled the check
    // mark, which showLineMarks() puts back in step whatever happens.
    if (m_receiver.lineMarks().frameGap.count() > 0)
        m_receiver.setFrameGap(0ms);
    else
        askFrameGap();
    showLineMarks();
}

void ReceivePresenter::askFrameGap()
{
    const auto text = Desktop::instance().askText(
        m_window, u"按间隔分行"_s,
        u"线路静默多少毫秒后另起一行(%1 到 %2):"_s.arg(LineMarks::kMinFrameGap.count())
            .arg(LineMarks::kMaxFrameGap.count()),
        QString::number(LineMarks::kDefaultFrameGap.count()));
    // No answer leaves the gap at 0, and the caller then unchecks the item that the click had
    // checked.
    if (!text)
        return;
    // Text that does not parse changes no setting: the message shows the allowed range, and the
    // user has to choose the menu item again to retry.
    if (const auto gap = LineMarks::parseFrameGap(*text)) {
        m_receiver.setFrameGap(*gap);
        return;
    }
    Desktop::instance().message(
        m_window, u"按间隔分行"_s,
        u"“%1”不是有效的间隔:请输入 %2 到 %3 之间的整数毫秒数。"_s.arg(*text)
            .arg(LineMarks::kMinFrameGap.count())
            .arg(LineMarks::kMaxFrameGap.count()),
        Desktop::Icon::Error);
}

void ReceivePresenter::showLineMarks()
{
    const LineMarks &marks = m_receiver.lineMarks();
    // setChecked() emits toggled but not triggered, so updating the marks here cannot run the
    // click handlers again.
    m_timestampsAction->setChecked(marks.timestamps);
    m_frameGapAction->setChecked(marks.frameGap.count() > 0);
}

void ReceivePresenter::EchoSentClick()
{
    m_receiver.setEchoSent(!m_receiver.echoSent());
    showEchoSent();
}

void ReceivePresenter::showEchoSent()
{
    m_echoSentAction->setChecked(m_receiver.echoSent());
}

QString ReceivePresenter::receiveToolTip() const
{
    QStringList lines;
    if (const QString capture = captureToolTip(); !capture.isEmpty())
        lines << capture;
    const LineMarks &marks = m_receiver.lineMarks();
    if (marks.timestamps)
        lines << u"显示时间"_s;
    if (marks.frameGap.count() > 0)
        lines << u"按间隔分行: %1 毫秒"_s.arg(marks.frameGap.count());
    if (m_receiver.echoSent())
        lines << u"显示发送数据"_s;
    // With a 20 ms gap and echo on but no capture or timestamps, this gives two lines. With
    // everything off it is empty, which eventFilter() takes as no tip.
    return lines.join(u'\n');
}

bool ReceivePresenter::eventFilter(QObject *watched, QEvent *event)
{
    // Worked out when asked for: the count of captured bytes changes at line rate.
    if (watched != m_ui.DISPLAY || event->type() != QEvent::ToolTip)
        return false;
    const QString text = receiveToolTip();
    if (text.isEmpty())
        return false;
    // The cast holds because Qt delivers ToolTip events as QHelpEvent, and the type was checked
    // above.
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text, m_ui.DISPLAY);
    // Ends the event here, so the display does not handle it as well; the false returns above let
    // it through.
    return true;
}
