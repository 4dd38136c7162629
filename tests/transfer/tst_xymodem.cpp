/*
 * Tests the XMODEM and YMODEM engines in memory, without a serial line. Exchange builds a sender
 * and a receiver with their source and sink, and TransferLoop carries bytes between them through a
 * fault hook, which tests replace to flip, drop or add bytes. Other tests feed one engine by hand.
 * Time is simulated by the loop or summed from the timeout intervals, so a minute of silence costs
 * no real waiting. Afterwards the tests compare phases, messages, counters and the received file.
 */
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

// One file through our sender and receiver; the receiver writes into `dir`
// ("got" for XMODEM, the sender's name for YMODEM).
struct Exchange
{
    // The order of these members matters: source points at file, and the engines are given source
    // and *sink. Destruction runs backwards, so the engines go before what they were given, and
    // the folder is removed last.
    QTemporaryDir dir;
    QByteArray file;
    QBuffer source { &file };
    std::unique_ptr<ReceiveSink> sink;
    std::unique_ptr<XyModemSender> sender;
    std::unique_ptr<XyModemReceiver> receiver;
    TransferLoop loop;

    Exchange(Variant variant, Check check, const QByteArray &bytes, bool strip = false,
             const QString &name = u"kernel.bin"_s)
        : file(bytes)
    {
        source.open(QIODevice::ReadOnly);
        const bool ymodem = variant == Variant::Ymodem;
        // YMODEM sends the file's name, so its sink needs just a folder. The folder starts out
        // empty, so no callback is given for an existing file. XMODEM sends no name, hence the
        // fixed "got".
        if (ymodem)
            sink = std::make_unique<FolderSink>(dir.path(), nullptr);
        else
            sink = std::make_unique<FileSink>(dir.filePath(u"got"_s));
        sender = std::make_unique<XyModemSender>(variant, source, name, file.size());
        // Xmodem1k is turned into Xmodem for the receiver, so it has to cope with the larger
        // blocks without being told of them.
        receiver = std::make_unique<XyModemReceiver>(ymodem ? Variant::Ymodem : Variant::Xmodem,
                                                     check, *sink, strip);
    }

    void run() { loop.run(*sender, *receiver); }
    QByteArray received(const QString &name = u"got"_s) const
    {
        return readFile(dir.filePath(name));
    }
};

using Phase = TransferStatus::Phase;

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data supplies the rows for
// the test it is named after.
class tst_XyModem : public QObject
{
    Q_OBJECT

private slots:
    void checks();
    void roundTrip_data();
    void roundTrip();
    void strippedPadding_data();
    void strippedPadding();
    void lossyLineRecovers_data();
    void lossyLineRecovers();
    void hopelessLineEndsWithCancel();
    void receiverThatNeverStarts();
    void receiverThatFallsSilent();
    void cancelFromEitherEnd();
    void crcReceiverFallsBackToChecksum();
    void namesFromTheSenderStayInTheFolder_data();
    void namesFromTheSenderStayInTheFolder();
    void existingFileAskedAbout_data();
    void existingFileAskedAbout();
};

void tst_XyModem::checks()
{
    // "123456789" is the customary check input for CRCs, and these are its published results for
    // both polynomials.
    QCOMPARE(XyModem::crc16("123456789"), quint16(0x31C3));
    QCOMPARE(XyModem::crc32("123456789"), quint32(0xCBF43926));
    // An earlier result passed as second argument continues the CRC, so a file can be summed piece
    // by piece.
    QCOMPARE(XyModem::crc32("56789", XyModem::crc32("1234")), quint32(0xCBF43926));
    // 0xFF + 0x02 is 0x101, of which the low eight bits, 1, remain.
    QCOMPARE(XyModem::checksum(QByteArray("\xFF\x02", 2)), quint8(1));
    TransferStatus status;
    status.bytesDone = 300000;
    // The leading zero has to survive in the summary's eight hex digits; likewise 2560 ms must
    // round to 2.6 seconds, not be cut to 2.5.
    status.crc32 = 0x0BF43926;
    status.retries = 2;
    QCOMPARE(transferSummary(status, 2560ms),
             u"300000 字节, CRC-32 0bf43926, 用时 2.6 秒, 重试 2 次"_s);
}

void tst_XyModem::roundTrip_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<Check>("check"); // what the receiver asks for
    QTest::addColumn<QByteArray>("file");

    // The sizes sit on and beside the limits of 128 and 1024 byte blocks. 300000 bytes take 293
    // blocks even at 1024 each, so the one-byte block number wraps past 255.
    const QList<qsizetype> sizes { 0, 1, 127, 128, 129, 1023, 1024, 1025, 300000 };
    // These 1005 bytes end in the padding character itself, so a receiver that trimmed by content
    // would lose five bytes of the file.
    const QByteArray padEnd = randomBytes(1000) + QByteArray(5, 0x1A);
    const struct
    {
        const char *name;
        Variant variant;
        Check check;
    } kinds[] = {
        { "xmodem-sum", Variant::Xmodem, Check::Sum },
        { "xmodem-crc", Variant::Xmodem, Check::Crc16 },
        { "xmodem-1k", Variant::Xmodem1k, Check::Crc16 },
        { "xmodem-1k-sum", Variant::Xmodem1k, Check::Sum },
        { "ymodem", Variant::Ymodem, Check::Crc16 },
    };
    for (const auto &kind : kinds) {
        for (const qsizetype size : sizes)
            QTest::addRow("%s %lld", kind.name, qlonglong(size))
                << kind.variant << kind.check << randomBytes(size);
        QTest::addRow("%s ends in 0x1A", kind.name) << kind.variant << kind.check << padEnd;
    }
}

void tst_XyModem::roundTrip()
{
    QFETCH(Variant, variant);
    QFETCH(Check, check);
    QFETCH(QByteArray, file);

    Exchange x(variant, check, file);
    x.run();

    QCOMPARE(x.sender->status().phase, Phase::Done);
    QCOMPARE(x.receiver->status().phase, Phase::Done);
    // The sender was not told the check; it has to learn it from the receiver's opening request.
    QCOMPARE(x.sender->check(), check);
    // Padding is not counted: a 129 byte file gives 129 here, although XMODEM delivers 256 bytes.
    QCOMPARE(x.sender->status().bytesDone, file.size());
    QCOMPARE(x.sender->status().crc32, XyModem::crc32(file));
    QCOMPARE(x.sender->status().retries, 0);
    // YMODEM announces the file's size, so the receiver can cut the padding off exactly. Plain
    // XMODEM cannot: one byte arrives as 128, while an empty file stays empty.
    if (variant == Variant::Ymodem) {
        QCOMPARE(x.received(u"kernel.bin"_s), file);
        QCOMPARE(x.receiver->status().crc32, XyModem::crc32(file));
        QCOMPARE(x.receiver->status().fileName, u"kernel.bin"_s);
        QCOMPARE(x.receiver->filesDone(), 1);
    } else {
        QCOMPARE(x.received(), xmodemPadded(file));
    }
}

void tst_XyModem::strippedPadding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("kept");

    // With the random 0x1A bytes replaced, a file cut at any length cannot end in one by chance,
    // and what gets stripped is known beforehand.
    const QByteArray bytes = randomBytes(1000).replace(char(0x1A), 'x');
    QTest::newRow("129") << bytes.left(129) << bytes.left(129);
    // 1024 bytes fill their blocks exactly, so there is no padding to remove.
    QTest::newRow("1024") << bytes.left(1024) << bytes.left(1024);
    // Padding cannot be told from the file's own 0x1A bytes: only YMODEM
    // keeps those.
    QTest::newRow("ends in 0x1A") << bytes.left(300) + "\x1A\x1A" << bytes.left(300);
}

void tst_XyModem::strippedPadding()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, kept);

    Exchange x(Variant::Xmodem1k, Check::Crc16, file, true);
    x.run();

    QCOMPARE(x.receiver->status().phase, Phase::Done);
    QCOMPARE(x.received(), kept);
    // The receiver's CRC must describe the file as written, after stripping, not the bytes that
    // came over the line.
    QCOMPARE(x.receiver->status().crc32, XyModem::crc32(kept));
}

void tst_XyModem::lossyLineRecovers_data()
{
    QTest::addColumn<Variant>("variant");
    // The periods share no factor with the block lengths, so hits wander through the blocks. They
    // are also longer than a block, so a resent block is not hit again at once.
    QTest::addColumn<int>("every"); // one byte in so many is hit
    QTest::addColumn<bool>("drop"); // or else flipped
    QTest::addColumn<bool>("replies"); // the receiver's bytes, or else the blocks

    QTest::newRow("xmodem, a block byte flipped") << Variant::Xmodem << 3001 << false << false;
    QTest::newRow("ymodem, a block byte flipped") << Variant::Ymodem << 5003 << false << false;
    QTest::newRow("ymodem, a block byte lost") << Variant::Ymodem << 7001 << true << false;
    QTest::newRow("xmodem-1k, a reply flipped") << Variant::Xmodem1k << 37 << false << true;
    QTest::newRow("ymodem, a reply lost") << Variant::Ymodem << 41 << true << true;
}

void tst_XyModem::lossyLineRecovers()
{
    QFETCH(Variant, variant);
    QFETCH(int, every);
    QFETCH(bool, drop);
    QFETCH(bool, replies);

    const QByteArray file = randomBytes(100000);
    Exchange x(variant, Check::Crc16, file);
    qint64 seen = 0;
    int hits = 0;
    const auto hit = replies ? TransferLoop::Way::ToSender : TransferLoop::Way::ToReceiver;
    x.loop.fault = [&](QByteArray bytes, TransferLoop::Way way) {
        if (way != hit)
            return bytes;
        // at is the offset of this chunk's first byte within everything sent in the chosen
        // direction, counted before any drop. With every = 37, offsets 36, 73, 110 and so on are
        // hit, however the bytes are split into chunks.
        const qint64 at = std::exchange(seen, seen + bytes.size());
        // Going backwards keeps the indexes still to be visited valid when remove() shortens the
        // chunk.
        for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
            if ((at + i) % every != every - 1)
                continue;
            ++hits;
            if (drop)
                bytes.remove(i, 1);
            else
                bytes[i] = char(bytes[i] ^ 0x55);
        }
        return bytes;
    };
    x.run();

    // Without a hit the test would pass and prove nothing about recovery.
    QVERIFY(hits > 0);
    // The messages come before the phases so that a failing run prints its reason instead of just
    // a phase number.
    QCOMPARE(x.sender->status().message, QString());
    QCOMPARE(x.receiver->status().message, QString());
    QCOMPARE(x.sender->status().phase, Phase::Done);
    QCOMPARE(x.receiver->status().phase, Phase::Done);
    QVERIFY(x.sender->status().retries + x.receiver->status().retries > 0);
    const QString name = variant == Variant::Ymodem ? u"kernel.bin"_s : u"got"_s;
    QCOMPARE(x.received(name), variant == Variant::Ymodem ? file : xmodemPadded(file));
}

void tst_XyModem::hopelessLineEndsWithCancel()
{
    // From block 3 on, every block arrives damaged: the receiver asks again
    // until the sender gives up.
    Exchange x(Variant::Ymodem, Check::Crc16, randomBytes(10000));
    std::optional<std::chrono::milliseconds> faultAt;
    // The size test lets short control bytes through, and index 50 lies inside a block's data, so
    // the block keeps a valid header and fails on its CRC.
    x.loop.fault = [&](QByteArray bytes, TransferLoop::Way way) {
        if (way == TransferLoop::Way::ToReceiver && x.sender->status().block >= 3
            && bytes.size() > 100) {
            // value_or() keeps the time of the first damage through the later hits.
            faultAt = faultAt.value_or(x.loop.now);
            bytes[50] = char(bytes[50] ^ 1);
        }
        return bytes;
    };
    x.run();

    // The receiver counts its tenth retry first and sends the CANs.
    QCOMPARE(x.receiver->status().phase, Phase::Failed);
    QCOMPARE(x.receiver->status().message, u"第 3 块接收失败: 数据校验错误, 已重试 10 次"_s);
    QCOMPARE(x.sender->status().phase, Phase::Failed);
    QCOMPARE(x.sender->status().message, u"接收方在第 3 块取消了传输"_s);
    QCOMPARE(x.sender->status().retries, 10);
    QVERIFY(faultAt);
    // The retries must be driven by the receiver's replies. Waiting out a timeout for each would
    // move the loop's clock well past ten seconds.
    QVERIFY(x.loop.now - *faultAt < 10s);
    QVERIFY(!QFile::exists(x.dir.filePath(u"kernel.bin"_s)));

    // A sender that hears only NAKs gives up the same way.
    QByteArray file("boot");
    QBuffer source(&file);
    source.open(QIODevice::ReadOnly);
    XyModemSender sender(Variant::Xmodem, source, u"a"_s, file.size());
    // The first NAK is the request to start and brings block 1. Of the eleven that follow, ten
    // cause a resend and the last makes the sender give up, so written ends up holding its CAN
    // bytes (0x18).
    QByteArray written = sender.feed(QByteArray(1, XyModem::kNak));
    for (int n = 0; n < 11; ++n)
        written = sender.feed(QByteArray(1, XyModem::kNak));
    QCOMPARE(sender.status().message, u"第 1 块发送失败: 接收方报告数据错误, 已重试 10 次"_s);
    QVERIFY(written.startsWith("\x18\x18"));
}

void tst_XyModem::receiverThatNeverStarts()
{
    QByteArray file("boot");
    QBuffer source(&file);
    source.open(QIODevice::ReadOnly);
    XyModemSender sender(Variant::Ymodem, source, u"a"_s, file.size());
    std::chrono::milliseconds waited { 0 };
    QByteArray written;
    // The ten minute bound ends the loop should the sender never give up.
    while (!sender.status().finished() && waited < 10min) {
        waited += sender.timeoutInterval();
        written += sender.timeout();
    }
    QCOMPARE(sender.status().message, u"接收方 60 秒内没有开始接收"_s);
    QCOMPARE(waited, 60s);
    // written collects all output, so CANs at its very start show that the sender sent nothing
    // before it gave up.
    QVERIFY(written.startsWith("\x18\x18"));
}

void tst_XyModem::receiverThatFallsSilent()
{
    const QByteArray file = randomBytes(500);
    QBuffer source;
    source.setData(file);
    source.open(QIODevice::ReadOnly);
    XyModemSender sender(Variant::Xmodem, source, u"a"_s, file.size());
    const QByteArray first = sender.feed("C");
    // Three header bytes, 128 of data and two of CRC, as "C" asks for CRC-16.
    QCOMPARE(first.size(), 3 + 128 + 2);
    // The byte at index 1 is the block number: the ACK for block 1 must bring block 2.
    QCOMPARE(sender.feed(QByteArray(1, XyModem::kAck)).at(1), char(2));
    std::chrono::milliseconds waited { 0 };
    QByteArray written;
    while (!sender.status().finished()) {
        waited += sender.timeoutInterval();
        written = sender.timeout();
        if (!sender.status().finished())
            QCOMPARE(written.at(1), char(2)); // block 2 again
    }
    QCOMPARE(sender.status().message,
             u"第 2 块发送失败: 超时, 接收方 10 秒内没有应答, 已重试 10 次"_s);
    QCOMPARE(sender.status().retries, 10);
    // Block 1 alone was acknowledged; the unanswered block 2 does not count as done.
    QCOMPARE(sender.status().bytesDone, 128);
    // Eleven silences of 10 s: ten that end in a resend and one that ends the transfer.
    QCOMPARE(waited, 110s);
    QVERIFY(written.startsWith("\x18\x18"));
}

void tst_XyModem::cancelFromEitherEnd()
{
    {
        Exchange x(Variant::Xmodem1k, Check::Crc16, randomBytes(5000));
        x.loop.fault = [&](QByteArray bytes, TransferLoop::Way way) {
            // cancel() is called while the receiver's reply is under way, and its bytes travel
            // behind that reply, as if the user had cancelled at that moment.
            if (way == TransferLoop::Way::ToSender && x.receiver->status().block == 3)
                return bytes + x.receiver->cancel();
            return bytes;
        };
        x.run();
        QCOMPARE(x.receiver->status().message, u"已在第 3 块取消传输"_s);
        QCOMPARE(x.sender->status().message, u"接收方在第 3 块取消了传输"_s);
        QVERIFY(!QFile::exists(x.dir.filePath(u"got"_s)));
    }
    {
        Exchange x(Variant::Ymodem, Check::Crc16, randomBytes(5000));
        x.loop.fault = [&](QByteArray bytes, TransferLoop::Way way) {
            // Here the cancel bytes take the place of the block, so the receiver does not get to
            // see it.
            if (way == TransferLoop::Way::ToReceiver && x.sender->status().block == 2)
                return x.sender->cancel();
            return bytes;
        };
        x.run();
        QCOMPARE(x.sender->status().message, u"已在第 2 块取消传输"_s);
        QCOMPARE(x.receiver->status().message, u"发送方在第 2 块取消了传输"_s);
        // The whole folder is checked, so a partial file left under another name would fail the
        // test as well.
        QVERIFY(QDir(x.dir.path()).isEmpty());
    }
}

void tst_XyModem::crcReceiverFallsBackToChecksum()
{
    QTemporaryDir dir;
    FileSink sink(dir.filePath(u"got"_s));
    XyModemReceiver receiver(Variant::Xmodem, Check::Crc16, sink);
    // The receiver asks for CRC three times, once on start and after two timeouts. The third
    // timeout brings NAK, the request for plain checksums, and the block fed next is built with
    // one.
    QCOMPARE(receiver.start(), "C");
    QCOMPARE(receiver.timeout(), "C");
    QCOMPARE(receiver.timeout(), "C");
    QCOMPARE(receiver.timeout(), QByteArray(1, XyModem::kNak));
    // Exactly one block's worth, so the stored file carries no padding and equals data.
    QByteArray data(128, 'k');
    QCOMPARE(receiver.feed(XyModem::block(1, data, Check::Sum)), QByteArray(1, XyModem::kAck));
    QCOMPARE(receiver.feed(QByteArray(1, XyModem::kEot)), QByteArray(1, XyModem::kAck));
    QCOMPARE(receiver.status().phase, Phase::Done);
    QCOMPARE(readFile(dir.filePath(u"got"_s)), data);
}

void tst_XyModem::namesFromTheSenderStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("up") << u"../evil"_s << u"发送方给的文件名“../evil”含有路径分隔符, 已拒绝"_s;
    QTest::newRow("absolute") << u"/tmp/x"_s << u"发送方给的文件名“/tmp/x”含有路径分隔符, 已拒绝"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"发送方给的文件名“a\\b”含有路径分隔符, 已拒绝"_s;
    QTest::newRow("dot dot") << u".."_s << u"发送方给的文件名“..”不能用作文件名, 已拒绝"_s;
}

void tst_XyModem::namesFromTheSenderStayInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, message);

    QTemporaryDir outer;
    Exchange x(Variant::Ymodem, Check::Crc16, "boot", false, name);
    x.run();
    QCOMPARE(x.receiver->status().message, message);
    // The name travels in YMODEM's block 0, so a refusal there comes before any file data, and the
    // sender reports that block number.
    QCOMPARE(x.sender->status().message, u"接收方在第 0 块取消了传输"_s);
    QVERIFY(QDir(x.dir.path()).isEmpty());
}

void tst_XyModem::existingFileAskedAbout_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void tst_XyModem::existingFileAskedAbout()
{
    QFETCH(bool, overwrite);

    QTemporaryDir dir;
    QFile old(dir.filePath(u"kernel.bin"_s));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QStringList asked;
    // The callback's answer decides: true lets the old file be replaced, false fails the transfer.
    FolderSink sink(dir.path(), [&](const QString &path) {
        asked << path;
        return overwrite;
    });
    QByteArray file = randomBytes(3000);
    QBuffer source(&file);
    source.open(QIODevice::ReadOnly);
    XyModemSender sender(Variant::Ymodem, source, u"kernel.bin"_s, file.size());
    XyModemReceiver receiver(Variant::Ymodem, Check::Crc16, sink);
    TransferLoop().run(sender, receiver);

    // One entry with the full path: the question is asked once per file, not once per block.
    QCOMPARE(asked, QStringList { dir.filePath(u"kernel.bin"_s) });
    // Declining must leave the old content untouched, even though the sender had 3000 bytes to
    // offer.
    QCOMPARE(readFile(dir.filePath(u"kernel.bin"_s)), overwrite ? file : QByteArray("old"));
    QCOMPARE(receiver.status().phase, overwrite ? Phase::Done : Phase::Failed);
    if (!overwrite)
        QCOMPARE(receiver.status().message,
                 u"文件 %1 已存在, 未覆盖"_s.arg(dir.filePath(u"kernel.bin"_s)));
}

// The tests need no display, so a main without a GUI application suffices. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_XyModem)
#include "tst_xymodem.moc"
