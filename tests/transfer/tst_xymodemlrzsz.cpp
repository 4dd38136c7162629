/*
 * Plays XyModemSender and XyModemReceiver against the real lrzsz programs and compares what
 * arrives with what was sent. A test starts a program through FarEnd, lets the LinePlayer carry
 * bytes between the engine and the line until the transfer ends, and then looks at the engine's
 * status, the program's exit and the files. Two table-driven tests cover variants, checks and
 * sizes in both directions; the others cover a batch, damaged blocks, a cancel and a silent line.
 */
#include "lineplayer.h"
#include "ptypair.h"
#include "testfiles.h"
#include "transferloop.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using XyModem::Check;
using XyModem::Variant;

Q_DECLARE_METATYPE(XyModem::Variant)
Q_DECLARE_METATYPE(XyModem::Check)

namespace {

// A pseudo-terminal pair with lrzsz on its slave side, working in far/, and
// our engine on the master; what we receive goes to ours/.
struct FarEnd
{
    // Comes before player, whose initialiser takes the master handle from it. Members are
    // destroyed in reverse order, so the pair and the folder also outlast the process object.
    PtyPair pty;
    QTemporaryDir dir;
    QProcess lrzsz;
    LinePlayer player { pty.masterHandle() };

    FarEnd()
    {
        QDir(dir.path()).mkdir(u"far"_s);
        QDir(dir.path()).mkdir(u"ours"_s);
    }
    // A failed QCOMPARE returns from the test at once and can leave lrzsz running; it is killed
    // here, before the folder it works in is removed.
    ~FarEnd()
    {
        if (lrzsz.state() != QProcess::NotRunning) {
            lrzsz.kill();
            lrzsz.waitForFinished(5000);
        }
    }

    QString far(const QString &name = {}) const { return dir.filePath(u"far/"_s + name); }
    QString ours(const QString &name = {}) const { return dir.filePath(u"ours/"_s + name); }

    void start(const QString &program, const QStringList &arguments)
    {
        startFarEnd(lrzsz, pty.devicePath(), far(), dir.filePath(u"lrzsz.err"_s), program,
                    arguments);
    }
    // lrzsz empties its output queue (TCIOFLUSH) as it exits: on a
    // pseudo-terminal, unlike a line, its last ACK may never be read. A
    // sender stops once the far end is gone and the file is checked instead.
    std::function<bool()> exited()
    {
        return [this] {
            return lrzsz.waitForFinished(0);
        };
    }
    // lrzsz ended well; its own words otherwise.
    QString ended()
    {
        // The state is asked first because waitForFinished() returns false for a process that has
        // already ended. An empty result means success, so comparing with QString() prints the
        // reason when a test fails.
        if (lrzsz.state() != QProcess::NotRunning && !lrzsz.waitForFinished(15000))
            return u"lrzsz still runs"_s;
        if (lrzsz.exitStatus() != QProcess::NormalExit || lrzsz.exitCode() != 0)
            return u"lrzsz failed (%1): %2"_s.arg(lrzsz.exitCode())
                .arg(QString::fromLocal8Bit(readFile(dir.filePath(u"lrzsz.err"_s))));
        return {};
    }
};

using Phase = TransferStatus::Phase;

// A reply lrzsz flushed away (see LinePlayer) comes again after this, not
// after the protocol's 10 s; it stays above the second of silence that rx
// waits for after an EOT before it answers.
TransferTiming lineTiming()
{
    TransferTiming timing;
    timing.reply = 3s;
    return timing;
}

// One below, at and above the two block sizes, 128 and 1024: 127 needs padding, 128 fills a block,
// 129 spills into a second. 300000 bytes take 2344 blocks of 128 or 293 of 1024, so the one-byte
// block number wraps.
const QList<qsizetype> kSizes { 1, 127, 128, 129, 1023, 1024, 1025, 300000 };

// The file's own last bytes equal XMODEM's filler. A side that stripped trailing 0x1A would turn
// these 1003 bytes into 1000.
QByteArray endsInPadding()
{
    return randomBytes(1000) + QByteArray(3, 0x1A);
}

} // namespace

class tst_XyModemLrzsz : public QObject
{
    Q_OBJECT

private slots:
    void weSend_data();
    void weSend();
    void weReceive_data();
    void weReceive();
    void batchFromSb();
    void flippedByteIsSentAgain();
    void ourCancelEndsTheFarEnd();
    void silentLineTimesOutAndStaysUsable();
};

void tst_XyModemLrzsz::weSend_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");

    // XMODEM carries no file name, so rx is told to write to got, while rb takes the name from the
    // header block. The CRC and 1K kinds run the same rx command; only our variant differs, as the
    // sender chooses the block size.
    const struct
    {
        const char *name;
        Variant variant;
        const char16_t *program;
        QStringList arguments;
    } kinds[] = {
        { "xmodem-sum", Variant::Xmodem, u"rx", { u"-q"_s, u"got"_s } },
        { "xmodem-crc", Variant::Xmodem, u"rx", { u"-q"_s, u"-c"_s, u"got"_s } },
        { "xmodem-1k", Variant::Xmodem1k, u"rx", { u"-q"_s, u"-c"_s, u"got"_s } },
        { "ymodem", Variant::Ymodem, u"rb", { u"-q"_s } },
    };
    for (const auto &kind : kinds) {
        QList<qsizetype> sizes = kSizes;
        if (kind.variant == Variant::Ymodem)
            sizes.prepend(0);
        const QString program = QString::fromUtf16(kind.program);
        for (const qsizetype size : sizes)
            QTest::addRow("%s %lld", kind.name, qlonglong(size))
                << kind.variant << program << kind.arguments << randomBytes(size, quint32(size));
        QTest::addRow("%s ends in 0x1A", kind.name)
            << kind.variant << program << kind.arguments << endsInPadding();
    }
}

void tst_XyModemLrzsz::weSend()
{
    QFETCH(Variant, variant);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);

    FarEnd end;
    end.start(program, arguments);
    QBuffer source(&file);
    source.open(QIODevice::ReadOnly);
    XyModemSender sender(variant, source, u"image.bin"_s, file.size(), lineTiming());
    // The receiver speaks first in these protocols, so there are no opening bytes to give.
    end.player.play(sender, {}, end.exited());

    QCOMPARE(sender.status().message, QString());
    QCOMPARE(sender.status().bytesDone, file.size());
    QCOMPARE(end.ended(), QString());
    // YMODEM announces the length, so the file must match exactly; XMODEM leaves the filler of the
    // last block in it. The expected padding does not depend on the variant, so 128 and 1K sending
    // must give the same file.
    if (variant == Variant::Ymodem)
        QCOMPARE(readFile(end.far(u"image.bin"_s)), file);
    else
        QCOMPARE(readFile(end.far(u"got"_s)), xmodemPadded(file));
    QCOMPARE(sender.status().crc32, XyModem::crc32(file));
}

void tst_XyModemLrzsz::weReceive_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<Check>("check");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("file");

    // Here our side asks for the check, while sx and sb choose 1K blocks with -k. That is why
    // xmodem-1k uses plain Variant::Xmodem: the receiver has to accept either block size.
    const struct
    {
        const char *name;
        Variant variant;
        Check check;
        const char16_t *program;
        QStringList options;
    } kinds[] = {
        { "xmodem-sum", Variant::Xmodem, Check::Sum, u"sx", { u"-q"_s } },
        { "xmodem-crc", Variant::Xmodem, Check::Crc16, u"sx", { u"-q"_s } },
        { "xmodem-1k", Variant::Xmodem, Check::Crc16, u"sx", { u"-q"_s, u"-k"_s } },
        { "ymodem", Variant::Ymodem, Check::Crc16, u"sb", { u"-q"_s } },
        { "ymodem-1k", Variant::Ymodem, Check::Crc16, u"sb", { u"-q"_s, u"-k"_s } },
    };
    for (const auto &kind : kinds) {
        QList<qsizetype> sizes = kSizes;
        if (kind.variant == Variant::Ymodem)
            sizes.prepend(0);
        const QString program = QString::fromUtf16(kind.program);
        for (const qsizetype size : sizes)
            QTest::addRow("%s %lld", kind.name, qlonglong(size))
                << kind.variant << kind.check << program << kind.options
                << randomBytes(size, quint32(size));
        QTest::addRow("%s ends in 0x1A", kind.name)
            << kind.variant << kind.check << program << kind.options << endsInPadding();
    }
}

void tst_XyModemLrzsz::weReceive()
{
    QFETCH(Variant, variant);
    QFETCH(Check, check);
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, file);

    FarEnd end;
    writeFile(end.far(u"image.bin"_s), file);
    end.start(program, options << u"image.bin"_s);
    std::unique_ptr<ReceiveSink> sink;
    if (variant == Variant::Ymodem)
        sink = std::make_unique<FolderSink>(end.ours(), nullptr);
    else
        sink = std::make_unique<FileSink>(end.ours(u"got"_s));
    XyModemReceiver receiver(variant, check, *sink, false, lineTiming());
    // start() gives the request that sets lrzsz sending. No exit condition is passed, so the
    // receiver has to end by itself.
    end.player.play(receiver, receiver.start());

    QCOMPARE(receiver.status().message, QString());
    QCOMPARE(receiver.status().phase, Phase::Done);
    QCOMPARE(end.ended(), QString());
    if (variant == Variant::Ymodem) {
        QCOMPARE(readFile(end.ours(u"image.bin"_s)), file);
        QCOMPARE(receiver.status().crc32, XyModem::crc32(file));
    } else {
        // Whole blocks of either size, the last filled with 0x1A.
        const QByteArray got = readFile(end.ours(u"got"_s));
        QVERIFY(got.startsWith(file));
        QCOMPARE(got.size() % 128, 0);
        // The widest gap comes from 1K blocks: 1025 bytes can arrive as 2048, which is 1023 bytes
        // of filler.
        QVERIFY(got.size() - file.size() < 1024);
        QCOMPARE(got.mid(file.size()), QByteArray(got.size() - file.size(), 0x1A));
    }
}

void tst_XyModemLrzsz::batchFromSb()
{
    FarEnd end;
    // Neither size fills its last block: 5000 is 39 blocks of 128 and 8 bytes, 70 is less than
    // one. Both files must be cut to their announced length.
    const QByteArray first = randomBytes(5000, 1);
    const QByteArray second = randomBytes(70, 2);
    writeFile(end.far(u"one.bin"_s), first);
    writeFile(end.far(u"two.txt"_s), second);
    end.start(u"sb"_s, { u"-q"_s, u"-k"_s, u"one.bin"_s, u"two.txt"_s });
    FolderSink sink(end.ours(), nullptr);
    XyModemReceiver receiver(Variant::Ymodem, Check::Crc16, sink, false, lineTiming());
    end.player.play(receiver, receiver.start());

    QCOMPARE(receiver.status().phase, Phase::Done);
    QCOMPARE(receiver.filesDone(), 2);
    QCOMPARE(end.ended(), QString());
    QCOMPARE(readFile(end.ours(u"one.bin"_s)), first);
    QCOMPARE(readFile(end.ours(u"two.txt"_s)), second);
}

void tst_XyModemLrzsz::flippedByteIsSentAgain()
{
    FarEnd end;
    end.start(u"rb"_s, { u"-q"_s });
    QByteArray file = randomBytes(20000);
    QBuffer source(&file);
    source.open(QIODevice::ReadOnly);
    XyModemSender sender(Variant::Ymodem, source, u"image.bin"_s, file.size(), lineTiming());
    // The first sending of every fifth block has a bit flipped.
    int flipped = 0;
    qint64 lastFlipped = -1;
    // The size test picks full 1K blocks and leaves out short frames such as the EOT. Byte 500
    // lies in the data, and one changed bit breaks the CRC. Remembering the block lets its repeat
    // through; otherwise the same block would be spoiled on each attempt.
    end.player.fault = [&](QByteArray bytes) {
        const qint64 block = sender.status().block;
        if (bytes.size() > 1000 && block % 5 == 0 && block != lastFlipped) {
            bytes[500] = char(bytes[500] ^ 0x10);
            lastFlipped = block;
            ++flipped;
        }
        return bytes;
    };
    end.player.play(sender, {}, end.exited());

    QCOMPARE(sender.status().message, QString());
    QCOMPARE(end.ended(), QString());
    QCOMPARE(readFile(end.far(u"image.bin"_s)), file);
    QVERIFY(flipped > 0);
    // Each damaged block costs exactly one repeat; a retry for another reason would show here too.
    QCOMPARE(sender.status().retries, flipped);
}

void tst_XyModemLrzsz::ourCancelEndsTheFarEnd()
{
    FarEnd end;
    writeFile(end.far(u"image.bin"_s), randomBytes(300000));
    end.start(u"sb"_s, { u"-q"_s, u"-k"_s, u"image.bin"_s });
    FolderSink sink(end.ours(), nullptr);
    XyModemReceiver receiver(Variant::Ymodem, Check::Crc16, sink, false, lineTiming());
    // Reaching block 20 swaps the reply about to go out for the bytes cancel() returns. Once the
    // status is finished, bytes pass unchanged, so the transfer is not cancelled twice.
    end.player.fault = [&](QByteArray bytes) {
        return receiver.status().block == 20 && !receiver.status().finished() ? receiver.cancel()
                                                                              : bytes;
    };
    end.player.play(receiver, receiver.start());

    QCOMPARE(receiver.status().message, u"已在第 20 块取消传输"_s);
    // ended() would count the nonzero exit as a failure, but here it is what a cancelled sb must
    // give.
    QVERIFY(end.lrzsz.waitForFinished(15000));
    QVERIFY(end.lrzsz.exitCode() != 0);
    QVERIFY(QDir(end.ours()).isEmpty());
}

void tst_XyModemLrzsz::silentLineTimesOutAndStaysUsable()
{
    FarEnd end;
    QByteArray file = randomBytes(3000);
    QBuffer source(&file);
    source.open(QIODevice::ReadOnly);
    // Nothing runs on the far side yet, so the start limit must expire; 1500 ms appears as 1.5 in
    // the message below.
    TransferTiming quick;
    quick.start = 1500ms;
    quick.poll = 500ms;
    XyModemSender silent(Variant::Ymodem, source, u"image.bin"_s, file.size(), quick);
    end.player.play(silent, {});
    QCOMPARE(silent.status().message, u"接收方 1.5 秒内没有开始接收"_s);

    // The same line carries the next transfer; the CANs we left on it are
    // noise to the receiver that starts now.
    source.seek(0);
    end.start(u"rb"_s, { u"-q"_s });
    XyModemSender sender(Variant::Ymodem, source, u"image.bin"_s, file.size(), lineTiming());
    end.player.play(sender, {}, end.exited());
    QCOMPARE(sender.status().message, QString());
    QCOMPARE(end.ended(), QString());
    QCOMPARE(readFile(end.far(u"image.bin"_s)), file);
}

QTEST_GUILESS_MAIN(tst_XyModemLrzsz)
#include "tst_xymodemlrzsz.moc"
