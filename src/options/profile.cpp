/*
 * Turns a profile into key=value text and back, and keeps such texts as .ini files in one folder.
 * Reading goes from load() through parse() to take(), which checks one value at a time; writing
 * goes from save() through format(). The word tables serve both directions, so what format()
 * writes, take() can read. Only keys that hold a value are written or applied. load() and parse()
 * report failure in Parsed::error, while save() throws.
 */
#include "profile.h"

#include "core/apperror.h"
#include "core/comports.h"
#include "receive/linemarks.h"
#include "send/sendperiod.h"
#include "serial/linechoices.h"
#include "startoptions.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// These words are the file format: renaming one makes parse() refuse profiles saved with the old
// word.
constexpr std::pair<const char *, DisplayRules::Mode> kDisplays[] {
    { "text", DisplayRules::Mode::Text },
    { "hex", DisplayRules::Mode::Hex },
    { "decimal", DisplayRules::Mode::Dec },
};
constexpr std::pair<const char *, SendFormat> kFormats[] {
    { "text", SendFormat::Text },
    { "hex", SendFormat::Hex },
    { "decimal", SendFormat::Decimal },
};
constexpr std::pair<const char *, LineEnding> kEndings[] {
    { "crlf", LineEnding::CrLf },
    { "cr", LineEnding::Cr },
    { "lf", LineEnding::Lf },
};
// The letters must stay upper case, because take() raises the value to upper case before looking
// it up here.
constexpr std::pair<const char *, LineSettings::Parity> kParities[] {
    { "N", LineSettings::Parity::None },  { "O", LineSettings::Parity::Odd },
    { "E", LineSettings::Parity::Even },  { "M", LineSettings::Parity::Mark },
    { "S", LineSettings::Parity::Space },
};
constexpr std::pair<const char *, bool> kSwitches[] { { "on", true }, { "off", false } };

// Looks a word up by exact, case-sensitive comparison; nullopt when the table lacks it.
template<typename T, std::size_t N>
std::optional<T> named(const std::pair<const char *, T> (&names)[N], const QByteArray &value)
{
    for (const auto &[name, item] : names)
        if (value == name)
            return item;
    return std::nullopt;
}

// The reverse of named(). A value without a row gives an empty name, which format() would write as
// "key=" and parse() would then refuse, so a new enumerator needs a row in its table.
template<typename T, std::size_t N>
QByteArray nameOf(const std::pair<const char *, T> (&names)[N], T item)
{
    for (const auto &[name, candidate] : names)
        if (candidate == item)
            return name;
    return {};
}

// Both bounds are inclusive. Empty text, trailing letters and a number too large for int all fail
// in toInt(), so "9600x" gives nullopt just as an out-of-range value does.
std::optional<int> number(const QByteArray &value, int low, int high)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

// Reads one key's value into the profile; false when the boxes lack it.
bool take(Profile &p, const QByteArray &key, const QByteArray &value, bool &known)
{
    // Stays true for a key that is recognised but has a bad value, which lets parse() tell that
    // case from an unknown key.
    known = true;
    // Assigns the field and returns whether it now holds a value; the branches below use the same
    // pattern. A key given twice keeps its last value.
    if (key == "port")
        return bool(p.port = number(value, 1, ComPorts::kMaxPort));
    if (key == "baud") {
        // The range only demands a positive number; the list of offered rates decides.
        p.baud = number(value, 1, std::numeric_limits<int>::max());
        return p.baud && LineChoices::offersBaud(*p.baud);
    }
    if (key == "parity")
        return bool(p.parity = named(kParities, value.toUpper()));
    if (key == "data")
        return bool(p.dataBits = number(value, 5, 8));
    if (key == "stop")
        return bool(p.stopBits = number(value, 1, 2));
    if (key == "display")
        return bool(p.display = named(kDisplays, value));
    if (key == "send")
        return bool(p.send = named(kFormats, value));
    if (key == "ending")
        return bool(p.ending = named(kEndings, value));
    if (key == "append_ending")
        return bool(p.appendEnding = named(kSwitches, value));
    if (key == "timestamps")
        return bool(p.timestamps = named(kSwitches, value));
    if (key == "dtr")
        return bool(p.dtr = named(kSwitches, value));
    if (key == "rts")
        return bool(p.rts = named(kSwitches, value));
    if (key == "period")
        return bool(p.period = number(value, SendPeriod::kMin, SendPeriod::kMax));
    if (key == "frame_gap") {
        // The range starts at 0 because 0 turns the gap off. The field holds milliseconds, which a
        // plain int does not convert to by itself, hence the separate step.
        const auto ms = number(value, 0, int(LineMarks::kMaxFrameGap.count()));
        if (ms)
            p.frameGap = std::chrono::milliseconds(*ms);
        return bool(ms);
    }
    known = false;
    return false;
}

QString shown(const QByteArray &bytes)
{
    // Counted in bytes, before decoding, to keep a message short when a line is very long.
    constexpr qsizetype kShown = 40;
    QString text = QString::fromUtf8(bytes.left(kShown));
    if (bytes.size() > kShown)
        text += u"…"_s;
    return text;
}

} // namespace

// Blank lines and comments count towards the line number, so messages match what an editor shows.
// Empty text is valid and gives a profile with no choices.
Profile::Parsed Profile::parse(const QByteArray &text)
{
    Parsed result;
    int lineNumber = 0;
    for (const QByteArray &raw : text.split('\n')) {
        ++lineNumber;
        // Trimming also removes the '\r' of files with CRLF line ends.
        const QByteArray line = raw.trimmed();
        // A comment needs a line of its own: in "baud=9600 # fast" the whole "9600 # fast" is the
        // value, and it is refused.
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // -1 means no '=' at all, as in a section header like "[main]"; 0 means an empty key.
        if (eq <= 0)
            return { {}, u"第 %1 行不是“键=值”: %2"_s.arg(lineNumber).arg(shown(line)) };
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool known = false;
        // The empty profile returned here discards the keys already read from earlier lines.
        if (!take(result.profile, key, value, known))
            return { {},
                     known ? u"%1 的值 %2 不在可选范围内"_s.arg(shown(key), shown(value))
                           : u"未知的键 %1 (第 %2 行)"_s.arg(shown(key)).arg(lineNumber) };
    }
    return result;
}

QByteArray Profile::format() const
{
    QByteArray out;
    const auto put = [&out](const char *key, const QByteArray &value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    // Must write the same words that kSwitches reads.
    const auto onOff = [](bool on) {
        return QByteArray(on ? "on" : "off");
    };
    if (port)
        put("port", QByteArray::number(*port));
    if (baud)
        put("baud", QByteArray::number(*baud));
    if (parity)
        put("parity", nameOf(kParities, *parity));
    if (dataBits)
        put("data", QByteArray::number(*dataBits));
    if (stopBits)
        put("stop", QByteArray::number(*stopBits));
    if (display)
        put("display", nameOf(kDisplays, *display));
    if (send)
        put("send", nameOf(kFormats, *send));
    if (ending)
        put("ending", nameOf(kEndings, *ending));
    // Tests whether a choice was made, not whether it is on: a field holding false is still
    // written, as "append_ending=off". The same goes for a frame gap of 0.
    if (appendEnding)
        put("append_ending", onOff(*appendEnding));
    if (timestamps)
        put("timestamps", onOff(*timestamps));
    if (frameGap)
        put("frame_gap", QByteArray::number(qlonglong(frameGap->count())));
    if (dtr)
        put("dtr", onOff(*dtr));
    if (rts)
        put("rts", onOff(*rts));
    if (period)
        put("period", QByteArray::number(*period));
    return out;
}

// Fields without a value leave start untouched, so the order of writes matters: options given
// beside a profile win only if they are set after this call.
void Profile::applyTo(StartOptions &start) const
{
    if (port)
        start.comPort = *port;
    if (baud)
        start.line.baud = *baud;
    if (parity)
        start.line.parity = *parity;
    if (dataBits)
        start.line.dataBits = *dataBits;
    if (stopBits)
        start.line.stopBits = *stopBits;
    if (timestamps)
        start.timestamps = *timestamps;
    if (frameGap)
        start.frameGap = *frameGap;
    if (dtr)
        start.dtr = *dtr;
    if (rts)
        start.rts = *rts;
    if (display)
        start.display = *display;
    if (send)
        start.sendFormat = *send;
    if (ending)
        start.ending = *ending;
    if (appendEnding)
        start.appendEnding = *appendEnding;
    if (period)
        start.period = *period;
}

QString Profile::folder()
{
    // The generic location does not depend on the application's name, which AppConfigLocation
    // would add to the path.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/kervalo/profiles"_s;
}

bool Profile::validName(const QString &name)
{
    // Refusing '/' and a leading '.' keeps pathOf() inside the folder. A hidden file would also be
    // absent from names().
    return !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.')
        && !name.contains(QChar(0));
}

// Does not check the name; load() and save() call validName() first.
QString Profile::pathOf(const QString &name)
{
    return folder() + u'/' + name + u".ini"_s;
}

Profile::Parsed Profile::load(const QString &name)
{
    if (!validName(name))
        return { {}, u"设置名 “%1” 不可用"_s.arg(name) };
    QFile file(pathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        return { {}, u"无法读取 %1: %2"_s.arg(file.fileName(), file.errorString()) };
    Parsed parsed = parse(file.readAll());
    // parse() knows only the text, so the path is put in front of its message here.
    if (!parsed.error.isEmpty())
        parsed.error = file.fileName() + u": "_s + parsed.error;
    return parsed;
}

void Profile::save(const QString &name) const
{
    if (!validName(name))
        throw AppError(u"设置名 “%1” 不可用"_s.arg(name));
    // The result is not tested: if the folder cannot be made, open() below fails and reports it.
    QDir().mkpath(folder());
    QSaveFile file(pathOf(name));
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failure at an
    // earlier step leaves an existing profile as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(format()) < 0 || !file.commit())
        throw AppError(u"无法保存 %1: %2"_s.arg(file.fileName(), file.errorString()));
}

QStringList Profile::names()
{
    QStringList names;
    // Sorted by name; a folder that does not exist gives an empty list. Dropping the four
    // characters of ".ini" turns "lab.ini" into "lab".
    for (const QString &file : QDir(folder()).entryList({ u"*.ini"_s }, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}
