#pragma once

#include <QString>

#include <chrono>
#include <deque>
#include <optional>

// How far a file send has come, as the window shows it: a bar while it runs
// or stands stopped part-way, nothing once it has finished.
struct SendProgress
{
    enum class State { None, Running, Stopped };

    State state = State::None;
    qint64 sent = 0; // bytes
    qint64 total = 0;
    std::optional<qint64> secondsLeft; // at the pace measured; unknown before any
    // A protocol's: the pace and its note (blocks, retries); empty for others.
    double bytesPerSecond = 0;
    QString note;

    // 0 … 1000; 1000 only when every byte went.
    int permille() const;
    // "N / M 字节, X%, 约 T 秒", for a protocol then its pace and note;
    // empty while there is no send.
    QString text() const;
};

// The pace of a send from what went out over the last few seconds, on a
// clock the caller reads (tests drive their own).
class PaceMeter
{
public:
    using Time = std::chrono::milliseconds;

    // The send starts or resumes with `sent` bytes gone: the time it stood
    // still is not measured.
    void restart(Time now, qint64 sent);
    void note(Time now, qint64 sent);
    // Bytes per second as last measured, or the guess until a measure exists.
    double bytesPerSecond(double guess) const { return m_pace.value_or(guess); }

    static constexpr Time kWindow { 3000 }; // the span measured
    static constexpr Time kLeast { 500 }; // the shortest span that makes a measure
    static constexpr Time kStep { 100 }; // between the samples kept

private:
    struct Sample
    {
        Time at;
        qint64 sent;
    };
    std::deque<Sample> m_samples;
    std::optional<double> m_pace;
};
