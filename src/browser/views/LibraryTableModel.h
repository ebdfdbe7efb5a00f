#pragma once

// The library table's two-level model: one top row per item, and under an
// item with two or more attachments one child per attachment (primary
// first). setItems() replaces everything in one reset; cells are made on
// demand from the held items, never stored, so a paint touches only the
// visible rows. Main thread.

#include "browser/LibraryRows.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QLocale>

#include <optional>
#include <vector>

namespace vesk {

class LibraryTableModel final : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1, // QUuid
        KindRole,                     // LibraryRow::Kind as int
        SymbolRole,                   // QString symbol name
        StatusMarkRole,               // 0 none, 1 progress, 2 failed, 3 transcribed
        DuplicateGroupRole,           // int, -1 none
    };
    enum Column { TitleColumn, AuthorColumn, DateColumn, ColumnCount };

    explicit LibraryTableModel(QObject *parent = nullptr);

    struct Options
    {
        bool recentlyRead = false;
        QHash<QUuid, int> duplicateGroups; // empty unless the Duplicates collection is shown
        std::optional<QUuid> transcribingItemId;
    };
    void setItems(const QList<LibraryItem> &items, Options options);
    void setTranscribingItemId(std::optional<QUuid> id);

    [[nodiscard]] const RowIndex &rowIndex() const { return m_index; }
    [[nodiscard]] const std::vector<LibraryRowGroup> &groups() const { return m_groups; }
    // The model index of an item row, or of an attachment row; invalid for
    // an id not listed.
    [[nodiscard]] QModelIndex indexOfRowId(const QUuid &id, int column = 0) const;
    [[nodiscard]] std::optional<LibraryRow> rowAt(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    RowIndex m_index;
    std::vector<LibraryRowGroup> m_groups;
    Options m_options;
    QLocale m_locale;
};

} // namespace vesk
