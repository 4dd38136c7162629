/*
 * Ties the form's serial port controls to a PortSession in both directions. A change in a box, a
 * press of the button or a menu action runs a handler that passes it to the session; the session's
 * signals come back into showPortState() and showLineSignals(), which set the lamp, the button's
 * text and the actions. Tooltips, the context menu and the list's device descriptions are worked
 * out at the moment they open, by way of the event filter. Values shown by preset() are set with
 * the boxes' signals blocked, so they don't come back as the user's choices.
 */
#include "portpresenter.h"

#include "desktop.h"
#include "eventguard.h"
#include "serial/linechoices.h"
#include "style.h"
#include "ui_tform1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

namespace {

// What COM1 is under --demo: no device of the machine.
const QString kDemoLine = u"演示线路(--demo): 本次运行专用的回环, 发出的每个字节都会原样返回"_s;
const QString kNoLines = u"该设备没有控制信号线"_s;

// A device's path and what the system knows of the adapter, a line each.
QString deviceDescription(const PortDevice &device)
{
    // An empty path marks a port number with no device behind it; the empty result then means
    // there is nothing to describe.
    if (device.path.isEmpty())
        return {};
    QStringList lines { device.path };
    if (!device.description.isEmpty())
        lines << device.description;
    if (!device.manufacturer.isEmpty())
        lines << u"制造商: %1"_s.arg(device.manufacturer);
    if (!device.serialNumber.isEmpty())
        lines << u"序列号: %1"_s.arg(device.serialNumber);
    // Both ids are padded to four hex digits: vendor 0x12a with product 0x7 reads USB 012a:0007. A
    // vendor of 0 leaves the line out.
    if (device.vendorId != 0)
        lines << u"USB %1:%2"_s.arg(device.vendorId, 4, 16, QChar(u'0'))
                     .arg(device.productId, 4, 16, QChar(u'0'));
    return lines.join(u'\n');
}

// Leaves a combo box with no item selected while its field shows text.
void showUnselected(QComboBox *box, const QString &text)
{
    // Blocked so that the change handlers don't run. The text must come after the index, since
    // setting the index to -1 clears the field of an editable box.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// A settings box's choice: its selected item's text, empty when none is;
// what it stands for is LineChoices' matter.
QString selectedText(const QComboBox *box)
{
    const int index = box->currentIndex();
    return index < 0 ? QString() : box->itemText(index);
}

// Selects the item that reads text, without a change event.
void showSelected(QComboBox *box, const QString &text)
{
    const QSignalBlocker blocker(box);
    // A text that no item has gives -1 and so leaves the box with nothing selected.
    box->setCurrentIndex(box->findText(text));
}

} // namespace

PortPresenter::PortPresenter(Ui::TForm1 &ui, PortSession &session, bool demo, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_session(session)
    , m_demo(demo)
{
    // The starting values are set before wireEvents() connects the handlers, so none of them
    // reaches the session as a choice.
    m_ui.U_Bond->setCurrentIndex(6);
    m_ui.U_Stop->setCurrentIndex(0);
    showUnselected(m_ui.U_Port, u"COM1"_s);
    showUnselected(m_ui.U_Check, u"NONE"_s);
    showUnselected(m_ui.U_Data, u"8"_s);

    m_dtrAction = new QAction(u"DTR(&D)"_s, this);
    m_rtsAction = new QAction(u"RTS(&R)"_s, this);
    m_breakAction = new QAction(u"发送中断信号(&B)"_s, this);
    m_detailsAction = new QAction(u"设备信息(&I)…"_s, this);
    m_dtrAction->setCheckable(true);
    m_rtsAction->setCheckable(true);
    // The separator is a member so that actions() can return it in its place between the outputs
    // and the inputs.
    m_inputsSeparator = new QAction(this);
    m_inputsSeparator->setSeparator(true);
    // showLineSignals() matches its levels to these by index, so the order here and there must
    // stay the same.
    for (const QString &name : { u"CTS"_s, u"DSR"_s, u"DCD"_s, u"RI"_s })
        m_modemActions << new QAction(name, this);
    // These widgets carry the actions, but the event filter answers their context menu event first
    // and opens showLineMenu(), which reads the same list.
    for (QWidget *widget :
         { static_cast<QWidget *>(m_ui.U_Status), static_cast<QWidget *>(m_ui.U_OPEN) }) {
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
        widget->addActions(actions());
        widget->installEventFilter(this);
    }
    m_ui.U_Port->installEventFilter(this);
    // The list is watched apart from the box: its Show event is the sign that the list is opening.
    m_ui.U_Port->view()->installEventFilter(this);
    wireEvents();
}

// The order is that of the context menu; m_detailsAction is not among them.
QList<QAction *> PortPresenter::actions() const
{
    return QList<QAction *> { m_dtrAction, m_rtsAction, m_breakAction, m_inputsSeparator }
    + m_modemActions;
}

void PortPresenter::wireEvents()
{
    // Handlers take no arguments, so a value that a signal carries, such as the checked flag of
    // triggered, is not used: they read the widget or the session instead.
    const auto on = [this](auto *sender, auto signal, void (PortPresenter::*handler)()) {
        connectGuarded(sender, signal, this, handler);
    };
    on(m_ui.U_Port, &CompletingComboBox::changed, &PortPresenter::U_PortChange);
    on(m_ui.U_Bond, &CompletingComboBox::changed, &PortPresenter::U_BondChange);
    on(m_ui.U_Check, &CompletingComboBox::changed, &PortPresenter::U_CheckChange);
    on(m_ui.U_Data, &CompletingComboBox::changed, &PortPresenter::U_DataChange);
    on(m_ui.U_Stop, &CompletingComboBox::changed, &PortPresenter::U_StopChange);
    on(m_ui.U_OPEN, &QPushButton::clicked, &PortPresenter::U_OPENClick);
    on(m_dtrAction, &QAction::triggered, &PortPresenter::DTRClick);
    on(m_rtsAction, &QAction::triggered, &PortPresenter::RTSClick);
    on(m_breakAction, &QAction::triggered, &PortPresenter::BreakClick);
    on(m_detailsAction, &QAction::triggered, &PortPresenter::DetailsClick);

    connect(&m_session, &PortSession::stateChanged, this, &PortPresenter::showPortState);
    connect(&m_session, &PortSession::lineSignalsChanged, this, &PortPresenter::showLineSignals);
    connect(&m_session, &PortSession::refused, this, &showSystemError);
}

void PortPresenter::preset(quint8 comPort, const LineSettings &line)
{
    // The command line's choices (or the defaults), shown as the start shows
    // its own: baud rate and stop bits selected, the others as text.
    m_session.preset(comPort, line);
    showUnselected(m_ui.U_Port, u"COM%1"_s.arg(comPort));
    showSelected(m_ui.U_Bond, QString::number(line.baud));
    showUnselected(m_ui.U_Check, LineChoices::parityName(line.parity));
    showUnselected(m_ui.U_Data, QString::number(line.dataBits));
    showSelected(m_ui.U_Stop, QString::number(line.stopBits));
}

// ---- Handlers ----------------------------------------------------------------

void PortPresenter::U_PortChange()
{
    // Item 0 stands for COM1, so index 2 chooses port 3. With nothing selected the index is -1 and
    // the port number 0.
    m_session.choosePort(static_cast<quint8>(m_ui.U_Port->currentIndex() + 1));
}

// This handler and the three after it pass on the selected item's text, not the field's: text that
// merely stands in the field, as showUnselected() leaves it, reaches LineChoices as an empty
// string.
void PortPresenter::U_BondChange()
{
    m_session.chooseBaud(LineChoices::baud(selectedText(m_ui.U_Bond)));
}

void PortPresenter::U_CheckChange()
{
    m_session.chooseParity(LineChoices::parity(selectedText(m_ui.U_Check)));
}

void PortPresenter::U_DataChange()
{
    m_session.chooseDataBits(LineChoices::dataBits(selectedText(m_ui.U_Data)));
}

void PortPresenter::U_StopChange()
{
    m_session.chooseStopBits(LineChoices::stopBits(selectedText(m_ui.U_Stop)));
}

// The button's text is not changed here; showPortState() sets it when the session reports its new
// state.
void PortPresenter::U_OPENClick()
{
    m_session.toggleWanted();
}

// Inverts the level the session holds, not the action's check mark, which Qt has already flipped
// when triggered arrives. showLineSignals() sets the mark from the session again.
void PortPresenter::DTRClick()
{
    m_session.lineSignals().setDtr(!m_session.lineSignals().controlLines().dtr);
}

void PortPresenter::RTSClick()
{
    m_session.lineSignals().setRts(!m_session.lineSignals().controlLines().rts);
}

void PortPresenter::BreakClick()
{
    m_session.lineSignals().sendBreak();
}

void PortPresenter::DetailsClick()
{
    Desktop::instance().message(m_ui.U_Port->window(), u"设备信息"_s, deviceDetails(),
                                Desktop::Icon::None);
}

// ---- Showing -----------------------------------------------------------------

void PortPresenter::showPortState(PortState state)
{
    switch (state) {
    case PortState::Closed:
        m_ui.U_Status->setFill(Style::kLampOff);
        m_ui.U_OPEN->setText(u"打开串口"_s);
        break;
    case PortState::Open:
        m_ui.U_Status->setFill(Style::kLampOn);
        m_ui.U_OPEN->setText(u"关闭串口"_s);
        break;
    case PortState::Missing:
        // Still wanted: pressing U_OPEN stops waiting and closes.
        m_ui.U_Status->setFill(Style::kLampMissing);
        m_ui.U_OPEN->setText(u"关闭串口"_s);
        break;
    }
}

// An empty result means no tooltip. The same text serves the hover tip, its refresh in
// showLineSignals() and the details message.
QString PortPresenter::portToolTip() const
{
    const SerialPort &port = m_session.port();
    // Decided before the state is looked at, because under --demo COM1 is the loopback line and no
    // listed device describes it.
    if (m_demo && m_session.portNumber() == 1) {
        const bool open = m_session.state() != PortState::Closed;
        return u"%1\n%2"_s.arg(open ? u"COM1 已打开"_s : u"COM1"_s, kDemoLine);
    }
    switch (m_session.state()) {
    case PortState::Closed:
        // Why a network port did not open, until the next opening or closing.
        if (const QString note = port.lineNote(); !note.isEmpty())
            return u"%1 无法打开\n%2"_s.arg(m_session.portName(), note);
        return {};
    case PortState::Missing:
        // A pseudo-terminal's number goes to the next pair made: never taken back.
        if (port.lostForGood()) {
            const QString notice = lostLineNotice();
            return u"%1,不会自动重新打开;按“关闭串口”再按“打开串口”可重新打开%2"_s.arg(
                m_session.missingText(), notice.isEmpty() ? QString() : u"\n"_s + notice);
        }
        return withNote(m_session.missingText());
    case PortState::Open:
        break;
    }
    if (!port.portOpen())
        return {};
    const QString device = port.devicePath();
    const QList<PortDevice> devices = port.portDevices();
    QString text = u"%1 已打开"_s.arg(m_session.portName());
    // The open device is found by its path; if it is no longer listed, the text goes on with the
    // port's name and the line levels.
    for (const PortDevice &d : devices) {
        if (d.path == device) {
            text += u'\n' + deviceDescription(d);
            break;
        }
    }
    return withNote(text + u'\n' + lineSignalsText(m_session.lineSignals().modemLines()));
}

QString PortPresenter::lineSignalsText(const std::optional<ModemLines> &inputs) const
{
    if (!m_session.port().portOpen())
        return {};
    // On an open port, missing inputs mean the device offers no control lines; the port's own
    // reason goes before the general text.
    if (!inputs) {
        const QString reason = m_session.port().noLinesReason();
        return reason.isEmpty() ? kNoLines : reason;
    }
    const auto level = [](bool high) {
        return high ? u"高"_s : u"低"_s;
    };
    return u"CTS %1  DSR %2  DCD %3  RI %4"_s.arg(level(inputs->cts), level(inputs->dsr),
                                                  level(inputs->dcd), level(inputs->ri));
}

// Brings the actions, and the lamp's tooltip if it is up, in line with the session. It runs on
// lineSignalsChanged and each time showLineMenu() opens.
void PortPresenter::showLineSignals()
{
    const std::optional<ModemLines> inputs = m_session.lineSignals().modemLines();
    const bool open = m_session.port().portOpen();
    // Without control lines nothing here does anything; chosen DTR and RTS
    // still hold for the next device.
    const bool lines = !open || inputs.has_value();
    const QString reason = m_session.port().noLinesReason();
    const QString noLines = lines ? QString() : reason.isEmpty() ? kNoLines : reason;
    const ControlLines &outputs = m_session.lineSignals().controlLines();
    m_dtrAction->setChecked(outputs.dtr);
    m_rtsAction->setChecked(outputs.rts);
    for (QAction *action : { m_dtrAction, m_rtsAction }) {
        action->setEnabled(lines);
        action->setToolTip(noLines);
    }
    // A break needs an open port, a device with control lines and no other break still running.
    m_breakAction->setEnabled(open && inputs && !m_session.lineSignals().breakRunning());
    m_breakAction->setToolTip(open ? noLines : u"串口未打开"_s);
    // In the order of m_modemActions. Testing inputs first keeps an empty optional from being
    // dereferenced.
    const bool levels[] = { inputs && inputs->cts, inputs && inputs->dsr, inputs && inputs->dcd,
                            inputs && inputs->ri };
    for (qsizetype i = 0; i < m_modemActions.size(); ++i) {
        QAction *action = m_modemActions[i];
        // The action's text also holds the name: after one pass it reads "CTS 高", and without
        // cutting at the space each update would append another level.
        const QString name = action->text().section(u' ', 0, 0);
        action->setText(inputs ? u"%1 %2"_s.arg(name, levels[i] ? u"高"_s : u"低"_s) : name);
        // The inputs can't be set from here, so their items stay disabled and serve as a display.
        action->setEnabled(false);
        action->setToolTip(noLines);
    }
    // Refreshes the tip only while the one on screen is still the lamp's, so another widget's tip
    // is left alone. m_lampTip must stay equal to the text shown, since the watch set in
    // showToolTip() compares the two.
    if (QToolTip::isVisible() && QToolTip::text() == m_lampTip) {
        m_lampTip = portToolTip();
        QToolTip::showText(m_lampTipAt, m_lampTip, m_ui.U_Status);
    }
}

void PortPresenter::showLineMenu(QWidget *widget, const QPoint &globalPos)
{
    showLineSignals();
    QMenu menu(widget);
    if (const QString notice = lostLineNotice(); !notice.isEmpty()) {
        menu.addAction(notice)->setEnabled(false);
        menu.addSeparator();
    }
    menu.addActions(widget->actions());
    menu.setToolTipsVisible(true);
    // The condition can be constant, as exec() returns only once the menu has closed and the watch
    // is then replaced by an empty one. Events are still handled inside exec(), so a change of an
    // input updates the open menu.
    m_session.lineSignals().watchModemLines([] { return true; });
    menu.exec(globalPos);
    m_session.lineSignals().watchModemLines({});
}

void PortPresenter::showPortDevices()
{
    // Worked out afresh each time the list opens: adapters come and go.
    const QList<PortDevice> devices = m_session.port().portDevices();
    // Item i stands for device i. Items beyond the last device get an empty text, which clears the
    // description of an adapter that has gone.
    for (int i = 0; i < m_ui.U_Port->count(); ++i) {
        const PortDevice device = i < devices.size() ? devices[i] : PortDevice();
        QString description = deviceDescription(device);
        if (i == 0 && m_demo)
            description = u"%1\n%2"_s.arg(device.path, kDemoLine);
        m_ui.U_Port->setItemData(i, description, Qt::ToolTipRole);
    }
}

bool PortPresenter::showToolTip(QWidget *widget, const QHelpEvent *event)
{
    const QString text = portToolTip();
    // False lets the event go on to the widget's own tooltip handling.
    if (text.isEmpty())
        return false;
    QToolTip::showText(event->globalPos(), text, widget);
    // A change of an input shows in the lamp's tooltip while it is up.
    if (widget == m_ui.U_Status) {
        // Text and position are kept for showLineSignals(), which puts the tip up again in the
        // same place when an input changes.
        m_lampTip = text;
        m_lampTipAt = event->globalPos();
        m_session.lineSignals().watchModemLines(
            [this] { return QToolTip::isVisible() && QToolTip::text() == m_lampTip; });
    }
    return true;
}

bool PortPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui.U_Port->view()) {
        if (event->type() == QEvent::Show)
            guarded([this] { showPortDevices(); });
        // Never swallowed, as the list must still open once its descriptions are set.
        return false;
    }
    // The filter is installed on widgets alone, which makes this cast valid.
    auto *widget = static_cast<QWidget *>(watched);
    const bool lineMenu = widget == m_ui.U_Status || widget == m_ui.U_OPEN;
    if (lineMenu && event->type() == QEvent::ContextMenu) {
        guarded(
            [&] { showLineMenu(widget, static_cast<QContextMenuEvent *>(event)->globalPos()); });
        // Ends the event here; passed on, it would make Qt open a second menu of the same actions.
        return true;
    }
    // U_OPEN is left out, so its tooltip events pass through; the lamp and the port box show the
    // port's text.
    if (widget != m_ui.U_OPEN && event->type() == QEvent::ToolTip) {
        bool shown = false;
        guarded([&] { shown = showToolTip(widget, static_cast<QHelpEvent *>(event)); });
        return shown;
    }
    return false;
}

QString PortPresenter::lostLineNotice() const
{
    // The kernel gives a closed pseudo-terminal's number to the next pair
    // made: the same name is another line, which must not be opened for it.
    const SerialPort &port = m_session.port();
    if (m_session.state() != PortState::Missing || !port.lostForGood())
        return {};
    const QString path = port.devicePath();
    // There is something to say only when the lost path exists again; while it is gone, the
    // missing text is enough.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return u"%1 又出现了,但已是另一个伪终端,不是原来的线路,所以不重新打开"_s.arg(path);
}

QString PortPresenter::deviceDetails() const
{
    // Open or missing, the lamp's tooltip says it all; closed, the device
    // the port stands for, as the port box's list shows it.
    if (QString tip = portToolTip(); !tip.isEmpty())
        return tip;
    const QList<PortDevice> devices = m_session.port().portDevices();
    const int index = m_session.portNumber() - 1;
    const PortDevice device = index < devices.size() ? devices[index] : PortDevice();
    const QString description = deviceDescription(device);
    return u"%1 未打开\n%2"_s.arg(m_session.portName(),
                                  description.isEmpty() ? u"没有对应的设备"_s : description);
}

QString PortPresenter::withNote(const QString &text) const
{
    // A network port's reason for failing or a warning of its server.
    const QString note = m_session.port().lineNote();
    // Both texts go in with one arg() call, so a "%1" or "%2" inside either of them stays as it
    // is.
    return note.isEmpty() ? text : u"%1\n%2"_s.arg(text, note);
}
