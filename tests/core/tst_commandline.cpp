/*
 * Checks what CommandLine::parse makes of an argument list, without starting the program. Rows of
 * options go through one helper into the parser, and the returned object is read field by field:
 * the outcome, the exit code, the two texts, and the settings when the program is to run. Three
 * results are told apart: help or version text with code 0, a refusal with code 2, and a run with
 * both texts empty. Options that belong to Qt have to pass through without disturbing the
 * program's own.
 */
#include "core/commandline.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using Outcome = CommandLine::Outcome;
using Ports = QMap<int, QString>;

Q_DECLARE_METATYPE(Outcome)

namespace {

CommandLine parse(const QStringList &options)
{
    // The program's own path goes first, as in argv, so a row holds only what a user would type
    // after it.
    return CommandLine::parse(QStringList { u"/usr/bin/kervalo"_s } + options);
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the two must be renamed together.
    void helpAndVersion_data();
    void helpAndVersion();
    void options_data();
    void options();
    void lineSignals_data();
    void lineSignals();
    void badValues_data();
    void badValues();
    void qtsOwnOptionsAreLeftToQApplication_data();
    void qtsOwnOptionsAreLeftToQApplication();
};

void tst_CommandLine::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("pattern"); // of the whole output
    // The options must appear in this order. Runs of spaces are left open, and \s+ lets the help
    // text wrap between "time" and "stamp".
    const QString help = u"^Usage: kervalo \\[options\\]\n.*"
                         "-p, --port <N=PATH> .*KERVALO_COM<N>.*"
                         "--capture <FILE> +Write every received byte to FILE\\..*"
                         "--capture-timestamps <FILE> .*time\\s+stamp.*"_s;
    // Three numbers and nothing more: "kervalo 1.2.3" with a newline matches, "kervalo 1.2.3-rc1"
    // does not.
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
    // A valid port goes along, to show that help and version still end the program when there is
    // something to run.
    const CommandLine line = parse({ option, u"-p"_s, u"1=/dev/x"_s });
    QCOMPARE(line.outcome, Outcome::Exit);
    QCOMPARE(line.exitCode, 0);
    QVERIFY(line.error.isEmpty());
    // Without this option a dot stops at a line end, and the help pattern could not reach from one
    // option to the next.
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
    // Only the first equals sign after the number divides the value: "--port=2=/tmp/a=b" gives
    // port 2 and the path "/tmp/a=b". Port 16 is the highest accepted; 17 is among the bad values.
    QTest::newRow("ports, repeated, both forms")
        << QStringList { u"-p"_s, u"1=/dev/ttyUSB0"_s, u"--port"_s, u"16=/dev/pts/3"_s,
                         u"--port=2=/tmp/a=b"_s }
        << Ports { { 1, u"/dev/ttyUSB0"_s }, { 2, u"/tmp/a=b"_s }, { 16, u"/dev/pts/3"_s } }
        << QString() << QString();
    // Repeating a port is no error, unlike repeating a capture, which is refused.
    QTest::newRow("the last of one port wins")
        << QStringList { u"-p"_s, u"3=/dev/a"_s, u"-p"_s, u"3=/dev/b"_s }
        << Ports { { 3, u"/dev/b"_s } } << QString() << QString();
    QTest::newRow("capture file") << QStringList { u"--capture"_s, u"rx.bin"_s } << Ports {}
                                  << u"rx.bin"_s << QString();
    QTest::newRow("stamped capture file")
        << QStringList { u"--capture-timestamps=rx.log"_s } << Ports {} << QString() << u"rx.log"_s;
    // "-platform" begins like "-p": read as the short option, it would give the port value
    // "latform". "a title" must not count as an extra argument either.
    QTest::newRow("among Qt's own options")
        << QStringList { u"-platform"_s,     u"offscreen"_s, u"--style=fusion"_s, u"-p"_s,
                         u"1=/dev/x"_s,      u"-reverse"_s,  u"--capture"_s,      u"rx.bin"_s,
                         u"-qwindowtitle"_s, u"a title"_s }
        << Ports { { 1, u"/dev/x"_s } } << u"rx.bin"_s << QString();
}

void tst_CommandLine::options()
{
    QFETCH(QStringList, options);
    // The alias is needed here: the comma in QMap<int, QString> would split the macro's arguments.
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
    // Switching one signal off leaves the other at its default.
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

void tst_CommandLine::badValues_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // The expected text is the value as typed, in quotes. 0 and 17 lie just outside the accepted
    // range.
    QTest::newRow("port 0") << QStringList { u"-p"_s, u"0=/dev/x"_s } << u"'0=/dev/x'"_s;
    QTest::newRow("port 17") << QStringList { u"-p"_s, u"17=/dev/x"_s } << u"'17=/dev/x'"_s;
    QTest::newRow("no number") << QStringList { u"-p"_s, u"/dev/x"_s } << u"'/dev/x'"_s;
    // The value is "4=": the number is good, but the path after it is empty.
    QTest::newRow("no path") << QStringList { u"--port=4="_s } << u"'4='"_s;
    QTest::newRow("COM in place of a number")
        << QStringList { u"-p"_s, u"COM1=/dev/x"_s } << u"'COM1=/dev/x'"_s;
    QTest::newRow("no value") << QStringList { u"-p"_s } << u"Missing value"_s;
    QTest::newRow("empty capture file") << QStringList { u"--capture="_s } << u"--capture"_s;
    // Both capture options share one slot, so one of each is refused just like two of the same
    // kind.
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
    // The words are matched by case, so "OFF" is not "off".
    QTest::newRow("RTS in capitals") << QStringList { u"--rts=OFF"_s } << u"'OFF'"_s;
    QTest::newRow("RTS empty") << QStringList { u"--rts="_s } << u"--rts takes on or off"_s;
    QTest::newRow("DTR without a value") << QStringList { u"--dtr"_s } << u"Missing value"_s;
    // Refused at once, before QApplication: no display is needed to say so.
    QTest::newRow("unknown option") << QStringList { u"--bogus"_s } << u"'bogus'"_s;
    QTest::newRow("an extra argument") << QStringList { u"file"_s } << u"'file'"_s;
    // The port before it is valid, so the refusal can only come from "-platform" ending the list.
    QTest::newRow("Qt's option without its value")
        << QStringList { u"-p"_s, u"1=/dev/x"_s, u"-platform"_s } << u"'platform'"_s;
}

void tst_CommandLine::badValues()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const CommandLine line = parse(options);
    QCOMPARE(line.outcome, Outcome::Exit);
    // Code 2 sets a refusal apart from help and version, which also exit but with 0.
    QCOMPARE(line.exitCode, 2);
    QVERIFY(line.output.isEmpty());
    QVERIFY2(line.error.startsWith(u"kervalo: "_s), qPrintable(line.error));
    QVERIFY2(line.error.contains(message), qPrintable(line.error));
    QVERIFY(line.error.contains(u"kervalo --help"_s));
}

void tst_CommandLine::qtsOwnOptionsAreLeftToQApplication_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("valued, one dash") << QStringList { u"-platform"_s, u"offscreen"_s };
    QTest::newRow("valued, two dashes") << QStringList { u"--platform"_s, u"offscreen"_s };
    QTest::newRow("with equals") << QStringList { u"-stylesheet=a.qss"_s };
    // Flags take no value. Were "-widgetcount" thought to take one, it would swallow the "-p" that
    // the test appends and leave "2=/dev/y" as an extra argument.
    QTest::newRow("flags") << QStringList { u"-reverse"_s, u"--nograb"_s, u"-widgetcount"_s };
    // None of these values starts with a dash, so each would be refused as an extra argument if
    // its option were not known to take one.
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
    // The parentheses keep the macro from splitting the braced map at its comma.
    QCOMPARE(line.ports, (Ports { { 2, u"/dev/y"_s } }));
}

// No application object is made: parse gets its list as a parameter and has to work before one
// exists.
QTEST_APPLESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
