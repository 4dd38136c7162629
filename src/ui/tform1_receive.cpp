// Handlers of the receive side: counters, the receive display and saving.
#include "tform1.h"

#include "capture/capturefile.h"
#include "capture/capturesink.h"
#include "capturemarker.h"
#include "core/countertext.h"
#include "desktop.h"
#include "receive/receivefile.h"
#include "ui_tform1.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

void TForm1::MSComm1Comm()
{
    // One call stands for one comm event, however many bytes wait behind it.
    m_counters.countReceiveEvent();
    // Shown in the wake-up that brought it; Timer1 ticks on only while bytes
    // wait, and a tick takes every byte there is.
    if (!Timer1().isActive())
        Timer1Timer();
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
    // The captions are not set here: showRxCount() and showTxCount() are connected to the
    // counters' change signals.
    m_counters.clear();
}

void TForm1::Timer1Timer()
{
    m_receiver.tick();
}

void TForm1::T_AutoClearClick()
{
    m_receiver.setAutoClear(m_ui->T_AutoClear->isChecked());
}

void TForm1::T_ClearClick()
{
    m_receiver.clear();
}

void TForm1::T_StopClick()
{
    m_receiver.setDisplayOn(!m_receiver.displayOn());
    // The caption names what the next click will do, so it is chosen after the flip, from the
    // receiver's state.
    m_ui->T_Stop->setText(m_receiver.displayOn() ? u"停止显示"_s : u"继续显示"_s);
}

// T_TypeSet decides first: unchecked means text, whichever format button is checked. With it
// checked, T_Type_Hex selects hex and anything else is decimal.
DisplayRules::Mode TForm1::displayModeFromControls() const
{
    using Mode = DisplayRules::Mode;
    if (!m_ui->T_TypeSet->isChecked())
        return Mode::Text;
    return m_ui->T_Type_Hex->isChecked() ? Mode::Hex : Mode::Dec;
}

void TForm1::T_TypeSetClick()
{
    // Disabling the two buttons keeps their check marks, so turning the formatted display on again
    // returns to the format chosen before.
    const bool formatted = m_ui->T_TypeSet->isChecked();
    m_ui->T_Type_Hex->setEnabled(formatted);
    m_ui->T_Type_Dec->setEnabled(formatted);
    m_receiver.setDisplayMode(displayModeFromControls());
}

void TForm1::T_Type_HexClick()
{
    m_receiver.setDisplayMode(displayModeFromControls());
}

void TForm1::T_Type_DecClick()
{
    m_receiver.setDisplayMode(displayModeFromControls());
}

void TForm1::T_SaveClick()
{
    // Only a save with no target yet asks for a file; later ones reuse the dialog's file name. A
    // cancel leaves the flag unset, so the next click asks again.
    if (!SaveTargetChosen) {
        if (!SaveDialog1.execute(this))
            return;
        SaveTargetChosen = true;
    }
    saveReceiveArea();
}

void TForm1::T_SaveAsClick()
{
    // A cancel writes nothing and leaves SaveTargetChosen as it was.
    if (!SaveDialog1.execute(this))
        return;
    SaveTargetChosen = true;
    saveReceiveArea();
}

void TForm1::saveReceiveArea()
{
    ReceiveFile::write(SaveDialog1.fileName(), m_receiver.area().lines());
}

// ---- Capture -------------------------------------------------------------

void TForm1::StartCaptureClick()
{
    // One command both starts and stops. The stop ends whichever form is running, a stamped
    // capture included.
    Capture &capture = m_receiver.capture();
    if (capture.isRunning()) {
        capture.stop();
        return;
    }
    startChosenCapture(Capture::Form::Raw);
}

void TForm1::StartStampedCaptureClick()
{
    // Does not test for a running capture: showCaptureState() disables this command while one
    // runs.
    startChosenCapture(Capture::Form::Stamped);
}

void TForm1::startChosenCapture(Capture::Form form)
{
    if (!CaptureDialog.execute(this))
        return;
    const QString fileName = CaptureDialog.fileName();
    // The dialog does not ask (DontConfirmOverwrite): this is the one question.
    // A path that takes no capture is refused before it.
    const CaptureFile::Target asked = CaptureFile::look(fileName);
    // The question is put only for a file that exists; declining it leaves without starting
    // anything.
    if (asked.exists
        && !Desktop::instance().question(
            this, u"开始记录"_s,
            u"%1 已存在。\n要替换它吗?"_s.arg(QDir::toNativeSeparators(fileName))))
        return;
    // The result of look() goes along, so that start() knows which state of the path the user was
    // asked about.
    m_receiver.capture().start(fileName, form, asked);
}

void TForm1::startCapture(const QString &fileName, Capture::Form form)
{
    // No target is passed, since nobody was asked about the file.
    m_receiver.capture().start(fileName, form);
}

void TForm1::startCapture(std::unique_ptr<CaptureSink> file, const QString &fileName,
                          Capture::Form form)
{
    // Ownership of the open file moves to the capture; the local pointer is null afterwards.
    m_receiver.capture().start(std::move(file), fileName, form);
}

// Derives the caption, the stamped command and the marker from isRunning() alone, so it has to run
// after each start and stop to keep them in step.
void TForm1::showCaptureState()
{
    const bool running = m_receiver.capture().isRunning();
    m_captureAction->setText(running ? u"停止记录"_s : u"开始记录…"_s);
    m_stampedCaptureAction->setEnabled(!running);
    m_captureMarker->setVisible(running);
}

// Empty while no capture runs, which receiveToolTip() takes as the sign to leave this line out.
QString TForm1::captureToolTip() const
{
    const Capture &capture = m_receiver.capture();
    if (!capture.isRunning())
        return {};
    return u"正在记录到 %1\n已记录 %2 字节"_s.arg(QDir::toNativeSeparators(capture.fileName()))
        .arg(capture.bytesCaptured());
}

// ---- Lines of the receive area ---------------------------------------------

void TForm1::TimestampsClick()
{
    // Flips the receiver's setting rather than reading the action's check mark; showLineMarks()
    // then sets the mark from the result.
    m_receiver.setTimestamps(!m_receiver.lineMarks().timestamps);
    showLineMarks();
}

// Turns the cut off if it is on, otherwise asks for a gap. A cancelled prompt or a refused text
// leaves the cut off, and both still reach showLineMarks().
void TForm1::FrameGapClick()
{
    using namespace std::chrono_literals;
    // A checked item turns the cut off; Qt has already toggled the check
    // mark, which showLineMarks() puts back in step whatever happens.
    if (m_receiver.lineMarks().frameGap.count() > 0) {
        // Zero is the off state: showLineMarks() and receiveToolTip() both test for more than 0.
        m_receiver.setFrameGap(0ms);
    } else if (const auto text = Desktop::instance().askText(
                   this, u"按间隔分行"_s,
                   u"线路静默多少毫秒后另起一行(%1 到 %2):"_s.arg(LineMarks::kMinFrameGap.count())
                       .arg(LineMarks::kMaxFrameGap.count()),
                   QString::number(LineMarks::kDefaultFrameGap.count()))) {
        // Text that does not parse sets nothing and is quoted back with the permitted range.
        if (const auto gap = LineMarks::parseFrameGap(*text)) {
            m_receiver.setFrameGap(*gap);
        } else {
            Desktop::instance().message(
                this, u"按间隔分行"_s,
                u"“%1”不是有效的间隔:请输入 %2 到 %3 之间的整数毫秒数。"_s.arg(*text)
                    .arg(LineMarks::kMinFrameGap.count())
                    .arg(LineMarks::kMaxFrameGap.count()),
                Desktop::Icon::Error);
        }
    }
    showLineMarks();
}

void TForm1::showLineMarks()
{
    const LineMarks &marks = m_receiver.lineMarks();
    m_timestampsAction->setChecked(marks.timestamps);
    m_frameGapAction->setChecked(marks.frameGap.count() > 0);
}

// Builds one line for each feature in force. With no capture, timestamps on and a gap of 50 ms it
// gives two lines, the second ending in "50 毫秒"; with nothing on it is empty, and Qt shows no
// tooltip for empty text.
QString TForm1::receiveToolTip() const
{
    QStringList lines;
    if (const QString capture = captureToolTip(); !capture.isEmpty())
        lines << capture;
    const LineMarks &marks = m_receiver.lineMarks();
    if (marks.timestamps)
        lines << u"显示时间"_s;
    if (marks.frameGap.count() > 0)
        lines << u"按间隔分行: %1 毫秒"_s.arg(marks.frameGap.count());
    return lines.join(u'\n');
}
