#pragma once

#include "quicksendentry.h"

#include <QAbstractTableModel>
#include <QList>

// The quick-send entries as a table for the window: a row per entry, in the
// file's order. Edits go through setData() or setEntry(); every change is
// announced, and entriesChanged() follows each, for saving.
class QuickSendModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Content, Format, Ending, Checksum, Key, Repeat, ColumnCount };
    // The entry's own value in a column (a SendFormat, an EntryEnding, a
    // ChecksumKind, a key's text, a period in ms), for editors.
    static constexpr int ValueRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Every change keeps the entries writable to the file: a change that
    // would give a key twice, a line break in a name or content, a negative
    // period, or a "send entry N" step on an entry that is not there or is a
    // sequence is refused (false, nothing changed). Rows that come or go
    // keep such steps on their entries.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    const QList<QuickSendEntry> &entries() const { return m_entries; }
    const QuickSendEntry &entry(int row) const { return m_entries.at(row); }
    bool setEntries(const QList<QuickSendEntry> &entries);
    bool setEntry(int row, const QuickSendEntry &entry);
    bool insertEntry(int row, const QuickSendEntry &entry);
    // The row with this key, or -1.
    int rowForKey(QStringView key) const;

signals:
    void entriesChanged();

private:
    QVariant display(const QuickSendEntry &e, int column) const;
    QVariant value(const QuickSendEntry &e, int column) const;

    QList<QuickSendEntry> m_entries;
};
