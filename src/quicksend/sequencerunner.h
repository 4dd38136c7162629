#pragma once

#include "arrivedtext.h"
#include "quicksendentry.h"
#include "sequenceclock.h"

#include <QObject>
#include <QRegularExpression>

#include <functional>
#include <memory>

// Runs one sequence at a time: its sends go out through the callable it was
// given, its waits for text see what incoming() is handed (a copy: the
// receive area keeps every byte), and each step is announced as it begins.
class SequenceRunner : public QObject
{
    Q_OBJECT

public:
    using Send = std::function<void(const QByteArray &)>;

    enum class End {
        Done, // every step ran
        Stopped, // stop() was called
        TimedOut, // a wait for text ran out and was told to stop
        Failed, // a send failed
    };
    Q_ENUM(End)

    // Without a clock the runner keeps the event loop's.
    explicit SequenceRunner(Send send, std::unique_ptr<SequenceClock> clock = nullptr,
                            QObject *parent = nullptr);
    ~SequenceRunner() override;

    // Runs the steps of `sequence`; `entries` are what "send entry N" names.
    // Refuses (and says why) while another runs or when a send's content
    // cannot be made, before anything is sent.
    bool start(const QuickSendEntry &sequence, const QList<QuickSendEntry> &entries);
    void stop();
    void incoming(QByteArrayView bytes);

    bool isRunning() const { return m_running; }
    // The step under way, counted from 0; -1 while none runs.
    int currentStep() const { return m_running ? m_index : -1; }
    QString name() const { return m_name; }

signals:
    void stepChanged(int step);
    void finished(SequenceRunner::End end, const QString &message);
    void refused(const QString &message);

private:
    struct Step
    {
        SequenceStep step;
        QByteArray bytes; // of a send, made at the start
        QRegularExpression regex; // of an expect with a regular expression
        QByteArray hex; // of an expect of hex bytes
        int passes = 0; // of a repeat
    };

    std::optional<QString> prepare(const QuickSendEntry &sequence,
                                   const QList<QuickSendEntry> &entries);
    void run();
    bool runStep(Step &step); // false: the sequence waits
    bool expectMet();
    void timedOut();
    void end(End how, const QString &message = {});

    Send m_send;
    std::unique_ptr<SequenceClock> m_clock;
    QList<Step> m_steps;
    ArrivedText m_arrived;
    QString m_name;
    int m_index = 0;
    // Moves on at every start and end, so a run begun from a slot is not
    // continued by the one it replaced.
    quint64 m_generation = 0;
    bool m_running = false;
    bool m_expecting = false;
};
