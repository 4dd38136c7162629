/*
 * Runs the whole program against a pseudo-terminal and checks that the session's record keeps what
 * the receive area drops. Bytes go in through the far end of the line or the send button, the
 * record is read back by byte offset or as entries, and the history window searches the same
 * bytes. Searches finish later through the event loop, so their results are waited for.
 */
#include "receivewindow.h"
#include "ui/historyview.h"
#include "ui/historywindow.h"
#include "ui/sessionhistory.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

// The session's record beside the receive area, and the history window
// over it, with the program on a pseudo-terminal.
class tst_SessionHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLineSurvivesClearingAndLineOneIsFound();
    void sendsAndRepliesKeepTheirOrder();
    void aHexPatternFindsAFrame();

private:
    QTemporaryDir m_cache;
};

void tst_SessionHistory::initTestCase()
{
    QVERIFY(m_cache.isValid());
    // Must be set before the first ReceiveWindow is built, so that cache paths looked up through
    // this variable fall into the temporary folder, which is removed with the test object.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
}

void tst_SessionHistory::everyLineSurvivesClearingAndLineOneIsFound()
{
    ReceiveWindow w;
    QVERIFY(w.ui().T_AutoClear->isChecked());
    QByteArray all;
    // Twenty blocks of 500 lines give 10000 lines. Each is 11 bytes, five for the word and blank,
    // five digits and the line feed, so all ends up with 110000 bytes.
    for (int block = 0; block < 20; ++block) {
        QByteArray bytes;
        for (int i = block * 500; i < (block + 1) * 500; ++i)
            bytes += QByteArray("line ") + QByteArray::number(i + 1).rightJustified(5, '0') + '\n';
        QVERIFY(w.send(bytes));
        all += bytes;
    }
    // The area was cleared many times over; the record kept every line in order.
    QVERIFY(w.form->receiver().area().lines().size() < 100);
    const SessionRecord &record = w.form->history().record();
    // Asks for one byte more than was sent, so that a surplus byte in the record would show as
    // well.
    QCOMPARE(record.read(0, all.size() + 1), all);

    w.form->receivePresenter().historyAction()->trigger();
    HistoryWindow *window = w.form->history().window();
    QVERIFY(window && window->isVisible());
    QVERIFY(window->view().following());
    // The numbers are padded to five digits, so this text occurs just once, at offset 0.
    window->searchText().setText(u"line 00001"_s);
    window->findNext();
    QTRY_VERIFY(window->view().hasSelection());
    QCOMPARE(window->view().selectionStart(), quint64(0));
    QCOMPARE(window->view().selectedText(), u"line 00001"_s);
    QTRY_VERIFY(window->searchStatus().text().contains(u"共 1 处"_s));
    window->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"line 00001"_s);

    // Line 10000 comes next, after the wrap past the end: the previous match.
    window->searchText().setText(u"line 1"_s);
    window->findPrevious();
    QTRY_COMPARE(window->view().selectedText(), u"line 1"_s);
    QCOMPARE(window->view().selectionStart(), quint64(all.lastIndexOf("line 1")));
}

void tst_SessionHistory::sendsAndRepliesKeepTheirOrder()
{
    ReceiveWindow w;
    QByteArray expected;
    for (int i = 0; i < 3; ++i) {
        const QString ping = u"ping %1"_s.arg(i);
        w.ui().Send_Box->setPlainText(ping);
        w.ui().Send_Button->click();
        // Writes leave through the event loop.
        QByteArray out;
        QDeadlineTimer deadline(2000);
        // The ping must have reached the far end before the pong is sent, or the order of the two
        // entries would be left to chance. The deadline keeps a lost ping from hanging the test.
        while (out.size() < ping.size() && !deadline.hasExpired()) {
            QTest::qWait(2);
            out += w.pty.readAvailable(0);
        }
        QCOMPARE(out, ping.toLatin1());
        QVERIFY(w.send("pong\n"_ba));
    }
    const auto records = w.form->history().record().records(0, 100);
    QCOMPARE(records.size(), size_t(6));
    for (size_t i = 0; i < records.size(); ++i) {
        const RecordEntry &r = records[i];
        const QByteArray bytes = w.form->history().record().read(r.offset, qsizetype(r.size));
        // Even entries are the sends and odd ones the replies, so i / 2 is the round: entry 4 is
        // ping 2.
        if (i % 2 == 0) {
            QCOMPARE(r.source, RecordSource::Manual);
            QCOMPARE(bytes, u"ping %1"_s.arg(i / 2).toLatin1());
        } else {
            QCOMPARE(r.source, RecordSource::Received);
            QCOMPARE(bytes, "pong\n"_ba);
        }
    }
}

void tst_SessionHistory::aHexPatternFindsAFrame()
{
    ReceiveWindow w;
    QByteArray noise(3000, '\0');
    // The mask keeps the top bit clear, and 0xAA has it set, so the pattern cannot match inside
    // the noise. The first match is then the frame, at offset 3000.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 37) & 0x7f); // never 0xAA
    const QByteArray frame("\xAA\x55\x07\x01"_ba);
    QVERIFY(w.send(noise + frame + noise.left(100)));

    w.form->receivePresenter().historyAction()->trigger();
    HistoryWindow *window = w.form->history().window();
    QVERIFY(window);
    window->findChild<QComboBox *>(u"viewBox"_s)->setCurrentIndex(1);
    QCOMPARE(window->view().view(), HistoryRows::View::Hex);
    window->findChild<QComboBox *>(u"searchKind"_s)->setCurrentIndex(2);
    // The two question marks stand for any one byte, here 07, and the selected text shows the byte
    // really found.
    window->searchText().setText(u"aa 55 ?? 01"_s);
    window->findNext();
    QTRY_VERIFY(window->view().hasSelection());
    QCOMPARE(window->view().selectionStart(), quint64(noise.size()));
    QCOMPARE(window->view().selectedText(), u"AA 55 07 01"_s);
}

QTEST_MAIN(tst_SessionHistory)
#include "tst_sessionhistory.moc"
