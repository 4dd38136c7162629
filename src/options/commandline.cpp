/*
 * Turns the process's arguments into a CommandLine, which either carries the start values or asks
 * for an exit with text and a code. arguments() decodes the raw bytes, keeping those that are no
 * UTF-8 as marks. parse() takes out Qt's own options, lets QCommandLineParser split the rest,
 * answers help and version, and then runs the read steps until one returns a message. The steps
 * write into one shared CommandLine, so their order decides which option wins, and the profile has
 * to come first. finish() prints the stored text and returns the exit code.
 */
#include "commandline.h"

#include "core/apperror.h"
#include "core/comports.h"
#include "helptext.h"
#include "net/networkaddress.h"
#include "profile.h"
#include "receive/linemarks.h"
#include "serial/linechoices.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The options QApplication and its platform plugins take out of the command
// line, with one or two dashes, as Qt reads them.
const QStringList kQtOptionsWithValue {
    u"platform"_s,
    u"platformpluginpath"_s,
    u"platformtheme"_s,
    u"plugin"_s,
    u"qwindowgeometry"_s,
    u"geometry"_s,
    u"qwindowtitle"_s,
    u"title"_s,
    u"qwindowicon"_s,
    u"icon"_s,
    u"session"_s,
    u"display"_s,
    u"name"_s,
    u"visual"_s,
    u"style"_s,
    u"stylesheet"_s,
};
// These take no value, so only the word itself is removed.
const QStringList kQtFlags {
    u"reverse"_s, u"widgetcount"_s, u"nograb"_s, u"dograb"_s, u"sync"_s, u"testability"_s,
};
// Matched as prefixes, with the value in the same argument: -style=fusion goes as one piece, while
// -style fusion falls under the list of valued options.
const QStringList kQtOptionsWithEquals { u"style="_s, u"stylesheet="_s, u"qmljsdebugger="_s };

// The arguments without Qt's own options and their values.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The program name stays in front whatever it looks like, because
        // QCommandLineParser::parse() skips the first argument.
        if (i == 0 || !argument.startsWith(u'-')) {
            left << argument;
            continue;
        }
        // One or two dashes give the same name. From "kervalo -platform xcb --demo" the name is
        // "platform", the index steps over xcb, and "kervalo --demo" is left.
        const QString name = argument.mid(argument.startsWith(u"--"_s) ? 2 : 1);
        const bool withEquals =
            std::any_of(kQtOptionsWithEquals.begin(), kQtOptionsWithEquals.end(),
                        [&](const QString &o) { return name.startsWith(o); });
        // Qt takes a valued option only when a value follows; alone it is ours to refuse.
        if (kQtOptionsWithValue.contains(name) && i + 1 < arguments.size())
            ++i;
        else if (!kQtFlags.contains(name) && !withEquals)
            left << argument;
    }
    return left;
}

// A byte of an argument that is no part of UTF-8 text is kept as a lone
// surrogate, U+DC80 to U+DCFF, which no text holds: Qt would turn it into
// U+FFFD, and a path with it would name another file.
constexpr char16_t kByteMark = 0xDC00;

// The lead byte gives the length of a sequence, 0 where none can start. In 61 E9 62 the E9
// promises three bytes but only two are left, so it becomes U+DCE9 and the result is a, U+DCE9, b.
QString argumentText(QByteArrayView raw)
{
    QString text;
    for (qsizetype i = 0; i < raw.size();) {
        const uchar b = uchar(raw[i]);
        const qsizetype length = b < 0x80 ? 1
            : b >= 0xC2 && b < 0xE0       ? 2
            : b >= 0xE0 && b < 0xF0       ? 3
            : b >= 0xF0 && b < 0xF5       ? 4
                                          : 0;
        // At the end of the input the piece is cut short, and the size check below then turns it
        // down.
        const QByteArrayView piece = raw.sliced(i, std::min(length, raw.size() - i));
        const QString decoded = QString::fromUtf8(piece);
        // Encoding the result again shows whether the bytes were well formed: a malformed piece
        // decodes to U+FFFD, whose UTF-8 differs from it. A real U+FFFD in the argument encodes to
        // its own bytes and passes.
        if (length > 0 && piece.size() == length && decoded.toUtf8() == piece) {
            text += decoded;
            i += length;
        } else {
            // ASCII bytes pass the test above, so b is at least 0x80 here and the mark falls in
            // U+DC80 to U+DCFF.
            text += QChar(char16_t(kByteMark + b));
            // Only one byte is given up, so text right after a stray byte is still decoded.
            ++i;
        }
    }
    return text;
}

bool isText(const QString &value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) {
        return c.unicode() >= kByteMark + 0x80 && c.isLowSurrogate();
    });
}

// A value as a message quotes it: a byte that is no text as \xFF, and cut
// to what one line can show.
QString quoted(const QString &value, qsizetype longest = 60)
{
    QString shown;
    for (const QChar c : QStringView(value).left(longest)) {
        if (c.isLowSurrogate() && c.unicode() >= kByteMark + 0x80)
            shown += u"\\x"_s + QString::number(c.unicode() - kByteMark, 16).toUpper();
        else
            shown += c;
    }
    // `longest` counts characters of the value, not of the output: a value of 61 characters shows
    // 60 and the ellipsis, and an escaped byte takes four places of its own.
    return value.size() > longest ? shown + u'…' : shown;
}

// The text goes into `error`, which finish() writes to stderr. Both arguments go into one arg()
// call, so a %1 inside the user's own text is not replaced in turn.
CommandLine failure(const QString &program, const QString &message)
{
    CommandLine line;
    line.outcome = CommandLine::Outcome::Exit;
    line.exitCode = CommandLine::kUsageError;
    line.program = program;
    line.error = u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(program, message);
    return line;
}

// Leaves exitCode at its initial value and puts the text into `output`, which finish() writes to
// stdout.
CommandLine exitWith(const QString &program, const QString &output)
{
    CommandLine line;
    line.program = program;
    line.outcome = CommandLine::Outcome::Exit;
    line.output = output;
    return line;
}

} // namespace

namespace {

// Every option of the program, as the parser and the help text know them.
struct Options
{
    // None of these options has a default value. For an option not given, parser.values() is empty
    // and its step leaves the start value alone, including one set by a profile.
    QCommandLineOption help { { u"h"_s, u"help"_s }, u"Show this help and exit."_s };
    QCommandLineOption version { { u"v"_s, u"version"_s }, u"Show the version and exit."_s };
    QCommandLineOption port {
        { u"p"_s, u"port"_s },
        u"Use the device PATH as COM<N>, N from 1 to %1, as the variable KERVALO_COM<N> "
        "does; overrides that variable. PATH may be a network address, "
        "rfc2217://HOST:PORT or socket://HOST:PORT. Repeat for more ports."_s.arg(
            ComPorts::kMaxPort),
        u"N=PATH"_s
    };
    QCommandLineOption capture { u"capture"_s, u"Write every received byte to FILE."_s, u"FILE"_s };
    QCommandLineOption captureTimestamps {
        u"capture-timestamps"_s,
        u"Write every received byte to FILE, with a time stamp at the start of each line."_s,
        u"FILE"_s
    };
    QCommandLineOption demo {
        u"demo"_s,
        u"Start with COM1 on a private echo line, made for this run and ended with it: "
        "every byte sent comes back. For trying the program without an adapter."_s
    };
    QCommandLineOption com { { u"c"_s, u"com"_s },
                             u"Open COM<N> at start-up instead of COM1."_s,
                             u"N"_s };
    QCommandLineOption baud { { u"b"_s, u"baud"_s },
                              u"Open the port at RATE baud instead of 9600; one of the "
                              "rates the baud box offers (110 to 4000000)."_s,
                              u"RATE"_s };
    QCommandLineOption settings {
        u"settings"_s,
        u"Open the port with these settings instead of 9600,N,8,1: parity N, O, E, M or S, "
        "5 to 8 data bits, 1 or 2 stop bits. -b/--baud overrides the rate."_s,
        u"RATE,P,D,S"_s
    };
    QCommandLineOption timestamps {
        u"timestamps"_s, u"Begin each line of the receive area with the time it arrived."_s
    };
    QCommandLineOption frameGap {
        u"frame-gap"_s,
        u"Start a new line of the receive area after MS milliseconds of silence (%1 to %2)."_s
            .arg(LineMarks::kMinFrameGap.count())
            .arg(LineMarks::kMaxFrameGap.count()),
        u"MS"_s
    };
    QCommandLineOption dtr { u"dtr"_s,
                             u"Hold DTR on or off at every opening of the port (on by default)."_s,
                             u"on|off"_s };
    QCommandLineOption rts { u"rts"_s,
                             u"Hold RTS on or off at every opening of the port (on by default)."_s,
                             u"on|off"_s };
    QCommandLineOption profile {
        u"profile"_s,
        u"Start with the saved profile NAME ($XDG_CONFIG_HOME/kervalo/profiles/NAME.ini); "
        "the other options given beside it win."_s,
        u"NAME"_s
    };

    // Both the parser and the help text take this list, so an option left out of it is neither
    // accepted nor shown.
    QList<QCommandLineOption> all() const
    {
        return { help,     version, port, capture,  captureTimestamps,
                 demo,     com,     baud, settings, timestamps,
                 frameGap, dtr,     rts,  profile };
    }

    void addTo(QCommandLineParser &parser) const { parser.addOptions(all()); }
};

// Each reads its options into line and returns what is wrong, or nothing.
// Every value of a repeated option is checked; the last one holds.
using Step = QString (*)(const QCommandLineParser &, const Options &, CommandLine &);

// Stops at the first bad value. The caller then discards `line`, so ports inserted before that do
// no harm.
QString readPorts(const QCommandLineParser &parser, const Options &o, CommandLine &line)
{
    for (const QString &value : parser.values(o.port)) {
        // Splits at the first equals sign, so the path may contain more: 2=/dev/a=b gives port 2
        // and /dev/a=b. Without one, isNumber stays false and the value is refused.
        const qsizetype equals = value.indexOf(u'=');
        bool isNumber = false;
        const int n = equals < 0 ? 0 : value.left(equals).toInt(&isNumber);
        const QString path = equals < 0 ? QString() : value.mid(equals + 1);
        if (!isNumber || n < 1 || n > ComPorts::kMaxPort || path.isEmpty())
            return u"-p/--port takes N=PATH with N from 1 to %1, not '%2'"_s.arg(
                QString::number(ComPorts::kMaxPort), quoted(value));
        // The address is parsed only to find errors now, as an exception; what is stored is the
        // text. Other paths are checked for being text instead.
        if (NetworkAddress::isNetwork(path)) {
            try {
                NetworkAddress::parse(path);
            } catch (const AppError &e) {
                return u"-p/--port: %1"_s.arg(e.message());
            }
        } else if (!isText(path)) {
            return u"-p/--port takes a path in UTF-8, not '%1'"_s.arg(quoted(value));
        }
        line.ports.insert(n, path);
    }
    line.start.demo = parser.isSet(o.demo);
    // Can only be tested after the loop, when the set of named ports is complete.
    if (line.start.demo && line.ports.contains(1))
        return u"--demo makes COM1 the demo line; -p/--port 1=… names another"_s;
    return {};
}

// Unlike the other options, a capture may not be repeated: two of the same kind are refused just
// like one of each.
QString readCaptures(const QCommandLineParser &parser, const Options &o, CommandLine &line)
{
    const QStringList captures = parser.values(o.capture);
    const QStringList stampedCaptures = parser.values(o.captureTimestamps);
    // The pairs point at the option and its values, so both kinds go through the same checks and
    // each message names the right option.
    for (const auto &[option, files] : { std::pair { &o.capture, &captures },
                                         std::pair { &o.captureTimestamps, &stampedCaptures } }) {
        // An empty value comes from --capture= and would otherwise look the same as no capture at
        // all.
        if (files->contains(QString()))
            return u"--%1 takes a file name"_s.arg(option->names().first());
        for (const QString &file : *files) {
            if (!isText(file))
                return u"--%1 takes a path in UTF-8, not '%2'"_s.arg(option->names().first(),
                                                                     quoted(file));
        }
    }
    // A second one would silently replace the first.
    if (captures.size() + stampedCaptures.size() > 1)
        return u"--capture, --capture-timestamps: one capture at a time"_s;
    // value(0) gives an empty string for an empty list, so after the size check at most one of the
    // two fields is filled.
    line.capture = captures.value(0);
    line.captureTimestamps = stampedCaptures.value(0);
    return {};
}

// The start-up port and settings: only what the boxes offer.
QString readPortSettings(const QCommandLineParser &parser, const Options &o, CommandLine &line)
{
    for (const QString &value : parser.values(o.com)) {
        bool isNumber = false;
        const int n = value.toInt(&isNumber);
        if (!isNumber || n < 1 || n > ComPorts::kMaxPort)
            return u"-c/--com takes a port number from 1 to %1, not '%2'"_s.arg(
                QString::number(ComPorts::kMaxPort), quoted(value));
        // Must stay behind the range check, as the cast would silently wrap a larger number.
        line.start.comPort = static_cast<quint8>(n);
    }
    // The list is built from the same table the choices come from, so the messages name the rates
    // that are accepted.
    QStringList offered;
    for (const int rate : LineChoices::kBaudRates)
        offered << QString::number(rate);
    const QString rates = offered.join(u", "_s);
    // Runs before the --baud loop so that the rate given there wins in whatever order the user
    // typed them: -b 115200 --settings 9600,N,8,1 ends as 115200,N,8,1.
    for (const QString &value : parser.values(o.settings)) {
        const std::optional<LineSettings> chosen = SettingsString::parse(value);
        if (!chosen || !LineChoices::offersBaud(chosen->baud))
            return u"--settings takes RATE,P,D,S (RATE one of %1; P one of N, O, E, M, S; "
                   "D 5 to 8; S 1 or 2), not '%2'"_s.arg(rates, quoted(value));
        // Replaces the line settings as a whole, including those a profile set.
        line.start.line = *chosen;
    }
    for (const QString &value : parser.values(o.baud)) {
        bool isNumber = false;
        const int rate = value.toInt(&isNumber);
        if (!isNumber || !LineChoices::offersBaud(rate))
            return u"-b/--baud takes one of %1, not '%2'"_s.arg(rates, quoted(value));
        // Changes the rate alone; parity, data bits and stop bits stay as --settings, the profile
        // or the initial values left them.
        line.start.line.baud = rate;
    }
    return {};
}

// Without --dtr or --rts the inner loop does not run, and the profile's or the initial state
// remains. The comparison is case-sensitive, so "ON" is refused.
QString readLineSignals(const QCommandLineParser &parser, const Options &o, CommandLine &line)
{
    for (const auto &[option, held] :
         { std::pair { &o.dtr, &line.start.dtr }, std::pair { &o.rts, &line.start.rts } }) {
        for (const QString &value : parser.values(*option)) {
            if (value != u"on" && value != u"off")
                return u"--%1 takes on or off, not '%2'"_s.arg(option->names().first(),
                                                               quoted(value));
            *held = value == u"on";
        }
    }
    return {};
}

QString readReceiveLines(const QCommandLineParser &parser, const Options &o, CommandLine &line)
{
    // Only ever sets true. Assigning isSet() directly would switch off time stamps that a profile
    // had turned on.
    if (parser.isSet(o.timestamps))
        line.start.timestamps = true;
    for (const QString &value : parser.values(o.frameGap)) {
        const auto gap = LineMarks::parseFrameGap(value);
        // The user's text is filled in by the last arg() call of the message, so a place marker
        // inside it is not replaced by a later one.
        if (!gap)
            return u"--frame-gap takes milliseconds from %1 to %2, not '%3'"_s
                .arg(LineMarks::kMinFrameGap.count())
                .arg(LineMarks::kMaxFrameGap.count())
                .arg(quoted(value));
        line.start.frameGap = *gap;
    }
    return {};
}

// Read first: every other option given beside it wins.
QString readProfile(const QCommandLineParser &parser, const Options &o, CommandLine &line)
{
    // When the option is repeated, only the last name is checked and loaded; the earlier ones are
    // ignored.
    const QStringList names = parser.values(o.profile);
    if (names.isEmpty())
        return {};
    const QString &name = names.last();
    // The name becomes part of a file path, so it has to pass this test before load() uses it.
    if (!Profile::validName(name))
        return u"--profile takes a profile's name, not '%1'"_s.arg(quoted(name));
    const Profile::Parsed parsed = Profile::load(name);
    if (!parsed.error.isEmpty())
        return u"--profile %1: %2"_s.arg(quoted(name), parsed.error);
    // Writes straight into the start values. Run after another step, it could overwrite what the
    // user asked for on the command line.
    parsed.profile.applyTo(line.start);
    return {};
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    // Messages show the bare file name, so /usr/bin/kervalo appears as kervalo. The fixed name
    // covers an empty argument list or an empty first argument.
    const QString program = arguments.isEmpty() || arguments.first().isEmpty()
        ? u"kervalo"_s
        : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // One dash and a word is an option of Qt's (-platform), not letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        u"Serial-port debugging terminal: watch the bytes of a serial port and send bytes back."_s);
    const Options options;
    options.addTo(parser);

    // parse() reports an error by returning false, where process() would print and end the program
    // itself; this way errors leave through failure(). The parser's text can hold the user's own
    // words, so it is quoted, with a longer limit to keep the sentence whole.
    if (!parser.parse(withoutQtOptions(arguments)))
        return failure(program, quoted(parser.errorText(), 200));
    // Tested before help, so a stray word is an error even beside --help.
    if (!parser.positionalArguments().isEmpty())
        return failure(
            program,
            u"unexpected argument '%1'"_s.arg(quoted(parser.positionalArguments().first())));

    // Help and version come before the steps, so --help works beside a value a step would refuse,
    // such as --com 0. If both are given, help wins.
    if (parser.isSet(options.help))
        return exitWith(program,
                        HelpText::make(program, parser.applicationDescription(), options.all(),
                                       HelpText::chineseLocale()));
    if (parser.isSet(options.version))
        return exitWith(program, u"%1 %2\n"_s.arg(program, QStringLiteral(KERVALO_VERSION)));

    CommandLine line;
    line.program = program;
    // readProfile must stay first, because the later steps overwrite what it put into line.start.
    // The first message ends the loop, and the partly filled `line` is dropped for the one
    // failure() builds.
    for (const Step step : { &readProfile, &readPorts, &readCaptures, &readLineSignals,
                             &readPortSettings, &readReceiveLines }) {
        const QString wrong = step(parser, options, line);
        if (!wrong.isEmpty())
            return failure(program, wrong);
    }
    return line;
}

// Works from the raw argv, because a QString made by Qt has already lost the bytes that
// argumentText() keeps. The program name is included, as parse() expects it first.
QStringList CommandLine::arguments(int argc, const char *const *argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << argumentText(argv[i]);
    return list;
}

// An empty text leaves its stream untouched. The temporary from toLocal8Bit() lives until fputs()
// returns, so its pointer must not be stored for later.
int CommandLine::finish() const
{
    if (!output.isEmpty())
        std::fputs(output.toLocal8Bit().constData(), stdout);
    if (!error.isEmpty())
        std::fputs(error.toLocal8Bit().constData(), stderr);
    return exitCode;
}

// Prints at once instead of filling `error`, and without the hint to --help. It needs `program`,
// so it is meant for an object that came out of parse(); the returned code is for the caller to
// exit with.
int CommandLine::refuse(const QString &message) const
{
    std::fputs(u"%1: %2\n"_s.arg(program, message).toLocal8Bit().constData(), stderr);
    return kUsageError;
}
