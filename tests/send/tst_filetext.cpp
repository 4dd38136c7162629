/*
 * Checks how FileText::load turns a file into text, and what it refuses. Each test writes a real
 * file into a temporary directory, which is removed with its QTemporaryDir, and loads it by path.
 * Loading makes every kind of line break a plain LF, stops at the first zero byte and decodes
 * GB2312. A refusal comes as an AppError whose message the tests search.
 */
#include "core/apperror.h"
#include "send/filetext.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_FileText : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void refusesWhatItCannotLoad_data();
    void refusesWhatItCannotLoad();
    void loadsUpTo16MiB();
};

void tst_FileText::loads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("LF") << "A\nB\n"_ba << u"A\nB\n"_s;
    QTest::newRow("CR") << "A\rB\r"_ba << u"A\nB\n"_s;
    QTest::newRow("CR LF") << "A\r\nB"_ba << u"A\nB"_s;
    // The first CR stands alone and the CR LF after it is one break, so two breaks come out, not
    // three.
    QTest::newRow("CR CR LF") << "A\r\r\nB"_ba << u"A\n\nB"_s;
    // The _ba literal takes its length from the compiler, so the zero byte and what follows it do
    // reach the file.
    QTest::newRow("cut at a zero byte") << "AB\0C\nD"_ba << u"AB"_s;
    QTest::newRow("zero byte first") << "\0AB"_ba << QString();
    QTest::newRow("GB2312") << "\xd6\xd0\xce\xc4\r\n"_ba << u"中文\n"_s;
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_FileText::loads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QFile f(dir.filePath(u"a.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    QCOMPARE(FileText::load(f.fileName()), text);
}

void tst_FileText::refusesWhatItCannotLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size"); // -1: no file; -2: a directory
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << u"none.txt"_s << qint64(-1) << u"none.txt"_s;
    QTest::newRow("directory") << u"dir.txt"_s << qint64(-2) << u"dir.txt"_s;
    // One byte more than loadsUpTo16MiB accepts; the two tests together pin the limit from both
    // sides.
    QTest::newRow("one byte over 16 MiB") << u"big.txt"_s << FileText::kMaxBytes + 1 << u"16 MiB"_s;
}

void tst_FileText::refusesWhatItCannotLoad()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (size == -2) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (size >= 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sets the length without building 16 MiB of data in memory; only the size matters here.
        QVERIFY(f.resize(size));
    }
    try {
        FileText::load(path);
        // Reached only when load did not throw; QFAIL is no AppError, so the catch below cannot
        // swallow it.
        QFAIL("loaded");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void tst_FileText::loadsUpTo16MiB()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"a.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(FileText::kMaxBytes, 'a'));
    f.close();
    // Each 'a' is one byte and one character, so the text is as long as the file.
    QCOMPARE(FileText::load(f.fileName()).size(), FileText::kMaxBytes);
}

QTEST_APPLESS_MAIN(tst_FileText)
#include "tst_filetext.moc"
