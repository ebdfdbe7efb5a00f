#pragma once

// The right pane while the system Duplicates collection is selected: a
// header with the number of duplicate sets, then the set of the item
// selected in the table (one row per item to pick the keeper, a comparison
// of six fields, Skip and Merge), or a hint, or "No Duplicates".
//
// Inputs are re-read on every store revision and selection change; the one
// state of its own is the keeper the user clicked, cleared whenever the
// shown set changes (another set, or the same set with other members).
//
// Main thread; Merge is a synchronous store write.

#include "library/model/LibraryItem.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class LibraryWindowLink;
class LibraryStore;

class DuplicatesMergeView final : public QWidget
{
    Q_OBJECT
public:
    enum class Content { emptyState, hint, group };

    explicit DuplicatesMergeView(LibraryWindowLink *appState, QWidget *parent = nullptr);

    [[nodiscard]] Content content() const { return m_content; }
    [[nodiscard]] QString headerCountText() const;
    // The shown set, earliest added first; empty unless a set is shown.
    [[nodiscard]] const QList<LibraryItem> &shownSet() const { return m_sorted; }
    [[nodiscard]] std::optional<QUuid> keeperId() const { return m_keeperId; }
    [[nodiscard]] QUuid effectiveKeeper() const;
    // A click on an item's row.
    void chooseKeeper(const QUuid &id);
    void skipGroup();
    void mergeGroup();
    [[nodiscard]] QPushButton *mergeButton() const { return m_merge; }
    [[nodiscard]] QPushButton *skipButton() const { return m_skip; }
    // Rows by item id, in the order shown.
    [[nodiscard]] QList<QWidget *> itemRows() const { return m_rows; }
    // Comparison cells: [row][item], and whether a row's values agree.
    [[nodiscard]] QList<QList<QLabel *>> comparisonCells() const { return m_cells; }

    void sync();

private:
    [[nodiscard]] LibraryStore *store() const;
    void rebuild();

    QPointer<LibraryWindowLink> m_appState;
    Content m_content = Content::emptyState;
    QList<LibraryItem> m_sorted;
    QList<QUuid> m_shownIds; // the identity of the shown set, to tell when it changes
    std::optional<QUuid> m_keeperId;
    QLabel *m_count = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPushButton *m_merge = nullptr;
    QPushButton *m_skip = nullptr;
    QList<QWidget *> m_rows;
    QList<QList<QLabel *>> m_cells;
};

} // namespace vesk
