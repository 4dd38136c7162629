/*
 * Checks the text form of quick-send entries, and the file they are kept in, by going from text to
 * entries and back. One example text serves three tests: it is parsed and compared field by field,
 * written and parsed again beside harder entries, and saved and loaded through a temporary folder.
 * A table of small damaged texts runs through one test body, which wants no entries, the number of
 * the faulty line and a telling word in the message. parse() hands errors back in its result,
 * while load() throws them as an AppError.
 */
#include "core/apperror.h"
#include "quicksend/quicksendfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two entries a user would write first: a Modbus request on a key and
// the start of a U-Boot session.
const QByteArray kExample = R"([1]
name=读保持寄存器
content=01 03 00 00 00 0A
format=hex
ending=none
checksum=crc16-modbus
order=le
key=F2
repeat=0

[2]
name=U-Boot version
key=F3
step1=expect text "Hit any key" 15000 stop
step2=send text " " none
step3=expect text "=> " 5000 stop
step4=send text "version" cr
)"_ba;

} // namespace

class tst_QuickSendFile : public QObject
{
    Q_OBJECT

private slots:
    void example();
    void roundTrip();
    void damaged_data();
    void damaged();
    void loadAndSave();
};

void tst_QuickSendFile::example()
{
    const QuickSendFile::Parsed parsed = QuickSendFile::parse(kExample);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.entries.size(), 2);
    const QuickSendEntry &modbus = parsed.entries[0];
    QCOMPARE(modbus.name, u"读保持寄存器"_s);
    QCOMPARE(modbus.key, u"F2"_s);
    // order=le puts the checksum's low byte first: the CRC of the six bytes is 0xCDC5, so C5 goes
    // out before CD.
    QCOMPARE(modbus.payload().bytes().toHex(' '), "01 03 00 00 00 0a c5 cd"_ba);

    const QuickSendEntry &uboot = parsed.entries[1];
    QCOMPARE(uboot.format, SendFormat::Text); // the defaults of what is left out
    QCOMPARE(uboot.ending, EntryEnding::CrLf);
    QCOMPARE(uboot.steps.size(), 4);
    QCOMPARE(uboot.steps[0],
             SequenceStep(ExpectStep { ExpectStep::Match::Text, u"Hit any key"_s, 15000, true }));
    QCOMPARE(uboot.steps[1],
             SequenceStep(SendStep { SendFormat::Text, u" "_s, EntryEnding::None }));
    QCOMPARE(uboot.steps[3],
             SequenceStep(SendStep { SendFormat::Text, u"version"_s, EntryEnding::Cr }));
}

void tst_QuickSendFile::roundTrip()
{
    QList<QuickSendEntry> entries = QuickSendFile::parse(kExample).entries;
    QuickSendEntry odd;
    // Outer spaces, quotes and backslashes are easily lost or misread in a key=value line, so they
    // have to come back exactly.
    odd.name = u" 前后有空格 "_s;
    odd.content = u"\"引号\" 和 \\ 反斜杠"_s;
    odd.checksum = ChecksumKind::Crc32;
    odd.order = ByteOrder::HighFirst;
    odd.key = u"Ctrl+9"_s;
    odd.repeatMs = 250;
    entries.append(odd);
    QuickSendEntry steps;
    steps.name = u"steps"_s;
    // SendEntryStep { 1 } counts from one and means the Modbus request; entry 2 is itself a
    // sequence, which parse() would refuse here. The repeat stands last because it needs steps
    // before it.
    steps.steps = {
        ExpectStep { ExpectStep::Match::Regex, u"U-Boot \\d{4}\\.\\d+ \"(.*)\""_s, 0, false },
        ExpectStep { ExpectStep::Match::Hex, u"C5 CD"_s, 100, true },
        SendEntryStep { 1 },
        SendStep { SendFormat::Decimal, u"65535"_s, EntryEnding::Lf },
        WaitStep { 20 },
        RepeatStep { 0 },
    };
    entries.append(steps);

    const QByteArray written = QuickSendFile::write(entries);
    const QuickSendFile::Parsed back = QuickSendFile::parse(written);
    QVERIFY2(back.ok(), qPrintable(u"line %1: %2"_s.arg(back.line).arg(back.error)));
    QCOMPARE(back.entries, entries);
    // Writing what was read gives the same bytes, so saving unchanged entries again leaves the
    // text as it was.
    QCOMPARE(QuickSendFile::write(back.entries), written);
}

void tst_QuickSendFile::damaged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");

    QTest::newRow("key before a group") << "# mine\nname=x\n"_ba << 2 << u"之前"_s;
    QTest::newRow("groups out of order") << "[1]\n\n[3]\n"_ba << 3 << u"[2]"_s;
    QTest::newRow("neither group nor key") << "[1]\nname\n"_ba << 2 << u"键=值"_s;
    QTest::newRow("unknown key") << "[1]\nformt=hex\n"_ba << 2 << u"formt"_s;
    QTest::newRow("key twice") << "[1]\nname=a\nname=b\n"_ba << 3 << u"name"_s;
    QTest::newRow("bad format") << "[1]\nformat=hax\n"_ba << 2 << u"hax"_s;
    QTest::newRow("bad checksum") << "[1]\nchecksum=crc16\n"_ba << 2 << u"crc16"_s;
    QTest::newRow("bad order") << "[1]\norder=little\n"_ba << 2 << u"le 或 be"_s;
    QTest::newRow("bad key") << "[1]\nkey=F1\n"_ba << 2 << u"F1"_s;
    QTest::newRow("key taken") << "[1]\nkey=F2\n[2]\nkey=f2\n"_ba << 4 << u"第 1 条"_s;
    QTest::newRow("bad repeat") << "[1]\nrepeat=-5\n"_ba << 2 << u"-5"_s;
    QTest::newRow("steps out of order")
        << "[1]\nstep1=wait 1\nstep3=wait 1\n"_ba << 3 << u"step2"_s;
    QTest::newRow("unknown step") << "[1]\nstep1=sleep 10\n"_ba << 2 << u"sleep"_s;
    QTest::newRow("unclosed quote") << "[1]\nstep1=send text \"abc none\n"_ba << 2 << u"引号"_s;
    QTest::newRow("send without ending") << "[1]\nstep1=send text \"abc\"\n"_ba << 2 << u"send"_s;
    QTest::newRow("bad hex literal") << "[1]\nstep1=send hex \"0G\" none\n"_ba << 2 << u"G"_s;
    QTest::newRow("bad regex") << "[1]\nstep1=expect regex \"(\" 10 stop\n"_ba << 2 << u"正则"_s;
    QTest::newRow("expect without timeout")
        << "[1]\nstep1=expect text \"x\" stop\n"_ba << 2 << u"expect"_s;
    QTest::newRow("repeat of nothing") << "[1]\nstep1=repeat 2\n"_ba << 2 << u"repeat"_s;
    QTest::newRow("no such entry")
        << "[1]\nstep1=send entry 3\n[2]\ncontent=x\n"_ba << 2 << u"第 3 条"_s;
    QTest::newRow("entry is a sequence")
        << "[1]\nstep1=wait 1\n[2]\nstep1=send entry 1\n"_ba << 4 << u"序列"_s;
    // D6 opens a two-byte UTF-8 character, but D0 is no continuation byte.
    QTest::newRow("not UTF-8") << "[1]\nname=\xd6\xd0\n"_ba << 2 << u"UTF-8"_s;
}

void tst_QuickSendFile::damaged()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, says);

    const QuickSendFile::Parsed parsed = QuickSendFile::parse(file);
    QVERIFY(!parsed.ok());
    QVERIFY(parsed.entries.isEmpty()); // nothing of a damaged file is taken
    QCOMPARE(parsed.line, line);
    QVERIFY2(parsed.error.contains(says), qPrintable(parsed.error));
}

void tst_QuickSendFile::loadAndSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Set before defaultPath() is asked, so that the path falls inside the temporary folder and
    // the user's own entries are not touched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString path = QuickSendFile::defaultPath();
    QCOMPARE(path, dir.path() + u"/kervalo/quicksend.ini"_s);

    // A file that does not exist gives an empty list and no exception.
    QCOMPARE(QuickSendFile::load(path), QList<QuickSendEntry>()); // none yet
    const QList<QuickSendEntry> entries = QuickSendFile::parse(kExample).entries;
    QuickSendFile::save(path, entries); // makes the folder
    QCOMPARE(QuickSendFile::load(path), entries);

    QFile file(path);
    // With N line breaks in the saved text, which ends in one, the appended [3] is line N + 1 and
    // its bad checksum line N + 2.
    const int damagedLine = int(QuickSendFile::write(entries).count('\n')) + 2;
    QVERIFY(file.open(QIODevice::Append));
    file.write("[3]\nchecksum=md5\n");
    file.close();
    try {
        QuickSendFile::load(path);
        QFAIL("a damaged file was taken");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(u"第%1行"_s.arg(damagedLine)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

QTEST_APPLESS_MAIN(tst_QuickSendFile)
#include "tst_quicksendfile.moc"
