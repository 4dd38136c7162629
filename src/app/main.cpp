#include "core/commandline.h"
#include "core/quitsignals.h"
#include "serial/systemserialport.h"
#include "ui/eventguard.h"
#include "ui/qttranslation.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    CommandLine line =
        CommandLine::parse(CommandLine::arguments(argc, argv), CommandLine::Stage::BeforeQt);
    if (line.outcome == CommandLine::Outcome::Exit)
        return line.finish();
    QApplication app(argc, argv);
    // SIGTERM and SIGINT close the program normally, so a capture keeps every byte.
    quitOnSignals();
    if (line.outcome == CommandLine::Outcome::ReadAgain)
        line = CommandLine::parse(QCoreApplication::arguments(), CommandLine::Stage::AfterQt);
    if (line.outcome == CommandLine::Outcome::Exit)
        return line.finish();
    installQtTranslation();
    // Ties the window to its desktop entry (icon and name on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kervalo.Kervalo"));
    try {
        auto *port = new SystemSerialPort;
        port->setPortPaths(line.ports);
        TForm1 form1(port);
        TForm2 form2;
        form1.setAboutWindow(&form2);
        if (!line.capture.isEmpty() || !line.captureTimestamps.isEmpty()) {
            const bool stamped = !line.captureTimestamps.isEmpty();
            guarded([&] {
                form1.startCapture(stamped ? line.captureTimestamps : line.capture,
                                   stamped ? Capture::Form::Stamped : Capture::Form::Raw);
            });
        }
        form1.show();
        app.exec();
    } catch (const std::exception &e) {
        showUnexpected(QString::fromUtf8(e.what()));
    } catch (...) {
        showUnexpected(QString());
    }
    return 0;
}
