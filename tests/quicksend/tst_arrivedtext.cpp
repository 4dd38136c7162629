#include "quicksend/arrivedtext.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_ArrivedText : public QObject
{
    Q_OBJECT

private slots:
    void bytesAndTextStayInStep();
    void keepsTheNewestWithinTheLimit();
};

void tst_ArrivedText::bytesAndTextStayInStep()
{
    ArrivedText arrived;
    arrived.append("A\xd6\xd0"); // A 中
    arrived.append("\xce"); // half of 文
    QCOMPARE(arrived.text(), u"A中"_s);
    QCOMPARE(arrived.findText(u"中"), 3);
    arrived.append("\xc4\r\n");
    QCOMPARE(arrived.findText(u"文\r\n"), 7);

    // A byte match that ends inside a character takes the whole character.
    QCOMPARE(arrived.findBytes("\xd6"), 2);
    arrived.dropBefore(2);
    QCOMPARE(arrived.bytes(), QByteArrayView("\xd0\xce\xc4\r\n"));
    QCOMPARE(arrived.text(), u"文\r\n"_s);
    QCOMPARE(arrived.findText(u"\n"), 5);
    arrived.dropBefore(5);
    QVERIFY(arrived.text().isEmpty());
    QVERIFY(arrived.bytes().isEmpty());

    // A lead byte that is not followed by a second byte is no character.
    arrived.append("\xd6\n=> ");
    QCOMPARE(arrived.text(), u"\ufffd\n=> "_s);
    QCOMPARE(arrived.findText(u"=> "), 5);
}

void tst_ArrivedText::keepsTheNewestWithinTheLimit()
{
    ArrivedText arrived;
    const QByteArray chunk = QByteArray("\xd6\xd0") + QByteArray(1021, 'x') + "\r\n"; // odd size
    for (int i = 0; i < 100; ++i)
        arrived.append(chunk);
    arrived.append("=> ");
    QCOMPARE_LE(arrived.bytes().size(), ArrivedText::kLimit);
    QCOMPARE_GE(arrived.bytes().size(), ArrivedText::kLimit - 1);
    // Cut between characters: the text still stands for the bytes kept.
    const QByteArray kept = arrived.bytes().toByteArray();
    const QString text = arrived.text().toString();
    QCOMPARE(text.count(u'中'), kept.count("\xd6\xd0"));
    QCOMPARE(arrived.findText(u"=> "), arrived.bytes().size());
}

QTEST_APPLESS_MAIN(tst_ArrivedText)
#include "tst_arrivedtext.moc"
