#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

// The frame of what changes at line rate on screen (the receive area, the
// traffic counters). Everything that asks for the next frame is called in one
// go, at most once every kFrame, so the window paints and flushes once a frame
// and the receive tick and the counters' repaint share one wake-up.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    // Peers redraw at 25 to 30 frames a second; the eye sees no difference,
    // and a byte still reaches the screen well within 50 ms.
    static constexpr std::chrono::milliseconds kFrame { 30 };

    static FrameClock &shared();

    // Calls show in the next frame, once however often asked before it, unless
    // context is gone by then. Never calls it right away.
    void request(QObject *context, std::function<void()> show);

private:
    explicit FrameClock(QObject *parent);
    void frame();

    struct Waiting
    {
        QPointer<QObject> context;
        std::function<void()> show;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_timer;
    QElapsedTimer m_sinceFrame;
};
