#pragma once

#include "startoptions.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The program's command line: -h/--help, -v/--version, -p/--port N=PATH
// (repeatable), --capture FILE and --capture-timestamps FILE; -c/--com N,
// -b/--baud RATE and --settings RATE,P,D,S for the port start-up opens;
// --timestamps and --frame-gap MS for the receive area's lines; --demo;
// --dtr on|off and --rts on|off; --profile NAME, read first.
//
// It is read before QApplication exists, so that --help, --version and every
// refusal need no display. Qt's own options (-platform, -style…) are passed
// over here and left to QApplication; anything else this parser does not
// know is refused at once.
struct CommandLine
{
    enum class Outcome {
        Run, // start the window with the options below
        Exit, // finish(): print what is below and end with exitCode
    };

    // The exit code of a command line, or a capture file, that cannot be used.
    static constexpr int kUsageError = 2;

    QString program; // as messages name it
    Outcome outcome = Outcome::Run;
    int exitCode = 0;
    QString output; // for standard output (help, version)
    QString error; // for standard error

    QMap<int, QString> ports; // COMn → device path, from -p N=PATH
    QString capture; // write every received byte to this file
    QString captureTimestamps; // the same, with a time stamp at the start of each line
    StartOptions start; // for the window

    // arguments[0] is the program.
    static CommandLine parse(const QStringList &arguments);
    static QStringList arguments(int argc, const char *const *argv);

    // Prints output and error; returns exitCode.
    int finish() const;
    // Prints "<program>: <message>" as one line on standard error; returns
    // kUsageError. For a value that parsed but cannot be used.
    int refuse(const QString &message) const;
};
