#include "ui/frameclock.h"

#include <QTest>

// What asks for a frame is called once, later, together with everything
// else that asked before it, and never once its object is gone.
class tst_FrameClock : public QObject
{
    Q_OBJECT

private slots:
    void requestsBeforeAFrameShareIt();
    void aGoneContextIsNotCalled();
};

void tst_FrameClock::requestsBeforeAFrameShareIt()
{
    QObject view;
    QObject caption;
    int viewCalls = 0;
    int captionCalls = 0;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        FrameClock::shared().request(&view, [&] {
            ++viewCalls;
            order.push_back(0);
        });
        FrameClock::shared().request(&caption, [&] {
            ++captionCalls;
            order.push_back(1);
        });
    }
    QCOMPARE(viewCalls, 0); // never right away
    QTRY_COMPARE(viewCalls, 1);
    QCOMPARE(captionCalls, 1);
    QCOMPARE(order, (std::vector<int> { 0, 1 }));
    // The next request waits for a frame of its own.
    FrameClock::shared().request(&view, [&] { ++viewCalls; });
    QCOMPARE(viewCalls, 1);
    QTRY_COMPARE(viewCalls, 2);
    QCOMPARE(captionCalls, 1);
}

void tst_FrameClock::aGoneContextIsNotCalled()
{
    bool called = false;
    bool otherCalled = false;
    QObject other;
    {
        QObject gone;
        FrameClock::shared().request(&gone, [&] { called = true; });
        FrameClock::shared().request(&other, [&] { otherCalled = true; });
    }
    QTRY_VERIFY(otherCalled);
    QVERIFY(!called);
}

QTEST_MAIN(tst_FrameClock)
#include "tst_frameclock.moc"
