/*
 * Turns the argument list into a CommandLine value that tells the caller to run, to exit with text
 * to print, or to read the arguments again. parse() prints nothing itself: failure() and
 * exitWith() pack the text, and finish() prints it and returns the exit code. The checks run in a
 * fixed order, and the first that applies decides: arguments the parser cannot take, then help and
 * version, then the option values.
 */
#include "commandline.h"

#include "comports.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The exit code of a command line that cannot be used.
constexpr int kUsageError = 2;

CommandLine failure(const QString &program, const QString &message)
{
    CommandLine line;
    line.outcome = CommandLine::Outcome::Exit;
    line.exitCode = kUsageError;
    // One arg() call fills both places, so a "%1" inside the message, say from a user's argument,
    // is not replaced in turn.
    line.error = u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(program, message);
    return line;
}

// exitCode keeps its default 0: help and version count as success.
CommandLine exitWith(const QString &output)
{
    CommandLine line;
    line.outcome = CommandLine::Outcome::Exit;
    line.output = output;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, Stage stage)
{
    // Messages show only the last part of the path: "/usr/bin/kervalo" gives "kervalo".
    const QString program = arguments.isEmpty() || arguments.first().isEmpty()
        ? u"kervalo"_s
        : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // One dash and a word is an option of Qt's (-platform), not letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        u"Serial-port debugging terminal: watch the bytes of a serial port and send bytes back."_s);
    const QCommandLineOption help({ u"h"_s, u"help"_s }, u"Show this help and exit."_s);
    const QCommandLineOption version({ u"v"_s, u"version"_s }, u"Show the version and exit."_s);
    const QCommandLineOption port(
        { u"p"_s, u"port"_s },
        u"Use the device PATH as COM<N>, N from 1 to %1, as the variable KERVALO_COM<N> "
        "does; overrides that variable. Repeat for more ports."_s.arg(ComPorts::kMaxPort),
        u"N=PATH"_s);
    const QCommandLineOption capture(u"capture"_s, u"Write every received byte to FILE."_s,
                                     u"FILE"_s);
    const QCommandLineOption captureTimestamps(
        u"capture-timestamps"_s,
        u"Write every received byte to FILE, with a time stamp at the start of each line."_s,
        u"FILE"_s);
    parser.addOptions({ help, version, port, capture, captureTimestamps });

    const bool parsed = parser.parse(arguments);
    const bool unknown =
        !parser.unknownOptionNames().isEmpty() || !parser.positionalArguments().isEmpty();
    // Comes before the check of parsed, since parse() also returns false for an unknown option,
    // which Qt may still take out. Even --help waits for the second reading when such an argument
    // stands beside it.
    if (unknown && stage == Stage::BeforeQt) {
        CommandLine line;
        line.outcome = Outcome::ReadAgain;
        return line;
    }
    if (!parsed)
        return failure(program, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return failure(program,
                       u"unexpected argument '%1'"_s.arg(parser.positionalArguments().first()));

    if (parser.isSet(help)) {
        // The parser cannot know the program's name before QApplication exists.
        QString text = parser.helpText();
        // Only the first line is replaced; its line feed stays.
        text.replace(0, text.indexOf(u'\n'), u"Usage: %1 [options]"_s.arg(program));
        return exitWith(text);
    }
    if (parser.isSet(version))
        return exitWith(u"%1 %2\n"_s.arg(program, QStringLiteral(KERVALO_VERSION)));

    CommandLine line;
    for (const QString &value : parser.values(port)) {
        // Splits at the first '=': "3=/dev/ttyS0" gives 3 and "/dev/ttyS0", and a path may hold
        // further '=' signs. Without one, n is 0 and the value is refused below.
        const qsizetype equals = value.indexOf(u'=');
        bool isNumber = false;
        const int n = equals < 0 ? 0 : value.left(equals).toInt(&isNumber);
        const QString path = equals < 0 ? QString() : value.mid(equals + 1);
        if (!isNumber || n < 1 || n > ComPorts::kMaxPort || path.isEmpty())
            return failure(program,
                           u"-p/--port takes N=PATH with N from 1 to %1, not '%2'"_s.arg(
                               QString::number(ComPorts::kMaxPort), value));
        // A repeated N replaces the earlier path, so the last one wins.
        line.ports.insert(n, path);
    }
    for (const auto &[option, target] :
         { std::pair { &capture, &line.capture },
           std::pair { &captureTimestamps, &line.captureTimestamps } }) {
        if (!parser.isSet(*option))
            continue;
        *target = parser.value(*option);
        // Refused because an empty name in CommandLine means that no capture was asked for; the
        // check for both options below relies on it.
        if (target->isEmpty())
            return failure(program, u"--%1 takes a file name"_s.arg(option->names().first()));
    }
    if (!line.capture.isEmpty() && !line.captureTimestamps.isEmpty())
        return failure(program, u"--capture and --capture-timestamps: one capture at a time"_s);
    return line;
}

QStringList CommandLine::arguments(int argc, const char *const *argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

int CommandLine::finish() const
{
    if (!output.isEmpty())
        std::fputs(output.toLocal8Bit().constData(), stdout);
    if (!error.isEmpty())
        std::fputs(error.toLocal8Bit().constData(), stderr);
    return exitCode;
}
