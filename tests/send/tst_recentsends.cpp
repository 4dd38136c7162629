#include "send/recentsends.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

using Entry = RecentSends::Entry;

class tst_RecentSends : public QObject
{
    Q_OBJECT

private slots:
    void newestFirstEachOnce();
    void keepsTheLastTwenty();
};

void tst_RecentSends::newestFirstEachOnce()
{
    RecentSends recent;
    QVERIFY(recent.add(u"AT"_s, SendFormat::Text));
    QVERIFY(recent.add(u"01 03"_s, SendFormat::Hex));
    QVERIFY(!recent.add(u"01 03"_s, SendFormat::Hex)); // already the newest
    // The same text in another format is another send.
    QVERIFY(recent.add(u"AT"_s, SendFormat::Hex));
    QVERIFY(recent.add(u"AT"_s, SendFormat::Text)); // back to the front, once
    QCOMPARE(recent.entries(),
             QList<Entry>({ { u"AT"_s, SendFormat::Text },
                            { u"AT"_s, SendFormat::Hex },
                            { u"01 03"_s, SendFormat::Hex } }));
}

void tst_RecentSends::keepsTheLastTwenty()
{
    RecentSends recent;
    for (int i = 1; i <= 25; ++i)
        recent.add(QString::number(i), SendFormat::Decimal);
    QCOMPARE(recent.entries().size(), RecentSends::kMax);
    QCOMPARE(recent.entries().first().text, u"25"_s);
    QCOMPARE(recent.entries().last().text, u"6"_s);
    // Sent again, an old one moves up and none falls out.
    recent.add(u"6"_s, SendFormat::Decimal);
    QCOMPARE(recent.entries().size(), RecentSends::kMax);
    QCOMPARE(recent.entries().first().text, u"6"_s);
    QCOMPARE(recent.entries().last().text, u"7"_s);
}

QTEST_APPLESS_MAIN(tst_RecentSends)
#include "tst_recentsends.moc"
