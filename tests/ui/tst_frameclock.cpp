#include "ui/frameclock.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A clock whose time the test sets, with a probe of the event loop's waits.
class Fixture
{
public:
    Fixture()
        : clock(nullptr, [this] { return now; })
    { }

    // Bytes arrive at `at`: the request runs in a wake-up of the loop, as an
    // arrival does. Says whether the frame came before the loop next waited.
    bool arrive(std::chrono::milliseconds at)
    {
        bool requested = false;
        std::optional<bool> shownBeforeWait;
        QEventLoop loop;
        // Connected after the clock's own, so it runs after it.
        const QMetaObject::Connection probe =
            QObject::connect(QAbstractEventDispatcher::instance(),
                             &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
                                 if (requested && !shownBeforeWait) {
                                     shownBeforeWait = shown;
                                     loop.quit();
                                 }
                             });
        QTimer::singleShot(0, &loop, [&] {
            now = FrameClock::Clock::time_point(at);
            shown = false;
            clock.request(&view, [this] { shown = true; });
            requested = true;
        });
        loop.exec();
        QObject::disconnect(probe);
        return *shownBeforeWait;
    }

    FrameClock::Clock::time_point now { 1000s };
    FrameClock clock;
    QObject view;
    bool shown = false;
};

bool clockTimerRuns(const FrameClock &clock)
{
    const QList<QTimer *> timers = clock.findChildren<QTimer *>();
    return std::any_of(timers.begin(), timers.end(), [](QTimer *t) { return t->isActive(); });
}

} // namespace

// What asks for a frame is called once, later, together with everything
// else that asked before it, and never once its object is gone. A change
// after a quiet time is shown in the wake-up that brought it, and the rest
// of it soon after; while changes keep coming, frames come a period apart.
class tst_FrameClock : public QObject
{
    Q_OBJECT

private slots:
    void requestsBeforeAFrameShareIt();
    void aGoneContextIsNotCalled();
    void aChangeAfterQuietIsShownInItsWakeUp();
    void changesThatKeepComingGetAFrameEachPeriod_data();
    void changesThatKeepComingGetAFrameEachPeriod();
    void aStreamThatStopsIsShownByTheClockItself();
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

void tst_FrameClock::aChangeAfterQuietIsShownInItsWakeUp()
{
    // The first change ever, and a reply after a quiet line: no wait.
    Fixture f;
    QVERIFY(f.arrive(0ms));
    QVERIFY(f.arrive(FrameClock::kPeriod + 300ms));
    // The reply's tail, handed on in a piece of its own, waits kFollow.
    const auto reply = FrameClock::kPeriod + 300ms;
    QVERIFY(!f.arrive(reply + 5ms));
    QVERIFY(f.arrive(reply + FrameClock::kFollow));
    // Idle: nothing waits, so no timer of the clock runs.
    QVERIFY(!clockTimerRuns(f.clock));
}

void tst_FrameClock::changesThatKeepComingGetAFrameEachPeriod_data()
{
    QTest::addColumn<std::chrono::milliseconds>("gap");
    QTest::newRow("every ms") << 1ms;
    QTest::newRow("every 10 ms") << 10ms;
    QTest::newRow("every 30 ms") << 30ms;
}

void tst_FrameClock::changesThatKeepComingGetAFrameEachPeriod()
{
    // Arrivals wake the loop every `gap`: a frame comes in the first of them
    // from a period after the last frame on, none before.
    QFETCH(std::chrono::milliseconds, gap);
    Fixture f;
    QVERIFY(f.arrive(0ms)); // the head of the stream
    std::chrono::milliseconds lastFrame = 0ms;
    std::vector<std::chrono::milliseconds> frames;
    for (std::chrono::milliseconds at = gap; at <= 4 * FrameClock::kPeriod; at += gap) {
        const bool shownNow = f.arrive(at);
        // The frame after the head follows it sooner, as for a reply's tail.
        const auto period = frames.empty() ? FrameClock::kFollow : FrameClock::kPeriod;
        QCOMPARE(shownNow, at - lastFrame >= period);
        if (shownNow) {
            lastFrame = at;
            frames.push_back(at);
        }
    }
    QVERIFY(frames.size() >= 3);
}

void tst_FrameClock::aStreamThatStopsIsShownByTheClockItself()
{
    // The last bytes of a stream, and no arrival after them: the clock's
    // own timer shows them, and then stops.
    FrameClock clock(nullptr);
    QObject view;
    int frames = 0;
    clock.request(&view, [&] { ++frames; });
    QTRY_COMPARE(frames, 1);
    clock.request(&view, [&] { ++frames; });
    QVERIFY(clockTimerRuns(clock));
    QTRY_COMPARE(frames, 2);
    QVERIFY(!clockTimerRuns(clock));
}

QTEST_MAIN(tst_FrameClock)
#include "tst_frameclock.moc"
