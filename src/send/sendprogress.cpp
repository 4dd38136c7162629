/*
 * Turns byte counts into a bar position and a status text, and measures a send's pace over a
 * sliding window of samples.
 */
#include "sendprogress.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

int SendProgress::permille() const
{
    if (total <= 0)
        return 0;
    // Rounded down, so that a bar never looks full while bytes remain.
    return int(std::min(sent, total) * 1000 / total);
}

QString SendProgress::text() const
{
    if (state == State::None)
        return {};
    const qint64 percent = total <= 0 ? 0 : sent * 100 / total;
    QString out = u"%1 / %2 字节, %3%"_s.arg(sent).arg(total).arg(percent);
    if (secondsLeft)
        out += u", 约 %1 秒"_s.arg(*secondsLeft);
    if (!note.isEmpty())
        out += u", %1 字节/秒, %2"_s.arg(qint64(bytesPerSecond)).arg(note);
    return out;
}

void PaceMeter::restart(Time now, qint64 sent)
{
    // The last measured pace survives a restart and serves until a new span is long enough.
    m_samples.clear();
    m_samples.push_back({ now, sent });
}

void PaceMeter::note(Time now, qint64 sent)
{
    if (m_samples.empty()) {
        restart(now, sent);
        return;
    }
    if (now - m_samples.back().at >= kStep)
        m_samples.push_back({ now, sent });
    // Testing the second sample keeps the span from shrinking below kWindow: at 4000 ms, samples
    // at 0, 1000 and 2000 lose only the first, leaving 3000 ms.
    while (m_samples.size() > 2 && now - m_samples[1].at >= kWindow)
        m_samples.pop_front();
    const Sample &first = m_samples.front();
    const Time span = now - first.at;
    // A shorter span keeps the earlier pace, and never divides by zero.
    if (span >= kLeast)
        m_pace = double(sent - first.sent) * 1000.0 / double(span.count());
}
