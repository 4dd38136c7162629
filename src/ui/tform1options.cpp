// The window's choices as one value: given at start-up, saved and loaded as
// profiles.

#include "core/apperror.h"
#include "desktop.h"
#include "options/profile.h"
#include "send/sendperiod.h"
#include "tform1.h"
#include "ui_tform1.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Copies the choices that a profile keeps; loadProfile() goes the other way with applyTo(). A new
// choice that is to be saved needs a line here and its value in currentOptions().
Profile profileOf(const StartOptions &s)
{
    Profile p;
    // Without a positive port number, the profile keeps its own default port.
    if (s.comPort > 0)
        p.port = s.comPort;
    p.baud = s.line.baud;
    p.parity = s.line.parity;
    p.dataBits = s.line.dataBits;
    p.stopBits = s.line.stopBits;
    p.display = s.display;
    p.send = s.sendFormat;
    p.ending = s.ending;
    p.appendEnding = s.appendEnding;
    p.timestamps = s.timestamps;
    p.frameGap = s.frameGap;
    p.dtr = s.dtr;
    p.rts = s.rts;
    p.period = s.period;
    return p;
}

} // namespace

// Collects the present state from the session, the receiver and the send side. It starts from
// m_start, so an option not overwritten below keeps its start-up value.
StartOptions TForm1::currentOptions() const
{
    StartOptions s = m_start;
    s.comPort = m_session.portNumber();
    s.line = m_session.lineSettings();
    s.timestamps = m_receiver.lineMarks().timestamps;
    s.frameGap = m_receiver.lineMarks().frameGap;
    s.dtr = m_session.lineSignals().controlLines().dtr;
    s.rts = m_session.lineSignals().controlLines().rts;
    s.display = m_receiver.displayMode();
    s.sendFormat = m_send.format();
    s.ending = m_send.lineEnding();
    s.appendEnding = m_send.appendEnding();
    // The period typed, as the next automatic send would take it.
    try {
        s.period = SendPeriod::toInt(m_ui->AutoSend_Time->text());
    } catch (const AppError &) {
        // Text that SendPeriod refuses throws AppError; the period held by m_send then stands in,
        // so the result does not depend on a half-typed number.
        s.period = m_send.period();
    }
    return s;
}

void TForm1::applyDisplayAndSend(const StartOptions &s)
{
    // The display handler runs only if the mode really changes.
    if (s.display != m_receiver.displayMode()) {
        // T_TypeSet is ticked for both number modes, and the second button picks between them: Dec
        // ticks T_Type_Dec, Hex ticks T_Type_Hex. Text also selects T_Type_Hex, but with T_TypeSet
        // unticked. setChecked() emits no clicked signal, hence the direct call of the handler.
        m_ui->T_TypeSet->setChecked(s.display != DisplayRules::Mode::Text);
        (s.display == DisplayRules::Mode::Dec ? m_ui->T_Type_Dec : m_ui->T_Type_Hex)
            ->setChecked(true);
        m_receivePresenter->T_TypeSetClick();
    }
    m_send.setFormat(s.sendFormat);
    m_send.setLineEnding(s.ending);
    m_send.setAppendEnding(s.appendEnding);
    m_ui->AutoSend_Time->setText(QString::number(s.period));
}

void TForm1::applyOptions(const StartOptions &s)
{
    m_session.lineSignals().setDtr(s.dtr);
    m_session.lineSignals().setRts(s.rts);
    m_receiver.setTimestamps(s.timestamps);
    m_receiver.setFrameGap(s.frameGap);
    applyDisplayAndSend(s);
    // Compared before preset() receives the new values, so the answer refers to the port used
    // until now. A different port is chosen anew, while the same one only has its settings
    // applied.
    const bool otherPort = s.comPort != m_session.portNumber();
    m_portPresenter->preset(s.comPort, s.line);
    if (otherPort)
        m_session.choosePort(s.comPort);
    else
        m_session.apply(); // ApplyPortSettings
}

void TForm1::SaveProfileClick()
{
    const std::optional<QString> name = Desktop::instance().askText(
        this, u"保存设置"_s, u"设置名称(保存在 %1):"_s.arg(Profile::folder()), m_profileName);
    // No value means that the dialog was cancelled; a name of blanks alone counts the same.
    if (!name || name->trimmed().isEmpty())
        return;
    if (!Profile::validName(name->trimmed())) {
        Desktop::instance().message(this, u"保存设置"_s, u"设置名称不能含有“/”,也不能以“.”开头。"_s,
                                    Desktop::Icon::None);
        return;
    }
    // Remembered as the suggestion for the next dialog, even if save() throws.
    m_profileName = name->trimmed();
    profileOf(currentOptions()).save(m_profileName);
}

// Suggests the last profile name used, or else the first saved one. With neither, the field starts
// empty.
void TForm1::LoadProfileClick()
{
    const QStringList names = Profile::names();
    const QString known = names.isEmpty() ? u"(还没有保存的设置)"_s : names.join(u", ");
    const std::optional<QString> name = Desktop::instance().askText(
        this, u"载入设置"_s, u"已保存的设置:%1\n设置名称:"_s.arg(known),
        m_profileName.isEmpty() && !names.isEmpty() ? names.first() : m_profileName);
    if (!name || name->trimmed().isEmpty())
        return;
    loadProfile(name->trimmed());
}

// Returns false with a message if the profile has an error, before the remembered name or any
// setting is touched.
bool TForm1::loadProfile(const QString &name)
{
    const Profile::Parsed parsed = Profile::load(name);
    if (!parsed.error.isEmpty()) {
        Desktop::instance().message(this, u"载入设置"_s, parsed.error, Desktop::Icon::None);
        return false;
    }
    m_profileName = name;
    // The profile is laid over the present options, so whatever applyTo() leaves alone stays as it
    // is now.
    StartOptions s = currentOptions();
    parsed.profile.applyTo(s);
    applyOptions(s);
    return true;
}
