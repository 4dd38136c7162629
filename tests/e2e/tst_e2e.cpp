// The real program under a real X server, COM1 on a pseudo-terminal.
#include "childprocess.h"
#include "ptypair.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <termios.h>

using namespace Qt::Literals::StringLiterals;

namespace {

XvfbServer *server = nullptr;

// An X client tool's output, run against the given display.
QString runOn(const QString &display, const QString &tool, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    p.setProcessEnvironment(env);
    p.start(tool, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &args)
{
    return runOn(server->display(), u"xdotool"_s, args);
}

// Dark pixels of a caption, as columns of a bitmap: what a person reads.
QImage ink(const QImage &area)
{
    QImage out(area.size(), QImage::Format_Mono);
    out.fill(0);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (qGray(area.pixel(x, y)) < 96)
                out.setPixel(x, y, 1);
    return out;
}

// The program's environment on the private X server.
QProcessEnvironment programEnvironment(const QString &display = server->display())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    for (int n = 1; n <= 16; ++n)
        env.remove(u"KERVALO_COM%1"_s.arg(n));
    return env;
}

// The real program with COM1 on a pseudo-terminal (or on the given path);
// killed when the test ends.
struct Launched
{
    PtyPair pty;
    QProcess program;

    bool start(const QStringList &arguments = {}, const QString &com1 = {},
               const QProcessEnvironment &more = {})
    {
        QProcessEnvironment env = programEnvironment();
        env.insert(u"KERVALO_COM1"_s, com1.isEmpty() ? pty.devicePath() : com1);
        env.insert(more);
        program.setProcessEnvironment(env);
        endWithTest(program);
        program.start(QStringLiteral(KERVALO_BINARY), arguments);
        return program.waitForStarted();
    }
    ~Launched()
    {
        program.kill();
        program.waitForFinished();
    }
};

// The first visible window whose name matches, within the timeout; a timeout
// of 0 looks once.
QString findWindow(const QString &name, int timeoutMs, const QString &display = server->display())
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QString window =
            runOn(display, u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--name"_s, name });
        if (!window.isEmpty() || deadline.hasExpired())
            return window.section(u'\n', 0, 0);
        QTest::qWait(100);
    }
}

} // namespace

class tst_E2E : public QObject
{
    Q_OBJECT

private slots:
    void windowAppearsWithItsTitleSizeAndReadableCaptions();
    void thePortOptionOverridesTheVariable();
    void startsOnTheChosenPortAtTheChosenRate();
    void startsWithAProfile();
    void theWheelOverABaudBoxChangesNothing();
    void aSignalKeepsEveryCapturedByte_data();
    void aSignalKeepsEveryCapturedByte();
    void sigtermDuringTheStartupMessageEndsNormally();
    void anAccessibilityClientReadsTheStartupMessage();
    void aBadOptionEndsBeforeTheWindow_data();
    void aBadOptionEndsBeforeTheWindow();
    void frontShowUnderAWindowManagerKeepsPlaceSizeAndFocus();
    void theDemoLineEchoesWhatIsSent();
};

void tst_E2E::windowAppearsWithItsTitleSizeAndReadableCaptions()
{
    Launched launched;
    QProcess &program = launched.program;
    QVERIFY(launched.start());

    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = xdotool({ u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"Quenmark"_s }))
             .isEmpty(),
        15000);
    window = window.section(u'\n', 0, 0);
    QCOMPARE(xdotool({ u"getwindowname"_s, window }), u"Quenmark制作V1.5"_s); // trimmed
    const QString geometry = xdotool({ u"getwindowgeometry"_s, window });
    // The client area is 687 × 429 below the menu bar.
    const QRegularExpressionMatch size =
        QRegularExpression(u"Geometry: 687x(\\d+)"_s).match(geometry);
    QVERIFY2(size.hasMatch() && size.captured(1).toInt() > 429, qPrintable(geometry));
    const int bar = size.captured(1).toInt() - 429;
    QCOMPARE(program.state(), QProcess::Running);

    // The captions come out as glyphs: "关闭串口" on U_OPEN (48,136 in the settings
    // column) has ink, and its four characters do not look alike, as missing-glyph
    // boxes would.
    QTest::qWait(300); // let it paint
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong());
    QCOMPARE(shot.size(), QSize(687, 429 + bar));
    if (const QByteArray path = qgetenv("KERVALO_E2E_SCREENSHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));
    const QImage button = shot.toImage().copy(48 + 3, bar + 136 + 3, 73 - 6, 25 - 6);
    const QImage marks = ink(button);
    int left = marks.width(), right = -1;
    for (int x = 0; x < marks.width(); ++x)
        for (int y = 0; y < marks.height(); ++y)
            if (marks.pixelIndex(x, y)) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    QVERIFY2(right > left, "no caption drawn on U_OPEN");
    const int width = (right - left + 1) / 4;
    QVERIFY(width >= 5);
    QSet<QByteArray> distinct;
    for (int i = 0; i < 4; ++i) {
        const QImage glyph = marks.copy(left + i * width, 0, width, marks.height());
        distinct.insert(
            QByteArray(reinterpret_cast<const char *>(glyph.constBits()), glyph.sizeInBytes()));
    }
    QCOMPARE(distinct.size(), 4);
}

void tst_E2E::thePortOptionOverridesTheVariable()
{
    Launched launched;
    QProcess &program = launched.program;
    QVERIFY(launched.start({ u"-p"_s, u"1=%1"_s.arg(launched.pty.devicePath()) },
                           u"/nonexistent/tty"_s));

    // COM1 opens: the main window comes without the missing-port box before it.
    QVERIFY(!findWindow(u"Quenmark"_s, 15000).isEmpty());
    QVERIFY(findWindow(u"系统错误"_s, 0).isEmpty());
    QCOMPARE(program.state(), QProcess::Running);
}

void tst_E2E::startsOnTheChosenPortAtTheChosenRate()
{
    Launched launched;
    PtyPair com2;
    QVERIFY(launched.start(
        { u"-p"_s, u"2=%1"_s.arg(com2.devicePath()), u"-c"_s, u"2"_s, u"-b"_s, u"921600"_s }));

    QVERIFY(!findWindow(u"Quenmark"_s, 15000).isEmpty());
    QVERIFY(findWindow(u"系统错误"_s, 0).isEmpty());
    QCOMPARE(com2.speedCode(), static_cast<unsigned int>(B921600));
    QCOMPARE(launched.program.state(), QProcess::Running);
}

void tst_E2E::startsWithAProfile()
{
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(u"kervalo/profiles"_s));
    QFile lab(config.filePath(u"kervalo/profiles/lab.ini"_s));
    QVERIFY(lab.open(QIODevice::WriteOnly));
    lab.write("port=2\nbaud=57600\n");
    lab.close();
    QProcessEnvironment more;
    more.insert(u"XDG_CONFIG_HOME"_s, config.path());
    Launched launched;
    PtyPair com2;
    QVERIFY(launched.start({ u"-p"_s, u"2=%1"_s.arg(com2.devicePath()), u"--profile"_s, u"lab"_s },
                           {}, more));

    QVERIFY(!findWindow(u"Quenmark"_s, 15000).isEmpty());
    QVERIFY(findWindow(u"系统错误"_s, 0).isEmpty());
    QTRY_COMPARE(com2.speedCode(), static_cast<unsigned int>(B57600));
    QCOMPARE(launched.program.state(), QProcess::Running);
}

void tst_E2E::theWheelOverABaudBoxChangesNothing()
{
    Launched launched;
    QProcess &program = launched.program;
    QVERIFY(launched.start());
    const QString window = findWindow(u"Quenmark"_s, 15000);
    QVERIFY(!window.isEmpty());
    QTest::qWait(300); // let it paint

    // U_Bond at 48,32 in the settings column, 73 × 21, unfocused. Real wheel
    // notches (buttons 5 and 4) over its field: neither its text nor its
    // focus may change, so it looks the same.
    const QRect bond(48, 32, 73, 21);
    auto grab = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(window.toULongLong(), bond.x(), bond.y(), bond.width(), bond.height())
            .toImage();
    };
    const QString x = QString::number(bond.center().x());
    const QString y = QString::number(bond.center().y());
    xdotool({ u"mousemove"_s, u"--window"_s, window, x, y });
    QTest::qWait(300); // the box shows the pointer over it
    const QImage before = grab();
    xdotool({ u"click"_s, u"5"_s });
    QTest::qWait(300);
    QCOMPARE(grab(), before);
    xdotool({ u"click"_s, u"4"_s });
    xdotool({ u"click"_s, u"4"_s });
    QTest::qWait(300);
    QCOMPARE(grab(), before);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(findWindow(u"系统错误"_s, 0).isEmpty());
}

void tst_E2E::aSignalKeepsEveryCapturedByte_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    // The terminal that started the program closes.
    QTest::newRow("SIGHUP") << SIGHUP;
}

void tst_E2E::aSignalKeepsEveryCapturedByte()
{
    QFETCH(int, signal);
    Launched launched;
    QTemporaryDir dir;
    const QString log = dir.filePath(u"rx.log"_s);
    QProcess &program = launched.program;
    QVERIFY(launched.start({ u"--capture"_s, log }));
    QVERIFY(!findWindow(u"Quenmark"_s, 15000).isEmpty());

    // Every byte value, twice; the window takes them well within a second,
    // and keeps them in memory for half a second before writing.
    QByteArray sent;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b)
            sent += char(b);
    launched.pty.write(sent);
    QTest::qWait(300);
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sent);
}

void tst_E2E::sigtermDuringTheStartupMessageEndsNormally()
{
    Launched launched;
    QTemporaryDir dir;
    const QString log = dir.filePath(u"rx.log"_s);
    QProcess &program = launched.program;
    // COM1 missing: the message box is open before the main loop runs.
    QVERIFY(launched.start({ u"--capture"_s, log }, u"/nonexistent/tty"_s));
    QVERIFY(!findWindow(u"系统错误"_s, 15000).isEmpty());

    program.terminate(); // the first SIGTERM: a second one would kill it
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QFileInfo(log).isFile()); // the capture was made, and closed normally
}

namespace {

// A private session bus with the accessibility bus on it, as a desktop has;
// ended with the test.
struct AccessibilityBus
{
    QProcess session;
    QProcess launcher;
    QString sessionAddress;
    QString address; // of the accessibility bus

    bool start()
    {
        session.start(u"dbus-daemon"_s,
                      { u"--session"_s, u"--nofork"_s, u"--nosyslog"_s, u"--print-address"_s });
        if (!session.waitForStarted() || !session.waitForReadyRead(5000))
            return false;
        sessionAddress = QString::fromUtf8(session.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, sessionAddress);
        launcher.setProcessEnvironment(env);
        launcher.start(u"/usr/libexec/at-spi-bus-launcher"_s, { u"--launch-immediately"_s });
        if (!launcher.waitForStarted())
            return false;
        QDBusConnection bus = QDBusConnection::connectToBus(sessionAddress, u"session"_s);
        const QDeadlineTimer deadline(10000);
        while (address.isEmpty() && !deadline.hasExpired()) {
            const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
                u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
            address = reply.arguments().value(0).toString();
            if (address.isEmpty())
                QTest::qWait(100);
        }
        return !address.isEmpty();
    }

    ~AccessibilityBus()
    {
        QDBusConnection::disconnectFromBus(u"a11y-client"_s);
        QDBusConnection::disconnectFromBus(u"session"_s);
        for (QProcess *p : { &launcher, &session }) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished();
        }
    }
};

QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path,
                  const QString &interface, const QString &method,
                  const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

// The (bus name, path) pairs of an accessible object's children.
QList<std::pair<QString, QString>> accessibleChildren(const QDBusConnection &bus,
                                                      const QString &service, const QString &path)
{
    const QDBusMessage reply =
        call(bus, service, path, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
    QList<std::pair<QString, QString>> list;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return list;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QDBusObjectPath object;
        argument.beginStructure();
        argument >> name >> object;
        argument.endStructure();
        list.append({ name, object.path() });
    }
    argument.endArray();
    return list;
}

} // namespace

void tst_E2E::anAccessibilityClientReadsTheStartupMessage()
{
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty()
        || !QFileInfo::exists(u"/usr/libexec/at-spi-bus-launcher"_s))
        QSKIP("dbus-daemon and at-spi-bus-launcher (at-spi2-core) are needed here");
    AccessibilityBus a11y;
    QVERIFY(a11y.start());

    Launched launched;
    QProcessEnvironment env = programEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, a11y.sessionAddress);
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    env.insert(u"KERVALO_COM1"_s, u"/nonexistent/tty"_s);
    launched.program.setProcessEnvironment(env);
    endWithTest(launched.program);
    launched.program.start(QStringLiteral(KERVALO_BINARY), {});
    QVERIFY(launched.program.waitForStarted());
    QVERIFY(!findWindow(u"系统错误"_s, 15000).isEmpty());

    // The registry lists the program; its first window is the box.
    const QDBusConnection bus = QDBusConnection::connectToBus(a11y.address, u"a11y-client"_s);
    QVERIFY(bus.isConnected());
    const QString root = u"/org/a11y/atspi/accessible/root"_s;
    QList<std::pair<QString, QString>> apps;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(apps = accessibleChildren(bus, u"org.a11y.atspi.Registry"_s, root)).isEmpty(), 10000);
    QList<std::pair<QString, QString>> windows;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(windows = accessibleChildren(bus, apps.last().first, root)).isEmpty(), 10000);
    const auto [service, box] = windows.first();

    // All the properties at once, as screen readers ask.
    const QDBusMessage all = call(bus, service, box, u"org.freedesktop.DBus.Properties"_s,
                                  u"GetAll"_s, { u"org.a11y.atspi.Accessible"_s });
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0));
    QCOMPARE(properties.value(u"Name"_s).toString(), u"系统错误"_s);
    QVERIFY(properties.value(u"ChildCount"_s).toInt() > 0);
    // One at a time still goes to Qt's bridge.
    const QDBusMessage role =
        call(bus, service, box, u"org.a11y.atspi.Accessible"_s, u"GetRoleName"_s);
    QCOMPARE(role.type(), QDBusMessage::ReplyMessage);
    QTest::qWait(300);
    QCOMPARE(launched.program.state(), QProcess::Running);
}

void tst_E2E::aBadOptionEndsBeforeTheWindow_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("port 17") << QStringList { u"--port"_s, u"17=/dev/ttyUSB0"_s }
                             << u"17=/dev/ttyUSB0"_s;
    QTest::newRow("unknown option") << QStringList { u"--bogus"_s } << u"bogus"_s;
    QTest::newRow("a rate the baud box lacks")
        << QStringList { u"-b"_s, u"250000"_s } << u"not '250000'"_s;
    QTest::newRow("an extra argument") << QStringList { u"extra"_s } << u"extra"_s;
    QTest::newRow("two captures") << QStringList { u"--capture=a"_s, u"--capture=b"_s }
                                  << u"one capture at a time"_s;
    // In the temporary folder: "fifo" has no reader, and opening it would wait for one.
    QTest::newRow("capture into a missing folder")
        << QStringList { u"--capture"_s, u"/nonexistent/x"_s } << u"/nonexistent/x"_s;
    QTest::newRow("capture into a fifo")
        << QStringList { u"--capture"_s, u"fifo"_s } << u"这是一个管道"_s;
    QTest::newRow("capture into a device")
        << QStringList { u"--capture"_s, u"/dev/null"_s } << u"这是一个设备"_s;
    QTest::newRow("capture into a folder")
        << QStringList { u"--capture-timestamps"_s, u"."_s } << u"这是一个文件夹"_s;
}

void tst_E2E::aBadOptionEndsBeforeTheWindow()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600), 0);
    // No display at all: the refusal needs none.
    QProcessEnvironment env = programEnvironment();
    for (const QString &name : { u"DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"WAYLAND_DISPLAY"_s })
        env.remove(name);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    endWithTest(program);
    program.start(QStringLiteral(KERVALO_BINARY), options);
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });
    // The watchdog: a program that hangs fails here.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(error.startsWith(u"kervalo: "_s) && error.contains(message), qPrintable(error));
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

void tst_E2E::frontShowUnderAWindowManagerKeepsPlaceSizeAndFocus()
{
    // A screen of its own, so the other tests keep a bare one without frames.
    XvfbServer xvfb;
    QVERIFY(xvfb.isRunning());
    const QString display = xvfb.display();
    auto x = [&](const QString &tool, const QStringList &args) {
        return runOn(display, tool, args);
    };

    QProcess wm;
    wm.setProcessEnvironment(programEnvironment(display));
    wm.start(u"openbox"_s, { u"--sm-disable"_s });
    if (!wm.waitForStarted())
        QSKIP("openbox cannot start: the window manager is needed here");
    const auto stopWm = qScopeGuard([&] {
        wm.terminate();
        if (!wm.waitForFinished(3000))
            wm.kill();
        wm.waitForFinished();
    });
    // It announces itself on the root window once it manages the screen.
    QDeadlineTimer wmDeadline(10000);
    while (!x(u"xprop"_s, { u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s }).contains(u"window id"_s)
           && wm.state() == QProcess::Running && !wmDeadline.hasExpired())
        QTest::qWait(50);
    if (wm.state() != QProcess::Running || wmDeadline.hasExpired())
        QSKIP("openbox did not take the screen: the window manager is needed here");

    PtyPair pty;
    QProcess program;
    QProcessEnvironment env = programEnvironment(display);
    env.insert(u"KERVALO_COM1"_s, pty.devicePath());
    program.setProcessEnvironment(env);
    endWithTest(program);
    program.start(QStringLiteral(KERVALO_BINARY), {});
    QVERIFY(program.waitForStarted());
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });
    const QString main = findWindow(u"Quenmark"_s, 15000, display);
    QVERIFY(!main.isEmpty());

    auto above = [&](const QString &window) {
        return x(u"xprop"_s, { u"-id"_s, window, u"_NET_WM_STATE"_s })
            .contains(u"_NET_WM_STATE_ABOVE"_s);
    };
    auto geometry = [&](const QString &window) {
        return x(u"xdotool"_s, { u"getwindowgeometry"_s, u"--shell"_s, window })
            .remove(
                QRegularExpression(u"^(WINDOW|SCREEN)=.*$"_s, QRegularExpression::MultilineOption))
            .simplified();
    };
    auto activeWindow = [&] {
        return x(u"xdotool"_s, { u"getactivewindow"_s });
    };
    // Client coordinates: PANEL7 sits at 1,401 (Panel2 at 0,325 plus 76),
    // FrontShow at 5,7 in it (25 × 17), Label12 at 407,8 (39 × 13).
    auto click = [&](const QString &window, int cx, int cy) {
        x(u"xdotool"_s,
          { u"mousemove"_s, u"--window"_s, window, QString::number(cx), QString::number(cy),
            u"click"_s, u"1"_s });
    };
    // Below the menu bar, whose height is what the window has beyond 429.
    int bar = 0;
    auto clickFrontShow = [&] {
        click(main, 1 + 5 + 12, bar + 401 + 7 + 8);
    };
    auto openAbout = [&] {
        click(main, 1 + 407 + 19, bar + 401 + 8 + 6);
        return findWindow(u"^Kervalo$"_s, 10000, display);
    };

    // The frame settles before anything is measured.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), main, 10000);
    QTest::qWait(300);
    const QString mainPlace = geometry(main);
    const QRegularExpressionMatch mainSize =
        QRegularExpression(u"WIDTH=687 HEIGHT=(\\d+)"_s).match(mainPlace);
    QVERIFY2(mainSize.hasMatch() && mainSize.captured(1).toInt() > 429, qPrintable(mainPlace));
    bar = mainSize.captured(1).toInt() - 429;
    QVERIFY(!above(main));

    // TOP with the about window never shown: the main window floats, in place,
    // still focused; the about window floats when it opens.
    clickFrontShow();
    QTest::qWait(300); // a recreated window would be gone, moved or unfocused by now
    QCOMPARE(findWindow(u"Quenmark"_s, 0, display), main);
    QTRY_VERIFY_WITH_TIMEOUT(above(main), 5000);
    QCOMPARE(geometry(main), mainPlace);
    QCOMPARE(activeWindow(), main);
    const QString about = openAbout();
    QVERIFY(!about.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(above(about), 5000);
    QTest::qWait(300);
    const QString aboutPlace = geometry(about);
    QVERIFY2(aboutPlace.contains(u"WIDTH=241 HEIGHT=114"_s), qPrintable(aboutPlace));

    // OFF and TOP again with both windows shown: both follow, neither moves,
    // the main window keeps the focus its click gave it.
    for (const bool onTop : { false, true }) {
        clickFrontShow();
        QTest::qWait(300);
        QCOMPARE(findWindow(u"Quenmark"_s, 0, display), main);
        QCOMPARE(findWindow(u"^Kervalo$"_s, 0, display), about);
        QTRY_COMPARE_WITH_TIMEOUT(above(main), onTop, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(above(about), onTop, 5000);
        QCOMPARE(geometry(main), mainPlace);
        QCOMPARE(geometry(about), aboutPlace);
        QCOMPARE(activeWindow(), main);
    }

    // OFF while the about window is closed again: it comes back in normal
    // stacking, where it was. Closing drops its native window, so it comes
    // back as a new one. The main window was clicked last and covers it.
    x(u"xdotool"_s, { u"windowactivate"_s, u"--sync"_s, about });
    click(about, 96 + 24, 88 + 10); // Button1, "确定"
    QTRY_VERIFY_WITH_TIMEOUT(findWindow(u"^Kervalo$"_s, 0, display).isEmpty(), 5000);
    clickFrontShow();
    QTRY_VERIFY_WITH_TIMEOUT(!above(main), 5000);
    const QString reopened = openAbout();
    QVERIFY(!reopened.isEmpty());
    QTest::qWait(300);
    QVERIFY(!above(reopened));
    QCOMPARE(geometry(reopened), aboutPlace);
    QCOMPARE(program.state(), QProcess::Running);
}

void tst_E2E::theDemoLineEchoesWhatIsSent()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"rx.log"_s);
    QProcess program;
    program.setProcessEnvironment(programEnvironment()); // no COM port of this machine
    program.start(QStringLiteral(KERVALO_BINARY), { u"--demo"_s, u"--capture"_s, log });
    const auto end = qScopeGuard([&] {
        program.kill();
        program.waitForFinished();
    });
    const QString window = findWindow(u"Quenmark"_s, 15000);
    QVERIFY(!window.isEmpty());
    QVERIFY(findWindow(u"系统错误"_s, 0).isEmpty()); // COM1 opened

    // Typed into Send_Box (169,326 in the window, 517 × 75), sent with
    // Send_Button (118,358, 49 × 41), as a person does it.
    xdotool({ u"mousemove"_s, u"--window"_s, window, u"427"_s, u"363"_s, u"click"_s, u"1"_s });
    xdotool({ u"windowfocus"_s, u"--sync"_s, window });
    xdotool({ u"type"_s, u"--delay"_s, u"20"_s, u"hello demo"_s });
    xdotool({ u"mousemove"_s, u"--window"_s, window, u"142"_s, u"378"_s, u"click"_s, u"1"_s });

    // The capture writes what came back within a second.
    QByteArray received;
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && received != "hello demo";) {
        QTest::qWait(200);
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            received = file.readAll();
    }
    QCOMPARE(received, "hello demo"_ba);
    QCOMPARE(program.state(), QProcess::Running);
}

int main(int argc, char *argv[])
{
    XvfbServer xvfb;
    if (!xvfb.isRunning()) {
        qCritical("Xvfb did not start");
        return 1;
    }
    server = &xvfb;
    qputenv("DISPLAY", xvfb.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    tst_E2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e.moc"
