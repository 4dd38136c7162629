#pragma once

#include <QString>
#include <QStringView>
#include <QTime>

#include <chrono>
#include <optional>

// What the receive display adds to the lines it shows, beyond the bytes: a
// time stamp at the start of each line, and a new line after a gap of
// silence, which is what separates the frames of most binary protocols.
struct LineMarks
{
    static constexpr std::chrono::milliseconds kMinFrameGap { 1 };
    static constexpr std::chrono::milliseconds kMaxFrameGap { 10000 };
    static constexpr std::chrono::milliseconds kDefaultFrameGap { 20 };

    bool timestamps = false;
    std::chrono::milliseconds frameGap { 0 }; // 0: silence starts no line

    bool any() const { return timestamps || frameGap.count() > 0; }

    // "[HH:MM:SS.mmm] ", local time of day.
    static QString stamp(QTime time);
    // A gap typed by the user or given on the command line: whole
    // milliseconds from kMinFrameGap to kMaxFrameGap.
    static std::optional<std::chrono::milliseconds> parseFrameGap(QStringView text);
};

// When a tick took bytes from the port: the local time for the stamps, and a
// steady count of milliseconds (never set back with the clock) for silence.
struct Arrival
{
    QTime local;
    qint64 steadyMs = -1; // -1: not known
};
