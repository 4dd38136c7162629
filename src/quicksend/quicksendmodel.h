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
    // Refuses a key another entry has, a line break in a name or content,
    // and a negative period.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    const QList<QuickSendEntry> &entries() const { return m_entries; }
    const QuickSendEntry &entry(int row) const { return m_entries.at(row); }
    void setEntries(const QList<QuickSendEntry> &entries);
    // False (and nothing changed) for a key another row has.
    bool setEntry(int row, const QuickSendEntry &entry);
    bool insertEntry(int row, const QuickSendEntry &entry);
    // The row with this key, or -1.
    int rowForKey(QStringView key) const;

signals:
    void entriesChanged();

private:
    QVariant display(const QuickSendEntry &e, int column) const;
    QVariant value(const QuickSendEntry &e, int column) const;
    bool keyFree(const QString &key, int row) const;

    QList<QuickSendEntry> m_entries;
};
