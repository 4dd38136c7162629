#include "capture/capturefile.h"
#include "core/apperror.h"
#include "core/quitsignals.h"
#include "options/commandline.h"
#include "serial/demoline.h"
#include "serial/systemserialport.h"
#include "ui/accessibilityguard.h"
#include "ui/eventguard.h"
#include "ui/qttranslation.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QApplication>

#include <csignal>
#include <memory>

int main(int argc, char *argv[])
{
    // A write into a pipe or socket whose reader has gone fails with EPIPE
    // where it is made, instead of ending the program with the capture unsaved.
    std::signal(SIGPIPE, SIG_IGN);
    const CommandLine line = CommandLine::parse(CommandLine::arguments(argc, argv));
    if (line.outcome == CommandLine::Outcome::Exit)
        return line.finish();
    // Opened before the window, as every refusal comes before it.
    const bool stamped = !line.captureTimestamps.isEmpty();
    const QString captureName = stamped ? line.captureTimestamps : line.capture;
    std::unique_ptr<CaptureSink> captureFile;
    if (!captureName.isEmpty()) {
        try {
            captureFile = std::make_unique<CaptureFile>(captureName);
        } catch (const AppError &e) {
            return line.refuse(e.message());
        }
    }

    // Made before the display is needed, as a refusal should be.
    std::unique_ptr<DemoLine> demo;
    QMap<int, QString> ports = line.ports;
    if (line.start.demo) {
        try {
            demo = std::make_unique<DemoLine>();
        } catch (const AppError &e) {
            return line.refuse(e.message());
        }
        ports.insert(1, demo->devicePath());
    }

    QApplication app(argc, argv);
    if (demo)
        demo->start();
    // SIGTERM, SIGINT and SIGHUP close the program normally, so a capture
    // keeps every byte.
    quitOnSignals();
    guardAccessibilityBus();
    installQtTranslation();
    // Ties the window to its desktop entry (icon and name on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kervalo.Kervalo"));
    try {
        auto *port = new SystemSerialPort;
        port->setPortPaths(ports);
        TForm1 form1(port, line.start);
        TForm2 form2;
        form1.setAboutWindow(&form2);
        if (captureFile) {
            form1.startCapture(std::move(captureFile), captureName,
                               stamped ? Capture::Form::Stamped : Capture::Form::Raw);
        }
        // A signal during the start-up message has already ended its box.
        if (!quitRequested()) {
            form1.show();
            app.exec();
        }
    } catch (const std::exception &e) {
        showUnexpected(QString::fromUtf8(e.what()));
    } catch (...) {
        showUnexpected(QString());
    }
    return 0;
}
