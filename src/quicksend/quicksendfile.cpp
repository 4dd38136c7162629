/*
 * Reads and writes the quick-send list as numbered groups of key=value lines. parse() cuts the
 * bytes into lines and feeds them to a Reader, which fills the newest entry and throws a Failure
 * at the first problem; parse() turns that into a message with a line number and no entries.
 * Checks that need the whole list wait for Reader::finish(). write() produces the same form,
 * leaving out a sequence's default values, and load() and save() add the disk access and report
 * trouble as AppError.
 */
#include "quicksendfile.h"

#include "core/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// Carries only the message; parse() catches it and adds the line from Reader::m_line.
struct Failure
{
    QString message;
};

// A value as written, or unquoted when it is quoted whole.
QString unquoted(QStringView value)
{
    // Only a leading quote starts a quoted value, so a quote further in, as in say "hi", is kept
    // as written.
    if (!value.startsWith(u'"'))
        return value.toString();
    QString error;
    const auto text = SequenceSteps::unquoted(value, &error);
    if (!text)
        throw Failure { error };
    return *text;
}

// Quoted where blanks at the ends or a leading quote would be lost.
QString written(const QString &value)
{
    const bool plain = value.isEmpty()
        || (!value.front().isSpace() && !value.back().isSpace() && value.front() != u'"');
    return plain ? value : SequenceSteps::quoted(value);
}

// Passes a recognised value through and turns an unknown one into a Failure that lists the allowed
// words.
template<typename T>
T required(std::optional<T> value, QStringView key, QStringView text, QStringView allowed)
{
    if (!value)
        throw Failure { u"%1 的值“%2”不对, 应为 %3"_s.arg(key, text, allowed) };
    return *value;
}

// Holds the state between lines. The caller sets m_line before each line(), and calls finish()
// once after the last one; until then a step may still name an entry that does not exist.
class Reader
{
public:
    void line(QStringView raw)
    {
        const QStringView text = raw.trimmed();
        // A comment mark counts only at the start of a line; in content=a#b it belongs to the
        // value.
        if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u';'))
            return;
        if (text.startsWith(u'[')) {
            group(text);
            return;
        }
        // The first = splits the line, so content=a=b has the key content and the value a=b.
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            throw Failure { u"这一行既不是 [组] 也不是 键=值"_s };
        if (m_entries.isEmpty())
            throw Failure { u"键值写在第一个组 [1] 之前"_s };
        // Lower-casing comes before the duplicate check, so Name and name in one group clash.
        const QString key = text.left(eq).trimmed().toString().toLower();
        if (!m_keys.insert(key).second)
            throw Failure { u"键“%1”在这个组里已经出现过"_s.arg(key) };
        value(key, unquoted(text.mid(eq + 1).trimmed()));
    }

    void finish()
    {
        // A step may send an entry from a later group, so this waits for the end. m_line goes back
        // to the step's own line, which makes the error point there and not at the end of the
        // file.
        for (const auto &[line, entry] : m_entryRefs) {
            m_line = line;
            if (entry > m_entries.size())
                throw Failure { u"没有第 %1 条"_s.arg(entry) };
            if (m_entries[entry - 1].isSequence())
                throw Failure { u"第 %1 条是序列, 序列里不能发送序列"_s.arg(entry) };
        }
    }

    QList<QuickSendEntry> m_entries;
    // Lines of "send entry N", checked once every group is read.
    QList<std::pair<int, int>> m_entryRefs;
    int m_line = 0;

private:
    void group(QStringView text)
    {
        // The header must match exactly: after two groups only [3] is accepted. Group numbers
        // therefore equal list positions plus one, which is what "send entry N" counts by.
        const QString expected = u"[%1]"_s.arg(m_entries.size() + 1);
        if (text != expected)
            throw Failure { u"组应为 %1: 组从 [1] 起依次编号"_s.arg(expected) };
        m_entries.append(QuickSendEntry {});
        // A key may appear once per group, so the set starts afresh with each.
        m_keys.clear();
    }

    void value(const QString &key, const QString &v)
    {
        QuickSendEntry &e = m_entries.back();
        if (key == u"name") {
            e.name = v;
        } else if (key == u"content") {
            e.content = v;
        } else if (key == u"format") {
            e.format = required(Payloads::formatFromToken(v), key, v, u"text、hex 或 decimal");
        } else if (key == u"ending") {
            e.ending = required(Payloads::endingFromToken(v), key, v, u"crlf、cr、lf 或 none");
        } else if (key == u"checksum") {
            e.checksum = required(Checksum::fromToken(v), key, v,
                                  u"none、sum8、xor8、crc8、crc16-modbus、crc16-ccitt-false、"
                                  "crc16-xmodem、crc32 或 lrc");
        } else if (key == u"order") {
            const bool le = v.compare(u"le", Qt::CaseInsensitive) == 0;
            if (!le && v.compare(u"be", Qt::CaseInsensitive) != 0)
                throw Failure { u"order 的值“%1”不对, 应为 le 或 be"_s.arg(v) };
            e.order = le ? ByteOrder::LowFirst : ByteOrder::HighFirst;
        } else if (key == u"key") {
            keyValue(e, v);
        } else if (key == u"repeat") {
            bool ok = false;
            e.repeatMs = v.toInt(&ok);
            if (!ok || e.repeatMs < 0)
                throw Failure { u"repeat 的值“%1”不对, 应为毫秒数, 0 为不重复"_s.arg(v) };
        } else if (key.startsWith(u"step")) {
            stepValue(e, key, v);
        } else {
            throw Failure { u"不认识的键“%1”"_s.arg(key) };
        }
    }

    void keyValue(QuickSendEntry &e, const QString &v)
    {
        e.key = EntryKeys::canonical(v);
        // An empty value is allowed and means no key; only text that canonical() does not know is
        // an error.
        if (!v.isEmpty() && e.key.isEmpty())
            throw Failure { u"key 的值“%1”不对, 应为 F2 到 F12 或 Ctrl+1 到 Ctrl+9"_s.arg(v) };
        // Looks at the entries before the current one, which is the last in the list, so the later
        // of two equal keys is the one reported.
        for (qsizetype i = 0; !e.key.isEmpty() && i + 1 < m_entries.size(); ++i)
            if (m_entries[i].key == e.key)
                throw Failure { u"按键 %1 已给了第 %2 条"_s.arg(e.key).arg(i + 1) };
    }

    void stepValue(QuickSendEntry &e, const QString &key, const QString &v)
    {
        // With two steps read, only step3 fits; a gap, a repeat or a swapped order is refused.
        const QString expected = u"step%1"_s.arg(e.steps.size() + 1);
        if (key != expected)
            throw Failure { u"键应为 %1: 步骤从 step1 起依次编号"_s.arg(expected) };
        QString error;
        const auto step = SequenceSteps::parse(v, &error);
        if (!step)
            throw Failure { error };
        // A repeat goes back to the step after the previous repeat, so as the first step, or
        // directly after another repeat, it would have nothing to run.
        if (std::holds_alternative<RepeatStep>(*step)
            && (e.steps.isEmpty() || std::holds_alternative<RepeatStep>(e.steps.back())))
            throw Failure { u"repeat 前面没有要重复的步骤"_s };
        if (const auto *ref = std::get_if<SendEntryStep>(&*step))
            m_entryRefs.append({ m_line, ref->entry });
        e.steps.append(*step);
    }

    std::set<QString> m_keys;
};

} // namespace

namespace QuickSendFile {

Parsed parse(QByteArrayView data)
{
    // Skips a UTF-8 byte order mark, which would otherwise stand before the first [ and spoil the
    // group header.
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    Reader reader;
    qsizetype at = 0;
    try {
        while (at < data.size()) {
            // Counted before the line is decoded, so a failure in the first line reports 1.
            ++reader.m_line;
            // Cuts at LF only; the CR of a CR LF file goes when line() trims.
            qsizetype end = data.indexOf('\n', at);
            if (end < 0)
                end = data.size();
            // A new stateless decoder for each line keeps a broken character from affecting the
            // next line, and one cut off at the line's end counts as an error.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(data.sliced(at, end - at));
            if (utf8.hasError())
                throw Failure { u"不是 UTF-8 文本"_s };
            reader.line(text);
            // Without a final LF, end is data.size() and this steps past it, which ends the loop.
            at = end + 1;
        }
    } catch (const Failure &f) {
        // Entries read before the damage are dropped too, so a caller never gets part of a list.
        return { {}, reader.m_line, f.message };
    }
    try {
        reader.finish();
    } catch (const Failure &f) {
        return { {}, reader.m_line, f.message };
    }
    return { reader.m_entries, 0, {} };
}

QByteArray write(const QList<QuickSendEntry> &entries)
{
    QString out;
    const QuickSendEntry defaults;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QuickSendEntry &e = entries[i];
        const auto put = [&](QStringView key, const QString &value) {
            out += key.toString() + u'=' + value + u'\n';
        };
        // A blank line goes before every group but the first.
        out += u"%1[%2]\n"_s.arg(i ? u"\n"_s : QString()).arg(i + 1);
        put(u"name", written(e.name));
        // A sequence writes what differs from the defaults; an entry says it all.
        const bool all = !e.isSequence();
        if (all || e.content != defaults.content)
            put(u"content", written(e.content));
        if (all || e.format != defaults.format)
            put(u"format", Payloads::formatToken(e.format));
        if (all || e.ending != defaults.ending)
            put(u"ending", Payloads::endingToken(e.ending));
        if (all || e.checksum != defaults.checksum)
            put(u"checksum", Checksum::token(e.checksum));
        // An unset order is left out, so after reading it back the entry still follows its
        // checksum's usual order.
        if (e.order)
            put(u"order", *e.order == ByteOrder::LowFirst ? u"le"_s : u"be"_s);
        if (!e.key.isEmpty())
            put(u"key", e.key);
        if (all || e.repeatMs != defaults.repeatMs)
            put(u"repeat", QString::number(e.repeatMs));
        // Numbered from step1 without gaps, as stepValue() demands.
        for (qsizetype s = 0; s < e.steps.size(); ++s)
            put(u"step%1"_s.arg(s + 1), SequenceSteps::text(e.steps[s]));
    }
    return out.toUtf8();
}

QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/kervalo/quicksend.ini"_s;
}

QList<QuickSendEntry> load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(u"无法读取快捷发送文件 %1: %2"_s.arg(QDir::toNativeSeparators(path),
                                                            file.errorString()));
    const Parsed parsed = parse(file.readAll());
    if (!parsed.ok()) {
        const QString where = parsed.line ? u" 第%1行"_s.arg(parsed.line) : QString();
        throw AppError(u"快捷发送文件 %1%2 有误: %3!"_s.arg(QDir::toNativeSeparators(path), where,
                                                            parsed.error));
    }
    return parsed.entries;
}

void save(const QString &path, const QList<QuickSendEntry> &entries)
{
    // QSaveFile does not create missing directories, and on a first save this one may not exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // The order matters: commit() runs only after a good open and write. QSaveFile collects the
    // data in a temporary file until then, so a failure at an earlier step leaves the old file in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(write(entries)) < 0 || !file.commit())
        throw AppError(u"无法保存快捷发送文件 %1: %2"_s.arg(QDir::toNativeSeparators(path),
                                                            file.errorString()));
}

} // namespace QuickSendFile
