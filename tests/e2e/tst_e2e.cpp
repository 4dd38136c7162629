// The real program under a real X server, COM1 on a pseudo-terminal.
#include "ptypair.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

XvfbServer *server = nullptr;

QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(u"xdotool"_s, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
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
QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, server->display());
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

    bool start(const QStringList &arguments = {}, const QString &com1 = {})
    {
        QProcessEnvironment env = programEnvironment();
        env.insert(u"KERVALO_COM1"_s, com1.isEmpty() ? pty.devicePath() : com1);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KERVALO_BINARY), arguments);
        return program.waitForStarted();
    }
    ~Launched()
    {
        program.kill();
        program.waitForFinished();
    }
};

// The first visible window whose name matches, within the timeout.
QString findWindow(const QString &name, int timeoutMs)
{
    QString window;
    QDeadlineTimer deadline(timeoutMs);
    while (window.isEmpty() && !deadline.hasExpired()) {
        window = xdotool({ u"search"_s, u"--onlyvisible"_s, u"--name"_s, name });
        if (window.isEmpty())
            QTest::qWait(100);
    }
    return window.section(u'\n', 0, 0);
}

} // namespace

class tst_E2E : public QObject
{
    Q_OBJECT

private slots:
    void windowAppearsWithItsTitleSizeAndReadableCaptions();
    void thePortOptionOverridesTheVariable();
    void theWheelOverABaudBoxChangesNothing();
    void sigtermKeepsEveryCapturedByte();
    void aBadOptionEndsBeforeTheWindow();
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
    QVERIFY2(geometry.contains(u"Geometry: 687x429"_s), qPrintable(geometry));
    QCOMPARE(program.state(), QProcess::Running);

    // The captions come out as glyphs: "关闭串口" on U_OPEN (48,136 in the settings
    // column) has ink, and its four characters do not look alike, as missing-glyph
    // boxes would.
    QTest::qWait(300); // let it paint
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong());
    QCOMPARE(shot.size(), QSize(687, 429));
    if (const QByteArray path = qgetenv("KERVALO_E2E_SCREENSHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));
    const QImage button = shot.toImage().copy(48 + 3, 136 + 3, 73 - 6, 25 - 6);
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

void tst_E2E::sigtermKeepsEveryCapturedByte()
{
    Launched launched;
    QTemporaryDir dir;
    const QString log = dir.filePath(u"rx.log"_s);
    QProcess &program = launched.program;
    QVERIFY(launched.start({ u"--capture"_s, log }));
    QVERIFY(!findWindow(u"Quenmark"_s, 15000).isEmpty());

    // Every byte value, twice; the window takes them well within a second.
    QByteArray sent;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b)
            sent += char(b);
    launched.pty.write(sent);
    QTest::qWait(1000);
    program.terminate(); // SIGTERM
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sent);
}

void tst_E2E::aBadOptionEndsBeforeTheWindow()
{
    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.start(QStringLiteral(KERVALO_BINARY), { u"--port"_s, u"17=/dev/ttyUSB0"_s });
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(error.contains(u"17=/dev/ttyUSB0"_s), qPrintable(error));
    QVERIFY(program.readAllStandardOutput().isEmpty());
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
