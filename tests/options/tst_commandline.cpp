/*
 * Hands option lists to CommandLine::parse() and checks the result, which is either to run, with
 * the start values filled in, or to exit, with text in output or in error. Apart from demoLine(),
 * the tests take their rows from the _data function of the same name. Some change the environment
 * of the whole process: the locale variables choose the language of the help, and XDG_CONFIG_HOME
 * the place of the profiles. LC_ALL is therefore set to C by the first test and again by the one
 * that tries other locales.
 */
#include "options/commandline.h"
#include "serial/settingsstring.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace Qt::Literals::StringLiterals;

using Outcome = CommandLine::Outcome;
using Ports = QMap<int, QString>;

Q_DECLARE_METATYPE(Outcome)

namespace {

CommandLine parse(const QStringList &options)
{
    return CommandLine::parse(QStringList { u"/usr/bin/kervalo"_s } + options);
}

} // namespace

// Qt Test runs the slots in the order declared here. helpAndVersion() comes first and sets LC_ALL
// to C, which stays in force for the tests after it that compare English messages.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersion_data();
    void helpAndVersion();
    void options_data();
    void options();
    void lineSignals_data();
    void lineSignals();
    void badValues_data();
    void badValues();
    void pathsAreText_data();
    void pathsAreText();
    void startPortAndSettings_data();
    void startPortAndSettings();
    void receiveLineMarks_data();
    void receiveLineMarks();
    void demoLine();
    void helpFollowsTheLocale_data();
    void helpFollowsTheLocale();
    void profileAtStart_data();
    void profileAtStart();
    void refusedProfiles_data();
    void refusedProfiles();
    void qtsOwnOptionsAreLeftToQApplication_data();
    void qtsOwnOptionsAreLeftToQApplication();
};

void tst_CommandLine::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("pattern"); // of the whole output
    // The dots match line ends too, so the parts may lie on different lines but have to come in
    // this order. The white space pattern between "time" and "stamp" allows the help to break the
    // line there.
    const QString help = u"^Usage: kervalo \\[options\\]\n.*"
                         "-p, --port <N=PATH> .*KERVALO_COM<N>.*"
                         "--capture <FILE> +Write every received byte to FILE\\..*"
                         "--capture-timestamps <FILE> .*time\\s+stamp.*"
                         "-c, --com <N> +Open COM<N> at start-up.*"
                         "-b, --baud <RATE> .*4000000.*"
                         "--settings <RATE,P,D,S> .*9600,N,8,1.*"_s;
    const QString version = u"^kervalo \\d+\\.\\d+\\.\\d+\n$"_s;
    QTest::newRow("--help") << u"--help"_s << help;
    QTest::newRow("-h") << u"-h"_s << help;
    QTest::newRow("--version") << u"--version"_s << version;
    QTest::newRow("-v") << u"-v"_s << version;
}

void tst_CommandLine::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, pattern);
    // LC_ALL outranks LC_MESSAGES and LANG, so the text is English whatever the machine is set to.
    qputenv("LC_ALL", "C");
    // The port option is valid and changes nothing: help and version lead to an exit even with
    // other options beside them.
    const CommandLine line = parse({ option, u"-p"_s, u"1=/dev/x"_s });
    QCOMPARE(line.outcome, Outcome::Exit);
    QCOMPARE(line.exitCode, 0);
    QVERIFY(line.error.isEmpty());
    const QRegularExpression expected(pattern, QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(expected.match(line.output).hasMatch(), qPrintable(line.output));
}

void tst_CommandLine::options_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Ports>("ports");
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("captureTimestamps");

    QTest::newRow("none") << QStringList {} << Ports {} << QString() << QString();
    // Only the first '=' after the port number separates; the path /tmp/a=b keeps its own. The map
    // is ordered by port, so 16 may be given before 2.
    QTest::newRow("ports, repeated, both forms")
        << QStringList { u"-p"_s, u"1=/dev/ttyUSB0"_s, u"--port"_s, u"16=/dev/pts/3"_s,
                         u"--port=2=/tmp/a=b"_s }
        << Ports { { 1, u"/dev/ttyUSB0"_s }, { 2, u"/tmp/a=b"_s }, { 16, u"/dev/pts/3"_s } }
        << QString() << QString();
    QTest::newRow("network addresses")
        << QStringList { u"-p"_s, u"1=rfc2217://lab-7:2001"_s, u"-p"_s, u"2=socket://[::1]:3001"_s }
        << Ports { { 1, u"rfc2217://lab-7:2001"_s }, { 2, u"socket://[::1]:3001"_s } } << QString()
        << QString();
    // A repeated port is no error, unlike a repeated capture, which badValues_data() expects to be
    // refused.
    QTest::newRow("the last of one port wins")
        << QStringList { u"-p"_s, u"3=/dev/a"_s, u"-p"_s, u"3=/dev/b"_s }
        << Ports { { 3, u"/dev/b"_s } } << QString() << QString();
    QTest::newRow("capture file") << QStringList { u"--capture"_s, u"rx.bin"_s } << Ports {}
                                  << u"rx.bin"_s << QString();
    QTest::newRow("stamped capture file")
        << QStringList { u"--capture-timestamps=rx.log"_s } << Ports {} << QString() << u"rx.log"_s;
    // The parser has to know which of Qt's options take a value. Otherwise offscreen and "a title"
    // would look like extra arguments and be refused, as 'file' is in badValues_data().
    QTest::newRow("among Qt's own options")
        << QStringList { u"-platform"_s,     u"offscreen"_s, u"--style=fusion"_s, u"-p"_s,
                         u"1=/dev/x"_s,      u"-reverse"_s,  u"--capture"_s,      u"rx.bin"_s,
                         u"-qwindowtitle"_s, u"a title"_s }
        << Ports { { 1, u"/dev/x"_s } } << u"rx.bin"_s << QString();
}

void tst_CommandLine::options()
{
    QFETCH(QStringList, options);
    QFETCH(Ports, ports);
    QFETCH(QString, capture);
    QFETCH(QString, captureTimestamps);
    const CommandLine line = parse(options);
    QCOMPARE(line.outcome, Outcome::Run);
    QVERIFY(line.output.isEmpty() && line.error.isEmpty());
    QCOMPARE(line.ports, ports);
    QCOMPARE(line.capture, capture);
    QCOMPARE(line.captureTimestamps, captureTimestamps);
}

void tst_CommandLine::lineSignals_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::newRow("on by default") << QStringList {} << true << true;
    QTest::newRow("DTR off") << QStringList { u"--dtr"_s, u"off"_s } << false << true;
    QTest::newRow("both forms") << QStringList { u"--rts=off"_s, u"--dtr"_s, u"on"_s } << true
                                << false;
    QTest::newRow("the last wins")
        << QStringList { u"--rts=on"_s, u"--rts=off"_s } << true << false;
}

void tst_CommandLine::lineSignals()
{
    QFETCH(QStringList, options);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    const CommandLine line = parse(options);
    QCOMPARE(line.outcome, Outcome::Run);
    QCOMPARE(line.start.dtr, dtr);
    QCOMPARE(line.start.rts, rts);
}

// The message column holds a part of the error, often just the refused value in its quotes, so
// such a row does not depend on the full wording.
void tst_CommandLine::badValues_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("port 0") << QStringList { u"-p"_s, u"0=/dev/x"_s } << u"'0=/dev/x'"_s;
    QTest::newRow("port 17") << QStringList { u"-p"_s, u"17=/dev/x"_s } << u"'17=/dev/x'"_s;
    QTest::newRow("no number") << QStringList { u"-p"_s, u"/dev/x"_s } << u"'/dev/x'"_s;
    QTest::newRow("no path") << QStringList { u"--port=4="_s } << u"'4='"_s;
    QTest::newRow("COM in place of a number")
        << QStringList { u"-p"_s, u"COM1=/dev/x"_s } << u"'COM1=/dev/x'"_s;
    QTest::newRow("no value") << QStringList { u"-p"_s } << u"Missing value"_s;
    QTest::newRow("an address without a port")
        << QStringList { u"-p"_s, u"1=rfc2217://lab-7"_s } << u"rfc2217://lab-7"_s;
    QTest::newRow("an unknown scheme")
        << QStringList { u"-p"_s, u"1=telnet://lab-7:23"_s } << u"telnet://lab-7:23"_s;
    QTest::newRow("empty capture file") << QStringList { u"--capture="_s } << u"--capture"_s;
    // The two capture options share one place: two of the same kind clash just as one of each
    // does.
    QTest::newRow("two captures") << QStringList { u"--capture"_s, u"rx.bin"_s,
                                                   u"--capture-timestamps=rx.log"_s }
                                  << u"one capture at a time"_s;
    QTest::newRow("a second capture")
        << QStringList { u"--capture"_s, u"a.bin"_s, u"--capture=b.bin"_s }
        << u"one capture at a time"_s;
    QTest::newRow("a second stamped capture")
        << QStringList { u"--capture-timestamps=a.log"_s, u"--capture-timestamps=b.log"_s }
        << u"one capture at a time"_s;
    QTest::newRow("DTR yes") << QStringList { u"--dtr"_s, u"yes"_s }
                             << u"--dtr takes on or off, not 'yes'"_s;
    QTest::newRow("RTS in capitals") << QStringList { u"--rts=OFF"_s } << u"'OFF'"_s;
    QTest::newRow("RTS empty") << QStringList { u"--rts="_s } << u"--rts takes on or off"_s;
    QTest::newRow("DTR without a value") << QStringList { u"--dtr"_s } << u"Missing value"_s;
    // Refused at once, before QApplication: no display is needed to say so.
    QTest::newRow("unknown option") << QStringList { u"--bogus"_s } << u"'bogus'"_s;
    QTest::newRow("an extra argument") << QStringList { u"file"_s } << u"'file'"_s;
    // As the last word, -platform has nothing after it to take as its value. The error names the
    // option without its dash.
    QTest::newRow("Qt's option without its value")
        << QStringList { u"-p"_s, u"1=/dev/x"_s, u"-platform"_s } << u"'platform'"_s;
    // The last value holds, but an earlier one is checked too.
    QTest::newRow("a bad port, then a good one")
        << QStringList { u"-c"_s, u"0"_s, u"-c"_s, u"2"_s }
        << u"-c/--com takes a port number from 1 to 16, not '0'"_s;
    QTest::newRow("a bad rate, then a good one")
        << QStringList { u"-b"_s, u"1"_s, u"--baud=9600"_s } << u"not '1'"_s;
    QTest::newRow("bad settings, then good ones")
        << QStringList { u"--settings"_s, u"garbage"_s, u"--settings"_s, u"9600,N,8,1"_s }
        << u"not 'garbage'"_s;
    QTest::newRow("a bad gap, then a good one")
        << QStringList { u"--frame-gap"_s, u"0"_s, u"--frame-gap"_s, u"5"_s } << u"not '0'"_s;
    QTest::newRow("a bad DTR, then a good one")
        << QStringList { u"--dtr"_s, u"maybe"_s, u"--dtr"_s, u"on"_s }
        << u"--dtr takes on or off, not 'maybe'"_s;
    // What is refused is quoted, but not at any length.
    QTest::newRow("a long value") << QStringList { u"--dtr"_s, QString(100000, u'x') }
                                  << u"--dtr takes on or off, not '%1…'"_s.arg(QString(60, u'x'));
    // 0 and 10001 lie just outside the range of 1 to 10000. The others are a negative number, a
    // number with a unit, a fraction and an empty value, none of which is a whole number in the
    // range.
    for (const char *gap : { "0", "10001", "-5", "20ms", "2.5", "" })
        QTest::addRow("frame gap '%s'", gap)
            << QStringList { u"--frame-gap"_s, QString::fromLatin1(gap) }
            << u"--frame-gap takes milliseconds from 1 to 10000, not '%1'"_s.arg(
                   QString::fromLatin1(gap));
}

// The rows share one form of refusal: exit code 2, nothing in output, and an error that begins
// with the program name and points to the help option.
void tst_CommandLine::badValues()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const CommandLine line = parse(options);
    QCOMPARE(line.outcome, Outcome::Exit);
    QCOMPARE(line.exitCode, 2);
    QVERIFY(line.output.isEmpty());
    QVERIFY2(line.error.startsWith(u"kervalo: "_s), qPrintable(line.error));
    QVERIFY2(line.error.contains(message), qPrintable(line.error));
    QVERIFY(line.error.contains(u"kervalo --help"_s));
    // The value of 100000 characters is cut to 60 and an ellipsis; this limit fails if it is ever
    // quoted in full.
    QVERIFY(line.error.size() < 1000);
}

// The rows are raw bytes, as the system passes them to a program, because the malformed ones would
// not survive being written as a QString.
void tst_CommandLine::pathsAreText_data()
{
    QTest::addColumn<QByteArrayList>("argv");
    QTest::addColumn<QString>("refused"); // empty: taken
    // 0xFF never occurs in UTF-8. The error spells it out as a backslash, an x and two hex digits,
    // so the message itself remains valid text.
    QTest::newRow("a capture file") << QByteArrayList { "--capture", "bad\xFF.cap" }
                                    << u"--capture takes a path in UTF-8, not 'bad\\xFF.cap'"_s;
    // 0xC3 opens a two-byte character, but '(' cannot be its second byte. Only 0xC3 is spelled
    // out, and the bracket appears as it is.
    QTest::newRow("a stamped capture file")
        << QByteArrayList { "--capture-timestamps=\xC3(" }
        << u"--capture-timestamps takes a path in UTF-8, not '\\xC3('"_s;
    QTest::newRow("a device") << QByteArrayList { "-p", "1=p\xFF" }
                              << u"-p/--port takes a path in UTF-8, not '1=p\\xFF'"_s;
    // These three bytes are valid UTF-8 for U+FFFD, the character that decoders put in place of
    // malformed input. A check that merely looked for it after decoding would refuse this name by
    // mistake.
    QTest::newRow("U+FFFD itself") << QByteArrayList { "--capture", "a\xEF\xBF\xBD" } << QString();
    QTest::newRow("Chinese") << QByteArrayList { "-p", "1=/dev/\xE4\xB8\xAD" } << QString();
}

void tst_CommandLine::pathsAreText()
{
    QFETCH(QByteArrayList, argv);
    QFETCH(QString, refused);
    argv.prepend("kervalo");
    // The pointers lead into the byte arrays of argv, so argv must not change between here and the
    // call.
    std::vector<const char *> pointers;
    for (const QByteArray &argument : argv)
        pointers.push_back(argument.constData());
    const CommandLine line =
        CommandLine::parse(CommandLine::arguments(int(pointers.size()), pointers.data()));
    if (refused.isEmpty()) {
        QCOMPARE(line.outcome, Outcome::Run);
        const QString path = line.capture.isEmpty() ? line.ports.value(1) : line.capture;
        // The path encoded again has to give the bytes that came in. In a port argument such as
        // 1=/dev/x the comparison starts at index 2, after the '='. In an argument without one
        // indexOf() gives -1, and adding 1 makes it start at 0, with the whole argument.
        QCOMPARE(QFile::encodeName(path), argv.constLast().mid(argv.constLast().indexOf('=') + 1));
    } else {
        QCOMPARE(line.exitCode, 2);
        QVERIFY2(line.error.startsWith(u"kervalo: %1\n"_s.arg(refused)), qPrintable(line.error));
    }
}

void tst_CommandLine::startPortAndSettings_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<QString>("settings"); // empty when refused
    QTest::addColumn<QString>("message"); // part of the refusal

    // The two helpers fill the same columns. An empty settings text is what marks a refused row
    // for the test, and the port of 0 beside it is not looked at.
    const auto good = [](const char *name, const QStringList &options, int comPort,
                         const QString &settings) {
        QTest::newRow(name) << options << comPort << settings << QString();
    };
    const auto bad = [](const char *name, const QStringList &options, const QString &message) {
        QTest::newRow(name) << options << 0 << QString() << message;
    };
    good("none", {}, 1, u"9600,N,8,1"_s);
    good("-c 2 -b 921600", { u"-c"_s, u"2"_s, u"-b"_s, u"921600"_s }, 2, u"921600,N,8,1"_s);
    good("long forms", { u"--com=16"_s, u"--baud=4000000"_s }, 16, u"4000000,N,8,1"_s);
    good("the lowest rate", { u"-b"_s, u"110"_s }, 1, u"110,N,8,1"_s);
    good("settings", { u"--settings"_s, u"1500000,E,7,2"_s }, 1, u"1500000,E,7,2"_s);
    good("settings, parity in lower case", { u"--settings=115200,m,5,1"_s }, 1, u"115200,M,5,1"_s);
    // -b wins although it comes first, and it replaces the rate alone: 9600,O,8,1 turns into
    // 230400,O,8,1. What counts is the option and not its position.
    good("-b overrides the rate of --settings",
         { u"-b"_s, u"230400"_s, u"--settings"_s, u"9600,O,8,1"_s }, 1, u"230400,O,8,1"_s);

    bad("port 0", { u"-c"_s, u"0"_s }, u"-c/--com takes a port number from 1 to 16, not '0'"_s);
    bad("port 17", { u"--com=17"_s }, u"not '17'"_s);
    bad("port by name", { u"-c"_s, u"COM2"_s }, u"not 'COM2'"_s);
    bad("no port", { u"-c"_s }, u"Missing value"_s);
    // A rate has to be on the list and not just between its ends: 250000 lies between 230400 and
    // 460800 and is refused. This row holds the complete list, so a rate added to the program has
    // to be added here too.
    bad("a rate the box lacks", { u"-b"_s, u"250000"_s },
        u"-b/--baud takes one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, "
        "56000, 57600, 115200, 230400, 460800, 500000, 576000, 921600, 1000000, 1152000, "
        "1500000, 2000000, 2500000, 3000000, 3500000, 4000000, not '250000'"_s);
    bad("above the list", { u"-b"_s, u"4500000"_s }, u"not '4500000'"_s);
    bad("not a number", { u"-b"_s, u"fast"_s }, u"not 'fast'"_s);
    bad("negative", { u"--baud=-9600"_s }, u"not '-9600'"_s);
    bad("settings, rate the box lacks", { u"--settings=250000,N,8,1"_s }, u"'250000,N,8,1'"_s);
    bad("settings, parity", { u"--settings=9600,X,8,1"_s }, u"'9600,X,8,1'"_s);
    bad("settings, data bits", { u"--settings=9600,N,9,1"_s }, u"'9600,N,9,1'"_s);
    bad("settings, 1.5 stop bits", { u"--settings=9600,N,8,1.5"_s }, u"'9600,N,8,1.5'"_s);
    bad("settings, a field short", { u"--settings=9600,N,8"_s }, u"'9600,N,8'"_s);
}

void tst_CommandLine::startPortAndSettings()
{
    QFETCH(QStringList, options);
    QFETCH(int, comPort);
    QFETCH(QString, settings);
    QFETCH(QString, message);
    const CommandLine line = parse(options);
    if (settings.isEmpty()) {
        QCOMPARE(line.outcome, Outcome::Exit);
        QCOMPARE(line.exitCode, 2);
        QVERIFY2(line.error.startsWith(u"kervalo: "_s), qPrintable(line.error));
        QVERIFY2(line.error.contains(message), qPrintable(line.error));
        return;
    }
    QCOMPARE(line.outcome, Outcome::Run);
    QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
    QCOMPARE(line.start.comPort, comPort);
    // Formatting the settings compares all four at once, and with a capital letter for parity: the
    // row with m expects M.
    QCOMPARE(SettingsString::format(line.start.line), settings);
}

// A gap of 0 stands for no gap option. That is unambiguous because --frame-gap itself takes 1 to
// 10000 only.
void tst_CommandLine::receiveLineMarks_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<int>("frameGap");
    QTest::newRow("none") << QStringList {} << false << 0;
    QTest::newRow("time stamps") << QStringList { u"--timestamps"_s } << true << 0;
    QTest::newRow("smallest gap") << QStringList { u"--frame-gap"_s, u"1"_s } << false << 1;
    QTest::newRow("largest gap, both")
        << QStringList { u"--frame-gap=10000"_s, u"--timestamps"_s } << true << 10000;
}

void tst_CommandLine::receiveLineMarks()
{
    QFETCH(QStringList, options);
    QFETCH(bool, timestamps);
    QFETCH(int, frameGap);
    const CommandLine line = parse(options);
    QCOMPARE(line.outcome, Outcome::Run);
    QCOMPARE(line.start.timestamps, timestamps);
    QCOMPARE(line.start.frameGap.count(), frameGap);
}

void tst_CommandLine::demoLine()
{
    QVERIFY(!parse({}).start.demo);
    const CommandLine demo = parse({ u"--demo"_s, u"-p"_s, u"2=/dev/x"_s });
    QCOMPARE(demo.outcome, Outcome::Run);
    QVERIFY(demo.start.demo);
    // The demo does not show up among the ports; only the device given with -p does.
    QCOMPARE(demo.ports, (Ports { { 2, u"/dev/x"_s } }));
    // COM1 cannot be two things.
    const CommandLine both = parse({ u"-p"_s, u"1=/dev/x"_s, u"--demo"_s });
    // Port 2 beside --demo was fine above, so only port 1 clashes. --demo comes last here, which
    // means that the clash cannot be noticed while -p is being read.
    QCOMPARE(both.outcome, Outcome::Exit);
    QCOMPARE(both.exitCode, CommandLine::kUsageError);
    QVERIFY2(both.error.contains(u"--demo"_s), qPrintable(both.error));
}

void tst_CommandLine::qtsOwnOptionsAreLeftToQApplication_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("valued, one dash") << QStringList { u"-platform"_s, u"offscreen"_s };
    QTest::newRow("valued, two dashes") << QStringList { u"--platform"_s, u"offscreen"_s };
    QTest::newRow("with equals") << QStringList { u"-stylesheet=a.qss"_s };
    // These take no value. A parser that thought otherwise would let the last one swallow the -p
    // that the test appends, and 2=/dev/y would be left over as an extra argument.
    QTest::newRow("flags") << QStringList { u"-reverse"_s, u"--nograb"_s, u"-widgetcount"_s };
    QTest::newRow("X11's") << QStringList { u"-display"_s, u":9"_s,    u"-geometry"_s,
                                            u"10x10"_s,    u"-name"_s, u"k"_s };
}

void tst_CommandLine::qtsOwnOptionsAreLeftToQApplication()
{
    QFETCH(QStringList, options);
    // A value that looks like an argument is Qt's too.
    const CommandLine line = parse(options + QStringList { u"-p"_s, u"2=/dev/y"_s });
    QCOMPARE(line.outcome, Outcome::Run);
    QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
    QCOMPARE(line.ports, (Ports { { 2, u"/dev/y"_s } }));
}

// An empty entry means that the variable is unset. LC_ALL goes before LC_MESSAGES, and that before
// LANG, and the first one set decides: with LC_ALL at C.UTF-8 the two zh_CN behind it have no
// effect.
void tst_CommandLine::helpFollowsTheLocale_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("LANG zh_CN") << QByteArray() << QByteArray() << "zh_CN.UTF-8"_ba << true;
    QTest::newRow("LANG en_US") << QByteArray() << QByteArray() << "en_US.UTF-8"_ba << false;
    QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << "zh_TW.UTF-8"_ba
                                           << "C"_ba << true;
    QTest::newRow("LC_ALL over both") << "C.UTF-8"_ba
                                      << "zh_CN"_ba
                                      << "zh_CN"_ba << false;
    QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray() << false;
}

void tst_CommandLine::helpFollowsTheLocale()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(bool, chinese);
    // Removes the variable when the row leaves it empty, so that no value from the calling
    // environment or from the row before takes part.
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
    const CommandLine line = parse({ u"--help"_s });
    // Put back before the first check, because a failing check returns from the function at once
    // and the later tests would then run in the row's locale.
    qputenv("LC_ALL", "C");
    QCOMPARE(line.exitCode, 0);
    QCOMPARE(line.output.startsWith(u"用法: kervalo [选项]\n"_s), chinese);
    QCOMPARE(line.output.contains(u"\n选项:\n"_s), chinese);
    QCOMPARE(line.output.contains(u"以保存的设置"_s), chinese);
    // Every option is listed either way.
    for (const QString &name : { u"--profile <NAME>"_s, u"--frame-gap <MS>"_s, u"--demo"_s })
        QVERIFY2(line.output.contains(name), qPrintable(line.output));
}

void tst_CommandLine::profileAtStart_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected"); // com baud parity display period appendEnding timestamps
    QTest::newRow("the profile") << QStringList { u"--profile"_s, u"lab"_s }
                                 << u"3 115200 E hex 250 on on"_s;
    // -b stands before the profile and -c after it, and both hold. What they do not mention, such
    // as parity E, still comes from the profile.
    QTest::newRow("options beside it win, before or after")
        << QStringList { u"-b"_s, u"9600"_s, u"--profile"_s, u"lab"_s, u"-c"_s, u"2"_s }
        << u"2 9600 E hex 250 on on"_s;
    // --settings covers the whole line setting, so parity E gives way to N as well, while -b would
    // have changed the rate alone.
    QTest::newRow("--settings replaces the line settings")
        << QStringList { u"--profile"_s, u"lab"_s, u"--settings"_s, u"1200,N,7,2"_s }
        << u"3 1200 N hex 250 on on"_s;
    // The profile is on disk for this row too, but it has no effect unless it is named.
    QTest::newRow("without one, the start is unchanged")
        << QStringList {} << u"1 9600 N text 1000 off off"_s;
}

void tst_CommandLine::profileAtStart()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QTemporaryDir config;
    // Points the profile lookup at a directory that lives only as long as this function, so the
    // user's own profiles are not involved.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QVERIFY(QDir(config.path()).mkpath(u"kervalo/profiles"_s));
    QFile file(config.filePath(u"kervalo/profiles/lab.ini"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("port=3\nbaud=115200\nparity=E\ndisplay=hex\nperiod=250\n"
               "append_ending=on\ntimestamps=on\n");
    // Writes to a QFile are buffered; closing passes them on before parse() reads the file.
    file.close();

    const CommandLine line = parse(options);
    QCOMPARE(line.outcome, Outcome::Run);
    const StartOptions &s = line.start;
    const QString parity = QString(SettingsString::format(s.line).split(u',').value(1));
    const QString display = s.display == DisplayRules::Mode::Hex ? u"hex"_s
        : s.display == DisplayRules::Mode::Dec                   ? u"dec"_s
                                                                 : u"text"_s;
    // Each arg() fills the lowest markers still open, so the calls have to follow the order of the
    // column: port, rate, parity, display, period and the two switches.
    QCOMPARE(u"%1 %2 %3 %4 %5 %6 %7"_s.arg(s.comPort)
                 .arg(s.line.baud)
                 .arg(parity, display)
                 .arg(s.period)
                 .arg(s.appendEnding ? u"on"_s : u"off"_s, s.timestamps ? u"on"_s : u"off"_s),
             expected);
}

void tst_CommandLine::refusedProfiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named"); // what the message names
    // A line without '=' is named in full, whereas the next three rows expect the key.
    QTest::newRow("damaged") << "baud 9600\n"_ba << u"baud 9600"_s;
    QTest::newRow("an unknown key") << "port=2\ncolour=red\n"_ba << u"colour"_s;
    QTest::newRow("a rate the box lacks") << "port=2\nbaud=12345\n"_ba << u"baud"_s;
    QTest::newRow("a port past COM16") << "port=17\n"_ba << u"port"_s;
    QTest::newRow("no such profile") << QByteArray() << u"lab.ini"_s;
}

void tst_CommandLine::refusedProfiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QVERIFY(QDir(config.path()).mkpath(u"kervalo/profiles"_s));
    // Empty content stands for no file at all, as in the last row: the directory exists, but
    // lab.ini does not.
    if (!content.isEmpty()) {
        QFile file(config.filePath(u"kervalo/profiles/lab.ini"_s));
        // The file is closed by its destructor at the end of this block, so the text is written
        // out before parse() runs.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const CommandLine line = parse({ u"--profile"_s, u"lab"_s });
    QCOMPARE(line.outcome, Outcome::Exit);
    QCOMPARE(line.exitCode, CommandLine::kUsageError);
    QVERIFY2(line.error.startsWith(u"kervalo: --profile lab: "_s), qPrintable(line.error));
    QVERIFY2(line.error.contains(named), qPrintable(line.error));
}

QTEST_APPLESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
