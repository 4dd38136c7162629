/*
 * Checks how a quick-send entry turns into bytes, and how the table model guards and shows a list
 * of such entries. The payload rows fill an entry field by field and compare its bytes and its
 * error text. The model cases edit through setData(), setEntry() and row changes, counting
 * entriesChanged to tell accepted edits from refused ones. Steps refer to other entries by
 * position, so the last case follows those numbers as rows move.
 */
#include "quicksend/quicksendentry.h"
#include "quicksend/quicksendmodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// These types are columns of the payload table, and QVariant must know them before addColumn() and
// QFETCH can carry them.
Q_DECLARE_METATYPE(SendFormat)
Q_DECLARE_METATYPE(EntryEnding)
Q_DECLARE_METATYPE(ChecksumKind)
Q_DECLARE_METATYPE(std::optional<ByteOrder>)

class tst_QuickSendEntry : public QObject
{
    Q_OBJECT

private slots:
    void payload_data();
    void payload();
    void keys();
    void modelEdits();
    void modelShows();
    void modelKeepsSteps();
};

void tst_QuickSendEntry::payload_data()
{
    QTest::addColumn<SendFormat>("format");
    QTest::addColumn<QString>("content");
    QTest::addColumn<EntryEnding>("ending");
    QTest::addColumn<ChecksumKind>("checksum");
    QTest::addColumn<std::optional<ByteOrder>>("order");
    QTest::addColumn<QByteArray>("bytes"); // hex
    QTest::addColumn<QString>("error");

    const auto none = ChecksumKind::None;
    // Left empty on purpose: an entry without an order of its own takes the usual one of its
    // checksum.
    const std::optional<ByteOrder> usual;
    QTest::newRow("modbus request")
        << SendFormat::Hex << u"01 03 00 00 00 0A"_s << EntryEnding::None
        << ChecksumKind::Crc16Modbus << usual << "01030000000ac5cd"_ba << QString();
    QTest::newRow("modbus request, high byte first")
        << SendFormat::Hex << u"01 03 00 00 00 0A"_s << EntryEnding::None
        << ChecksumKind::Crc16Modbus << std::optional(ByteOrder::HighFirst) << "01030000000acdc5"_ba
        << QString();
    // 0x3a + 0x30 = 0x6a, so the LRC is 0x100 - 0x6a = 0x96. The prefixes and the comma are
    // accepted as part of hex input.
    QTest::newRow("hex as the send area reads it, with an ending")
        << SendFormat::Hex << u"0x3A,0x30"_s << EntryEnding::CrLf << ChecksumKind::Lrc << usual
        << "3a30960d0a"_ba << QString();
    QTest::newRow("text, CR") << SendFormat::Text << u"version"_s << EntryEnding::Cr << none
                              << usual << "76657273696f6e0d"_ba << QString();
    // The checksum covers the content, not the ending after it.
    QTest::newRow("GB2312 text, sum, CR LF")
        << SendFormat::Text << u"中文"_s << EntryEnding::CrLf << ChecksumKind::Sum8 << usual
        << "d6d0cec4380d0a"_ba << QString();
    // Empty text is valid and sends just the ending, whereas an empty decimal entry is an error in
    // the last row.
    QTest::newRow("nothing but the ending") << SendFormat::Text << QString() << EntryEnding::CrLf
                                            << none << usual << "0d0a"_ba << QString();
    // 256 is 0x0100, sent as 00 01; the XOR of these two is 01, and the line feed 0a follows.
    QTest::newRow("decimal, low byte first")
        << SendFormat::Decimal << u"256"_s << EntryEnding::Lf << ChecksumKind::Xor8 << usual
        << "0001010a"_ba << QString();
    QTest::newRow("not hex") << SendFormat::Hex << u"0G"_s << EntryEnding::None << none << usual
                             << ""_ba << u"第2个字符“G”不是十六进制数字!"_s;
    // Positions count from one and include the blank, so the lone 2 in "01 2" is character 4.
    QTest::newRow("hex unpaired") << SendFormat::Hex << u"01 2"_s << EntryEnding::None << none
                                  << usual << ""_ba
                                  << u"第4个字符“2”缺少另一位:每个字节要两位十六进制数字!"_s;
    QTest::newRow("decimal not digits") << SendFormat::Decimal << u"12a"_s << EntryEnding::None
                                        << none << usual << ""_ba << u"请输入合法数字!"_s;
    // 4294967296 is 2^32, one more than 32 unsigned bits can hold.
    QTest::newRow("decimal overflow") << SendFormat::Decimal << u"4294967296"_s << EntryEnding::None
                                      << none << usual << ""_ba << u"数值溢出!"_s;
    QTest::newRow("decimal empty") << SendFormat::Decimal << QString() << EntryEnding::None << none
                                   << usual << ""_ba << u"请输入数字!"_s;
}

void tst_QuickSendEntry::payload()
{
    QFETCH(SendFormat, format);
    QFETCH(QString, content);
    QFETCH(EntryEnding, ending);
    QFETCH(ChecksumKind, checksum);
    QFETCH(std::optional<ByteOrder>, order);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    QuickSendEntry entry;
    entry.format = format;
    entry.content = content;
    entry.ending = ending;
    entry.checksum = checksum;
    entry.order = order;
    const Payload payload = entry.payload();
    QCOMPARE(payload.error, error);
    // Rows with an error expect no bytes, so faulty content must not yield a partial payload.
    QCOMPARE(payload.bytes().toHex(), bytes);
}

void tst_QuickSendEntry::keys()
{
    // F2 to F12 make 11 keys and Ctrl+1 to Ctrl+9 make 9.
    QCOMPARE(EntryKeys::all().size(), 11 + 9);
    QCOMPARE(EntryKeys::canonical(u"f2"), u"F2"_s);
    QCOMPARE(EntryKeys::canonical(u" ctrl + 9 "), u"Ctrl+9"_s);
    // An empty string is the answer for a key that cannot be assigned.
    QCOMPARE(EntryKeys::canonical(u"F1"), QString()); // help
    QCOMPARE(EntryKeys::canonical(u"Ctrl+0"), QString());
    QCOMPARE(EntryKeys::canonical(u"F13"), QString());
}

void tst_QuickSendEntry::modelEdits()
{
    QuickSendModel model;
    QuickSendEntry first;
    first.name = u"读保持寄存器"_s;
    first.key = u"F2"_s;
    QuickSendEntry second;
    second.name = u"version"_s;
    model.setEntries({ first, second });
    // The spies come after setEntries(), so that filling the model is not counted.
    QSignalSpy changed(&model, &QuickSendModel::dataChanged);
    QSignalSpy saved(&model, &QuickSendModel::entriesChanged);

    // A key belongs to one entry; a name or content is one line.
    QVERIFY(!model.setData(model.index(1, QuickSendModel::Key), u"f2"_s));
    QVERIFY(!model.setData(model.index(1, QuickSendModel::Key), u"F1"_s));
    QVERIFY(!model.setData(model.index(1, QuickSendModel::Name), u"a\nb"_s));
    QVERIFY(!model.setData(model.index(1, QuickSendModel::Repeat), -1));
    // Refused edits must stay silent, or views would refresh and listeners would act on a change
    // that never happened.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(saved.size(), 0);

    // Stored in canonical form, which is what the lookup by key below relies on.
    QVERIFY(model.setData(model.index(1, QuickSendModel::Key), u"f3"_s));
    QCOMPARE(model.entry(1).key, u"F3"_s);
    QCOMPARE(model.rowForKey(u"F3"), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(saved.size(), 1);

    // A new checksum comes with its own order.
    QuickSendEntry modbus = model.entry(0);
    modbus.checksum = ChecksumKind::Crc16Xmodem;
    // Explicitly the opposite of this checksum's usual order, so there is something to drop when
    // the checksum changes.
    modbus.order = ByteOrder::LowFirst;
    QVERIFY(model.setEntry(0, modbus));
    QVERIFY(
        model.setData(model.index(0, QuickSendModel::Checksum), int(ChecksumKind::Crc16Modbus)));
    // Checked apart from byteOrder(): a leftover LowFirst would give the same effective order for
    // Modbus and go unnoticed.
    QCOMPARE(model.entry(0).order, std::nullopt);
    QCOMPARE(model.entry(0).byteOrder(), ByteOrder::LowFirst);

    QVERIFY(model.removeRows(0, 1));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.rowForKey(u"F2"), -1);
    // The accepted changes are the key, the whole entry, the checksum and the removed row; the
    // refused ones add nothing.
    QCOMPARE(saved.size(), 4);
}

void tst_QuickSendEntry::modelShows()
{
    QuickSendEntry modbus;
    modbus.content = u"01 03 00 00 00 0A"_s;
    modbus.format = SendFormat::Hex;
    modbus.ending = EntryEnding::None;
    modbus.checksum = ChecksumKind::Crc16Modbus;
    QuickSendEntry bad = modbus;
    bad.content = u"0G"_s;
    QuickSendEntry sequence;
    // Having steps is what makes an entry a sequence; its content cell then shows the step count.
    sequence.steps = { WaitStep { 10 }, SendStep {} };
    QuickSendModel model;
    model.setEntries({ modbus, bad, sequence });

    const auto shown = [&](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role).toString();
    };
    // The tooltip shows the bytes as they would go out, checksum included; for bad content it
    // shows the error instead.
    QCOMPARE(shown(0, QuickSendModel::Content, Qt::ToolTipRole), u"01 03 00 00 00 0A C5 CD"_s);
    QCOMPARE(shown(0, QuickSendModel::Checksum), u"CRC-16/MODBUS, 低字节在前"_s);
    QCOMPARE(shown(0, QuickSendModel::Format), u"十六进制"_s);
    QCOMPARE(shown(1, QuickSendModel::Content, Qt::ToolTipRole),
             u"第2个字符“G”不是十六进制数字!"_s);
    QCOMPARE(shown(2, QuickSendModel::Content), u"序列, 2 步"_s);
    // The cell shows a summary here, so it must not be open to editing as content.
    QVERIFY(!(model.flags(model.index(2, QuickSendModel::Content)) & Qt::ItemIsEditable));
}

void tst_QuickSendEntry::modelKeepsSteps()
{
    QuickSendEntry a;
    a.name = u"a"_s;
    QuickSendEntry b;
    b.name = u"b"_s;
    QuickSendEntry sequence;
    // Step numbers count from one: 2 means row 1, which is b, and 1 means row 0, which is a.
    sequence.steps = { SendEntryStep { 2 }, SendEntryStep { 1 } };
    QuickSendModel model;
    QVERIFY(model.setEntries({ a, b, sequence }));
    QSignalSpy saved(&model, &QuickSendModel::entriesChanged);

    // Rows that come and go leave each step on its own entry.
    QVERIFY(model.insertEntry(1, QuickSendEntry {}));
    // The new row pushes b from row 1 to row 2, so its step becomes 3; a stays in front of it and
    // keeps 1.
    QCOMPARE(model.entry(3).steps,
             QList<SequenceStep>({ SendEntryStep { 3 }, SendEntryStep { 1 } }));
    // No step sends the blank entry, so it may go, and the step on b drops back from 3 to 2.
    QVERIFY(model.removeRows(1, 1));
    QCOMPARE(model.entry(2).steps, sequence.steps);

    // What the file could not hold is refused: an entry a step sends gone or
    // made a sequence, a step on a sequence.
    QVERIFY(!model.removeRows(0, 1));
    // Row 1 is b, which the sequence still sends, so it may not become a sequence itself.
    QuickSendEntry nowSequence = model.entry(1);
    nowSequence.steps = { WaitStep { 1 } };
    QVERIFY(!model.setEntry(1, nowSequence));
    QuickSendEntry onItself = model.entry(2);
    // Number 3 is row 2, the sequence itself.
    onItself.steps.append(SendEntryStep { 3 });
    QVERIFY(!model.setEntry(2, onItself));
    // Only the insertion and the removal of the blank row count.
    QCOMPARE(saved.size(), 2);
    // The order matters: once the sequence is gone nothing sends a, and the removal refused above
    // succeeds.
    QVERIFY(model.removeRows(2, 1));
    QVERIFY(model.removeRows(0, 1));
}

QTEST_APPLESS_MAIN(tst_QuickSendEntry)
#include "tst_quicksendentry.moc"
