/*
 * Drives Profile from text to the StartOptions it fills, and from a named file back to an equal
 * object. parse() and load() hand back a profile together with an error string, and an empty error
 * is what marks success. The file cases share one temporary configuration folder, which has to be
 * in place before a profile path is worked out.
 */
#include "options/profile.h"
#include "options/startoptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class tst_Profile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKeyRoundTrips();
    void aKeyLeftOutKeepsTheStartValue();
    void refused_data();
    void refused();
    void savedAndLoadedByName();
    void namesThatAreNotFiles_data();
    void namesThatAreNotFiles();

private:
    // Must outlive the test functions: the environment points at this folder, and QTemporaryDir
    // deletes it on destruction.
    QTemporaryDir m_config;
};

void tst_Profile::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Qt Test calls initTestCase() before the other slots, so saving and listing work in the
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void tst_Profile::everyKeyRoundTrips()
{
    const QByteArray text = "port=3\nbaud=115200\nparity=E\ndata=7\nstop=2\ndisplay=hex\n"
                            "send=decimal\nending=lf\nappend_ending=on\ntimestamps=on\n"
                            "frame_gap=15\ndtr=off\nrts=on\nperiod=250\n";
    const Profile::Parsed parsed = Profile::parse(text);
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    // Compared byte for byte, so the order and spelling of the keys in text must be exactly what
    // format() writes.
    QCOMPARE(parsed.profile.format(), text);

    StartOptions start;
    parsed.profile.applyTo(start);
    QCOMPARE(start.comPort, 3);
    QCOMPARE(start.line, (LineSettings { 115200, LineSettings::Parity::Even, 7, 2 }));
    QCOMPARE(start.display, DisplayRules::Mode::Hex);
    QCOMPARE(start.sendFormat, SendFormat::Decimal);
    QCOMPARE(start.ending, LineEnding::Lf);
    QVERIFY(start.appendEnding);
    QVERIFY(start.timestamps);
    QCOMPARE(start.frameGap, 15ms);
    QVERIFY(!start.dtr);
    QVERIFY(start.rts);
    QCOMPARE(start.period, 250);
}

void tst_Profile::aKeyLeftOutKeepsTheStartValue()
{
    // Written by hand: blanks, comments and spaces around '='.
    const Profile::Parsed parsed = Profile::parse("# lab bench\n\n  baud = 57600 \r\n");
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    StartOptions start;
    // Set beforehand to show that applyTo() leaves the port alone when the text has no port key.
    start.comPort = 5;
    parsed.profile.applyTo(start);
    QCOMPARE(start.comPort, 5);
    QCOMPARE(start.line.baud, 57600);
    QCOMPARE(start.line.parity, LineSettings::Parity::None);
}

void tst_Profile::refused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("named"); // what the message must name

    // 12345 is a well-formed number, so the refusal turns on the rate itself and not on its
    // digits.
    QTest::newRow("a rate the box lacks") << "port=2\nbaud=12345\n"_ba << u"baud"_s;
    QTest::newRow("unknown key") << "port=2\nspeed=9600\n"_ba << u"speed"_s;
    // The faulty line is the second one, and the message must contain that 2.
    QTest::newRow("no equals sign") << "port=2\nbaud\n"_ba << u"2"_s;
    QTest::newRow("port past 16") << "port=17\n"_ba << u"port"_s;
    QTest::newRow("parity") << "parity=X\n"_ba << u"parity"_s;
    QTest::newRow("data bits") << "data=9\n"_ba << u"data"_s;
    QTest::newRow("display") << "display=binary\n"_ba << u"display"_s;
    QTest::newRow("switch") << "dtr=yes\n"_ba << u"dtr"_s;
    QTest::newRow("period 0") << "period=0\n"_ba << u"period"_s;
    QTest::newRow("frame gap too long") << "frame_gap=10001\n"_ba << u"frame_gap"_s;
}

void tst_Profile::refused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, named);
    const Profile::Parsed parsed = Profile::parse(text);
    QVERIFY(!parsed.error.isEmpty());
    QVERIFY2(parsed.error.contains(named), qPrintable(parsed.error));
    // Nothing half-applied: the port read before the fault is not kept.
    QCOMPARE(parsed.profile, Profile());
}

void tst_Profile::savedAndLoadedByName()
{
    Profile lab;
    lab.port = 2;
    lab.baud = 921600;
    lab.frameGap = 0ms;
    lab.save(u"lab"_s);
    // The list must match exactly, so it is checked before the damaged file joins the folder.
    QCOMPARE(Profile::names(), QStringList { u"lab"_s });

    const Profile::Parsed loaded = Profile::load(u"lab"_s);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.profile, lab);

    // QFile::open() creates no folders, so this relies on save() having run first.
    QFile damaged(Profile::pathOf(u"damaged"_s));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("baud=fast\n");
    // Closing flushes the buffered text, so that load() finds it on disk.
    damaged.close();
    const Profile::Parsed refused = Profile::load(u"damaged"_s);
    QVERIFY(refused.error.contains(u"baud"_s));
    QVERIFY(Profile::load(u"missing"_s).error.contains(u"missing.ini"_s));
}

void tst_Profile::namesThatAreNotFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("a path") << u"../../.bashrc"_s;
    QTest::newRow("hidden") << u".lab"_s;
}

void tst_Profile::namesThatAreNotFiles()
{
    QFETCH(QString, name);
    // Both calls must refuse: load() reports an error even when the caller has not asked
    // validName() first.
    QVERIFY(!Profile::validName(name));
    QVERIFY(!Profile::load(name).error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_Profile)
#include "tst_profile.moc"
