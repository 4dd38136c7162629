/*
 * Checks sending a file, either as text loaded into Send_Box and sent by Timer2 in steps of up to
 * 11 bytes, or as a binary file sent straight from disk. Most text tests call Timer2Timer by hand,
 * which keeps the number of ticks exact, and then read the wire, since writes leave only when the
 * event loop runs. The state shared between steps is the file position, which counts from 1 and
 * outlives a stop or the loading of another file. Failing ports, refused files and the folders of
 * the dialogs are covered too.
 */
#include "fakeserialport.h"
#include "sendwindow.h"

#include "ui/sendprogressline.h"

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QToolTip>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSendFile = u"发送文件"_s;
const QString kStopSending = u"终止发送"_s;

// The letters a to z over and over, so that a lost, doubled or misplaced piece shows in a
// comparison: byte 11 is l and byte 26 is a again.
QByteArray letters(qsizetype n)
{
    QByteArray out;
    for (qsizetype i = 0; i < n; ++i)
        out.append(char('a' + i % 26));
    return out;
}

// A file in a directory that lives as long as the test.
class Files
{
public:
    QString make(const QByteArray &content)
    {
        // The counter is raised before use, giving f1.txt, f2.txt and so on, so a second file
        // never overwrites the first within one test.
        const QString path = m_dir.filePath(u"f%1.txt"_s.arg(++m_count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write a test file");
        return path;
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// Runs ticks by hand, as Timer2 would, until the send ends; the number run.
int ticksToTheEnd(SendWindow &w, int limit = 1000)
{
    int ticks = 0;
    while (w.fileSending() && ticks < limit) {
        w.form->Timer2Timer();
        ++ticks;
    }
    return ticks;
}

} // namespace

class tst_FileSend : public QObject
{
    Q_OBJECT

private slots:
    void elevenBytesATickAndTheEnd_data();
    void elevenBytesATickAndTheEnd();
    void stopResumeAndStartAgain();
    void anotherFileKeepsThePosition();
    void loadedText_data();
    void loadedText();
    void anyChangeOfTheAreaLeavesFileMode_data();
    void anyChangeOfTheAreaLeavesFileMode();
    void clearOutsideFileModeOnlyEmpties();
    void loadingStopsAnAutomaticSend();
    void dialogCancelledOrLoadFailed_data();
    void dialogCancelledOrLoadFailed();
    void portNotWantedPausesTheSend();
    void aWriteFailingAtEveryTickOpensOneBoxAndLosesNothing();
    void sendingPausesWhileTheBoxIsOpen();
    void binaryFileArrivesByteForByte_data();
    void binaryFileArrivesByteForByte();
    void dialogsOpenInTheFolderLastUsed();
};

void tst_FileSend::elevenBytesATickAndTheEnd_data()
{
    QTest::addColumn<int>("size");
    // A tick that sends fewer than 11 bytes ends the send; a full one does not. So 12 bytes take
    // two ticks, 11 and 1, while 22 take three, 11, 11 and an empty one that finds the end. An
    // empty file still needs one tick.
    QTest::addColumn<int>("ticks");
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("5") << 5 << 1;
    QTest::newRow("11, end at the next tick") << 11 << 2;
    QTest::newRow("12") << 12 << 2;
    QTest::newRow("22") << 22 << 3;
}

void tst_FileSend::elevenBytesATickAndTheEnd()
{
    QFETCH(int, size);
    QFETCH(int, ticks);
    Files files;
    SendWindow w;
    const QByteArray content = letters(size);
    w.load(files.make(content));
    QVERIFY(w.ui().Send_Files->isEnabled());

    w.ui().Send_Files->click();
    QVERIFY(w.fileSending());
    QVERIFY(w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 1);
    QCOMPARE(w.ui().Send_Files->text(), kStopSending);
    QVERIFY(!w.ui().Open_Filse->isEnabled());

    // The first tick is run apart from the rest, so that the count and label can be checked
    // halfway; it is added back as the 1 below.
    w.form->Timer2Timer();
    QCOMPARE(w.txCount(), quint64(qMin(size, 11)));
    QCOMPARE(w.txLabel(), u"TX:%1"_s.arg(qMin(size, 11)));
    QCOMPARE(1 + ticksToTheEnd(w), ticks);

    QCOMPARE(w.txCount(), quint64(size)); // one count per byte
    // The end puts the position back to the first byte, so the next click sends the file from its
    // start.
    QCOMPARE(w.filePos(), 1);
    QVERIFY(!w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 1000);
    QCOMPARE(w.ui().Send_Files->text(), kSendFile);
    QVERIFY(w.ui().Send_Files->isEnabled()); // still in file mode
    QVERIFY(w.ui().Open_Filse->isEnabled());
    QCOMPARE(w.wire(size), content);
    QCOMPARE(w.wireSettled(), QByteArray());
}

void tst_FileSend::stopResumeAndStartAgain()
{
    Files files;
    SendWindow w;
    const QByteArray content = letters(30);
    w.load(files.make(content));

    w.ui().Send_Files->click();
    w.form->Timer2Timer();
    w.ui().Send_Files->click();
    QVERIFY(!w.fileSending());
    // Positions count from 1 and name the next byte to send: after 11 bytes it is 12.
    QCOMPARE(w.filePos(), 12);
    QVERIFY(!w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 1000);
    QCOMPARE(w.ui().Send_Files->text(), kSendFile);
    QVERIFY(w.ui().Open_Filse->isEnabled());
    QCOMPARE(w.wire(11), content.left(11));

    // Resumed, now driven by the timer itself.
    w.ui().Send_Files->click();
    QTRY_VERIFY(!w.fileSending());
    QCOMPARE(w.wire(19), content.mid(11));

    // The finished send went back to the start, so all 30 bytes go out again and the total becomes
    // 11 + 19 + 30 = 60.
    w.ui().Send_Files->click();
    QTRY_VERIFY(!w.fileSending());
    QCOMPARE(w.wire(30), content);
    QCOMPARE(w.txCount(), quint64(60));
}

void tst_FileSend::anotherFileKeepsThePosition()
{
    Files files;
    SendWindow w;
    const QString first = files.make(letters(30));
    const QByteArray second = "ABCDEFGHIJKLMNOPQRST"_ba;
    const QByteArray shorter = "12345"_ba;

    w.load(first);
    w.ui().Send_Files->click();
    w.form->Timer2Timer();
    w.ui().Send_Files->click();
    // Loading leaves the position at 12, so the 20 bytes of the second file are sent from their
    // twelfth on, which are 9 bytes.
    w.load(files.make(second));
    QCOMPARE(w.filePos(), 12);
    w.ui().Send_Files->click();
    ticksToTheEnd(w);
    QCOMPARE(w.wire(11 + 9), letters(11) + second.mid(11));

    // Past the end of a shorter text: the first tick ends the send.
    w.load(first);
    w.ui().Send_Files->click();
    w.form->Timer2Timer();
    w.ui().Send_Files->click();
    w.load(files.make(shorter));
    w.ui().Send_Files->click();
    // Position 12 lies behind the 5 bytes of the text. The tick must send nothing, end the send
    // and reset the position to 1; only the next click sends the whole text, as the comparison of
    // 11 + 5 bytes proves.
    w.form->Timer2Timer();
    QVERIFY(!w.fileSending());
    QCOMPARE(w.filePos(), 1);
    w.ui().Send_Files->click();
    ticksToTheEnd(w);
    QCOMPARE(w.wire(11 + 5), letters(11) + shorter);
}

void tst_FileSend::loadedText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("sent");
    // Whatever ends a line in the file, CR LF goes out, and the count follows the bytes sent:
    // these 4 bytes become 6.
    QTest::newRow("LF") << "A\nB\n"_ba
                        << "A\r\nB\r\n"_ba;
    QTest::newRow("CR") << "A\rB"_ba
                        << "A\r\nB"_ba;
    QTest::newRow("CR LF") << "A\r\nB"_ba
                           << "A\r\nB"_ba;
    // LF, CR LF and CR in a row are three line ends, not four, as the CR and LF of the middle pair
    // belong together.
    QTest::newRow("empty lines") << "A\n\r\n\rB"_ba
                                 << "A\r\n\r\n\r\nB"_ba;
    // The text ends at the zero byte. The literal itself keeps all five bytes, because the _ba
    // operator is given the length.
    QTest::newRow("zero byte") << "AB\0CD"_ba
                               << "AB"_ba;
    QTest::newRow("two-byte characters") << "\xd6\xd0\xce\xc4"_ba
                                         << "\xd6\xd0\xce\xc4"_ba;
}

void tst_FileSend::loadedText()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, sent);
    Files files;
    SendWindow w;
    w.ui().Dec_Send->click(); // no part in a file send
    w.load(files.make(file));

    w.ui().Send_Files->click();
    ticksToTheEnd(w);

    QCOMPARE(w.wire(sent.size()), sent);
    QCOMPARE(w.txCount(), quint64(sent.size()));
}

void tst_FileSend::anyChangeOfTheAreaLeavesFileMode_data()
{
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("typing"); // else S_Clear
    QTest::newRow("typing, loaded") << false << true;
    QTest::newRow("typing, sending") << true << true;
    QTest::newRow("clear button, loaded") << false << false;
    QTest::newRow("clear button, sending") << true << false;
}

void tst_FileSend::anyChangeOfTheAreaLeavesFileMode()
{
    QFETCH(bool, sending);
    QFETCH(bool, typing);
    Files files;
    SendWindow w;
    w.load(files.make(letters(30)));
    QVERIFY(!w.ui().Send_Button->isEnabled());
    QVERIFY(!w.ui().Auto_Send->isEnabled());
    // The tick by hand has put 11 bytes on their way, which are read off the wire further down,
    // before the manual send is checked.
    if (sending) {
        w.ui().Send_Files->click();
        w.form->Timer2Timer();
    }
    const qint32 position = w.filePos();

    if (typing)
        QTest::keyClicks(w.ui().Send_Box, u"x"_s);
    else
        w.ui().S_Clear->click();

    // The typed x is gone as well: the first change empties the area instead of editing the loaded
    // text.
    QCOMPARE(w.ui().Send_Box->toPlainText(), QString());
    QVERIFY(!w.fileSending());
    QVERIFY(!w.ui().Send_Files->isEnabled());
    QCOMPARE(w.ui().Send_Files->text(), kSendFile);
    QVERIFY(w.ui().Send_Button->isEnabled());
    QVERIFY(w.ui().Auto_Send->isEnabled());
    QVERIFY(!w.ui().Auto_Send->isChecked());
    QVERIFY(w.ui().Open_Filse->isEnabled());
    QVERIFY(!w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 1000);
    // Leaving file mode does not rewind, so a later load would go on from this position.
    QCOMPARE(w.filePos(), position);

    // The manual send works on what is typed next.
    w.wire(sending ? 11 : 0);
    QTest::keyClicks(w.ui().Send_Box, u"ok"_s);
    w.ui().Send_Button->click();
    QCOMPARE(w.wire(2), "ok"_ba);
}

void tst_FileSend::clearOutsideFileModeOnlyEmpties()
{
    SendWindow w;
    w.ui().Send_Box->setPlainText(u"hello"_s);
    w.ui().AutoSend_Time->setText(u"20"_s);
    w.ui().Auto_Send->click();

    w.ui().S_Clear->click();

    QCOMPARE(w.ui().Send_Box->toPlainText(), QString());
    // Outside file mode the button touches neither the timer nor its period. The ticks go on, and
    // about five of them pass in the 100 ms waited below.
    QVERIFY(w.timer2().isActive());
    QCOMPARE(w.timer2().interval(), 20);
    QVERIFY(!w.ui().Send_Files->isEnabled());
    QVERIFY(w.ui().Send_Button->isEnabled());
    QCOMPARE(w.wireSettled(), QByteArray()); // the empty area sends nothing
}

void tst_FileSend::loadingStopsAnAutomaticSend()
{
    Files files;
    SendWindow w;
    w.ui().Send_Box->setPlainText(u"X"_s);
    w.ui().AutoSend_Time->setText(u"500"_s);
    w.ui().Auto_Send->click();

    w.load(files.make("file"_ba));

    QCOMPARE(w.ui().Send_Box->toPlainText(), u"file"_s);
    QVERIFY(!w.ui().Auto_Send->isChecked());
    QVERIFY(!w.ui().Auto_Send->isEnabled());
    QVERIFY(!w.ui().Send_Button->isEnabled());
    QVERIFY(!w.timer2().isActive());
    // The interval goes back to the period typed in the box, not to a fixed 1000.
    QCOMPARE(w.timer2().interval(), 500);
    QVERIFY(w.ui().Send_Files->isEnabled());
    QCOMPARE(w.ui().Send_Files->text(), kSendFile);
    QVERIFY(!w.fileSending());
}

void tst_FileSend::dialogCancelledOrLoadFailed_data()
{
    QTest::addColumn<QString>("answer"); // "" cancels
    QTest::addColumn<QString>("failure"); // part of the message; empty when none
    QTest::newRow("cancelled") << QString() << QString();
    QTest::newRow("missing") << u"missing.txt"_s << u"missing.txt"_s;
    QTest::newRow("too large") << u"large.txt"_s << u"16 MiB"_s;
    // Only regular files load; the others fail at once, a fifo without a writer too.
    const QString notRegular = u"not a regular file"_s;
    QTest::newRow("fifo") << u"fifo.txt"_s << notRegular;
    QTest::newRow("device") << u"/dev/zero"_s << notRegular;
    QTest::newRow("socket") << u"socket.txt"_s << notRegular;
    QTest::newRow("folder") << u"folder.txt"_s << notRegular;
}

void tst_FileSend::dialogCancelledOrLoadFailed()
{
    QFETCH(QString, answer);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    {
        QFile large(dir.filePath(u"large.txt"_s));
        QVERIFY(large.open(QIODevice::WriteOnly));
        // One byte over 16 MiB, the smallest size that must be refused; resize sets the length
        // without writing the content.
        QVERIFY(large.resize(16 * 1024 * 1024 + 1));
    }
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"fifo.txt"_s));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto closeSocket = qScopeGuard([&] { ::close(listening); });
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(dir.filePath(u"socket.txt"_s)).constData(),
             sizeof address.sun_path);
    // Binding alone creates the socket's entry in the folder; nobody has to listen on it.
    QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    QVERIFY(QDir(dir.path()).mkdir(u"folder.txt"_s));
    // Should a load wait for the fifo's writer, one comes after a while: the
    // test then fails instead of hanging.
    std::atomic<bool> loaded = false;
    // Polls for up to 100 * 30 ms, three seconds, and stops early once the load is back. The
    // thread is joined when it is destroyed, before the flag and the path it uses, as these are
    // declared earlier.
    std::jthread rescue([&] {
        for (int i = 0; i < 100 && !loaded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // With O_NONBLOCK this fails at once when nobody has the fifo open for reading, which is
        // the good case. If a load is stuck opening it, the open succeeds and sets that load free.
        if (const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
    });
    Files files;
    SendWindow w;
    // The refused load must find an earlier file in place, to show that it leaves it alone.
    w.load(files.make("first"_ba)); // in file mode

    // An empty answer is passed on as it is, since joining it to the folder would make it a path.
    // An absolute answer such as the device is returned by filePath unchanged.
    w.load(answer.isEmpty() ? answer : QDir(dir.path()).filePath(answer));
    loaded = true;

    QCOMPARE(w.ui().Send_Box->toPlainText(), u"first"_s);
    QVERIFY(!w.ui().Send_Button->isEnabled());
    QVERIFY(!w.ui().Auto_Send->isEnabled());
    if (failure.isEmpty()) {
        QVERIFY(w.desktop.messages.isEmpty());
        QVERIFY(w.ui().Send_Files->isEnabled());
    } else {
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].title, QCoreApplication::applicationName());
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Error);
        QVERIFY2(w.desktop.messages[0].text.contains(failure),
                 qPrintable(w.desktop.messages[0].text));
    }
    // Everything as before the load was tried: the file loaded before sends,
    // and an edit goes back to the manual send.
    QVERIFY(w.ui().Send_Files->isEnabled());
    QCOMPARE(w.ui().Send_Files->text(), kSendFile);
    w.ui().Send_Files->click();
    QTRY_VERIFY(!w.fileSending());
    QCOMPARE(w.wire(5), "first"_ba);
    QTest::keyClicks(w.ui().Send_Box, u"x"_s);
    QVERIFY(w.ui().Send_Button->isEnabled());
    QVERIFY(w.ui().Auto_Send->isEnabled());
}

void tst_FileSend::portNotWantedPausesTheSend()
{
    Files files;
    SendWindow w;
    const QByteArray content = letters(30);
    w.load(files.make(content));
    w.ui().Send_Files->click();
    // Ticks by hand only, while the wire is read: a loaded machine may
    // otherwise let Timer2 tick in between.
    auto handTicks = std::make_unique<QSignalBlocker>(&w.timer2());
    w.form->Timer2Timer();
    QCOMPARE(w.wire(11), content.left(11));

    w.ui().U_OPEN->click();
    for (int i = 0; i < 3; ++i)
        w.form->Timer2Timer();
    // Three ticks with the port switched off move neither the position nor the count, and the send
    // is not ended either.
    QCOMPARE(w.filePos(), 12);
    QCOMPARE(w.txCount(), quint64(11));
    QVERIFY(w.fileSending());
    QCOMPARE(w.ui().Send_Files->text(), kStopSending);

    handTicks.reset();
    w.ui().U_OPEN->click();
    // No click on Send_Files is needed: the timer is still active and sends the remaining 19
    // bytes.
    QTRY_VERIFY(!w.fileSending());
    QCOMPARE(w.wire(19), content.mid(11));
    QVERIFY(w.desktop.messages.isEmpty());
}

void tst_FileSend::aWriteFailingAtEveryTickOpensOneBoxAndLosesNothing()
{
    Files files;
    auto *port = new FakeSerialPort;
    // Five bytes pass and the sixth fails, which is why the count below is 5 and the position 6.
    port->failOutputAtByte = 5; // and every write after it, as a pulled adapter
    SendWindow w(port);
    w.desktop.messageOpenMs = 100;
    const QByteArray content = letters(30);
    w.load(files.make(content));

    w.ui().Send_Files->click();
    // Long enough for several boxes of 100 ms each, one after another, if each failing tick opened
    // its own.
    QTest::qWait(400);

    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Error);
    QVERIFY(w.fileSending());
    QVERIFY(w.timer2().isActive());
    QCOMPARE(w.txCount(), quint64(5));
    QCOMPARE(w.filePos(), 6); // the failed byte is tried again

    // From here on writes succeed, and the remaining 25 bytes follow. The failed byte must appear
    // exactly once in what was written.
    port->failOutputAtByte = -1;
    QTRY_VERIFY(!w.fileSending());
    QCOMPARE(port->written, content);
    QCOMPARE(w.txCount(), quint64(30));
    QCOMPARE(w.desktop.messages.size(), 1);
}

void tst_FileSend::sendingPausesWhileTheBoxIsOpen()
{
    Files files;
    auto *port = new FakeSerialPort;
    port->failOutputAtByte = 5;
    SendWindow w(port);
    w.desktop.messageOpenMs = 400;
    const QByteArray content = letters(30);
    w.load(files.make(content));
    // Once the box is open the line comes back; what went out is noted while it stays open.
    QByteArray writtenWhileOpen;
    QTimer watch;
    // Runs inside the event loop of the open box. It repairs the port once, the negative value
    // keeping it from acting again, and takes the note 150 ms later, well within the 400 ms that
    // the box stays open.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (w.desktop.messages.isEmpty() || port->failOutputAtByte < 0)
            return;
        port->failOutputAtByte = -1;
        QTimer::singleShot(150, [&] { writtenWhileOpen = port->written; });
    });
    watch.start(5);

    w.ui().Send_Files->click();
    QTRY_VERIFY(!w.fileSending());

    // The port would have taken more and the timer had time for all 25 remaining bytes, so only a
    // real pause leaves this at five.
    QCOMPARE(writtenWhileOpen, content.left(5));
    QCOMPARE(port->written, content);
    QCOMPARE(w.desktop.messages.size(), 1);
}

void tst_FileSend::binaryFileArrivesByteForByte_data()
{
    QTest::addColumn<QByteArray>("content");
    // Large enough that the pseudo-terminal's buffers cannot take it all
    // before the test has read half: the stop must come mid-way.
    QByteArray everyValue;
    // 2048 rounds of 256 values are 524288 bytes, with zero bytes, CR and LF among them, which a
    // text send would cut or change.
    for (int round = 0; round < 2048; ++round)
        for (int b = 0; b < 256; ++b)
            everyValue += char(b);
    QTest::newRow("every byte value, 2048 times") << everyValue;
    // The odd 17 bytes keep the size from being a round number of blocks, so a shorter last piece
    // is tested too. The fixed seed gives the same content on each run.
    QByteArray large(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator random(23);
    for (char &b : large)
        b = char(random.bounded(256));
    QTest::newRow("5 MiB") << large;
}

void tst_FileSend::binaryFileArrivesByteForByte()
{
    QFETCH(QByteArray, content);
    Files files;
    SendWindow w;
    const QString path = files.make(content);
    QTest::keyClicks(w.ui().Send_Box, u"typed"_s);
    QAction *binary = w.ui().Open_Filse->actions().value(0);
    QVERIFY(binary);
    QCOMPARE(binary->text(), u"发送二进制文件(&B)…"_s);
    auto line = w.ui().Send_Box->findChild<SendProgressLine *>();
    QVERIFY(line);
    // Asks for the tooltip by sending the help event itself. An old tooltip hides with a delay, so
    // it is waited out first; otherwise its text could be taken for the new answer.
    auto toolTip = [&] {
        QToolTip::hideText();
        for (QDeadlineTimer gone(2000); QToolTip::isVisible() && !gone.hasExpired();)
            QTest::qWait(20);
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2),
                         w.ui().Send_Files->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(w.ui().Send_Files, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));

    w.desktop.fileAnswers << path;
    binary->trigger();
    // Choosing the file starts the send at once, unlike a text file, which waits for a click on
    // Send_Files.
    QVERIFY(w.fileSending());
    QCOMPARE(w.ui().Send_Files->text(), kStopSending);
    QVERIFY(!w.ui().Send_Button->isEnabled());
    QVERIFY(line->isVisible());

    // Read as the test goes: the program writes only as fast as the line takes.
    QByteArray arrived;
    auto readUntil = [&](qsizetype count) {
        QDeadlineTimer deadline(60000);
        while (arrived.size() < count && !deadline.hasExpired()) {
            QTest::qWait(1);
            arrived += w.pty.readAvailable(0);
        }
    };
    // Stopping after half has arrived leaves bytes on both sides of the stop, so the resume below
    // has something to continue.
    readUntil(content.size() / 2);
    w.ui().Send_Files->click();
    QVERIFY(!w.fileSending());
    QCOMPARE(w.ui().Send_Files->text(), kSendFile);
    QVERIFY(w.ui().Send_Files->isEnabled());
    // What was written before the stop is still on its way.
    readUntil(qsizetype(w.txCount()));
    arrived += w.wireSettled();
    QVERIFY(arrived.size() < content.size());
    // Each byte counted before the stop must have arrived, and no other, or the resume would leave
    // a gap or repeat a piece.
    QCOMPARE(qint64(w.txCount()), qint64(arrived.size()));
    // Stopped, the line and the tooltip show where.
    QVERIFY(line->isVisible());
    QVERIFY(line->stopped());
    // Whole-number division rounds down: 262144 of 524288 bytes give 500. The product is formed in
    // qsizetype, as 5 MiB times 1000 does not fit 32 bits.
    QCOMPARE(line->permille(), int(arrived.size() * 1000 / content.size()));
    const QString stoppedAt = toolTip();
    // Only the start is compared, because the text goes on with an estimate that the test cannot
    // know. The percentage is rounded down like the value above.
    QVERIFY2(stoppedAt.startsWith(u"%1 / %2 字节, %3%, 约 "_s.arg(arrived.size())
                                      .arg(content.size())
                                      .arg(arrived.size() * 100 / content.size())),
             qPrintable(stoppedAt));

    w.ui().Send_Files->click();
    readUntil(content.size());
    QTRY_VERIFY(!w.fileSending());
    arrived += w.wireSettled();
    QCOMPARE(arrived.size(), content.size());
    // Compared as a whole, so the two parts must join at the stop without a lost or doubled byte.
    QVERIFY(arrived == content);
    QCOMPARE(qint64(w.txCount()), qint64(content.size()));
    // Finished: the progress goes, the area is as it was, the manual send is back.
    QVERIFY(!line->isVisible());
    QCOMPARE(toolTip(), QString());
    // The binary send never used the area, so the text typed before it is still there. Send_Files
    // is disabled again, while after a text file it would stay enabled.
    QCOMPARE(w.ui().Send_Box->toPlainText(), u"typed"_s);
    QVERIFY(w.ui().Send_Button->isEnabled());
    QVERIFY(!w.ui().Send_Files->isEnabled());
    QVERIFY(w.desktop.messages.isEmpty());
}

void tst_FileSend::dialogsOpenInTheFolderLastUsed()
{
    Files files;
    QTemporaryDir other;
    SendWindow w;
    QAction *binary = w.ui().Open_Filse->actions().value(0);
    const QString text = files.make("t"_ba);
    const QString data = QDir(other.path()).filePath(u"d.bin"_s);
    // The temporary QFile creates an empty file and closes it at the end of the statement. Its
    // send has no bytes and is waited for before the next load.
    QFile(data).open(QIODevice::WriteOnly);

    w.load(text);
    w.desktop.fileAnswers << data;
    binary->trigger();
    QTRY_VERIFY(!w.fileSending());
    w.load(text);
    w.desktop.fileAnswers << QString(); // cancelled
    binary->trigger();

    const QList<Desktop::FileDialogSettings> &asked = w.desktop.fileDialogs;
    QCOMPARE(asked.size(), 4);
    // Each dialog starts in the home folder, then where it was last confirmed.
    QCOMPARE(asked[0].directory, QDir::homePath());
    // The text file was confirmed before this dialog opened, yet it still starts in the home
    // folder: the text dialog and the binary dialog each remember their own.
    QCOMPARE(asked[1].directory, QDir::homePath());
    QCOMPARE(asked[2].directory, QFileInfo(text).absolutePath());
    QCOMPARE(asked[3].directory, QFileInfo(data).absolutePath());
}

QTEST_MAIN(tst_FileSend)
#include "tst_filesend.moc"
