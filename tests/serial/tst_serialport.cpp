// One test of the SerialPort interface, run against the system port on a
// pseudo-terminal, on a network address served by ser2net (RFC 2217 and raw
// TCP) and against the in-memory fake, so none of them can drift.

#include "core/apperror.h"
#include "fakeserialport.h"
#include "ptypair.h"
#include "ser2netserver.h"
#include "serial/systemserialport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// The device at the other end of the line, played for each implementation.
class FarEnd
{
public:
    virtual ~FarEnd() = default;
    // Tests take this reference once and use it to the end, so pull() and plugBack() must change
    // the device and leave the port object in place.
    virtual SerialPort &port() = 0;
    // The path the port opens as COM1; no other port has a device.
    virtual QString devicePath() const = 0;
    virtual void send(const QByteArray &bytes) = 0;
    // Bytes sent while the program runs no event loop: they wait in the driver.
    virtual void sendUnread(const QByteArray &bytes) = 0;
    // All the device has received so far; reading lets a stalled line flow.
    virtual QByteArray received() = 0;
    // The device reads nothing until received() is next asked.
    virtual void stopReading() = 0;
    // The device goes away, and comes back under the same path.
    virtual void pull() = 0;
    virtual void plugBack() = 0;
    // Like a pseudo-terminal, the device runs at 8 data bits and no parity
    // whatever it is asked; from now on it says it is not a pseudo-terminal.
    virtual void notAPseudoTerminal() = 0;
    // Why the port cannot be refused a setting here; empty when it can.
    virtual QString refusesNothing() const { return {}; }
    // Whether the port is open after setPortOpen(true): by then, or where an
    // opening completes later, once it has.
    virtual bool waitUntilOpen() { return port().portOpen(); }
    // More bytes than the line between the port and the device holds.
    virtual qsizetype backlog() const { return 64 * 1024; }
};

// Plays the device on the master side of a pseudo-terminal. COM1 is mapped to a link in a
// temporary directory instead of the slave's own path, so devicePath() stays the same when
// plugBack() swaps in a pair with another number.
class PtyEnd final : public FarEnd
{
public:
    // Members are initialised in the order they are declared: m_dir has to come before m_link,
    // whose path lies in that directory.
    PtyEnd()
        : m_pty(std::make_unique<PtyPair>())
        , m_link(m_dir.filePath(u"by-id"_s))
    {
        // A link stands for /dev/serial/by-id/…: plugging back re-points it.
        QFile::link(m_pty->devicePath(), m_link);
        mapPorts({ { 1, m_link } });
        SystemSerialPort::Host host;
        // The lambda reads m_notPty when the port asks, so notAPseudoTerminal() still works after
        // the port has been built. It holds this, so the object must stay where it was made; the
        // tests keep it behind a unique_ptr.
        host.isPseudoTerminal = [this](const QString &path) {
            return !m_notPty && SystemSerialPort::isPseudoTerminal(path);
        };
        m_port = std::make_unique<SystemSerialPort>(host);
    }

    SerialPort &port() override { return *m_port; }
    QString devicePath() const override { return m_link; }
    void send(const QByteArray &bytes) override { m_pty->write(bytes); }
    void sendUnread(const QByteArray &bytes) override { m_pty->write(bytes); }
    // Adds what has arrived since the last call and returns the whole, so a test can poll it with
    // QTRY_COMPARE. Bytes from before a plugBack() stay in the result.
    QByteArray received() override { return m_received += m_pty->readAvailable(0); }
    // Nothing but received() reads the master side, so the line stalls by itself as long as a test
    // does not call that.
    void stopReading() override { }
    // The far end closes; the pair keeps its own slave open, so that no
    // pseudo-terminal made meanwhile (tests run in parallel) takes its number
    // and brings the path back.
    void pull() override { m_pty->closeMaster(); }
    void plugBack() override
    {
        // The new pair is made before the assignment destroys the old one, so the two exist side
        // by side for a moment and the link gets a different target.
        m_pty = std::make_unique<PtyPair>();
        // QFile::link() does not overwrite an existing name, so the old link has to go first. This
        // removes the link, not the pseudo-terminal it leads to.
        QFile::remove(m_link);
        QFile::link(m_pty->devicePath(), m_link);
    }
    void notAPseudoTerminal() override { m_notPty = true; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PtyPair> m_pty;
    QString m_link;
    bool m_notPty = false;
    QByteArray m_received;
    // Declared last: it goes first, before the device it holds open.
    std::unique_ptr<SystemSerialPort> m_port;
};

// Sets the fake up to match the pseudo-terminal of PtyEnd: a device on COM1 alone, no control
// lines, and a line fixed at 8 data bits without parity. A change to what one far end can do has
// to be matched here, or the shared tests part ways.
class FakeEnd final : public FarEnd
{
public:
    FakeEnd()
    {
        for (int n = 2; n <= 16; ++n)
            m_port.missingPorts.insert(n);
        using Setting = RefusedSettingsError::Setting;
        // Two stop bits are not among the refusals, which is why the row "115200,N,8,2" is
        // expected to open even when the device is no pseudo-terminal.
        for (const QString &parity : { u"O"_s, u"E"_s, u"M"_s, u"S"_s })
            m_port.refusals.append({ Setting::Parity, parity });
        for (const QString &bits : { u"5"_s, u"6"_s, u"7"_s })
            m_port.refusals.append({ Setting::DataBits, bits });
        // The refusals above are expected to fail an open only after notAPseudoTerminal() has
        // cleared this; until then the rows marked "pty" must open despite them.
        m_port.pseudoTerminal = true;
        m_port.hasControlLines = false;
    }

    SerialPort &port() override { return m_port; }
    QString devicePath() const override { return m_port.devices.at(0).path; }
    void send(const QByteArray &bytes) override { m_port.feed(bytes); }
    // Only the number of bytes is kept, not their values. That is enough for a test that compares
    // driverInCount() and then closes the port, but input() could not return these bytes.
    void sendUnread(const QByteArray &bytes) override { m_port.driverHolds += int(bytes.size()); }
    QByteArray received() override
    {
        // The stall is lifted before drain(), so that asking for the bytes is what lets the held
        // output flow, as the interface promises.
        m_port.stalled = false;
        m_port.drain();
        return m_port.written;
    }
    void stopReading() override { m_port.stalled = true; }
    void pull() override { m_port.loseDevice(); }
    void plugBack() override { m_port.returnDevice(); }
    void notAPseudoTerminal() override { m_port.pseudoTerminal = false; }

private:
    FakeSerialPort m_port;
};

// The device is a pseudo-terminal served by a ser2net of the test's own, and
// the port opens its address: an opening completes once the connection is made.
class NetEnd final : public FarEnd
{
public:
    explicit NetEnd(bool raw)
        : m_server(m_pty.devicePath())
        , m_raw(raw)
    {
        // A failed start does not stop the construction; it is remembered, so that waitUntilOpen()
        // returns false at once instead of waiting out its five seconds.
        m_started = m_server.start();
        const quint16 tcpPort = raw ? m_server.rawPort() : m_server.rfc2217Port();
        m_address = u"%1://127.0.0.1:%2"_s.arg(raw ? u"socket"_s : u"rfc2217"_s).arg(tcpPort);
        mapPorts({ { 1, m_address } });
        m_port = std::make_unique<SystemSerialPort>();
    }

    SerialPort &port() override { return *m_port; }
    QString devicePath() const override { return m_address; }
    void send(const QByteArray &bytes) override { m_pty.write(bytes); }
    // ser2net passes them on by itself; they wait in the socket's queue.
    void sendUnread(const QByteArray &bytes) override { m_pty.write(bytes); }
    QByteArray received() override { return m_received += m_pty.readAvailable(0); }
    // Unread, the pseudo-terminal fills, and ser2net stops taking more.
    void stopReading() override { }
    // Only the server goes away. The pseudo-terminal behind it stays, so the loss the port sees is
    // that of its connection.
    void pull() override { m_server.stop(); }
    // m_address is not worked out again, so the port can find the device only if the restarted
    // server listens on the same TCP port. A failed QVERIFY here returns from plugBack() alone;
    // the test goes on to its next check.
    void plugBack() override { QVERIFY(m_server.start()); }
    // Nothing to switch: the rows that expect a refusal are skipped because of refusesNothing(),
    // and of the rows that are no pseudo-terminal only "what it takes" gets this far.
    void notAPseudoTerminal() override { }
    QString refusesNothing() const override
    {
        return m_raw ? u"raw TCP carries no settings: they are kept, without effect"_s
                     : u"an RFC 2217 server answers with the settings it runs and never "
                       "refuses; a server that leaves them unanswered is warned of"_s;
    }
    // The connection is made in the event loop, which qWaitFor() keeps running while it polls.
    // Code that checks portOpen() straight after setPortOpen(true) would find it false here.
    bool waitUntilOpen() override
    {
        if (!m_started)
            return false;
        return QTest::qWaitFor([this] { return m_port->portOpen(); }, 5000);
    }
    // The kernel's socket buffers on both sides come on top of the
    // pseudo-terminal's.
    qsizetype backlog() const override { return 1024 * 1024; }

private:
    PtyPair m_pty;
    Ser2NetServer m_server;
    bool m_raw;
    bool m_started = false;
    QString m_address;
    QByteArray m_received;
    // Declared last: it goes first, before the server it is connected to.
    std::unique_ptr<SystemSerialPort> m_port;
};

// The test bodies, written once against FarEnd and SerialPort. QTest also runs inherited private
// slots, so each subclass below gets the full set by supplying makeFarEnd(). The bodies call it
// themselves, once per data row, and so start with a fresh device and a closed port.
class SerialPortInterfaceTest : public QObject
{
    Q_OBJECT

protected:
    virtual std::unique_ptr<FarEnd> makeFarEnd() = 0;

private slots:
    void opensUnderAnyAcceptedSettings_data();
    void opensUnderAnyAcceptedSettings();
    void refusedSettingsStringsKeepTheOldOnes_data();
    void refusedSettingsStringsKeepTheOldOnes();
    void portsWithoutADeviceFailToOpen_data();
    void portsWithoutADeviceFailToOpen();
    void mapsThePortsToTheirDevices();
    void bytesTravelBothWays();
    void inputTakesAtMostInputLen();
    void aClosedPortHoldsNothing();
    void bytesNotReadYetAreCountedInTheDriver();
    void aLostDeviceClosesThePortOnceAndKeepsWhatWasRead();
    void aReturnedDeviceReopensWithTheSameSettings();
    void theCallersChoiceEndsTheWait();
    void unsentBytesAreCountedUntilTheLineTakesThem();
    void aRefusedSettingFailsTheOpenExceptOnAPseudoTerminal_data();
    void aRefusedSettingFailsTheOpenExceptOnAPseudoTerminal();
    void theOpenLineTakesNewSettingsWithoutClosing_data();
    void theOpenLineTakesNewSettingsWithoutClosing();
    void aDeviceWithoutControlLinesTakesThemQuietly();
};

void SerialPortInterfaceTest::opensUnderAnyAcceptedSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("normalised");
    for (const char *s : { "9600,N,8,1", "115200,E,7,2", "110,O,6,1", "300,M,5,2", "56000,S,8,2" })
        QTest::newRow(s) << QString::fromLatin1(s) << QString::fromLatin1(s);
    // The one row where the two columns differ: the zeros before 9600 and 8 are dropped and the
    // parity letter becomes a capital, so settings() must return the normal form and not the text
    // it was given.
    QTest::newRow("lower case, leading zeros") << u"09600,e,08,1"_s << u"9600,E,8,1"_s;
}

void SerialPortInterfaceTest::opensUnderAnyAcceptedSettings()
{
    QFETCH(QString, settings);
    QFETCH(QString, normalised);
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    QSignalSpy changes(&port, &SerialPort::portOpenChanged);

    port.setSettings(settings);
    QCOMPARE(port.settings(), normalised);
    QCOMPARE(port.lineSettings(), SettingsString::parse(normalised).value());
    port.setCommPort(1);
    // Choosing a port does not yet tie it to a device: the path is filled by the opening and is
    // empty again after the close.
    QCOMPARE(port.devicePath(), QString());
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    QCOMPARE(port.devicePath(), far->devicePath());
    QCOMPARE(port.settings(), normalised);
    port.setPortOpen(false);
    QVERIFY(!port.portOpen());
    QCOMPARE(port.devicePath(), QString());
    // One signal for the opening and one for the closing. Setting the line or the port number must
    // not add another, nor may a connection that completes later.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
}

void SerialPortInterfaceTest::refusedSettingsStringsKeepTheOldOnes_data()
{
    QTest::addColumn<QString>("settings");
    for (const char *s : { ",N,8,1", "9600,,8,1", "9600,N,,1", "9600,N,8,", "0,N,8,1", "-5,N,8,1",
                           "9600,X,8,1", "9600,NO,8,1", "9600,N,4,1", "9600,N,9,1", "9600,N,8,3",
                           "9600,N,8,1,", "9600,N,8", "", " 9600,N,8,1", "96k,N,8,1" })
        QTest::newRow(s) << QString::fromLatin1(s);
}

void SerialPortInterfaceTest::refusedSettingsStringsKeepTheOldOnes()
{
    QFETCH(QString, settings);
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    // No valid field in the rows equals 4800, E, 7 or 2, so a parser that stored some fields
    // before it met the bad one would show up in the comparison below.
    port.setSettings(u"4800,E,7,2"_s);
    QVERIFY_THROWS_EXCEPTION(AppError, port.setSettings(settings));
    QCOMPARE(port.settings(), u"4800,E,7,2"_s);
}

void SerialPortInterfaceTest::portsWithoutADeviceFailToOpen_data()
{
    QTest::addColumn<int>("portNumber");
    // 0 and 17 lie just outside the range of 1 to 16; 3 is inside it but has no device. The three
    // must fail alike.
    QTest::newRow("port 0") << 0;
    QTest::newRow("port 3 without a device") << 3;
    QTest::newRow("port 17") << 17;
}

void SerialPortInterfaceTest::portsWithoutADeviceFailToOpen()
{
    QFETCH(int, portNumber);
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    QSignalSpy changes(&port, &SerialPort::portOpenChanged);
    port.setCommPort(portNumber);
    QVERIFY_THROWS_EXCEPTION(AppError, port.setPortOpen(true));
    QVERIFY(!port.portOpen());
    QCOMPARE(changes.count(), 0);
}

void SerialPortInterfaceTest::mapsThePortsToTheirDevices()
{
    const auto far = makeFarEnd();
    const QList<PortDevice> devices = far->port().portDevices();
    // The list has an entry for ports without a device too, with an empty path, so COMn is found
    // at index n - 1.
    QCOMPARE(devices.size(), 16);
    QCOMPARE(devices.at(0).path, far->devicePath());
    for (int n = 2; n <= 16; ++n)
        QVERIFY2(devices.at(n - 1).path.isEmpty(), qPrintable(devices.at(n - 1).path));
}

void SerialPortInterfaceTest::bytesTravelBothWays()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    port.setRThreshold(1);
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    QSignalSpy comm(&port, &SerialPort::comm);

    // These include bytes a layer on the way might treat specially: 00, line feed and carriage
    // return, which a terminal may translate, and ff, the escape byte of Telnet, on which RFC 2217
    // is built. Sending them one at a time also checks that separate writes keep their order.
    const QByteArray all = QByteArray::fromHex("000a0d80ff41");
    for (char c : all)
        port.output(QByteArray(1, c));
    // Writes leave through the event loop.
    QTRY_COMPARE(far->received(), all);

    far->send(all);
    QTRY_COMPARE(port.inBufferCount(), int(all.size()));
    // The six bytes may arrive in one read or in several, so with a threshold of 1 the number of
    // events is not fixed; only the first is certain.
    QVERIFY(comm.count() >= 1);
    QCOMPARE(port.input(), all);
    QCOMPARE(port.inBufferCount(), 0);
}

void SerialPortInterfaceTest::inputTakesAtMostInputLen()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    port.setInputLen(1);
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    far->send("AB");
    QTRY_COMPARE(port.inBufferCount(), 2);
    QCOMPARE(port.input(), "A"_ba);
    QCOMPARE(port.inBufferCount(), 1);
    port.clearInBuffer();
    QCOMPARE(port.inBufferCount(), 0);
}

void SerialPortInterfaceTest::aClosedPortHoldsNothing()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    QCOMPARE(port.inBufferCount(), 0);
    QCOMPARE(port.outBufferCount(), 0);
    port.clearInBuffer();
    port.clearOutBuffer();
    QVERIFY_THROWS_EXCEPTION(AppError, port.input());
    QVERIFY_THROWS_EXCEPTION(AppError, port.output("x"_ba));

    // Closing drops what waits.
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    far->send("AB");
    QTRY_COMPARE(port.inBufferCount(), 2);
    port.setPortOpen(false);
    QCOMPARE(port.inBufferCount(), 0);
    QVERIFY_THROWS_EXCEPTION(AppError, port.input());
    // A port the caller closed is not a lost one: there is nothing to wait for, and reopen() must
    // refuse and leave it closed.
    QVERIFY(!port.deviceReturned());
    QVERIFY(!port.reopen());
}

void SerialPortInterfaceTest::bytesNotReadYetAreCountedInTheDriver()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    QCOMPARE(port.driverInCount(), 0);
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    far->sendUnread("AB");
    // No event loop runs here: the kernel alone moves the bytes along.
    for (int i = 0; i < 1000 && port.driverInCount() < 2; ++i)
        QTest::qSleep(1);
    // The loop above sleeps instead of using qWait(), which would run the event loop and let the
    // port move the bytes into its own buffer; this count would then drop and inBufferCount()
    // would rise. It gives up after 1000 sleeps of a millisecond.
    QCOMPARE(port.driverInCount(), 2);
    QCOMPARE(port.inBufferCount(), 0);
    port.setPortOpen(false);
    QCOMPARE(port.driverInCount(), 0);
}

void SerialPortInterfaceTest::aLostDeviceClosesThePortOnceAndKeepsWhatWasRead()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    port.setRThreshold(1);
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    far->send("KEPT");
    // The bytes must be in the port's own buffer before the device is pulled; only what has been
    // read is promised to outlive the loss.
    QTRY_COMPARE(port.inBufferCount(), 4);
    QStringList events;
    connect(&port, &SerialPort::portOpenChanged, &port,
            [&](bool open) { events << (open ? u"opened"_s : u"closed"_s); });
    connect(&port, &SerialPort::deviceLost, &port, [&] { events << u"lost"_s; });
    QSignalSpy comm(&port, &SerialPort::comm);

    far->pull();
    QTRY_VERIFY(!port.portOpen());
    QTest::qWait(200); // a vanished device keeps reporting errors: no storm
    // The order matters as well as the count: a listener to deviceLost must find the port already
    // closed.
    QCOMPARE(events, QStringList({ u"closed"_s, u"lost"_s }));
    QVERIFY(comm.count() <= 1);

    // Unlike a close by the caller, a loss keeps the path and the received bytes. Output is
    // refused, but input() works until the four bytes are taken and throws from then on, as on any
    // closed port.
    QCOMPARE(port.devicePath(), far->devicePath());
    QVERIFY(!port.deviceReturned());
    QVERIFY(!port.reopen());
    QVERIFY_THROWS_EXCEPTION(AppError, port.output("x"_ba));
    QCOMPARE(port.outBufferCount(), 0);
    QCOMPARE(port.inBufferCount(), 4);
    QCOMPARE(port.input(), "KEPT"_ba);
    QCOMPARE(port.inBufferCount(), 0);
    QVERIFY_THROWS_EXCEPTION(AppError, port.input());
}

void SerialPortInterfaceTest::aReturnedDeviceReopensWithTheSameSettings()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    const LineSettings settings {
        .baud = 19200, .parity = LineSettings::Parity::Even, .dataBits = 7, .stopBits = 2
    };
    port.setLineSettings(settings);
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    far->send("old");
    QTRY_COMPARE(port.inBufferCount(), 3);
    far->pull();
    QTRY_VERIFY(!port.portOpen());
    QVERIFY(!port.deviceReturned());

    QSignalSpy changes(&port, &SerialPort::portOpenChanged);
    far->plugBack();
    QTRY_VERIFY(port.deviceReturned());
    // reopen() has to be complete when it returns, on a network address too: portOpen() is checked
    // next without waitUntilOpen().
    QVERIFY(port.reopen());
    QVERIFY(port.portOpen());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(port.lineSettings(), settings);
    QCOMPARE(port.settings(), u"19200,E,7,2"_s);
    QCOMPARE(port.devicePath(), far->devicePath());
    QVERIFY(!port.deviceReturned()); // no longer lost
    // On a port that is already open, reopen() reports success.
    QVERIFY(port.reopen());

    // Nothing read before the loss is lost, nothing doubled.
    far->send("new");
    // The 3 bytes of "old" from before the loss and the 3 of "new" make 6, in that order:
    // reopening must not clear the buffer.
    QTRY_COMPARE(port.inBufferCount(), 6);
    QCOMPARE(port.input(), "oldnew"_ba);
    port.output("out"_ba);
    QTRY_COMPARE(far->received(), "out"_ba);
}

void SerialPortInterfaceTest::theCallersChoiceEndsTheWait()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    far->send("x");
    QTRY_COMPARE(port.inBufferCount(), 1);
    far->pull();
    QTRY_VERIFY(!port.portOpen());

    QSignalSpy changes(&port, &SerialPort::portOpenChanged);
    // The loss has already closed the port, so this emits no second signal. What it does is end
    // the wait: the kept byte and the path are dropped, and the device's return no longer counts.
    port.setPortOpen(false);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(port.inBufferCount(), 0);
    QCOMPARE(port.devicePath(), QString());
    far->plugBack();
    QTest::qWait(50);
    QVERIFY(!port.deviceReturned());
    QVERIFY(!port.reopen());
    QVERIFY(!port.portOpen());
    // Only the wait was given up, not the port number: an ordinary open must still reach the
    // returned device.
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
}

void SerialPortInterfaceTest::unsentBytesAreCountedUntilTheLineTakesThem()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    // The size is kept and reported but is no limit on what may wait: the test goes on to write
    // far more than 8192 bytes and expects neither an exception nor a loss.
    port.setOutBufferSize(8192);
    QCOMPARE(port.outBufferSize(), 8192);
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    far->stopReading();

    QByteArray all;
    for (int i = 0; i < 64; ++i) {
        // The backlog is split into 64 writes: 1024 bytes each for 64 KiB, 16384 each for the 1
        // MiB of a network line. The letter changes with each chunk, so a lost or swapped one
        // shows in the final comparison. The short wait after each lets the port write through the
        // event loop.
        const QByteArray chunk(far->backlog() / 64, char('A' + i % 26));
        port.output(chunk);
        all += chunk;
        QTest::qWait(1);
    }
    // Time for the line to fill up and the count to settle. From reading stuck to the comparison
    // with stuck + 1000 no event loop runs, so nothing can leave in between and the sum is exact.
    QTest::qWait(100);
    const int stuck = port.outBufferCount();
    QVERIFY2(stuck > 0 && stuck <= all.size(), qPrintable(QString::number(stuck)));
    // A write counts at once and whole.
    port.output(QByteArray(1000, 'z'));
    all += QByteArray(1000, 'z');
    QCOMPARE(port.outBufferCount(), stuck + 1000);

    // Each poll calls received(), which is what makes the stalled line flow again. The sizes are
    // compared first, and the contents once everything has arrived.
    QTRY_COMPARE(far->received().size(), all.size());
    QCOMPARE(far->received(), all);
    QTRY_COMPARE(port.outBufferCount(), 0);
}

void SerialPortInterfaceTest::aRefusedSettingFailsTheOpenExceptOnAPseudoTerminal_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("pseudoTerminal");
    QTest::addColumn<QString>("refused"); // as the message names it; empty: it opens

    QTest::newRow("mark parity") << u"9600,M,8,1"_s << false << u"校验位 MARK"_s;
    QTest::newRow("even parity") << u"4800,E,8,2"_s << false << u"校验位 EVEN"_s;
    QTest::newRow("7 data bits") << u"9600,N,7,1"_s << false << u"数据位 7"_s;
    // Both the space parity and the 5 data bits would be refused; the error must name the data
    // bits.
    QTest::newRow("data bits found first") << u"9600,S,5,2"_s << false << u"数据位 5"_s;
    QTest::newRow("what it takes") << u"115200,N,8,2"_s << false << QString();
    QTest::newRow("pty: mark parity") << u"9600,M,8,1"_s << true << QString();
    QTest::newRow("pty: 5 data bits") << u"300,S,5,2"_s << true << QString();
}

void SerialPortInterfaceTest::aRefusedSettingFailsTheOpenExceptOnAPseudoTerminal()
{
    QFETCH(QString, settings);
    QFETCH(bool, pseudoTerminal);
    QFETCH(QString, refused);
    const auto far = makeFarEnd();
    if (!pseudoTerminal) {
        // Only rows that expect a refusal are skipped where none can happen; the row that opens
        // still runs on a network line.
        if (const QString why = far->refusesNothing(); !refused.isEmpty() && !why.isEmpty())
            QSKIP(qPrintable(why));
        far->notAPseudoTerminal();
    }
    SerialPort &port = far->port();
    QSignalSpy changes(&port, &SerialPort::portOpenChanged);
    port.setSettings(settings);

    if (refused.isEmpty()) {
        port.setPortOpen(true);
        QVERIFY(far->waitUntilOpen());
        QCOMPARE(port.settings(), settings);
        return;
    }
    try {
        // setSettings() above took the values without complaint, since a refusal can only come
        // from the device once it is opened. QFAIL returns from the test if the open succeeds, and
        // an exception of another type is not caught here, so it fails the test too.
        port.setPortOpen(true);
        QFAIL("the open went through");
    } catch (const RefusedSettingsError &e) {
        QVERIFY2(e.message().contains(refused), qPrintable(e.message()));
        const auto expected = refused.startsWith(u"校验位"_s)
            ? RefusedSettingsError::Setting::Parity
            : RefusedSettingsError::Setting::DataBits;
        QCOMPARE(e.setting(), expected);
    }
    QVERIFY(!port.portOpen());
    QCOMPARE(changes.count(), 0);
    // A failed open does not put the old settings back; the port still reports what was asked for.
    QCOMPARE(port.settings(), settings);
}

void SerialPortInterfaceTest::theOpenLineTakesNewSettingsWithoutClosing_data()
{
    // The same table serves both tests: a line that is already open must refuse and accept exactly
    // what an opening does.
    aRefusedSettingFailsTheOpenExceptOnAPseudoTerminal_data();
}

void SerialPortInterfaceTest::theOpenLineTakesNewSettingsWithoutClosing()
{
    QFETCH(QString, settings);
    QFETCH(bool, pseudoTerminal);
    QFETCH(QString, refused);
    const auto far = makeFarEnd();
    if (!pseudoTerminal) {
        if (const QString why = far->refusesNothing(); !refused.isEmpty() && !why.isEmpty())
            QSKIP(qPrintable(why));
        far->notAPseudoTerminal();
    }
    SerialPort &port = far->port();
    // These are settings that the line takes without a refusal, so an error further down can only
    // come from changeLineSettings().
    port.setSettings(u"9600,N,8,1"_s);
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    QSignalSpy changes(&port, &SerialPort::portOpenChanged);
    const LineSettings asked = SettingsString::parse(settings).value();

    if (refused.isEmpty()) {
        port.changeLineSettings(asked);
        QCOMPARE(port.settings(), settings);
        QVERIFY(port.portOpen());
        QVERIFY(changes.isEmpty());
        // Bytes that arrive after the change show that the line still works, not merely that the
        // port calls itself open.
        far->send("on");
        QTRY_COMPARE(port.inBufferCount(), 2);
        return;
    }
    try {
        port.changeLineSettings(asked);
        QFAIL("the line took it");
    } catch (const RefusedSettingsError &e) {
        QVERIFY2(e.message().contains(refused), qPrintable(e.message()));
    }
    // Left to the caller to close.
    QCOMPARE(port.settings(), settings);
    QVERIFY(changes.isEmpty());
}

void SerialPortInterfaceTest::aDeviceWithoutControlLinesTakesThemQuietly()
{
    const auto far = makeFarEnd();
    SerialPort &port = far->port();
    const ControlLines off { .dtr = false, .rts = false };
    port.setControlLines(off); // a closed port: without effect
    QVERIFY(!port.modemLines());
    port.setPortOpen(true);
    QVERIFY(far->waitUntilOpen());
    // With the port open but no control lines on the device, there is still no state to report,
    // just as on the closed port above.
    QVERIFY(!port.modemLines());
    port.setControlLines(off);
    port.setControlLines(ControlLines {});
    port.setBreak(true);
    port.setBreak(false);
    // Text that gets through shows that neither the control line calls nor the break, set and
    // cleared again, has disturbed the line.
    port.output("still"_ba);
    QTRY_COMPARE(far->received(), "still"_ba);
}

class tst_SystemSerialPortInterface final : public SerialPortInterfaceTest
{
    Q_OBJECT

protected:
    std::unique_ptr<FarEnd> makeFarEnd() override { return std::make_unique<PtyEnd>(); }
};

class tst_FakeSerialPortInterface final : public SerialPortInterfaceTest
{
    Q_OBJECT

protected:
    std::unique_ptr<FarEnd> makeFarEnd() override { return std::make_unique<FakeEnd>(); }
};

class tst_Rfc2217SerialPortInterface final : public SerialPortInterfaceTest
{
    Q_OBJECT

protected:
    std::unique_ptr<FarEnd> makeFarEnd() override { return std::make_unique<NetEnd>(false); }
};

class tst_RawTcpSerialPortInterface final : public SerialPortInterfaceTest
{
    Q_OBJECT

protected:
    std::unique_ptr<FarEnd> makeFarEnd() override { return std::make_unique<NetEnd>(true); }
};

int main(int argc, char **argv)
{
    // Created before the tests run, because waiting, signals and the port's own reads and writes
    // need an event loop.
    QCoreApplication app(argc, argv);
    tst_SystemSerialPortInterface system;
    tst_FakeSerialPortInterface fake;
    tst_Rfc2217SerialPortInterface rfc2217;
    tst_RawTcpSerialPortInterface raw;
    // The four runs follow one another whatever the earlier ones gave, and the failures are added
    // up, so the exit status is 0 only if none failed. They share the command line: a test
    // function named there runs against each of the four ports.
    int failed = QTest::qExec(&system, argc, argv);
    failed += QTest::qExec(&fake, argc, argv);
    failed += QTest::qExec(&rfc2217, argc, argv);
    failed += QTest::qExec(&raw, argc, argv);
    return failed;
}

#include "tst_serialport.moc"
