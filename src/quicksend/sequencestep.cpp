/*
 * Reads a line of a sequence into a SequenceStep and writes a step back as a line. parse() has
 * tokens() split the line, goes by the first word, and hands send and expect to their own readers,
 * which check the token count, the keywords and the content before they return a step. A refusal
 * at any level leaves its message in *error and passes nullopt up, so error must point to a
 * string. unquoted() uses the same splitter, and quoted() writes the escapes that the splitter
 * undoes.
 */
#include "sequencestep.h"

#include "send/hextext.h"

#include <QList>
#include <QRegularExpression>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The flag keeps content apart from keywords and numbers once the quotes are gone: a quoted
// "entry" or "5" is only text.
struct Token
{
    QString text;
    bool quoted = false;
};

// Splits at blanks; a quoted token keeps its blanks and loses its escapes.
std::optional<QList<Token>> tokens(QStringView line, QString *error)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        Token token;
        if (line[i] == u'"') {
            token.quoted = true;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] == u'\\' && i + 1 < line.size()
                    && (line[i + 1] == u'"' || line[i + 1] == u'\\')) {
                    token.text += line[++i];
                } else if (line[i] == u'"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    token.text += line[i];
                }
            }
            if (!closed) {
                *error = u"引号没有结束"_s;
                return std::nullopt;
            }
            // Without this, "a"b would pass as two tokens with no blank between them.
            if (i < line.size() && !line[i].isSpace()) {
                *error = u"引号后面要有空格"_s;
                return std::nullopt;
            }
        } else {
            // A quote inside a bare word opens no string: ab"c is one token.
            const qsizetype start = i;
            while (i < line.size() && !line[i].isSpace())
                ++i;
            token.text = line.mid(start, i - start).toString();
        }
        out.append(token);
    }
    // A blank line gives an empty list, not an error, so callers must test for it before they use
    // the first token.
    return out;
}

std::optional<int> number(const Token &token, QString *error)
{
    bool ok = false;
    // A quoted token leaves ok false and is refused. toInt() also clears ok beyond the int range,
    // so 2147483648 gets the same message as a word.
    const int value = token.quoted ? -1 : token.text.toInt(&ok);
    if (!ok || value < 0) {
        *error =
            u"“%1”不是 0 到 %2 之间的整数"_s.arg(token.text).arg(std::numeric_limits<int>::max());
        return std::nullopt;
    }
    return value;
}

// An empty string means that the pattern can be used. Hex that parses to no bytes counts as a
// problem too.
QString hexProblem(const HexText::Result &hex)
{
    if (hex.verdict == HexText::Verdict::NotHex)
        return u"第%1个字符“%2”不是十六进制数字"_s.arg(hex.position).arg(hex.character);
    if (hex.verdict == HexText::Verdict::Unpaired)
        return u"第%1个字符“%2”缺少另一位"_s.arg(hex.position).arg(hex.character);
    return hex.bytes.isEmpty() ? u"没有要等的字节"_s : QString();
}

std::optional<SequenceStep> parseSend(const QList<Token> &t, QString *error)
{
    // This form has three tokens and a literal send has four, so the two cannot be confused.
    if (t.size() == 3 && t[1].text == u"entry" && !t[1].quoted) {
        const auto n = number(t[2], error);
        if (!n)
            return std::nullopt;
        // number() lets 0 through. Whether entry N exists is not checked here, where the list of
        // entries is not known.
        if (*n < 1) {
            *error = u"条目从 1 开始编号"_s;
            return std::nullopt;
        }
        return SendEntryStep { *n };
    }
    // The size tests keep a short line from being read past its end; below, t.size() != 4 comes
    // first to guard t[2] in the same way.
    const auto format = t.size() > 1 ? Payloads::formatFromToken(t[1].text) : std::nullopt;
    const auto ending = t.size() > 3 ? Payloads::endingFromToken(t[3].text) : std::nullopt;
    if (t.size() != 4 || !format || !t[2].quoted || !ending) {
        *error = u"应为 send text|hex|decimal \"内容\" crlf|cr|lf|none 或 send entry N"_s;
        return std::nullopt;
    }
    // A literal is checked as its step is read, so a bad one is refused with its line.
    const Payload payload = Payloads::make(*format, t[2].text, *ending);
    if (!payload.ok()) {
        *error = payload.error;
        return std::nullopt;
    }
    // The bytes made above are dropped: the step keeps the content as typed, which text() needs to
    // write the line.
    return SendStep { *format, t[2].text, *ending };
}

std::optional<SequenceStep> parseExpect(const QList<Token> &t, QString *error)
{
    // The order must be that of ExpectStep::Match, since the index found becomes the enum value:
    // hex at index 2 gives Match::Hex.
    static const QStringView kinds[] = { u"text", u"regex", u"hex" };
    const auto kind = t.size() > 1 ? std::find_if(std::begin(kinds), std::end(kinds),
                                                  [&](QStringView k) { return k == t[1].text; })
                                   : std::end(kinds);
    if (t.size() != 5 || kind == std::end(kinds) || !t[2].quoted
        || (t[4].text != u"stop" && t[4].text != u"continue")) {
        *error = u"应为 expect text|regex|hex \"内容\" 毫秒 stop|continue"_s;
        return std::nullopt;
    }
    // For expect text "OK" 500 stop this holds Text, OK, 0 and true; the 500 replaces the 0 once
    // number() has accepted it.
    ExpectStep step { ExpectStep::Match(kind - std::begin(kinds)), t[2].text, 0,
                      t[4].text == u"stop" };
    const auto timeout = number(t[3], error);
    if (!timeout)
        return std::nullopt;
    step.timeoutMs = *timeout;
    // An empty regular expression is valid and matches anywhere, so the check of its syntax below
    // would not stop it.
    if (step.pattern.isEmpty()) {
        *error = u"要等的内容是空的"_s;
        return std::nullopt;
    }
    if (step.match == ExpectStep::Match::Regex) {
        // Compiled only to check it; the step carries the pattern as text.
        const QRegularExpression re(step.pattern);
        if (!re.isValid()) {
            *error = u"正则表达式有误: %1"_s.arg(re.errorString());
            return std::nullopt;
        }
    } else if (step.match == ExpectStep::Match::Hex) {
        if (const QString problem = hexProblem(HexText::parse(step.pattern)); !problem.isEmpty()) {
            *error = problem;
            return std::nullopt;
        }
    }
    return step;
}

} // namespace

namespace SequenceSteps {

std::optional<SequenceStep> parse(QStringView line, QString *error)
{
    const auto t = tokens(line, error);
    if (!t)
        return std::nullopt;
    // A blank line and a line that begins with a quoted word both leave the verb empty, so neither
    // can match a keyword.
    const QString verb = t->isEmpty() || t->front().quoted ? QString() : t->front().text;
    if (verb == u"send")
        return parseSend(*t, error);
    if (verb == u"expect")
        return parseExpect(*t, error);
    if (verb == u"wait" || verb == u"repeat") {
        if (t->size() != 2) {
            *error = verb == u"wait" ? u"应为 wait 毫秒"_s : u"应为 repeat 次数"_s;
            return std::nullopt;
        }
        const auto n = number(t->at(1), error);
        if (!n)
            return std::nullopt;
        // Both branches name SequenceStep because WaitStep and RepeatStep share no type that the
        // conditional could take.
        return verb == u"wait" ? SequenceStep(WaitStep { *n }) : SequenceStep(RepeatStep { *n });
    }
    *error = verb.isEmpty() ? u"步骤是空的"_s
                            : u"不认识的步骤“%1”, 应为 send、wait、expect 或 repeat"_s.arg(line);
    return std::nullopt;
}

QString quoted(QStringView text)
{
    QString out = u"\""_s;
    for (QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

std::optional<QString> unquoted(QStringView text, QString *error)
{
    const auto t = tokens(text, error);
    if (!t)
        return std::nullopt;
    // Blanks around the string are accepted, but no token, a bare word or a second token is
    // refused.
    if (t->size() != 1 || !t->front().quoted) {
        *error = u"引号后面还有别的内容"_s;
        return std::nullopt;
    }
    return t->front().text;
}

QString text(const SequenceStep &step)
{
    // One overload for each alternative of SequenceStep: a new kind of step does not compile until
    // it has its own here.
    struct
    {
        QString operator()(const SendStep &s) const
        {
            // A single arg() call fills all three places at once, so a %1 within the content stays
            // plain text.
            return u"send %1 %2 %3"_s.arg(Payloads::formatToken(s.format), quoted(s.content),
                                          Payloads::endingToken(s.ending));
        }
        QString operator()(const SendEntryStep &s) const { return u"send entry %1"_s.arg(s.entry); }
        QString operator()(const WaitStep &s) const { return u"wait %1"_s.arg(s.ms); }
        QString operator()(const ExpectStep &s) const
        {
            // Indexed by the enum value, so this too follows the order of ExpectStep::Match.
            static const QString kinds[] = { u"text"_s, u"regex"_s, u"hex"_s };
            return u"expect %1 %2 %3 %4"_s.arg(kinds[int(s.match)], quoted(s.pattern))
                .arg(s.timeoutMs)
                .arg(s.stopOnTimeout ? u"stop"_s : u"continue"_s);
        }
        QString operator()(const RepeatStep &s) const { return u"repeat %1"_s.arg(s.count); }
    } visitor;
    return std::visit(visitor, step);
}

} // namespace SequenceSteps
