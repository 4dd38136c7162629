/*
 * Words the two errors a port raises about its settings and control lines, and passes a settings
 * string on as parsed LineSettings.
 */
#include "serialport.h"

#include "linechoices.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString describe(RefusedSettingsError::Setting setting, const LineSettings &asked)
{
    using Setting = RefusedSettingsError::Setting;
    switch (setting) {
    case Setting::Baud:
        return u"波特率 %1"_s.arg(asked.baud);
    case Setting::Parity:
        return u"校验位 %1"_s.arg(LineChoices::parityName(asked.parity));
    case Setting::DataBits:
        return u"数据位 %1"_s.arg(asked.dataBits);
    case Setting::StopBits:
        return u"停止位 %1"_s.arg(asked.stopBits);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace

void SerialPort::setSettings(const QString &settings)
{
    const auto parsed = SettingsString::parse(settings);
    if (!parsed)
        throw AppError(u"Invalid property value: \"%1\""_s.arg(settings));
    setLineSettings(*parsed);
}

// The message quotes just the one value that setting points to, so setting and asked must belong
// to the same attempt. Only the setting is kept for the catcher.
RefusedSettingsError::RefusedSettingsError(Setting setting, const LineSettings &asked)
    : AppError(u"该串口不支持所选的%1!请检查..."_s.arg(describe(setting, asked)))
    , m_setting(setting)
{ }

ControlLineError::ControlLineError(QStringView line)
    : AppError(u"该串口无法设置 %1 信号!请检查..."_s.arg(line))
{ }
