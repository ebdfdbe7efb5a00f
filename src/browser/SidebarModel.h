#pragma once

// The library sidebar's pure rules: which system rows show, name order of
// collections, the row and area menus, move targets, rename trimming,
// duplicate merge plans, the ids handed to the index and the editors' save
// rules. Views read these on every rebuild; nothing here keeps state but
// IndexRuns, which only remembers which collections are being indexed.

#include "browser/TagNode.h"
#include "library/model/FilterRuleSet.h"
#include "library/model/LibraryItem.h"
#include "library/model/LibraryItemList.h"
#include "library/model/PDFCollection.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk::sidebar {

// System rows: the smart system collections by sortOrder (stable), without
// hidden ids and never Quiz Cards.
[[nodiscard]] QList<PDFCollection> shownSystemCollections(QList<PDFCollection> smartSystem, const QSet<QUuid> &hidden);

// Stable, case-insensitive, locale-aware, digits as text.
[[nodiscard]] QList<PDFCollection> sortedByName(QList<PDFCollection> collections);
// Stable by ascending sortOrder (the parent picker's order).
[[nodiscard]] QList<PDFCollection> sortedBySortOrder(QList<PDFCollection> collections);

// The icon a collection row shows: "folder" reads as "folder.fill".
[[nodiscard]] QString collectionRowIcon(const QString &icon);

enum class MenuCommand {
    none,
    editSmartCollection,
    rename,
    newSubcollection,
    moveToRoot,
    moveTo,           // target = the new parent
    removeDuplicates,
    indexAllContent,
    deleteCollection, // asks first
    mergeAllDuplicates,
    emptyBin,         // asks first
    changeColor,      // hex = the palette entry
    deleteTag,
    newCollection,
    newSmartCollection,
    importFolder,
    newTag,
    showCollections,
};

struct MenuItem
{
    QString label;
    QString symbol;
    MenuCommand command = MenuCommand::none;
    bool destructive = false;
    bool enabled = true;
    bool isDivider = false;
    QString tintHex;
    std::optional<PDFCollection> target;
    QString hex;
    QList<MenuItem> children; // a submenu when not empty or when isSubmenu
    bool isSubmenu = false;

    [[nodiscard]] static MenuItem divider()
    {
        MenuItem m;
        m.isDivider = true;
        return m;
    }
};

// A user collection's row menu; entries whose condition fails are left out.
[[nodiscard]] QList<MenuItem> collectionMenu(const PDFCollection &collection, bool hasIndexService,
                                             const QList<PDFCollection> &topLevel);
// "Move to..." targets: top-level collections in the store's order, minus
// the collection itself.
[[nodiscard]] QList<PDFCollection> moveTargets(const PDFCollection &collection, const QList<PDFCollection> &topLevel);
// Duplicates and Bin carry one entry each; other system rows none.
[[nodiscard]] QList<MenuItem> systemCollectionMenu(const PDFCollection &collection, bool hasDuplicateGroups,
                                                   bool binHasItems);
// Empty for a path node.
[[nodiscard]] QList<MenuItem> tagMenu(const TagNode &node);
[[nodiscard]] QList<MenuItem> collectionsAreaMenu();
[[nodiscard]] QList<MenuItem> tagsAreaMenu();

// Spaces and tabs off both ends (newlines stay); nothing when blank.
[[nodiscard]] std::optional<QString> trimmedName(const QString &text);

// The delete confirmation's title: Delete "<name>"?
[[nodiscard]] QString deleteCollectionTitle(const PDFCollection &collection);

// Items explicitly in the collection, in the given order.
[[nodiscard]] QList<LibraryItem> directMembers(const LibraryItemList &items, const QUuid &collectionId);
// Ids as upper-case UUID text, in order.
[[nodiscard]] QStringList memberIdTexts(const QList<LibraryItem> &members);

struct MergeStep
{
    LibraryItem kept;
    QList<LibraryItem> others;
};
// Each non-empty group sorted by dateAdded (stable); the earliest is kept.
[[nodiscard]] QList<MergeStep> mergePlan(const QList<QList<LibraryItem>> &groups);

// Depth first over the tree, each collection before its subcollections.
[[nodiscard]] std::optional<PDFCollection> findCollection(const QList<PDFCollection> &roots, const QUuid &id);

// The smart editor's rules as saved: conditions with an empty value are
// dropped, blanks are kept as typed.
[[nodiscard]] FilterRuleSet savedRules(const FilterRuleSet &edited);
// The operators a condition row offers for a field.
[[nodiscard]] QList<FilterOperator> operatorsFor(FilterField field);
// A fresh condition row: title contains "".
[[nodiscard]] FilterCondition defaultCondition();

// Which collections are being indexed; a second start for one that runs is
// refused.
class IndexRuns final
{
public:
    [[nodiscard]] bool start(const QUuid &collectionId);
    void finish(const QUuid &collectionId);
    [[nodiscard]] bool isRunning(const QUuid &collectionId) const { return m_running.contains(collectionId); }

private:
    QSet<QUuid> m_running;
};

} // namespace vesk::sidebar
