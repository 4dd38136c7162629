#include "fakecapturesink.h"
#include "fakeserialport.h"
#include "receive/receiver.h"
#include "serial/portsession.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The receive display over the in-memory port, capturing into memory.
struct Line
{
    FakeSerialPort *port = new FakeSerialPort;
    PortSession session { port };
    Receiver receiver { session };
    std::shared_ptr<FakeCaptureSink::Record> captured = std::make_shared<FakeCaptureSink::Record>();

    Line()
    {
        session.configure();
        session.apply();
        receiver.capture().start(std::make_unique<FakeCaptureSink>(captured), u"mem"_s,
                                 Capture::Form::Raw);
    }
    QStringList lines() const { return receiver.area().lines(); }
};

} // namespace

// Each arrival goes to the capture and to the display, or while a transfer
// claims the line, to the transfer alone.
class tst_Arrivals : public QObject
{
    Q_OBJECT

private slots:
    void aClaimedLineKeepsItsBytesOutOfTheArea();
    void aClaimTakesBytesWhileTheDisplayIsStopped();
};

void tst_Arrivals::aClaimedLineKeepsItsBytesOutOfTheArea()
{
    Line line;
    line.port->feed("boot\n"_ba);
    QCOMPARE(line.lines(), (QStringList { u"boot"_s, QString() }));

    QByteArray claimed;
    line.receiver.arrivals().claim([&](const QByteArray &bytes) { claimed += bytes; });
    QVERIFY(line.receiver.arrivals().isClaimed());
    line.port->feed("\x06\x15"_ba);
    line.port->feed("C"_ba);
    QCOMPARE(claimed,
             "\x06\x15"
             "C"_ba);
    QCOMPARE(line.lines(), (QStringList { u"boot"_s, QString() }));
    QCOMPARE(line.receiver.bytesShown(), quint64(5));
    QCOMPARE(line.port->inBufferCount(), 0);

    line.receiver.arrivals().release();
    line.port->feed("ok"_ba);
    QCOMPARE(claimed,
             "\x06\x15"
             "C"_ba);
    QCOMPARE(line.lines(), (QStringList { u"boot"_s, u"ok"_s }));

    // The capture recorded every byte, claimed or shown, in order.
    line.receiver.capture().stop();
    QCOMPARE(line.captured->bytes,
             "boot\n\x06\x15"
             "Cok"_ba);
}

void tst_Arrivals::aClaimTakesBytesWhileTheDisplayIsStopped()
{
    Line line;
    line.receiver.setDisplayOn(false);
    line.port->feed("held"_ba);
    // Nobody takes them: they wait in the port for the display.
    QCOMPARE(line.port->inBufferCount(), 4);

    QByteArray claimed;
    line.receiver.arrivals().claim([&](const QByteArray &bytes) { claimed += bytes; });
    line.port->feed("!"_ba);
    QCOMPARE(claimed, "held!"_ba);
    QVERIFY(line.lines().isEmpty());

    line.receiver.arrivals().release();
    line.port->feed("later"_ba);
    QCOMPARE(line.port->inBufferCount(), 5);
    line.receiver.setDisplayOn(true);
    line.receiver.tick(); // as Timer1 would, which the window runs
    QCOMPARE(line.lines(), QStringList { u"later"_s });
    line.receiver.capture().stop();
    QCOMPARE(line.captured->bytes, "held!later"_ba);
}

QTEST_GUILESS_MAIN(tst_Arrivals)
#include "tst_arrivals.moc"
