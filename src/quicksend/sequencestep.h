#pragma once

#include "payload.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

// One step of a sequence, as a line of the quick-send file writes it:
//   send text|hex|decimal "CONTENT" ENDING
//   send entry N
//   wait MS
//   expect text|regex|hex "PATTERN" TIMEOUT_MS stop|continue
//   repeat N
// Inside quotes \" and \\ stand for " and \; any other backslash is itself.
struct SendStep
{
    SendFormat format = SendFormat::Text;
    QString content;
    EntryEnding ending = EntryEnding::CrLf;
    friend bool operator==(const SendStep &, const SendStep &) = default;
};

struct SendEntryStep
{
    int entry = 1; // counted from 1, as the file's groups
    friend bool operator==(const SendEntryStep &, const SendEntryStep &) = default;
};

struct WaitStep
{
    int ms = 0;
    friend bool operator==(const WaitStep &, const WaitStep &) = default;
};

struct ExpectStep
{
    enum class Match { Text, Regex, Hex };
    Match match = Match::Text;
    QString pattern;
    int timeoutMs = 0; // 0: no timeout
    bool stopOnTimeout = true;
    friend bool operator==(const ExpectStep &, const ExpectStep &) = default;
};

// The steps since the last repeat (or the first step), run `count` times in
// all; 0 repeats them until the sequence is stopped.
struct RepeatStep
{
    int count = 0;
    friend bool operator==(const RepeatStep &, const RepeatStep &) = default;
};

using SequenceStep = std::variant<SendStep, SendEntryStep, WaitStep, ExpectStep, RepeatStep>;

namespace SequenceSteps {

// The step of a line, or nullopt with `error` saying why (in Chinese).
std::optional<SequenceStep> parse(QStringView line, QString *error);
// The line that parse() reads back as the same step.
QString text(const SequenceStep &step);

// Quoting as the step lines use it.
QString quoted(QStringView text);
// The text of one quoted string, or nullopt with `error` saying why.
std::optional<QString> unquoted(QStringView text, QString *error);

} // namespace SequenceSteps
