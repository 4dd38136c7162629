/*
 * Keeps the entry list behind a table and lets a change through only if the whole resulting list
 * could be saved and read back. Changes are made on a copy, tested with writable(), then moved
 * into m_entries between the signals the views need, with entriesChanged() last. setData()
 * converts one cell and hands the entry to setEntry(). Inserting and removing rows also renumber
 * the steps that send other entries, since those refer to entries by position.
 */
#include "quicksendmodel.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// The file gives each value one line, so the part of a name after an LF would be read back as a
// line of its own.
bool oneLine(const QString &text)
{
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar::LineSeparator)
        && !text.contains(QChar::ParagraphSeparator);
}

// What the file would refuse: a key that is not offered or is taken, a step
// sending an entry that is not there or is itself a sequence.
bool writable(const QList<QuickSendEntry> &entries)
{
    QSet<QString> keys;
    for (const QuickSendEntry &e : entries) {
        // The key must already be in its written form: "Ctrl+1" passes and "ctrl+1" does not.
        // Entries without a key may be many, so they skip the duplicate test.
        if (!e.key.isEmpty() && (EntryKeys::canonical(e.key) != e.key || keys.contains(e.key)))
            return false;
        keys.insert(e.key);
        for (const SequenceStep &step : e.steps) {
            const auto *ref = std::get_if<SendEntryStep>(&step);
            // Entry numbers count from 1, so 0, which renumber() sets for a removed target, fails
            // here.
            if (ref
                && (ref->entry < 1 || ref->entry > entries.size()
                    || entries[ref->entry - 1].isSequence()))
                return false;
        }
    }
    return true;
}

// Keeps "send entry N" on its entry when rows come or go at `row`: entries
// past the `gone` ones move by `by`; a step on a gone one points nowhere.
void renumber(QList<QuickSendEntry> &entries, int row, int gone, int by)
{
    // Works on the numbers as they were before the change, whether or not the rows themselves have
    // moved yet.
    for (QuickSendEntry &e : entries) {
        for (SequenceStep &step : e.steps) {
            auto *ref = std::get_if<SendEntryStep>(&step);
            if (!ref || ref->entry - 1 < row)
                continue;
            // Inserting at row 2 (gone 0, by 1) turns a step on entry 3 into 4 and leaves one on
            // entry 2. Removing two rows from row 1 (gone 2, by -2) turns entries 2 and 3 into 0
            // and entry 5 into 3.
            ref->entry = ref->entry - 1 < row + gone ? 0 : ref->entry + by;
        }
    }
}

QString orderTitle(ByteOrder order)
{
    return order == ByteOrder::LowFirst ? u"低字节在前"_s : u"高字节在前"_s;
}

} // namespace

int QuickSendModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invalid root index has rows, and a cell has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int QuickSendModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuickSendModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QString titles[ColumnCount] = { u"名称"_s, u"内容"_s, u"格式"_s,     u"行尾"_s,
                                                 u"校验"_s, u"按键"_s, u"重复 (ms)"_s };
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1, the same number a step uses to send the entry.
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < ColumnCount ? titles[section] : QVariant();
}

Qt::ItemFlags QuickSendModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A sequence's steps are edited as a whole, not in the content cell.
    const bool stepsShown = m_entries[index.row()].isSequence() && index.column() != Name
        && index.column() != Key && index.column() != Repeat;
    // Name, key and repeat belong to a sequence as much as to a plain entry, so those cells stay
    // editable for both.
    return stepsShown ? f : f | Qt::ItemIsEditable;
}

QVariant QuickSendModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QuickSendEntry &e = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return display(e, index.column());
    case Qt::EditRole:
    case ValueRole:
        return value(e, index.column());
    case Qt::ToolTipRole:
        // Shows the bytes as they would go out, checksum and ending included: the text A with CR
        // LF and no checksum reads 41 0D 0A. Content that cannot be encoded shows its error
        // instead.
        if (index.column() == Content && !e.isSequence()) {
            const Payload p = e.payload();
            return p.ok() ? QString::fromLatin1(p.bytes().toHex(' ').toUpper()) : p.error;
        }
        return {};
    default:
        return {};
    }
}

QVariant QuickSendModel::display(const QuickSendEntry &e, int column) const
{
    if (e.isSequence() && (column == Format || column == Ending || column == Checksum))
        return QString();
    switch (column) {
    case Name:
        return e.name;
    case Content:
        return e.isSequence() ? u"序列, %1 步"_s.arg(e.steps.size()) : e.content;
    case Format:
        return Payloads::formatTitle(e.format);
    case Ending:
        return Payloads::endingTitle(e.ending);
    case Checksum:
        // One byte has no order, so the order is named only for the wider kinds.
        return Checksum::width(e.checksum) > 1
            ? u"%1, %2"_s.arg(Checksum::title(e.checksum), orderTitle(e.byteOrder()))
            : Checksum::title(e.checksum);
    case Key:
        return e.key;
    case Repeat:
        // No repeat shows as an empty cell, while value() still gives editors the 0.
        return e.repeatMs ? QVariant(e.repeatMs) : QVariant(QString());
    default:
        return {};
    }
}

// Enums leave as plain ints, the form in which setData() takes them back.
QVariant QuickSendModel::value(const QuickSendEntry &e, int column) const
{
    switch (column) {
    case Name:
        return e.name;
    case Content:
        return e.content;
    case Format:
        return int(e.format);
    case Ending:
        return int(e.ending);
    case Checksum:
        return int(e.checksum);
    case Key:
        return e.key;
    case Repeat:
        return e.repeatMs;
    default:
        return {};
    }
}

bool QuickSendModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != ValueRole)
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // A copy takes the edit, so a value that fails its check leaves the model untouched.
    QuickSendEntry e = m_entries[index.row()];
    bool ok = true;
    switch (index.column()) {
    case Name:
        e.name = value.toString();
        ok = oneLine(e.name);
        break;
    case Content:
        e.content = value.toString();
        ok = oneLine(e.content);
        break;
    case Format:
        e.format = SendFormat(value.toInt(&ok));
        // The upper bound relies on Hex being the last format; one added after it would be refused
        // here.
        ok = ok && int(e.format) >= 0 && int(e.format) <= int(SendFormat::Hex);
        break;
    case Ending:
        e.ending = EntryEnding(value.toInt(&ok));
        ok = ok && int(e.ending) >= 0 && int(e.ending) <= int(EntryEnding::None);
        break;
    case Checksum: {
        const int kind = value.toInt(&ok);
        ok = ok && kind >= 0 && kind < int(Checksum::kinds().size());
        // A new kind comes with its own usual order.
        if (ok && ChecksumKind(kind) != e.checksum)
            e.order.reset();
        // Assigned after the comparison above, which needs the old kind.
        e.checksum = ChecksumKind(kind);
        break;
    }
    case Key:
        e.key = EntryKeys::canonical(value.toString());
        // Either both are empty or neither is: blank input clears the key, while an unknown key
        // turns non-empty text into an empty result and is refused.
        ok = e.key.isEmpty() == value.toString().trimmed().isEmpty();
        break;
    case Repeat:
        e.repeatMs = value.toInt(&ok);
        ok = ok && e.repeatMs >= 0;
        break;
    default:
        ok = false;
    }
    return ok && setEntry(index.row(), e);
}

bool QuickSendModel::setEntry(int row, const QuickSendEntry &entry)
{
    if (row < 0 || row >= m_entries.size())
        return false;
    // An edit that changes nothing succeeds without signals, so it sets off no save.
    if (m_entries[row] == entry)
        return true;
    QList<QuickSendEntry> next = m_entries;
    next[row] = entry;
    // The whole list is tested, not just this entry: giving it steps makes it a sequence, which
    // breaks another entry's step that sends it.
    if (!writable(next))
        return false;
    m_entries = std::move(next);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit entriesChanged();
    return true;
}

bool QuickSendModel::insertEntry(int row, const QuickSendEntry &entry)
{
    if (row < 0 || row > m_entries.size())
        return false;
    QList<QuickSendEntry> next = m_entries;
    // Done before the insert, so the new entry's own steps are not shifted. They must already
    // count it as present: inserted at row 0, a step on the former first entry says 2.
    renumber(next, row, 0, 1);
    next.insert(row, entry);
    // Tested before beginInsertRows(), because a change once announced to the views has to be
    // completed.
    if (!writable(next))
        return false;
    beginInsertRows({}, row, row);
    m_entries = std::move(next);
    endInsertRows();
    emit entriesChanged();
    return true;
}

bool QuickSendModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_entries.size())
        return false;
    QList<QuickSendEntry> next = m_entries;
    next.remove(row, count);
    // The removed entries are gone by now, so their own steps do not matter. A remaining step on
    // one of them becomes 0, and the removal is then refused.
    renumber(next, row, count, -count);
    if (!writable(next))
        return false;
    beginRemoveRows({}, row, row + count - 1);
    m_entries = std::move(next);
    endRemoveRows();
    emit entriesChanged();
    return true;
}

bool QuickSendModel::setEntries(const QList<QuickSendEntry> &entries)
{
    if (!writable(entries))
        return false;
    beginResetModel();
    m_entries = entries;
    endResetModel();
    emit entriesChanged();
    return true;
}

int QuickSendModel::rowForKey(QStringView key) const
{
    // An unknown key gives an empty k; without the test in the loop it would match the first entry
    // that has no key.
    const QString k = EntryKeys::canonical(key);
    for (qsizetype i = 0; !k.isEmpty() && i < m_entries.size(); ++i)
        if (m_entries[i].key == k)
            return int(i);
    return -1;
}
