// The system-collection lists, the filter, search and sort steps, and the
// item list for each kind of selection.

#include "StoreTestSupport.h"

#include "library/model/ItemOrdering.h"

#include <QSignalSpy>

namespace vesk::test {
namespace {

using SearchResult = LibraryStore::SearchResult;

// Keeps the order of the list, so comparing the result with an expected list checks the order as
// well as which items are present. Two items with the same title can't be told apart this way;
// tests that need that compare keys holding the id.
QStringList titles(const QList<LibraryItem> &items)
{
    QStringList out;
    for (const LibraryItem &item : items)
        out << item.title;
    return out;
}

// Adds one helper to the store fixture: feeding the store full-text results without running a
// search. The type, smart-collection, sort and kept-list fixtures below all build on it.
class StoreListTest : public StoreFixture
{
protected:
    // Builds the two things the store takes for a full-text search: a map from item id to result,
    // and a list of ids. The list repeats the caller's order and is not sorted by score, so
    // passing {a 1.0, b 3.0} hands over the order a, b although b scores higher. An id passed
    // twice would keep just its last score in the map but appear twice in the list.
    void fullTextResults(const QList<std::pair<QString, double>> &ranked)
    {
        QHash<QUuid, SearchResult> map;
        QList<QUuid> order;
        for (const auto &[id, score] : ranked) {
            SearchResult r;
            r.itemId = id;
            r.score = score;
            map.insert(QUuid::fromString(id), r);
            order << QUuid::fromString(id);
        }
        store().setFullTextSearchResults(map);
        store().setFullTextSearchOrder(order);
    }
};

TEST_F(StoreListTest, TheReadingListHoldsItemsInNoUserCollection)
{
    const AddedItem loose = addItem({.title = QStringLiteral("loose")});
    // Carries an explicit date so that it sorts ahead of the undated loose item in the expected
    // newest-first list.
    const AddedItem systemOnly = addItem({.title = QStringLiteral("system only"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z")});
    const AddedItem filed = addItem({.title = QStringLiteral("filed")});
    const QString folder = addCollection(QStringLiteral("Folder"));
    // Membership of a system collection is not filing: the item must stay in the Reading List.
    // Just the row for the user's Folder takes an item out.
    addMembership(systemOnly.id, CatalogDatabase::uuidText(PDFCollection::allItemsId));
    addMembership(filed.id, folder);
    // No collection is selected in this test, so what is listed is the store's starting selection,
    // expected to be the Reading List.
    LibraryStore &s = store();
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("system only"), QStringLiteral("loose")}));
    addMembership(loose.id, folder);
    // The membership row was written straight to the catalogue, behind the store's back. The list
    // already read above is kept between reads, so it has to be dropped before loose can be seen
    // to leave.
    s.invalidateCaches();
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("system only")});
}

// One filter setting and the titles it must leave. The expected titles are in newest-first order,
// the order in which the test body dates its four items.
struct TypeCase
{
    const char *name;
    QSet<QString> types;
    QStringList expected;
};

class TypeFilterTest : public StoreListTest, public ::testing::WithParamInterface<TypeCase>
{
};

// The same four items serve each case. Their dates run from 4 January down to 1 January in the
// order they are added, so the unfiltered list is pdf, web, bare, md, and a filter can just remove
// entries from it.
TEST_P(TypeFilterTest, TheTypeOfThePrimaryAttachmentDecidesAndNoAttachmentCountsAsPDF)
{
    addItem({.title = QStringLiteral("pdf"), .createdAt = QStringLiteral("2026-01-04T00:00:00.000Z")});
    // The PDF is the first attachment but is marked as not primary, so the HTML page decides. The
    // item must appear under html and be absent from the Pdf case; going by the first attachment
    // would get both wrong.
    addItem({.title = QStringLiteral("web"),
             .createdAt = QStringLiteral("2026-01-03T00:00:00.000Z"),
             .attachments = {NewAttachment{.fileName = QStringLiteral("a.pdf"), .isPrimary = false},
                             NewAttachment{.fileName = QStringLiteral("p.html"), .contentType = QStringLiteral("html")}}});
    // The empty list is given explicitly, to make an item with no attachment at all. It is
    // expected under pdf, beside the item that was added without naming its attachments.
    addItem({.title = QStringLiteral("bare"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z"), .attachments = {}});
    addItem({.title = QStringLiteral("md"),
             .createdAt = QStringLiteral("2026-01-01T00:00:00.000Z"),
             .attachments = {NewAttachment{.fileName = QStringLiteral("n.md"), .contentType = QStringLiteral("markdown")}}});
    LibraryStore &s = store();
    s.setSelectedCollectionId(PDFCollection::allItemsId);
    // An empty set means no type filter, not a filter that nothing passes: the None case expects
    // all four items.
    s.setSelectedTypes(GetParam().types);
    EXPECT_EQ(titles(s.filteredItems()), GetParam().expected);
}

// Several types in one set are alternatives: html with markdown keeps web and md, still in date
// order. The last argument turns the case name into the test's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeFilterTest,
    ::testing::Values(TypeCase{"Pdf", {QStringLiteral("pdf")}, {QStringLiteral("pdf"), QStringLiteral("bare")}},
                      TypeCase{"HtmlAndMarkdown",
                               {QStringLiteral("html"), QStringLiteral("markdown")},
                               {QStringLiteral("web"), QStringLiteral("md")}},
                      TypeCase{"None", {}, {QStringLiteral("pdf"), QStringLiteral("web"), QStringLiteral("bare"), QStringLiteral("md")}}),
    [](const auto &info) { return std::string(info.param.name); });

// Within one filter a single matching option is enough, while the two filters must both pass. Tags
// ml or bio give a and b; adding the status reading leaves b, the one item that has a wanted tag
// and that status.
TEST_F(StoreListTest, TagAndStatusFiltersLookAtEveryOptionAndMustBothPass)
{
    const QString ml = addOption(PropertyDefinition::tagsId, QStringLiteral("ml"), 0);
    const QString bio = addOption(PropertyDefinition::tagsId, QStringLiteral("bio"), 1);
    const AddedItem a = addItem({.title = QStringLiteral("a"), .createdAt = QStringLiteral("2026-01-03T00:00:00.000Z")});
    const AddedItem b = addItem({.title = QStringLiteral("b"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z")});
    const AddedItem c = addItem({.title = QStringLiteral("c"), .createdAt = QStringLiteral("2026-01-01T00:00:00.000Z")});
    addValue(a.id, PropertyDefinition::tagsId, ml);
    addValue(b.id, PropertyDefinition::tagsId, bio);
    addValue(b.id, PropertyDefinition::statusId, CatalogDatabase::uuidText(PropertyOption::readingId));
    addValue(c.id, PropertyDefinition::statusId, CatalogDatabase::uuidText(PropertyOption::finishedId));
    LibraryStore &s = store();
    // With no collection selected the whole library is listed, so none of the items needs a
    // membership for this test.
    s.setSelectedCollectionId(std::nullopt);
    s.setSelectedTagOptionIds({QUuid::fromString(ml), QUuid::fromString(bio)});
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    s.setSelectedStatusOptionIds({PropertyOption::readingId});
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("b")});
    // A Status option in the tag set is matched like a tag.
    s.setSelectedStatusOptionIds({});
    s.setSelectedTagOptionIds({PropertyOption::finishedId});
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("c")});
}

// Each of the first three items can match in one place only: the title of the first, the author of
// the second, the primary file name of the third. The letters differ in case from the search text
// in each, as in LEarning, Lea and ALEA.
TEST_F(StoreListTest, TitleSearchMatchesTitleAuthorOrPrimaryFileNameCaselessly)
{
    addItem({.title = QStringLiteral("Deep LEarning"), .createdAt = QStringLiteral("2026-01-03T00:00:00.000Z")});
    addItem({.title = QStringLiteral("x"), .author = QStringLiteral("Lea Smith"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z")});
    addItem({.title = QStringLiteral("y"), .attachments = {NewAttachment{.fileName = QStringLiteral("ALEA.pdf")}}});
    // The item that must not match. It relies on the fixture's default author and file name not
    // containing le; changing those defaults could make it appear here.
    addItem({.title = QStringLiteral("z")});
    LibraryStore &s = store();
    s.setSelectedCollectionId(std::nullopt);
    s.setSearchText(QStringLiteral("le"));
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("Deep LEarning"), QStringLiteral("x"), QStringLiteral("y")}));
}

// Full-text mode has two states. Until results arrive, the search text is not applied to titles
// and all three items stay. Once they arrive, items without a result go and the rest follow their
// scores, highest first.
TEST_F(StoreListTest, FullTextModeNarrowsToResultsInScoreOrderAndSkipsTheSort)
{
    const AddedItem a = addItem({.title = QStringLiteral("a"), .createdAt = QStringLiteral("2026-01-03T00:00:00.000Z")});
    const AddedItem b = addItem({.title = QStringLiteral("b"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z")});
    addItem({.title = QStringLiteral("c"), .createdAt = QStringLiteral("2026-01-01T00:00:00.000Z")});
    LibraryStore &s = store();
    s.setSelectedCollectionId(std::nullopt);
    s.setFullTextSearchActive(true);
    // No title contains this text, so a title search would give an empty list. Getting all three
    // items shows that the text is not matched against titles in this mode.
    s.setSearchText(QStringLiteral("anything"));
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}))
        << "before any results the list is neither narrowed nor sorted";
    s.setSortAscending(true);
    // The result for b scores 3.0 against 1.0 for a, so b comes first although a is first in the
    // order handed over. Item c has no result and drops out.
    fullTextResults({{a.id, 1.0}, {b.id, 3.0}});
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // The Bin keeps its deletion order in full-text mode.
}

TEST_F(StoreListTest, RecentlyReadIsOrderedByDateOpenedNewestFirstWhateverTheChosenOrder)
{
    // The dates are counted back from the current time, so the two items are always one and three
    // days old, whenever the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    addItem({.title = QStringLiteral("older"), .lastOpenedAt = CatalogDatabase::formatDate(now.addDays(-3))});
    addItem({.title = QStringLiteral("recent"), .lastOpenedAt = CatalogDatabase::formatDate(now.addDays(-1))});
    // Never opened, so it has no date to be ordered by and must be left out of the list instead of
    // coming last.
    addItem({.title = QStringLiteral("never")});
    LibraryStore &s = store();
    s.setSelectedCollectionId(PDFCollection::recentlyReadId);
    // Title order, ascending, would put older before recent. The expected list is the reverse, so
    // it can only come from the date opened.
    s.setCurrentSort(LibrarySortOrder::title);
    s.setSortAscending(true);
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("recent"), QStringLiteral("older")}));
}

// Item a has two usable cards and must be listed once. Item b has only a suspended card and t is
// in the Bin, so neither may appear.
TEST_F(StoreListTest, QuizCardsListItemsWithUnsuspendedCardsInCachedOrderIgnoringSearch)
{
    const AddedItem a = addItem({.title = QStringLiteral("a")});
    const AddedItem b = addItem({.title = QStringLiteral("b")});
    const AddedItem trashed = addItem({.title = QStringLiteral("t"), .deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
    addQuizCard(a.id);
    addQuizCard(a.id);
    // The second argument marks the card as suspended.
    addQuizCard(b.id, true);
    addQuizCard(trashed.id);
    LibraryStore &s = store();
    s.setSelectedCollectionId(PDFCollection::quizCardsId);
    // No title here contains zzz, so a list that applied the search would be empty.
    s.setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("a")});
}

TEST_F(StoreListTest, TheBinListsDeletedItemsNewestDeletionFirstAndOnlySearchNarrowsIt)
{
    addItem({.title = QStringLiteral("old bin"), .deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
    addItem({.title = QStringLiteral("new bin"), .deletedAt = QStringLiteral("2026-03-01T00:00:00.000Z")});
    addItem({.title = QStringLiteral("live bin")});
    LibraryStore &s = store();
    s.setSelectedCollectionId(PDFCollection::binId);
    s.setSortAscending(true);
    s.setCurrentSort(LibrarySortOrder::title);
    // Neither binned item is an HTML page, so the type filter would empty the list if the Bin
    // obeyed it.
    s.setSelectedTypes({QStringLiteral("html")});
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("new bin"), QStringLiteral("old bin")}));
    // Search does apply in the Bin. It narrows the deleted items only: live bin was never deleted
    // and must not show in either list.
    s.setSearchText(QStringLiteral("old"));
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("old bin")});
}

// Titles that differ in case, in repeated spaces or in a closing exclamation mark fall into one
// group. Groups come in title order and members by date added: the apple pair is listed as 2 then
// 4 January, the zebra pair as 1 then 5 January. The zebra group holds the oldest item of all and
// still comes second, so dates count only inside a group.
TEST_F(StoreListTest, DuplicatesAreGroupedByNormalisedTitleWithMembersOldestFirst)
{
    addItem({.title = QStringLiteral("Zebra Studies"), .createdAt = QStringLiteral("2026-01-05T00:00:00.000Z")});
    addItem({.title = QStringLiteral("zebra  studies"), .createdAt = QStringLiteral("2026-01-01T00:00:00.000Z")});
    addItem({.title = QStringLiteral("Apple Trees"), .createdAt = QStringLiteral("2026-01-04T00:00:00.000Z")});
    addItem({.title = QStringLiteral("Apple trees!"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z")});
    // A title that occurs once forms no group. It must be missing both from the list and from the
    // group map, which is why the map is expected to hold four ids.
    addItem({.title = QStringLiteral("Unique")});
    LibraryStore &s = store();
    s.setSelectedCollectionId(PDFCollection::duplicatesId);
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("Apple trees!"), QStringLiteral("Apple Trees"),
                                                      QStringLiteral("zebra  studies"), QStringLiteral("Zebra Studies")}));
    const QHash<QUuid, int> groups = s.duplicateGroupIndexByItemId();
    EXPECT_EQ(groups.size(), 4);
    // Checks that the four items share two group numbers without fixing which numbers they are, so
    // the numbering may change freely.
    EXPECT_EQ(QSet<int>(groups.cbegin(), groups.cend()).size(), 2);
}

// The single sidebar tag set here is separate from the set of tag filters used further up: the
// filters narrow a selection, whereas this tag takes the place of the selected collection.
TEST_F(StoreListTest, ATagInTheSidebarWinsOverTheSelectedCollection)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("t"), 0);
    const QString folder = addCollection(QStringLiteral("Folder"));
    const AddedItem tagged = addItem({.title = QStringLiteral("tagged")});
    const AddedItem member = addItem({.title = QStringLiteral("member")});
    addValue(tagged.id, PropertyDefinition::tagsId, tag);
    addMembership(member.id, folder);
    LibraryStore &s = store();
    s.setSelectedCollectionId(QUuid::fromString(folder));
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("member")});
    // The tagged item is not in Folder and Folder's member has no tag, so narrowing the folder by
    // the tag would give nothing. Getting the tagged item shows that the tag replaces the
    // collection.
    s.setSelectedTagOptionId(QUuid::fromString(tag));
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("tagged")});
    // The member is filed in Folder and the tagged item is in no user collection, so the Reading
    // List on its own comes to just the tagged item.
    s.setSelectedCollectionId(PDFCollection::readingListId);
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("tagged")}) << "the Reading List ignores the tag";
}

TEST_F(StoreListTest, OnlyDirectMembersAreListedAndAnUnknownIdListsEverything)
{
    const QString parent = addCollection(QStringLiteral("Parent"));
    // The second argument makes this collection a child of the first. An item filed in the child
    // must not show up under the parent.
    const QString child = addCollection(QStringLiteral("Child"), parent);
    const AddedItem direct = addItem({.title = QStringLiteral("direct"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z")});
    const AddedItem nested = addItem({.title = QStringLiteral("nested")});
    addMembership(direct.id, parent);
    addMembership(nested.id, child);
    LibraryStore &s = store();
    s.setSelectedCollectionId(QUuid::fromString(parent));
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("direct")});
    // A new random id belongs to no collection. The store is expected to fall back to the whole
    // library instead of an empty list.
    s.setSelectedCollectionId(QUuid::createUuid());
    // Ascending turns the order round: nested has the fixture's default date, which sorts before 2
    // January, so it comes first.
    s.setSortAscending(true);
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{QStringLiteral("nested"), QStringLiteral("direct")}));
}

// One stored rule text and the titles it must select.
struct SmartCase
{
    const char *name;
    // No value stands for a collection with no rules stored. Anything else is passed on as plain
    // text, so text that is not valid JSON can be tried as well.
    std::optional<QString> rules;
    QStringList expected;
};

class SmartCollectionTest : public StoreListTest, public ::testing::WithParamInterface<SmartCase>
{
};

// No memberships are added, so whatever is listed comes from the rules alone. Missing, unreadable
// or empty rules must select both items, not none.
TEST_P(SmartCollectionTest, RulesNarrowAndMissingOrEmptyRulesKeepEverything)
{
    addItem({.title = QStringLiteral("Alpha"), .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z")});
    addItem({.title = QStringLiteral("Beta")});
    const QString smart = addCollection(QStringLiteral("Smart"), {}, true, GetParam().rules);
    LibraryStore &s = store();
    s.setSelectedCollectionId(QUuid::fromString(smart));
    EXPECT_EQ(titles(s.filteredItems()), GetParam().expected);
}

// The EmptyAny case fixes a choice: read literally, any of no conditions is false and would empty
// the list, yet everything is expected. In TitleContains, alp finds Alpha, so the match ignores
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmartCollectionTest,
    ::testing::Values(
        SmartCase{"NoRules", std::nullopt, {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        SmartCase{"Undecodable", QStringLiteral("{not json"), {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        SmartCase{"EmptyAny", QStringLiteral(R"({"match":"any","conditions":[]})"), {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        SmartCase{"TitleContains",
                  QStringLiteral(R"({"match":"all","conditions":[{"field":"title","op":"contains","value":"alp"}]})"),
                  {QStringLiteral("Alpha")}}),
    [](const auto &info) { return std::string(info.param.name); });

struct SortCase
{
    const char *name;
    LibrarySortOrder order;
    bool ascending;
};

class SortOrderTest : public StoreListTest, public ::testing::WithParamInterface<SortCase>
{
};

// The item list sorts titles and authors through cached collation keys; it
// must give exactly the model's order, ties and case included.
TEST_P(SortOrderTest, TheItemListOrderIsTheModelsOrder)
{
    // The titles are picked to strain the collation: pairs that differ only in case, an accented
    // letter beside its plain form, and numbers whose order depends on whether digits are compared
    // as text or by value.
    const QStringList titles{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("Beta"),
                             QStringLiteral("Émile"), QStringLiteral("emile"), QStringLiteral("zeta"), QStringLiteral("10 things"),
                             QStringLiteral("9 things")};
    // Authors are the same nine strings in another order. The index is i * 4 modulo 9, so items 0,
    // 1 and 2 get authors 0, 4 and 8, and since 4 and 9 share no factor each string is used
    // exactly once. Dates take three values and file sizes two, so those orders are full of ties:
    // three items per date, and five files of size 0 against four of size 1.
    for (int i = 0; i < titles.size(); ++i)
        addItem({.title = titles[i],
                 .author = titles[(i * 4) % titles.size()],
                 .createdAt = QStringLiteral("2026-01-0%1T00:00:00.000Z").arg(1 + i % 3),
                 .attachments = {NewAttachment{.fileName = QStringLiteral("doc.pdf"), .fileSize = i % 2}}});
    LibraryStore &s = store();
    s.setSelectedCollectionId(std::nullopt);
    s.setCurrentSort(GetParam().order);
    s.setSortAscending(GetParam().ascending);
    // The reference starts from the store's unsorted items and is ordered by the model's own sort,
    // with nothing taken from the list under test.
    QList<LibraryItem> expected = s.items();
    sortItems(expected, GetParam().order, GetParam().ascending);
    // The id is part of each key, so a swap of two tied items is noticed.
    auto keyed = [](const QList<LibraryItem> &list) {
        QStringList out;
        for (const LibraryItem &item : list)
            out << item.title + QLatin1Char('/') + item.author + QLatin1Char('/') + item.id.toString();
        return out;
    };
    EXPECT_EQ(keyed(s.filteredItems()), keyed(expected));
    s.setSearchText(QStringLiteral("a"));
    QList<LibraryItem> narrowed;
    // Narrows the sorted reference by hand; dropping items does not disturb the order of the rest.
    // Only title and author are looked at, which is enough because the file name given to each
    // item, doc.pdf, has no a in it. A new file name containing that letter would break the
    // comparison.
    for (const LibraryItem &item : expected) {
        if (item.title.toLower().contains(QLatin1Char('a')) || item.author.toLower().contains(QLatin1Char('a')))
            narrowed << item;
    }
    EXPECT_EQ(keyed(s.filteredItems()), keyed(narrowed));
}

INSTANTIATE_TEST_SUITE_P(Cases, SortOrderTest,
                         ::testing::Values(SortCase{"TitleUp", LibrarySortOrder::title, true},
                                           SortCase{"TitleDown", LibrarySortOrder::title, false},
                                           SortCase{"AuthorUp", LibrarySortOrder::author, true},
                                           SortCase{"AuthorDown", LibrarySortOrder::author, false},
                                           SortCase{"DateAddedDown", LibrarySortOrder::dateAdded, false},
                                           SortCase{"FileSizeUp", LibrarySortOrder::fileSize, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Calling front() on a non-const QList detaches it from data it shares, so the write must land in
// the caller's copy and leave the store's own list as it was.
TEST_F(StoreListTest, ReturnedListsAreIndependentCopies)
{
    addItem({.title = QStringLiteral("original")});
    LibraryStore &s = store();
    QList<LibraryItem> list = s.items();
    list.front().title = QStringLiteral("changed");
    EXPECT_EQ(s.items().front().title, QStringLiteral("original"));
}

// The shown list is the library's own items in its order, not copies; a
// write gives the store a new list, and the one handed out before (the
// table's, until its rebuild lands) stays as it was.
TEST_F(StoreListTest, TheShownListHoldsTheLibrarysItemsAndKeepsItsStateAcrossAWrite)
{
    const QString folder = addCollection(QStringLiteral("Folder"));
    for (const char *title : {"Gamma", "alpha", "Beta", "delta"}) {
        const AddedItem added = addItem({.title = QString::fromLatin1(title)});
        // Files all but delta, so the folder's list is a real subset of the library and the two
        // lists can't be equal by accident.
        if (title[0] != 'd')
            addMembership(added.id, folder);
    }
    LibraryStore &s = store();
    s.setSelectedCollectionId(QUuid::fromString(folder));
    s.setCurrentSort(LibrarySortOrder::title);
    s.setSortAscending(true);
    // Both lists are held in local variables until the end of the test, because the checks compare
    // addresses inside them and later look at the old list after a write.
    const LibraryItemList all = s.itemList();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all.toList(), s.items());
    const LibraryItemList shown = s.filteredItemList();
    ASSERT_EQ(titles(shown.toList()), (QStringList{"alpha", "Beta", "Gamma"}));
    // Both lists read the one item list: the same item at the same place.
    for (const LibraryItem &item : shown) {
        // Finds the item by id, then compares addresses. The loop variable has to stay a
        // reference: a copy would have an address of its own and the check would fail.
        const auto same = std::find_if(all.begin(), all.end(), [&](const LibraryItem &i) { return i.id == item.id; });
        // Must be a fatal check, since the next line dereferences the iterator and that is not
        // allowed at the end of the list.
        ASSERT_NE(same, all.end());
        EXPECT_EQ(&*same, &item) << item.title.toStdString();
    }

    // Renames alpha, the first entry, to Zeta. In title order that moves it to the end, so the new
    // list differs from the old in both text and order, while the old one must show neither
    // change.
    s.updateTitle(shown.front(), QStringLiteral("Zeta"));
    EXPECT_EQ(titles(shown.toList()), (QStringList{"alpha", "Beta", "Gamma"})) << "the list handed out is unchanged";
    EXPECT_EQ(titles(s.filteredItemList().toList()), (QStringList{"Beta", "Gamma", "Zeta"}));
    EXPECT_EQ(titles(s.filteredItems()), (QStringList{"Beta", "Gamma", "Zeta"}));
}

// The item list is kept between reads; after any change it must be what a
// store that never listed anything gives for the same state.
class KeptListTest : public StoreListTest
{
protected:
    // Gives the expected answer for the kept-list tests. A second store is opened on the same
    // catalogue, the main store's selection, search, sort and filters are copied into it, and its
    // first list is returned. State that affects the list but is not copied here would make the
    // two stores answer different questions, so a new filter needs a line here too.
    QStringList freshList()
    {
        LibraryStore::Options options;
        // The options own their delay object, so the second store needs one of its own. The
        // preferences are passed as a plain pointer and stay with the fixture.
        options.searchDelay = std::make_unique<ManualDelay>();
        options.preferences = preferences.get();
        LibraryStore fresh(*catalog, std::move(options));
        const LibraryStore &s = store();
        fresh.setSelectedCollectionId(s.selectedCollectionId());
        fresh.setSelectedTagOptionId(s.selectedTagOptionId());
        fresh.setSearchText(s.searchText());
        fresh.setCurrentSort(s.currentSort());
        fresh.setSortAscending(s.sortAscending());
        fresh.setSelectedTypes(s.selectedTypes());
        fresh.setSelectedTagOptionIds(s.selectedTagOptionIds());
        fresh.setSelectedStatusOptionIds(s.selectedStatusOptionIds());
        fresh.setFullTextSearchActive(s.isFullTextSearchActive());
        fresh.setFullTextSearchResults(s.fullTextSearchResults());
        fresh.setFullTextSearchOrder(s.fullTextSearchOrder());
        return listed(fresh.filteredItems());
    }
    // Holds title and author as well as the id, so an item that is in the right place but still
    // shows its old text counts as a difference.
    static QStringList listed(const QList<LibraryItem> &items)
    {
        QStringList out;
        for (const LibraryItem &item : items)
            out << item.id.toString() + QLatin1Char('/') + item.title + QLatin1Char('/') + item.author;
        return out;
    }
};

// Walks one store through a long chain of changes and compares it with a fresh store after each.
// The steps build on each other: sort order, filters, renames and memberships stay as earlier
// steps left them, so moving or removing a step changes what the later ones test.
TEST_F(KeptListTest, EveryChangeOfSelectionFiltersSearchSortOrCatalogueShows)
{
    const QString folder = addCollection(QStringLiteral("Folder"));
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("ml"), 0);
    const QString smart = addCollection(QStringLiteral("Smart"), {}, true,
                                        QStringLiteral(R"({"match":"all","conditions":[{"field":"title","op":"contains","value":"a"}]})"));
    const AddedItem alpha = addItem({.title = QStringLiteral("Alpha"), .author = QStringLiteral("Zed"),
                                     .createdAt = QStringLiteral("2026-01-03T00:00:00.000Z")});
    const AddedItem beta = addItem({.title = QStringLiteral("beta"), .author = QStringLiteral("Amy"),
                                    .createdAt = QStringLiteral("2026-01-02T00:00:00.000Z"),
                                    .attachments = {NewAttachment{.fileName = QStringLiteral("b.html"), .contentType = QStringLiteral("html")}}});
    const AddedItem gamma = addItem({.title = QStringLiteral("Gamma ray"), .createdAt = QStringLiteral("2026-01-01T00:00:00.000Z")});
    // Shares its title with Alpha apart from case, which gives the duplicates steps a group to
    // show. Renaming beta to ALPHA later adds a third member to it.
    addItem({.title = QStringLiteral("alpha"), .createdAt = QStringLiteral("2026-01-04T00:00:00.000Z")});
    addMembership(alpha.id, folder);
    addMembership(beta.id, folder);
    addValue(beta.id, PropertyDefinition::tagsId, tag);
    addValue(gamma.id, PropertyDefinition::statusId, CatalogDatabase::uuidText(PropertyOption::readingId));

    LibraryStore &s = store();
    // Reads the item from the store when the step runs, so a step that follows a rename passes on
    // the current title. The result is dereferenced without a check, so the item has to exist.
    auto item = [&s](const AddedItem &added) { return *s.item(added.uuid()); };
    // Sets scores and order together, before the next read. Two steps use it with the same id
    // order but different scores: alpha 1.0 and gamma 2.0 put gamma first, then alpha 3.0 puts
    // alpha first. A kept list that only watched the id order would miss the second change.
    auto ranked = [&s](const QList<std::pair<QString, double>> &scores) {
        QHash<QUuid, SearchResult> map;
        QList<QUuid> order;
        for (const auto &[id, score] : scores) {
            SearchResult r;
            r.itemId = id;
            r.score = score;
            map.insert(QUuid::fromString(id), r);
            order << QUuid::fromString(id);
        }
        s.setFullTextSearchResults(map);
        s.setFullTextSearchOrder(order);
    };
    const struct
    {
        const char *name;
        // The change is stored as a function and runs when the loop reaches it, not when the table
        // is built.
        std::function<void()> change;
    } steps[] = {
        {"a user collection", [&] { s.setSelectedCollectionId(QUuid::fromString(folder)); }},
        {"everything", [&] { s.setSelectedCollectionId(std::nullopt); }},
        {"title search", [&] { s.setSearchText(QStringLiteral("a")); }},
        {"title order", [&] { s.setCurrentSort(LibrarySortOrder::title); }},
        {"ascending", [&] { s.setSortAscending(true); }},
        {"author order", [&] { s.setCurrentSort(LibrarySortOrder::author); }},
        {"no search", [&] { s.setSearchText({}); }},
        {"a type", [&] { s.setSelectedTypes({QStringLiteral("pdf")}); }},
        {"no type", [&] { s.setSelectedTypes({}); }},
        {"a tag filter", [&] { s.setSelectedTagOptionIds({QUuid::fromString(tag)}); }},
        {"no tag filter", [&] { s.setSelectedTagOptionIds({}); }},
        {"a status filter", [&] { s.setSelectedStatusOptionIds({PropertyOption::readingId}); }},
        {"no status filter", [&] { s.setSelectedStatusOptionIds({}); }},
        {"a sidebar tag", [&] { s.setSelectedTagOptionId(QUuid::fromString(tag)); }},
        {"no sidebar tag", [&] { s.setSelectedTagOptionId(std::nullopt); }},
        {"a title written by the store", [&] { s.updateTitle(item(gamma), QStringLiteral("Delta")); }},
        {"a row written elsewhere, then invalidated",
         [&] {
             // Written past the store, so it needs the invalidation that follows. Everything is
             // selected at this point; the next step goes back to the folder, where gamma must now
             // be listed.
             addMembership(gamma.id, folder);
             s.invalidateCaches();
         }},
        {"the collection again", [&] { s.setSelectedCollectionId(QUuid::fromString(folder)); }},
        {"full-text mode", [&] {
             s.setFullTextSearchActive(true);
             s.setSearchText(QStringLiteral("ray"));
         }},
        {"full-text results", [&] { ranked({{alpha.id, 1.0}, {gamma.id, 2.0}}); }},
        {"new scores, same order", [&] { ranked({{alpha.id, 3.0}, {gamma.id, 2.0}}); }},
        {"full-text off", [&] { s.setFullTextSearchActive(false); }},
        {"the Reading List", [&] {
             // Clears the text left from the full-text steps. By now Gamma ray has been renamed to
             // Delta, so no title contains ray any more.
             s.setSearchText({});
             s.setSelectedCollectionId(PDFCollection::readingListId);
         }},
        {"a loose item filed", [&] {
             s.addItem(item(alpha), QUuid::fromString(smart));
             s.addItem(s.items().front(), QUuid::fromString(folder));
         }},
        {"duplicates", [&] { s.setSelectedCollectionId(PDFCollection::duplicatesId); }},
        {"a duplicate renamed", [&] { s.updateTitle(item(beta), QStringLiteral("ALPHA")); }},
        {"a smart collection", [&] { s.setSelectedCollectionId(QUuid::fromString(smart)); }},
        {"its rules changed", [&] {
             // The old rule asked for an a in the title, which all four titles have by now. The
             // new one asks for delta and leaves only gamma, renamed to Delta earlier.
             FilterRuleSet rules;
             rules.conditions << FilterCondition{.field = FilterField::title, .op = FilterOperator::contains,
                                                 .value = QStringLiteral("delta")};
             // Depends on the step before it having selected the smart collection, because the
             // selected collection is dereferenced here.
             s.updateSmartCollectionRules(*s.selectedCollection(), rules);
         }},
    };
    (void)s.filteredItems();
    // A list was read just before the loop, so even the first change meets a list that is already
    // kept. The step's name goes into the trace, to tell which link of the chain failed.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(listed(s.filteredItems()), freshList());
        // The first read has to notice the change; the second, with nothing changed since, checks
        // that what the first one left behind is right as well.
        EXPECT_EQ(listed(s.filteredItems()), freshList()) << "read twice";
    }
}

// Swedish places Ö after Z, while German sorts it with O, so Öl comes first in one language and
// last in the other. The orders are not written out; the fresh store, reading under the same
// locale, supplies them.
TEST_F(KeptListTest, TheTitleOrderFollowsTheLocale)
{
    // A default-constructed QLocale takes on the current default, which is put back at the end.
    // The checks in between must stay non-fatal: a fatal one would return early and leave the
    // changed locale to later tests.
    const QLocale before;
    addItem({.title = QStringLiteral("Zebra")});
    addItem({.title = QStringLiteral("Öl")});
    addItem({.title = QStringLiteral("Ost")});
    LibraryStore &s = store();
    s.setSelectedCollectionId(std::nullopt);
    s.setCurrentSort(LibrarySortOrder::title);
    s.setSortAscending(true);
    // German comes up twice, so the order made under Swedish must be dropped as well, not just the
    // one from before the first switch.
    for (const QLocale &locale : {QLocale(QLocale::German), QLocale(QLocale::Swedish), QLocale(QLocale::German)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The store is not told about this. It has to notice the new locale by itself at the next
        // read.
        QLocale::setDefault(locale);
        EXPECT_EQ(listed(s.filteredItems()), freshList());
    }
    QLocale::setDefault(before);
}

// These lists read the catalogue on every call, so a row written without
// invalidating shows at once, as before the list was kept.
TEST_F(KeptListTest, TheBinAndTheQuizCardListAreReadEveryTime)
{
    const AddedItem a = addItem({.title = QStringLiteral("a")});
    const AddedItem b = addItem({.title = QStringLiteral("b")});
    LibraryStore &s = store();
    s.setSelectedCollectionId(PDFCollection::quizCardsId);
    // The empty list is read on purpose before the card is added. Without this read there would be
    // no earlier answer that could wrongly be returned again.
    EXPECT_TRUE(s.filteredItems().isEmpty());
    addQuizCard(a.id);
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("a")});
    s.setSelectedCollectionId(PDFCollection::binId);
    EXPECT_TRUE(s.filteredItems().isEmpty());
    // Moves b to the Bin by SQL alone, with no call to the store, after the Bin has been read as
    // empty.
    exec(QStringLiteral("UPDATE items SET deleted_at = '2026-02-01T00:00:00.000Z' WHERE id = ?"), {b.id});
    EXPECT_EQ(titles(s.filteredItems()), QStringList{QStringLiteral("b")});
}

// After an edit that names its items the kept list is patched, not made
// again; it must still be exactly what a full filter and sort gives, ties
// included. Each case chooses what is shown, reads it once, edits, reads.
class EditedListTest;
// One case for the patching test. The fixture is only declared at this point, which is enough
// because both functions take it by reference; the lambdas that use its members come after the
// class is complete.
struct EditCase
{
    const char *name;
    std::function<void(EditedListTest &)> show;
    std::function<void(EditedListTest &)> edit;
    // GoogleTest finds this by argument-dependent lookup and prints the case name in messages,
    // instead of the raw bytes of the struct.
    friend void PrintTo(const EditCase &edit, std::ostream *out) { *out << edit.name; }
};

// A small library of six items with edits that name the items they touch. The members are public
// because the lambdas in the case table are not part of the class and could not reach them
// otherwise. GoogleTest makes a new fixture for each case, so no edit carries over to the next.
class EditedListTest : public KeptListTest, public ::testing::WithParamInterface<EditCase>
{
public:
    QString folderA, folderB, smart, tag;
    AddedItem alpha, beta, gamma, delta, epsilon, alphaTwin;

    LibraryStore &s() { return store(); }
    // Returns a copy of the item as the store has it now, and needs the item to be known to the
    // store.
    LibraryItem item(const AddedItem &added) { return *store().item(added.uuid()); }
    // Goes through the store's own write, so no separate invalidation is made here, unlike in move
    // and addLoose.
    void tagItem(const AddedItem &added) { s().setItemSelectValue(added.uuid(), *s().tagsProperty(), QUuid::fromString(tag)); }
    void untagItem(const AddedItem &added)
    {
        s().removeItemSelectValue(added.uuid(), PropertyDefinition::tagsId, QUuid::fromString(tag));
    }
    void rename(const AddedItem &added, const QString &title) { s().updateTitle(item(added), title); }
    // Written on the catalogue's queue as another part of the program does,
    // then named.
    void move(const AddedItem &added, const QString &from, const QString &to)
    {
        // Both rows are changed before the item is named, so the store is only told once the move
        // is complete. Between the two writes the item is in neither folder.
        exec(QStringLiteral("DELETE FROM collection_items WHERE item_id = ? AND collection_id = ?"), {added.id, from});
        addMembership(added.id, to);
        s().invalidateItems({added.uuid()});
    }
    // The new row is unknown to the store until its id is named. This tests that a patch can
    // insert an item the kept list has never held, not just move or remove one.
    void addLoose(const QString &title, const QString &createdAt)
    {
        const AddedItem added = addItem({.title = title, .createdAt = createdAt});
        s().invalidateItems({added.uuid()});
    }
    // Sets the collection, the order and the direction but leaves filters and search alone. Cases
    // that show a folder call this first and select the folder afterwards, because it clears the
    // selected collection.
    void showAll(LibrarySortOrder order, bool ascending)
    {
        s().setSelectedCollectionId(std::nullopt);
        s().setCurrentSort(order);
        s().setSortAscending(ascending);
    }

protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the inherited one, so it has to be called by hand, and before
        // the first row is added.
        KeptListTest::SetUp();
        folderA = addCollection(QStringLiteral("A"));
        folderB = addCollection(QStringLiteral("B"));
        smart = addCollection(QStringLiteral("Smart"), {}, true,
                              QStringLiteral(R"({"match":"all","conditions":[{"field":"title","op":"contains","value":"a"}]})"));
        tag = addOption(PropertyDefinition::tagsId, QStringLiteral("ml"), 0);
        // The day is placed after a fixed 0 in the date, so it must have one digit: 5 gives
        // 2026-01-05, but 10 would give 2026-01-010.
        auto make = [this](const char *title, const char *author, int day) {
            return addItem({.title = QString::fromUtf8(title), .author = QString::fromUtf8(author),
                            .createdAt = QStringLiteral("2026-01-0%1T00:00:00.000Z").arg(day)});
        };
        alpha = make("Alpha", "Zed", 5);
        beta = make("beta", "Amy", 4);
        gamma = make("Gamma ray", "", 3);
        delta = make("delta", "Bo", 2);
        epsilon = make("Epsilon", "Cy", 1);
        alphaTwin = make("alpha", "Dee", 5); // ties with Alpha on title and date
        // Folder A gets three items and folder B gets gamma. Delta and epsilon stay unfiled, so
        // they start in the Reading List, and filing delta is one of the cases.
        for (const AddedItem *member : {&alpha, &beta, &alphaTwin})
            addMembership(member->id, folderA);
        addMembership(gamma.id, folderB);
        addValue(alpha.id, PropertyDefinition::tagsId, tag);
        addValue(gamma.id, PropertyDefinition::tagsId, tag);
    }
};

// Reading before the edit is part of the test: it creates the kept list that the edit then
// patches. That check is fatal, since a wrong starting list would make the later comparisons
// meaningless.
TEST_P(EditedListTest, ThePatchedListIsTheFullFilterAndSort)
{
    GetParam().show(*this);
    ASSERT_EQ(listed(s().filteredItems()), freshList()) << "before the edit";
    GetParam().edit(*this);
    EXPECT_EQ(listed(s().filteredItems()), freshList());
    // A second edit patches the patched list.
    rename(epsilon, QStringLiteral("Alphabet"));
    // The rename to Alphabet brings epsilon next to the two tied alphas in title order, so the
    // second patch works close to a tie.
    EXPECT_EQ(listed(s().filteredItems()), freshList()) << "after a second edit";
}

// Each case has one function that chooses what is shown and one that edits. Together they make
// items enter, leave and change places, and the tie cases do so beside items that compare equal,
// where a patch could easily choose another order than the full sort.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditedListTest,
    ::testing::Values(
        EditCase{"TagAddedUnderATagFilter",
                 [](EditedListTest &t) {
                     // Shows Alpha and Gamma ray, the two tagged items. Tagging delta has to
                     // insert it between them, not at either end.
                     t.showAll(LibrarySortOrder::title, true);
                     t.s().setSelectedTagOptionIds({QUuid::fromString(t.tag)});
                 },
                 [](EditedListTest &t) { t.tagItem(t.delta); }},
        EditCase{"TagRemovedUnderATagFilter",
                 [](EditedListTest &t) {
                     // Newest first, the tagged items are Alpha and Gamma ray. Taking the tag off
                     // Alpha removes the first entry.
                     t.showAll(LibrarySortOrder::dateAdded, false);
                     t.s().setSelectedTagOptionIds({QUuid::fromString(t.tag)});
                 },
                 [](EditedListTest &t) { t.untagItem(t.alpha); }},
        EditCase{"TagAddedUnderTheSidebarTag",
                 [](EditedListTest &t) { t.s().setSelectedTagOptionId(QUuid::fromString(t.tag)); },
                 [](EditedListTest &t) { t.tagItem(t.beta); }},
        EditCase{"RenameUnderTitleOrderUp", [](EditedListTest &t) { t.showAll(LibrarySortOrder::title, true); },
                 [](EditedListTest &t) { t.rename(t.alpha, QStringLiteral("Zulu")); }},
        EditCase{"RenameUnderTitleOrderDown", [](EditedListTest &t) { t.showAll(LibrarySortOrder::title, false); },
                 [](EditedListTest &t) { t.rename(t.epsilon, QStringLiteral("aardvark")); }},
        EditCase{"RenameUnderAuthorOrder", [](EditedListTest &t) { t.showAll(LibrarySortOrder::author, true); },
                 [](EditedListTest &t) { t.rename(t.delta, QStringLiteral("Renamed")); }},
        EditCase{"RenamesOutOfAndIntoATitleSearch",
                 [](EditedListTest &t) {
                     // Epsilon has an o in its title and delta has one in its author, Bo, so a
                     // rename is not the only thing that decides whether an item matches.
                     t.showAll(LibrarySortOrder::title, true);
                     t.s().setSearchText(QStringLiteral("o"));
                 },
                 [](EditedListTest &t) {
                     // Eta has no o and neither has its author Cy, so epsilon leaves; Omega brings
                     // alpha in. Both edits happen before the next read, so one update has to
                     // cover a removal and an insertion.
                     t.rename(t.epsilon, QStringLiteral("Eta"));
                     t.rename(t.alpha, QStringLiteral("Omega"));
                 }},
        EditCase{"RenameToTieWithANeighbourUp", [](EditedListTest &t) { t.showAll(LibrarySortOrder::title, true); },
                 [](EditedListTest &t) { t.rename(t.epsilon, QStringLiteral("BETA")); }},
        EditCase{"RenameToTieWithANeighbourDown", [](EditedListTest &t) { t.showAll(LibrarySortOrder::title, false); },
                 [](EditedListTest &t) { t.rename(t.delta, QStringLiteral("alpha")); }},
        EditCase{"EditBesideADateTie", [](EditedListTest &t) { t.showAll(LibrarySortOrder::dateAdded, false); },
                 [](EditedListTest &t) { t.rename(t.alphaTwin, QStringLiteral("Twin")); }},
        EditCase{"MoveIntoTheShownFolder",
                 [](EditedListTest &t) {
                     // Folder B holds only gamma. Moving alpha there must give Alpha, then Gamma
                     // ray.
                     t.showAll(LibrarySortOrder::title, true);
                     t.s().setSelectedCollectionId(QUuid::fromString(t.folderB));
                 },
                 [](EditedListTest &t) { t.move(t.alpha, t.folderA, t.folderB); }},
        EditCase{"MoveOutOfTheShownFolder",
                 [](EditedListTest &t) {
                     // Takes beta out of folder A and leaves the two alphas, which tie on title,
                     // as the whole list.
                     t.showAll(LibrarySortOrder::title, false);
                     t.s().setSelectedCollectionId(QUuid::fromString(t.folderA));
                 },
                 [](EditedListTest &t) { t.move(t.beta, t.folderA, t.folderB); }},
        EditCase{"FiledOutOfTheReadingList",
                 [](EditedListTest &t) { t.s().setSelectedCollectionId(PDFCollection::readingListId); },
                 [](EditedListTest &t) { t.s().addItem(t.item(t.delta), QUuid::fromString(t.folderA)); }},
        EditCase{"RenamedIntoASmartCollection",
                 [](EditedListTest &t) {
                     // Epsilon is the one title without an a, so it starts outside the smart
                     // collection. Renaming it to Kappa makes it satisfy the rule without any
                     // membership being written.
                     t.s().setCurrentSort(LibrarySortOrder::title);
                     t.s().setSelectedCollectionId(QUuid::fromString(t.smart));
                 },
                 [](EditedListTest &t) { t.rename(t.epsilon, QStringLiteral("Kappa")); }},
        EditCase{"OpenedUnderRecentlyRead",
                 [](EditedListTest &t) { t.s().setSelectedCollectionId(PDFCollection::recentlyReadId); },
                 [](EditedListTest &t) {
                     // None of the six items is created with an opening date. Delta and beta are
                     // opened one after the other with no read in between, so both have to enter
                     // in the same update.
                     t.s().markOpened(t.delta.uuid());
                     t.s().markOpened(t.beta.uuid());
                 }},
        EditCase{"SeveralItemsAtOnce",
                 [](EditedListTest &t) {
                     t.showAll(LibrarySortOrder::title, true);
                     t.s().setSelectedTagOptionIds({QUuid::fromString(t.tag)});
                 },
                 [](EditedListTest &t) {
                     // Four edits before one read, starting from Alpha and Gamma ray. Delta and
                     // epsilon gain the tag, alpha loses it and gamma becomes Aa, so the list
                     // should end up as Aa, delta, Epsilon.
                     t.tagItem(t.delta);
                     t.tagItem(t.epsilon);
                     t.untagItem(t.alpha);
                     t.rename(t.gamma, QStringLiteral("Aa"));
                 }},
        EditCase{"ItemsAddedAndTrashed", [](EditedListTest &t) { t.showAll(LibrarySortOrder::dateAdded, false); },
                 [](EditedListTest &t) {
                     // The new dates are chosen to tie: New shares 3 January with gamma, and Newer
                     // shares 5 January with both alphas. Beta is trashed between the two
                     // additions, so the update has to insert, remove and settle ties together.
                     t.addLoose(QStringLiteral("New"), QStringLiteral("2026-01-03T00:00:00.000Z"));
                     t.s().trashItems({t.item(t.beta)});
                     t.addLoose(QStringLiteral("Newer"), QStringLiteral("2026-01-05T00:00:00.000Z"));
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::test
