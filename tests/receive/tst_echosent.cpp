#include "receive/bytetext.h"
#include "receive/pendingbytes.h"
#include "receive/receivearea.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Mode = DisplayRules::Mode;

namespace {

// The area's lines with each span of sent text in braces.
QStringList marked(const ReceiveArea &area)
{
    QStringList out;
    for (const ReceiveArea::Line &line : area.sentLines()) {
        QString text = line.text;
        for (auto span = line.sent.rbegin(); span != line.sent.rend(); ++span) {
            text.insert(span->to, u'}');
            text.insert(span->from, u'{');
        }
        out << text;
    }
    return out;
}

// "r:4142 s:43 r:44": received and sent bytes in hex, in the order they
// came; each step is drained as the receiver does at once.
struct Steps
{
    ReceiveArea area;
    PendingBytes queue;
    Mode mode = Mode::Text;
    bool autoClear = false;
    LineMarks marks;

    void run(const QString &steps, qint64 msBetween = 0)
    {
        qint64 ms = 0;
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            const QByteArray bytes = QByteArray::fromHex(step.mid(2).toLatin1());
            queue.append(bytes, Arrival { QTime(), ms }, step.startsWith(u's'));
            queue.drain(area, mode, autoClear, false, marks);
            ms += msBetween;
        }
    }
    void end() { queue.drain(area, mode, autoClear, true, marks); }
};

} // namespace

class tst_EchoSent : public QObject
{
    Q_OBJECT

private slots:
    void sentBytesShowInTheirPlace_data();
    void sentBytesShowInTheirPlace();
    void aLeadByteWaitingHoldsWhatFollows();
    void sentBytesEndNoSilence();
    void sentRowsDoNotCountForAutomaticClearing();
    void sentSpansFollowTheirCharacters();
};

void tst_EchoSent::sentBytesShowInTheirPlace_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("lines");
    const QString crLf = QString(ByteText::kLineEndCr);
    const QString ah = ByteText::pair(0xB0, 0xA1); // 啊

    QTest::newRow("sends among replies")
        << 0 << u"s:41540d0a r:4f4b0d0a s:41540d0a r:4552520d0a"_s
        << QStringList { u"{AT"_s + crLf + u"}"_s, u"OK"_s + crLf, u"{AT"_s + crLf + u"}"_s,
                         u"ERR"_s + crLf, u""_s };
    QTest::newRow("a received character split by a send")
        << 0 << u"r:41b0 s:42 r:a143"_s << QStringList { u"A"_s + ah + u"{B}C"_s };
    QTest::newRow("a sent character split by an arrival")
        << 0 << u"s:b0 r:41 s:a1"_s << QStringList { u"{"_s + ah + u"}A"_s };
    QTest::newRow("a lead byte whose next byte cannot end it")
        << 0 << u"r:b0 s:42 r:0a"_s << QStringList { ByteText::lone(0xB0) + u"{B}"_s, u""_s };
    QTest::newRow("hexadecimal") << 1 << u"r:01 s:02ff r:03"_s
                                 << QStringList { u"01  {02  FF  }03  "_s };
    QTest::newRow("decimal") << 2 << u"s:0a r:0a"_s << QStringList { u"{010  }010  "_s };
}

void tst_EchoSent::sentBytesShowInTheirPlace()
{
    QFETCH(int, mode);
    QFETCH(QString, steps);
    QFETCH(QStringList, lines);
    Steps s;
    s.mode = Mode(mode);
    s.run(steps);
    s.end();
    QCOMPARE(marked(s.area), lines);
    QVERIFY(s.queue.isEmpty());
}

void tst_EchoSent::aLeadByteWaitingHoldsWhatFollows()
{
    // Neither the received lead byte nor the send after it shows until the
    // character is whole: the send then follows it.
    Steps s;
    s.run(u"r:41b0 s:42"_s);
    QCOMPARE(marked(s.area), QStringList { u"A"_s });
    s.run(u"r:a1"_s);
    QCOMPARE(marked(s.area), QStringList { u"A"_s + ByteText::pair(0xB0, 0xA1) + u"{B}"_s });
    QCOMPARE(s.queue.sentShown(), 1u);
}

void tst_EchoSent::sentBytesEndNoSilence()
{
    // 100 ms apart with a 50 ms gap: the send after the silence starts a
    // line, and the reply after the send does too, since the line itself
    // was silent since the last received byte.
    Steps s;
    s.marks.frameGap = std::chrono::milliseconds(50);
    s.run(u"r:41 s:42 r:43"_s, 100);
    QCOMPARE(marked(s.area), (QStringList { u"A"_s, u"{B}"_s, u"C"_s }));

    // Sent within the gap, it joins the line; the reply 40 ms after the
    // last received byte does too.
    Steps t;
    t.marks.frameGap = std::chrono::milliseconds(50);
    t.run(u"r:41 s:42 r:43"_s, 20);
    QCOMPARE(marked(t.area), QStringList { u"A{B}C"_s });

    // A stamp is the line's, not sent text.
    Steps u;
    u.marks.timestamps = true;
    u.queue.append("B", Arrival { QTime(12, 0), 0 }, true);
    u.queue.drain(u.area, Mode::Text, false, false, u.marks);
    QCOMPARE(marked(u.area), QStringList { LineMarks::stamp(QTime(12, 0)) + u"{B}"_s });
}

void tst_EchoSent::sentRowsDoNotCountForAutomaticClearing()
{
    Steps s;
    s.autoClear = true;
    for (int i = 0; i < 61; ++i)
        s.run(u"r:610a s:620a"_s);
    // 61 received rows, 61 sent ones and the empty last row.
    QCOMPARE(s.area.rowCount(), 123);
    QCOMPARE(s.area.receivedRowCount(), 62);
    s.run(u"r:610a"_s);
    QCOMPARE(s.area.rowCount(), 0);
}

void tst_EchoSent::sentSpansFollowTheirCharacters()
{
    ReceiveArea area(RowMetrics::columns(4));
    area.addPiece(u"xy");
    area.setSending(true);
    area.addPiece(u"AB CDEFG");
    area.setSending(false);
    area.addPiece(u"z");
    const QStringList line { u"xy{AB CDEFG}z"_s };
    QCOMPARE(marked(area), line);
    QCOMPARE(area.rowCount(), 3); // "xyAB ", "CDEF", "Gz"
    QVERIFY(area.rows()[1].sent == (ReceiveArea::Spans { { 0, 4 } }));
    QCOMPARE(area.receivedRowCount(), 2);
    // Broken into rows again, and the last character replaced.
    area.setMetrics(RowMetrics::columns(3));
    QCOMPARE(marked(area), line);
    area.replaceLastChar(u'w');
    QCOMPARE(marked(area), QStringList { u"xy{AB CDEFG}w"_s });
    area.clear();
    QCOMPARE(area.receivedRowCount(), 0);
}

QTEST_APPLESS_MAIN(tst_EchoSent)
#include "tst_echosent.moc"
