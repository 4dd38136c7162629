#include "ui/frameclock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <optional>
#include <thread>

// What asks for a frame is called once, later, together with everything
// else that asked before it, and never once its object is gone.
class tst_FrameClock : public QObject
{
    Q_OBJECT

private slots:
    void requestsBeforeAFrameShareIt();
    void aGoneContextIsNotCalled();
    void theFrameComesInAWakeUpFromTheSoonestOn();
    void wakeUpsBeforeTheSoonestDoNotShowIt();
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

void tst_FrameClock::theFrameComesInAWakeUpFromTheSoonestOn()
{
    // The loop is busy until kSoonest has passed, then an arrival wakes it:
    // the frame comes in that wake-up, before the arrival is handled, not
    // from a wake-up of its own at kHold.
    QObject view;
    QEventLoop loop;
    bool arrived = false;
    std::optional<bool> arrivedBeforeFrame;
    FrameClock::shared().request(&view, [&] {
        arrivedBeforeFrame = arrived;
        loop.quit();
    });
    std::this_thread::sleep_for(FrameClock::kSoonest);
    QMetaObject::invokeMethod(
        &view, [&] { arrived = true; }, Qt::QueuedConnection);
    QTimer::singleShot(10 * FrameClock::kHold, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(arrivedBeforeFrame, std::optional<bool>(false));
}

void tst_FrameClock::wakeUpsBeforeTheSoonestDoNotShowIt()
{
    // A stream that wakes the loop every millisecond gets no more frames
    // than the eye needs.
    QObject view;
    QEventLoop loop;
    QElapsedTimer sinceRequest;
    qint64 shownAfter = -1;
    sinceRequest.start();
    FrameClock::shared().request(&view, [&] {
        shownAfter = sinceRequest.elapsed();
        loop.quit();
    });
    QTimer arrivals;
    arrivals.start(1);
    QTimer::singleShot(10 * FrameClock::kHold, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(shownAfter >= FrameClock::kSoonest.count());
}

QTEST_MAIN(tst_FrameClock)
#include "tst_frameclock.moc"
