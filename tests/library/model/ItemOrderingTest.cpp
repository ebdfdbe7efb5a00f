// Sort orders of the item list: every order with ties in both directions,
// descending as the exact mirror of ascending, the Bin order and the order
// of the Duplicates list.

#include "library/model/ItemOrdering.h"
#include "library/model/LibraryItem.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>

using namespace vesk;

namespace {

// A fixed moment in UTC, so that day offsets give the same dates on any machine and at any time of
// year.
const QDateTime kBase(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);

// Filled by position with the rest left at defaults, so {"none"} is an item added on day 0, never
// opened, with no author and no attachments.
struct Spec
{
    const char *name; // also the title
    int addedDay = 0;
    std::optional<int> openedDay;
    QString author;
    std::optional<qint64> size; // primary attachment's size; none: no attachments
};

LibraryItem make(const Spec &s)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QString::fromUtf8(s.name);
    item.author = s.author;
    item.dateAdded = kBase.addDays(s.addedDay);
    if (s.openedDay)
        item.lastOpenedAt = kBase.addDays(*s.openedDay);
    if (s.size) {
        // The larger attachment comes first and is not marked. An order that took the first
        // attachment's size, or the sum, would rank these items by the 1,000,000 and fail.
        Attachment other;
        other.fileSize = 1'000'000;
        Attachment primary;
        primary.fileSize = *s.size;
        primary.isPrimary = true;
        item.attachments = {other, primary};
    }
    return item;
}

QStringList titles(const QList<LibraryItem> &items)
{
    QStringList out;
    for (const LibraryItem &item : items)
        out << item.title;
    return out;
}

// Input order is part of each case, because it settles what happens to items with equal keys.
struct OrderCase
{
    const char *name;
    LibrarySortOrder order;
    QList<Spec> input;
    QStringList ascending; // titles; descending must be its mirror
};

class SortOrders : public testing::TestWithParam<OrderCase>
{
protected:
    // Titles and authors are collated by locale, so it is fixed here to make the expected order
    // the same everywhere. The default locale belongs to the whole process, which is why TearDown
    // sets it back.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(SortOrders, AscendingStableDescendingMirrored)
{
    const OrderCase &c = GetParam();
    QList<LibraryItem> items;
    for (const Spec &s : c.input)
        items.append(make(s));

    QList<LibraryItem> up = items;
    sortItems(up, c.order, true);
    EXPECT_EQ(titles(up), c.ascending);

    // Starts again from the input and not from the ascending result, so the mirror can't come from
    // earlier sorting.
    QList<LibraryItem> down = items;
    sortItems(down, c.order, false);
    // Ties are turned round as well. For the dates c3, a1, b2, a2 descending gives c, b, a2, a1,
    // whereas a stable sort by falling date would leave a1 before a2.
    QStringList mirrored = c.ascending;
    std::reverse(mirrored.begin(), mirrored.end());
    EXPECT_EQ(titles(down), mirrored);

    // The pairwise test: descending is the negation of ascending, so equal
    // keys answer true both ways.
    for (const LibraryItem &a : items) {
        // The inner loop also compares each item with itself. That pair is a tie too, so it
        // answers false ascending and true descending.
        for (const LibraryItem &b : items)
            EXPECT_NE(itemPrecedes(a, b, c.order, true), itemPrecedes(a, b, c.order, false));
    }
}

// Never opened ranks before any date. An empty author comes before "adams", and "Smith" ties with
// "SMITH". An item without attachments counts as size 0, so "none" ties with "zero" and keeps its
// place before it, followed by 20 and 500.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortOrders,
    testing::Values(
        OrderCase{"DateAddedWithTie",
                  LibrarySortOrder::dateAdded,
                  {{"c", 3}, {"a1", 1}, {"b", 2}, {"a2", 1}},
                  {"a1", "a2", "b", "c"}},
        OrderCase{"LastOpenedNeverOpenedFirst",
                  LibrarySortOrder::dateOpened,
                  {{"late", 0, 5}, {"never1"}, {"early", 0, 1}, {"never2"}, {"early2", 0, 1}},
                  {"never1", "never2", "early", "early2", "late"}},
        OrderCase{"TitleIgnoresCase",
                  LibrarySortOrder::title,
                  {{"banana"}, {"apple"}, {"Apple"}, {"\u00C4pfel"}, {"cherry"}},
                  // Collation, not code units: "Äpfel" goes before "apple" (f < p).
                  {"\u00C4pfel", "apple", "Apple", "banana", "cherry"}},
        OrderCase{"AuthorWithEmptyAndTies",
                  LibrarySortOrder::author,
                  {{"x", 0, {}, "Smith"}, {"y", 0, {}, ""}, {"z", 0, {}, "adams"}, {"w", 0, {}, "SMITH"}},
                  {"y", "z", "x", "w"}},
        OrderCase{"FileSizeOfPrimaryNoAttachmentsIsZero",
                  LibrarySortOrder::fileSize,
                  {{"big", 0, {}, {}, 500}, {"none"}, {"zero", 0, {}, {}, 0}, {"small", 0, {}, {}, 20}},
                  {"none", "zero", "small", "big"}}),
    [](const auto &info) { return std::string(info.param.name); });

// TEST does not use the SortOrders fixture above, so the locale has to be set and put back by
// hand.
TEST(SortOrders, TitleTieAnswersTrueDescending)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const LibraryItem lower = make({"apple"});
    const LibraryItem upper = make({"Apple"});
    EXPECT_FALSE(itemPrecedes(lower, upper, LibrarySortOrder::title, true));
    EXPECT_FALSE(itemPrecedes(upper, lower, LibrarySortOrder::title, true));
    // True both ways means that the descending answer is no strict ordering, so it can't serve
    // directly as the comparator of std::sort or std::stable_sort.
    EXPECT_TRUE(itemPrecedes(lower, upper, LibrarySortOrder::title, false));
    EXPECT_TRUE(itemPrecedes(upper, lower, LibrarySortOrder::title, false));
    QLocale::setDefault(QLocale::system());
}

TEST(BinOrder, MostRecentlyDeletedFirstTiesKeepFetchOrder)
{
    // "kept" gets no deletion date and must end up last. same1 and same2 share day 3 and keep
    // their input order although "new" stood between them.
    QList<LibraryItem> items{make({"old"}), make({"kept"}), make({"same1"}), make({"new"}), make({"same2"})};
    items[0].deletedAt = kBase.addDays(1);
    items[2].deletedAt = kBase.addDays(3);
    items[3].deletedAt = kBase.addDays(5);
    items[4].deletedAt = kBase.addDays(3);
    sortBinItems(items);
    EXPECT_EQ(titles(items), (QStringList{"new", "same1", "same2", "old", "kept"}));
}

// Two sorts in one: members by date added within each group, then the groups by folded title.
// Neither may disturb ties, so "apple" stays before "APPLE", both from day 1, and "Apple!" from
// day 3 follows.
TEST(DuplicatesOrder, GroupsByFoldedFirstTitleMembersOldestFirst)
{
    auto group = [](std::initializer_list<Spec> specs) {
        QList<LibraryItem> g;
        for (const Spec &s : specs)
            g.append(make(s));
        return g;
    };
    // Folding drops case, accents and punctuation, so the first and fourth groups get the same
    // key. The empty group has no first title to read; it must not break the sort and goes to the
    // front.
    QList<QList<LibraryItem>> groups{
        group({{"\u00DCber Modelle", 5}, {"Uber modelle", 2}}), // folds to "uber modelle"
        group({{"Zebra", 1}, {"zebra", 0}}),
        group({{"Apple!", 3}, {"apple", 1}, {"APPLE", 1}}),
        group({{"uber-modelle", 0}, {"Uber Modelle", 1}}), // same key as the first: stays after it
        {},
        group({{"\U0001D400 bold", 1}, {"\U0001D400 bold", 0}}), // beyond U+FFFF: after "zebra"
        group({{"\uFF41 wide", 0}, {"\uFF41 wide", 1}}),         // U+FF41: below U+1D400 by code point
    };
    sortDuplicateGroups(groups);
    QList<QStringList> got;
    for (const auto &g : groups)
        got.append(titles(g));
    EXPECT_EQ(got, (QList<QStringList>{{},
                                       {"apple", "APPLE", "Apple!"},
                                       {"Uber modelle", "\u00DCber Modelle"},
                                       {"uber-modelle", "Uber Modelle"},
                                       {"zebra", "Zebra"},
                                       {"\uFF41 wide", "\uFF41 wide"},
                                       {"\U0001D400 bold", "\U0001D400 bold"}}));
}

// Surrogate pairs are what separates the two orders: by code unit 0xD835 is below 0xFF41, by code
// point 0x1D400 is above it. QString's own < compares code units and can't replace this function.
TEST(DuplicatesOrder, CodePointNotUtf16Order)
{
    // UTF-16 puts the surrogate pair (0xD835...) before U+FF41; code points do not.
    EXPECT_TRUE(codePointLess(QStringLiteral("\uFF41"), QStringLiteral("\U0001D400")));
    EXPECT_FALSE(codePointLess(QStringLiteral("\U0001D400"), QStringLiteral("\uFF41")));
    EXPECT_TRUE(codePointLess(QStringLiteral("ab"), QStringLiteral("abc")));
    // Compared as they stand, e (U+0065) would come before U+00E9 and the answer would be true. It
    // is false because both are the same text once composed.
    EXPECT_FALSE(codePointLess(QStringLiteral("e\u0301"), QStringLiteral("\u00E9"))); // same NFC
}

} // namespace
