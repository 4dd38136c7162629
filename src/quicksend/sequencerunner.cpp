/*
 * Runs a sequence step by step on the event loop. start() has prepare() work out the bytes and
 * patterns, then run() takes steps until one has to wait; a clock callback or incoming() later
 * moves m_index and calls run() again. Each ending goes through end(), which resets the state and
 * emits finished(). m_generation changes at every start and end, so a run() still on the stack can
 * tell that its sequence is over.
 */
#include "sequencerunner.h"

#include "send/hextext.h"

using namespace Qt::Literals::StringLiterals;
using std::chrono::milliseconds;

SequenceRunner::SequenceRunner(Send send, std::unique_ptr<SequenceClock> clock, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_clock(clock ? std::move(clock) : std::make_unique<TimerClock>())
{ }

SequenceRunner::~SequenceRunner() = default;

// Resolves every step before anything is sent, so a bad fifth step stops the sequence before its
// first four reach the line. Returns the problem, or nullopt when all is ready.
std::optional<QString> SequenceRunner::prepare(const QuickSendEntry &sequence,
                                               const QList<QuickSendEntry> &entries)
{
    m_steps.clear();
    for (qsizetype i = 0; i < sequence.steps.size(); ++i) {
        Step step { sequence.steps[i], {}, {}, {}, 0 };
        const QString at = u"第%1步: "_s.arg(i + 1);
        if (const auto *send = std::get_if<SendStep>(&step.step)) {
            const Payload payload = Payloads::make(send->format, send->content, send->ending);
            if (!payload.ok())
                return at + payload.error;
            step.bytes = payload.bytes();
        } else if (const auto *ref = std::get_if<SendEntryStep>(&step.step)) {
            if (ref->entry < 1 || ref->entry > entries.size())
                return at + u"没有第 %1 条!"_s.arg(ref->entry);
            const QuickSendEntry &entry = entries[ref->entry - 1];
            if (entry.isSequence())
                return at + u"第 %1 条是序列, 序列里不能发送序列!"_s.arg(ref->entry);
            const Payload payload = entry.payload();
            if (!payload.ok())
                return at + u"第 %1 条: %2"_s.arg(ref->entry).arg(payload.error);
            step.bytes = payload.bytes();
        } else if (const auto *expect = std::get_if<ExpectStep>(&step.step)) {
            // The pattern is compiled or decoded once here, since expectMet() may try it at each
            // arrival.
            if (expect->match == ExpectStep::Match::Regex)
                step.regex = QRegularExpression(expect->pattern);
            else if (expect->match == ExpectStep::Match::Hex)
                step.hex = HexText::parse(expect->pattern).bytes;
        }
        m_steps.append(step);
    }
    return std::nullopt;
}

bool SequenceRunner::start(const QuickSendEntry &sequence, const QList<QuickSendEntry> &entries)
{
    if (m_running) {
        emit refused(u"序列“%1”正在运行, 请先停止它!"_s.arg(m_name));
        return false;
    }
    if (const auto problem = prepare(sequence, entries)) {
        m_steps.clear();
        emit refused(u"序列“%1”无法运行: %2"_s.arg(sequence.name, *problem));
        return false;
    }
    m_name = sequence.name;
    // Bytes from an earlier run must not satisfy this one's first expect.
    m_arrived.clear();
    m_index = 0;
    m_expecting = false;
    m_running = true;
    ++m_generation;
    run();
    return true;
}

void SequenceRunner::stop()
{
    if (m_running)
        end(End::Stopped);
}

void SequenceRunner::incoming(QByteArrayView bytes)
{
    if (!m_running)
        return;
    // Collected even when no expect is waiting, so a reply that arrives during a wait step can
    // still meet a later expect.
    m_arrived.append(bytes);
    if (m_expecting && expectMet()) {
        // The timeout goes first; left armed, it could fire while another step is current.
        m_clock->cancel();
        m_expecting = false;
        ++m_index;
        run();
    }
}

void SequenceRunner::run()
{
    // Each step is announced before it acts; a slot may stop the sequence.
    const quint64 generation = m_generation;
    while (m_running) {
        if (m_index >= m_steps.size()) {
            end(End::Done);
            return;
        }
        emit stepChanged(m_index);
        // m_running alone is not enough: a slot or the send may stop this sequence and start
        // another, which leaves it true. The generation differs then, and this loop must not
        // advance the new run's index.
        if (generation != m_generation || !runStep(m_steps[m_index]) || generation != m_generation)
            return;
        ++m_index;
    }
}

bool SequenceRunner::runStep(Step &step)
{
    if (std::holds_alternative<SendStep>(step.step)
        || std::holds_alternative<SendEntryStep>(step.step)) {
        try {
            m_send(step.bytes);
        } catch (const std::exception &e) {
            end(End::Failed, u"第%1步: %2"_s.arg(m_index + 1).arg(QString::fromUtf8(e.what())));
            return false;
        }
        // The send callback may have called stop(), in which case there is no next step.
        return m_running;
    }
    if (const auto *wait = std::get_if<WaitStep>(&step.step)) {
        m_clock->arm(milliseconds(wait->ms), [this] {
            // run() returned with m_index still on the wait, so the callback steps past it.
            ++m_index;
            run();
        });
        return false;
    }
    if (const auto *expect = std::get_if<ExpectStep>(&step.step)) {
        // The answer may have come before this step began.
        if (expectMet())
            return true;
        m_expecting = true;
        // A timeout of 0 arms nothing, and the step then waits until a match or stop().
        if (expect->timeoutMs > 0)
            m_clock->arm(milliseconds(expect->timeoutMs), [this] { timedOut(); });
        return false;
    }
    const int count = std::get<RepeatStep>(step.step).count;
    // The steps have already run once on arrival here, so a count of 3 jumps back at passes 1 and
    // 2 and goes on at 3: three runs in all. A count of 0 repeats until the sequence ends.
    if (count != 0 && ++step.passes >= count) {
        step.passes = 0;
        return true;
    }
    // Back to the step after the last repeat, through the event loop, so
    // that a loop of sends alone still lets stop() and arrivals in.
    int first = m_index;
    // With repeats at indexes 1 and 4, the one at 4 walks back to 2 and stops there, because step
    // 1 is a repeat.
    while (first > 0 && !std::holds_alternative<RepeatStep>(m_steps[first - 1].step))
        --first;
    m_clock->arm(milliseconds(0), [this, first] {
        m_index = first;
        run();
    });
    return false;
}

bool SequenceRunner::expectMet()
{
    const Step &step = m_steps[m_index];
    const auto &expect = std::get<ExpectStep>(step.step);
    qsizetype end = -1;
    switch (expect.match) {
    case ExpectStep::Match::Text:
        end = m_arrived.findText(expect.pattern);
        break;
    case ExpectStep::Match::Regex:
        end = m_arrived.findRegex(step.regex);
        break;
    case ExpectStep::Match::Hex:
        end = m_arrived.findBytes(step.hex);
        break;
    }
    if (end < 0)
        return false;
    // Drops what lies before the match's end, so the next expect does not search it again.
    m_arrived.dropBefore(end);
    return true;
}

void SequenceRunner::timedOut()
{
    // Cleared before moving on, or incoming() would call expectMet() on a step that may not be an
    // expect.
    m_expecting = false;
    const auto &expect = std::get<ExpectStep>(m_steps[m_index].step);
    if (expect.stopOnTimeout) {
        end(End::TimedOut,
            u"第%1步: %2 毫秒内没有收到“%3”, 序列已停止!"_s.arg(m_index + 1)
                .arg(expect.timeoutMs)
                .arg(expect.pattern));
        return;
    }
    // Without stopOnTimeout a missing answer is passed over and the next step runs.
    ++m_index;
    run();
}

void SequenceRunner::end(End how, const QString &message)
{
    m_clock->cancel();
    m_running = false;
    ++m_generation;
    m_expecting = false;
    m_arrived.clear();
    for (Step &step : m_steps)
        step.passes = 0;
    // Both signals come after the state is reset, so slots find the runner stopped; -1 means that
    // no step is current.
    emit stepChanged(-1);
    emit finished(how, message);
}
