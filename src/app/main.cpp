#include "capture/capture.h"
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

namespace {

// What the command line asks to capture: its file and form.
struct CaptureRequest
{
    QString name;
    Capture::Form form = Capture::Form::Raw;
    std::unique_ptr<CaptureSink> file;
};

// Everything that can refuse the command line is made before the window,
// so that every refusal comes before it. Throws AppError.
void openBeforeTheWindow(const CommandLine &line, CaptureRequest &capture,
                         std::unique_ptr<DemoLine> &demo)
{
    const bool stamped = !line.captureTimestamps.isEmpty();
    capture.name = stamped ? line.captureTimestamps : line.capture;
    capture.form = stamped ? Capture::Form::Stamped : Capture::Form::Raw;
    if (!capture.name.isEmpty())
        capture.file = std::make_unique<CaptureFile>(capture.name);
    // Made before the display is needed, as a refusal should be.
    if (line.start.demo)
        demo = std::make_unique<DemoLine>();
}

// The main window and its about window, until the user closes them.
void runWindow(QApplication &app, const CommandLine &line, const QMap<int, QString> &ports,
               CaptureRequest &capture)
{
    auto *port = new SystemSerialPort;
    port->setPortPaths(ports);
    TForm1 form1(port, line.start);
    TForm2 form2;
    form1.setAboutWindow(&form2);
    if (capture.file)
        form1.startCapture(std::move(capture.file), capture.name, capture.form);
    // A signal during the start-up message has already ended its box.
    if (!quitRequested()) {
        form1.show();
        app.exec();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A write into a pipe or socket whose reader has gone fails with EPIPE
    // where it is made, instead of ending the program with the capture unsaved.
    std::signal(SIGPIPE, SIG_IGN);
    const CommandLine line = CommandLine::parse(CommandLine::arguments(argc, argv));
    if (line.outcome == CommandLine::Outcome::Exit)
        return line.finish();
    CaptureRequest capture;
    std::unique_ptr<DemoLine> demo;
    try {
        openBeforeTheWindow(line, capture, demo);
    } catch (const AppError &e) {
        return line.refuse(e.message());
    }
    QMap<int, QString> ports = line.ports;
    if (demo)
        ports.insert(1, demo->devicePath());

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
        runWindow(app, line, ports, capture);
    } catch (const std::exception &e) {
        showUnexpected(QString::fromUtf8(e.what()));
    } catch (...) {
        showUnexpected(QString());
    }
    return 0;
}
