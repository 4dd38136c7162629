#include "core/trafficcounters.h"
#include "fakeserialport.h"
#include "send/sendcontroller.h"
#include "send/transfer.h"
#include "send/transferline.h"
#include "serial/portsession.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A transfer of `total` bytes of 'x' that takes all the room it is given,
// fails on demand, and, when it needs replies, sends on only after an
// ACK (0x06): what an XMODEM sender would do, reduced to its seam.
class ProbeTransfer : public Transfer
{
public:
    ProbeTransfer(TransferLine &line, qint64 total, bool replies = false)
        : m_line(line)
        , m_total(total)
        , m_replies(replies)
    { }

    void tick(int room) override
    {
        rooms << room;
        if (!failWith.isEmpty()) {
            fail(failWith);
            return;
        }
        if (m_replies && !m_acked)
            return;
        const qint64 piece = std::min<qint64>(room, m_total - m_sent);
        m_line.write(QByteArray(piece, 'x'));
        m_sent += piece;
        m_acked = false;
        if (m_sent == m_total)
            finish();
    }
    qint64 sent() const override { return m_sent; }
    qint64 total() const override { return m_total; }
    double expectedPace(std::chrono::milliseconds) const override { return 1000; }
    bool needsReplies() const override { return m_replies; }
    void incoming(const QByteArray &bytes) override
    {
        heard += bytes;
        m_acked = bytes.contains('\x06');
    }

    QList<int> rooms; // given at each tick
    QByteArray heard;
    QString failWith;

private:
    TransferLine &m_line;
    qint64 m_total;
    qint64 m_sent = 0;
    bool m_replies;
    bool m_acked = true;
};

struct Sender
{
    Sender() { session.apply(); }

    ProbeTransfer *start(qint64 total, bool replies = false)
    {
        auto transfer = std::make_unique<ProbeTransfer>(files.line(), total, replies);
        ProbeTransfer *probe = transfer.get();
        files.start(std::move(transfer));
        return probe;
    }

    FakeSerialPort *port = new FakeSerialPort; // owned by the session
    PortSession session { port };
    TrafficCounters counters;
    SendController send { session, counters };
    FileSends &files = send.files();
    QSignalSpy expected { &send, &SendController::expectedFailure };
    QSignalSpy claims { &files, &FileSends::lineClaimChanged };
};

} // namespace

class tst_Transfer : public QObject
{
    Q_OBJECT

private slots:
    void pacedByTheRoomTheBoundLeaves();
    void pausedAndResumedBySendFiles();
    void aFailureStopsItWithOneMessage();
    void aTransferThatNeedsRepliesClaimsTheLineWhileItRuns();
};

void tst_Transfer::pacedByTheRoomTheBoundLeaves()
{
    Sender s;
    s.port->stalled = true;
    s.port->output(QByteArray(8000, '.'));
    ProbeTransfer *probe = s.start(20000);
    QCOMPARE(s.files.mode(), SendMode::BinaryStreaming);
    QCOMPARE(s.send.timer().interval(), 1);

    s.send.tick(); // the 192 bytes the bound leaves
    s.send.tick(); // none: no tick reaches the transfer
    s.port->drain();
    s.send.tick(); // the bound whole
    s.port->stalled = false;
    s.port->drain();
    while (s.files.fileSending())
        s.send.tick();

    QCOMPARE(probe->rooms, (QList<int> { 192, 8192, 8192, 8192 }));
    QCOMPARE(s.port->written, QByteArray(8000, '.') + QByteArray(20000, 'x'));
    QCOMPARE(s.counters.txCount(), quint64(20000));
    QCOMPARE(s.files.mode(), SendMode::Manual);
    QVERIFY(!s.send.timer().isActive());
    // Given up once the loop is back, not in the middle of its own signal.
    QPointer<ProbeTransfer> gone(probe);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
}

void tst_Transfer::pausedAndResumedBySendFiles()
{
    Sender s;
    QSignalSpy progress(&s.files, &FileSends::progressChanged);
    ProbeTransfer *probe = s.start(30000);
    s.send.tick();
    s.files.toggleFileSend();

    QCOMPARE(s.files.mode(), SendMode::BinaryStopped);
    QVERIFY(!s.send.timer().isActive());
    QCOMPARE(s.files.progress().state, SendProgress::State::Stopped);
    QCOMPARE(s.files.progress().sent, 8192);
    s.send.tick();
    QCOMPARE(probe->rooms.size(), 1);
    // An edit of the send area does not stop one under way.
    s.files.toggleFileSend();
    QCOMPARE(s.files.mode(), SendMode::BinaryStreaming);
    QVERIFY(!s.files.leaveFileMode());
    QCOMPARE(s.files.mode(), SendMode::BinaryStreaming);
    s.send.tick();
    QCOMPARE(s.port->written.size(), 2 * 8192);
    QCOMPARE(progress.last().at(0).value<SendProgress>().state, SendProgress::State::Running);
}

void tst_Transfer::aFailureStopsItWithOneMessage()
{
    Sender s;
    ProbeTransfer *probe = s.start(30000);
    probe->failWith = u"Cannot read the file."_s;
    s.send.tick();
    s.send.tick();

    QCOMPARE(s.files.mode(), SendMode::BinaryStopped);
    QCOMPARE(s.expected.size(), 1);
    QCOMPARE(s.expected[0][0].toString(), u"系统错误"_s);
    QCOMPARE(s.expected[0][1].toString(), u"Cannot read the file."_s);
    QCOMPARE(probe->rooms.size(), 1);
    // Resuming tries again.
    probe->failWith.clear();
    s.files.toggleFileSend();
    s.send.tick();
    QCOMPARE(s.port->written.size(), 8192);
}

void tst_Transfer::aTransferThatNeedsRepliesClaimsTheLineWhileItRuns()
{
    Sender s;
    ProbeTransfer *probe = s.start(10000, true);
    QVERIFY(s.files.claimsLine());
    QCOMPARE(s.claims.size(), 1);
    QCOMPARE(s.claims[0][0].toBool(), true);

    s.send.tick(); // the first piece; then it waits for an ACK
    s.send.tick();
    QCOMPARE(s.port->written.size(), 8192);
    s.files.toggleFileSend(); // paused: the arrivals are the display's again
    QCOMPARE(s.claims.last()[0].toBool(), false);
    s.files.incoming("\x06"_ba);
    QCOMPARE(probe->heard, QByteArray());
    s.files.toggleFileSend();
    s.files.incoming("\x06"_ba);
    s.send.tick();

    QCOMPARE(probe->heard, "\x06"_ba);
    QCOMPARE(s.port->written.size(), 10000);
    QCOMPARE(s.files.mode(), SendMode::Manual);
    QVERIFY(!s.files.claimsLine());
    QCOMPARE(s.claims.size(), 4); // claimed, released, claimed, released
    QCOMPARE(s.claims.last()[0].toBool(), false);
}

QTEST_GUILESS_MAIN(tst_Transfer)
#include "tst_transfer.moc"
