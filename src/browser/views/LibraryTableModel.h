#pragma once

// The library table's two-level model: one top row per item, and under an
// item with two or more attachments one child per attachment (primary
// first). setItems() replaces everything in one reset and does no work per
// item: cells, a row's children and the id maps are made when first asked
// for (the maps once per reset, for selection and lookups), so the first
// paint of a large library touches only the visible rows. A new list of the
// same rows (every item and attachment where it was: an edit that changed
// no row's place) is taken without a reset: the rows whose items changed
// are told as changed, and selection, expansion and the id maps stay. (A
// child's internal id is its parent's row, so rows that move or come and
// go need the reset.) Main thread.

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
        HitRole,                      // QString: the full-text hit's page and passage, or empty
    };
    enum Column { TitleColumn, AuthorColumn, DateColumn, ColumnCount };

    explicit LibraryTableModel(QObject *parent = nullptr);

    struct Options
    {
        bool recentlyRead = false;
        QHash<QUuid, int> duplicateGroups; // empty unless the Duplicates collection is shown
        std::optional<QUuid> transcribingItemId;
        // The full-text hit of each item while a full-text search is shown:
        // "p.12: …the passage…", as the command-line tool prints it.
        QHash<QUuid, QString> hits;
    };
    // The rows read the items through the list as they are asked for.
    void setItems(LibraryItemList items, Options options);
    void setItems(const QList<LibraryItem> &items, Options options) { setItems(LibraryItemList(items), std::move(options)); }
    void setTranscribingItemId(std::optional<QUuid> id);

    [[nodiscard]] const RowIndex &rowIndex() const;
    [[nodiscard]] const LibraryItemList &items() const { return m_items; }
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
    // Takes `items` without a reset when it holds the same rows; false
    // when it does not (nothing changed then).
    bool updateInPlace(const LibraryItemList &items, const Options &options);
    // The rows updateInPlace need look at when `items` reads the same
    // positions as the shown list; nothing when every row must be walked.
    [[nodiscard]] std::optional<std::vector<int>> rowsToCompare(const LibraryItemList &items) const;
    // Display order of an item's attachments (made on first use).
    [[nodiscard]] const QList<int> &childOrder(int item) const;

    LibraryItemList m_items;
    mutable std::optional<RowIndex> m_index;
    mutable QHash<int, QList<int>> m_childOrder; // by item position, for the rows asked for
    Options m_options;
    QLocale m_locale;
};

} // namespace vesk
