#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The program's command line: -h/--help, -v/--version, -p/--port N=PATH
// (repeatable), --capture FILE and --capture-timestamps FILE.
//
// It is read before QApplication exists, so that --help and --version need no
// display. Qt's own options (-platform, -style…) are known only once
// QApplication has taken them out: a command line with anything this parser
// does not know is read again after that.
struct CommandLine
{
    enum class Stage { BeforeQt, AfterQt };
    enum class Outcome {
        Run, // start the window with the options below
        Exit, // finish(): print what is below and end with exitCode
        ReadAgain, // unknown arguments, perhaps Qt's: read again after QApplication
    };

    Outcome outcome = Outcome::Run;
    int exitCode = 0;
    QString output; // for standard output (help, version)
    QString error; // for standard error

    QMap<int, QString> ports; // COMn → device path, from -p N=PATH
    QString capture; // write every received byte to this file
    QString captureTimestamps; // the same, with a time stamp at the start of each line

    // arguments[0] is the program.
    static CommandLine parse(const QStringList &arguments, Stage stage);
    static QStringList arguments(int argc, const char *const *argv);

    // Prints output and error; returns exitCode.
    int finish() const;
};
