// The sidebar's pure rules: the tag tree, colours and palette marks, name
// order, system rows, menus per collection kind, move targets, rename
// trimming, merge plans, the smart editor's rules and the delayed calls.

#include "browser/DelayedCalls.h"
#include "browser/SidebarModel.h"
#include "browser/TagNode.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QObject>

namespace sidebar_logic_test {

using namespace vesk;
using namespace vesk::sidebar;

// Each call mints a new id, so two options with the same name are still different options. A test
// that compares ids has to keep the returned option and reuse it.
PropertyOption option(const QString &name, const QString &hex = QStringLiteral("64B5F6"))
{
    PropertyOption o;
    o.id = QUuid::createUuid();
    o.propertyId = PropertyDefinition::tagsId;
    o.name = name;
    o.colorHex = hex;
    return o;
}

// One line per node: depth-indented "name|fullPath|count|option name or -".
void describe(const std::vector<TagNode> &nodes, int depth, QStringList &out)
{
    // The walk is pre-order: a node's line comes first, then its whole subtree, then its next
    // sibling. One flat list therefore pins both nesting and sibling order.
    for (const TagNode &n : nodes) {
        // The last column is the option's name as stored, while name and fullPath come from the
        // node. "  Reading / Later  " keeps its spaces in the last column although its path reads
        // "Reading/Later". A "-" marks a node that exists only as part of a longer path.
        out << QString(depth * 2, QLatin1Char(' ')) + n.name + QLatin1Char('|') + n.fullPath + QLatin1Char('|')
                   + QString::number(n.count) + QLatin1Char('|') + (n.option ? n.option->name : QStringLiteral("-"));
        describe(n.children, depth + 1, out);
    }
}

struct TreeCase
{
    // Becomes the suffix of the generated test's name, so it must be unique within the suite and
    // use only characters googletest accepts there.
    const char *name;
    // Order matters here: it decides which duplicate wins and how names that differ only in case
    // are placed.
    QList<std::pair<QString, qint64>> input;
    QStringList expected;
};

class TagTree : public ::testing::TestWithParam<TreeCase>
{
protected:
    // The expected orders are written for US English, so the locale is fixed here and not taken
    // from the machine. The default is process-wide and stays set after the case ends.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_P(TagTree, Builds)
{
    QList<std::pair<PropertyOption, qint64>> in;
    for (const auto &[name, count] : GetParam().input)
        in.append({option(name), count});
    QStringList got;
    describe(TagNode::buildTree(in), 0, got);
    EXPECT_EQ(got, GetParam().expected);
}

// Two rows worth tracing: "/a//b/" and "a/ /b" both lose their blank pieces and end at a, then b,
// so they meet in one node. The later one wins, giving count 2 and the option name "a/ /b". In
// DuplicateFoundAfterSiblingsGrew, p gains b to e before "p/a/z" comes back. Children sit in a
// vector that may reallocate as it grows, so a builder that held on to an old element address
// would miss or corrupt the node the second "p/a/z" must update.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagTree,
    ::testing::Values(
        TreeCase{"Empty", {}, {}},
        TreeCase{"BlankAndSlashOnlyNamesVanish", {{"", 1}, {"///", 1}, {" / \t/ ", 1}, {"\n", 1}}, {}},
        TreeCase{"SiblingsShareAPathNode",
                 {{"a/b", 1}, {"a/c", 2}},
                 {"a|a|0|-", "  b|a/b|1|a/b", "  c|a/c|2|a/c"}},
        TreeCase{"ParentAfterChildTakesThePathNode", {{"a/b", 1}, {"a", 5}}, {"a|a|5|a", "  b|a/b|1|a/b"}},
        TreeCase{"ParentBeforeChild", {{"a", 5}, {"a/b", 1}}, {"a|a|5|a", "  b|a/b|1|a/b"}},
        TreeCase{"LaterDuplicateWins", {{"x/y", 1}, {"x/y", 2}}, {"x|x|0|-", "  y|x/y|2|x/y"}},
        TreeCase{"PiecesTrimmed", {{"  Reading / Later  ", 3}}, {"Reading|Reading|0|-", "  Later|Reading/Later|3|  Reading / Later  "}},
        TreeCase{"EmptyAndBlankPiecesDropped", {{"/a//b/", 1}, {"a/ /b", 2}}, {"a|a|0|-", "  b|a/b|2|a/ /b"}},
        TreeCase{"CaseDiffersKeepsBothInInputOrder", {{"ml", 1}, {"ML", 2}, {"Alpha", 0}},
                 {"Alpha|Alpha|0|Alpha", "ml|ml|1|ml", "ML|ML|2|ML"}},
        TreeCase{"OrderIgnoresCase", {{"Gamma", 0}, {"beta", 0}, {"Alpha", 0}},
                 {"Alpha|Alpha|0|Alpha", "beta|beta|0|beta", "Gamma|Gamma|0|Gamma"}},
        TreeCase{"DigitsCompareAsText", {{"Week 9", 0}, {"Week 10", 0}}, {"Week 10|Week 10|0|Week 10", "Week 9|Week 9|0|Week 9"}},
        TreeCase{"SameNameUnderOtherParentsStaysApart",
                 {{"a/x", 1}, {"b/x", 2}, {"x", 3}},
                 {"a|a|0|-", "  x|a/x|1|a/x", "b|b|0|-", "  x|b/x|2|b/x", "x|x|3|x"}},
        TreeCase{"NameRepeatedDownThePath",
                 {{"x/x/x", 1}, {"x/x", 2}},
                 {"x|x|0|-", "  x|x/x|2|x/x", "    x|x/x/x|1|x/x/x"}},
        TreeCase{"DuplicateFoundAfterSiblingsGrew",
                 {{"p/a/z", 1}, {"p/b", 1}, {"p/c", 1}, {"p/d", 1}, {"p/e", 1}, {"p/a/z", 9}, {"p/a", 4}},
                 {"p|p|0|-", "  a|p/a|4|p/a", "    z|p/a/z|9|p/a/z", "  b|p/b|1|p/b", "  c|p/c|1|p/c",
                  "  d|p/d|1|p/d", "  e|p/e|1|p/e"}},
        TreeCase{"CountOrderSurvivesForEqualNames", {{"TODO", 9}, {"todo", 4}, {"Todo", 1}},
                 {"TODO|TODO|9|TODO", "todo|todo|4|todo", "Todo|Todo|1|Todo"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TagTreeShape, TotalsParentsIdsAndDepth)
{
    // Held in variables so that both builds below receive the same ids; building the options
    // inline would give new ones each time.
    const PropertyOption b = option(QStringLiteral("a/b")), c = option(QStringLiteral("a/c")),
                         d = option(QStringLiteral("a/c/d"));
    const auto forest = TagNode::buildTree({{b, 3}, {c, 2}, {d, 1}});
    ASSERT_EQ(forest.size(), 1u);
    // The total covers the whole subtree: a itself has 0, then b 3, c 2 and d 1 make 6.
    EXPECT_EQ(forest[0].totalCount(), 6);
    // Index 1 is c, since children are sorted by name. Its own 2 plus 1 from d gives 3.
    EXPECT_EQ(forest[0].children[1].totalCount(), 3);
    EXPECT_EQ(forest[0].children[0].id, b.id); // option nodes carry the option's id
    // Only nodes with children count as parents, whether or not they carry an option: a is a path
    // node and c an option node, while b and d are leaves. The extra parentheses keep the macro
    // from splitting the braced set at its comma.
    EXPECT_EQ(allParentNodeIds(forest), (QSet<QUuid>{forest[0].id, c.id}));

    // Path nodes get fresh ids each build; option nodes keep theirs.
    const auto again = TagNode::buildTree({{b, 3}, {c, 2}, {d, 1}});
    EXPECT_NE(again[0].id, forest[0].id);
    EXPECT_EQ(again[0].children[1].id, c.id);

    const auto single = TagNode::buildTree({{option(QStringLiteral("a/b/c")), 0}});
    // The parents are a and a/b; the leaf c is excluded.
    const QSet<QUuid> parents = allParentNodeIds(single);
    EXPECT_EQ(parents.size(), 2);
    EXPECT_FALSE(parents.contains(single[0].children[0].children[0].id));
    EXPECT_EQ(single[0].totalCount(), 0);
    EXPECT_TRUE(allParentNodeIds(TagNode::buildTree({{option(QStringLiteral("x")), 1}})).isEmpty());

    // Path nodes within one build get distinct random ids.
    const auto paths = TagNode::buildTree({{option(QStringLiteral("p/q/r")), 0}, {option(QStringLiteral("s/t")), 0}});
    // These are p, p/q and s. The leaves r and t are left out because they carry their option's
    // id.
    const QList<QUuid> pathIds{paths[0].id, paths[0].children[0].id, paths[1].id};
    EXPECT_EQ(QSet<QUuid>(pathIds.begin(), pathIds.end()).size(), 3);
    for (const QUuid &id : pathIds) {
        EXPECT_FALSE(id.isNull());
        EXPECT_EQ(id.version(), QUuid::Random);
        EXPECT_EQ(id.variant(), QUuid::DCE);
    }

    QStringList levels;
    // Builds one chain from L0 to L199, a depth meant to exercise the recursive walks.
    for (int i = 0; i < 200; ++i)
        levels << QStringLiteral("L%1").arg(i);
    const auto deep = TagNode::buildTree({{option(levels.join(QLatin1Char('/'))), 7}});
    // The 7 sits on the deepest node alone, so it has to travel up through all 199 path nodes
    // above it.
    EXPECT_EQ(deep[0].totalCount(), 7);
    // All 200 levels except the leaf have a child.
    EXPECT_EQ(allParentNodeIds(deep).size(), 199);
}

TEST(TagTreeShape, ColourFallbackAndPaletteMarks)
{
    const auto forest = TagNode::buildTree({{option(QStringLiteral("Research/ML"), QStringLiteral("81C784")), 0},
                                            {option(QStringLiteral("Research/AI"), QStringLiteral("64B5F6")), 0}});
    EXPECT_EQ(tagRowColorHex(forest[0]), QStringLiteral("64B5F6")); // AI sorts first
    // Neither this node nor its child has an option, so there is no colour to inherit and the
    // fixed fallback is used.
    TagNode bare;
    bare.children.push_back(TagNode{});
    EXPECT_EQ(tagRowColorHex(bare), QStringLiteral("90A4AE"));

    struct Mark { QString stored; QString checked; };
    // A palette mark needs an exact text match: lower case or a leading "#" is enough to leave
    // every entry unmarked. An empty second value means that no label may be checked.
    const QList<Mark> marks{{QStringLiteral("E57373"), QStringLiteral("Red")},
                            {QStringLiteral("e57373"), QString()},
                            {QStringLiteral("#E57373"), QString()},
                            {QStringLiteral("123456"), QString()}};
    for (const Mark &m : marks) {
        // The node is copied out because the vector returned by buildTree is gone at the end of
        // this statement.
        TagNode node = TagNode::buildTree({{option(QStringLiteral("t"), m.stored), 0}})[0];
        const QList<MenuItem> menu = tagMenu(node);
        // Stops the test before menu[1], the colour submenu, is indexed in a shorter menu.
        ASSERT_EQ(menu.size(), 4);
        // Collects every marked label instead of stopping at the first, so a second checkmark
        // would also fail the comparison.
        QStringList checked;
        for (const MenuItem &e : menu[1].children) {
            EXPECT_EQ(e.hex, e.tintHex);
            if (e.symbol == QLatin1String("checkmark.circle.fill"))
                checked << e.label;
        }
        QStringList offered, palette;
        for (const MenuItem &e : menu[1].children)
            offered << e.hex;
        for (const TagColor &color : tagColorPalette())
            palette << color.hex;
        EXPECT_EQ(offered, palette) << "one entry per palette colour, in its order";
        EXPECT_EQ(checked, m.checked.isEmpty() ? QStringList{} : QStringList{m.checked}) << m.stored.toStdString();
    }
    EXPECT_TRUE(tagMenu(forest[0]).isEmpty()); // a path node has no actions
}

// No parent is set, so the result is top level until a test assigns parentId. The id is random;
// tests that depend on a fixed system id overwrite it.
PDFCollection collection(const QString &name, qint64 order = 0, bool smart = false, bool system = false)
{
    PDFCollection c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.sortOrder = order;
    c.isSmart = smart;
    c.isSystem = system;
    return c;
}

QStringList names(const QList<PDFCollection> &list)
{
    QStringList out;
    for (const PDFCollection &c : list)
        out << c.name;
    return out;
}

QStringList labels(const QList<MenuItem> &menu)
{
    QStringList out;
    // Dividers are written as "-" so that their positions are compared along with the labels.
    for (const MenuItem &m : menu)
        out << (m.isDivider ? QStringLiteral("-") : m.label);
    return out;
}

TEST(SidebarOrder, NamesAndSystemRows)
{
    // This test has no fixture, so it sets the locale itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Case is ignored and ties keep input order, so "b" stays ahead of "B". Digits compare as
    // text: "part 10" precedes "Part 9" because 1 sorts before 9.
    EXPECT_EQ(names(sortedByName({collection("b"), collection("Part 9"), collection("part 10"), collection("A"),
                                  collection("B")})),
              (QStringList{"A", "b", "B", "part 10", "Part 9"}));

    PDFCollection reading = collection("Reading List", -1, true, true), all = collection("All Items", 0, true, true),
                  quiz = collection("Quiz Cards", 6, true, true), bin = collection("Bin", 7, true, true),
                  dup = collection("Duplicates", 5, true, true);
    reading.id = PDFCollection::readingListId;
    quiz.id = PDFCollection::quizCardsId;
    bin.id = PDFCollection::binId;
    dup.id = PDFCollection::duplicatesId;
    // Deliberately out of order; the rows must come back by sortOrder: -1, 0, 5, 7. Quiz Cards,
    // with 6, is missing even when nothing is hidden.
    const QList<PDFCollection> seeded{bin, quiz, all, dup, reading};
    EXPECT_EQ(names(shownSystemCollections(seeded, {})), (QStringList{"Reading List", "All Items", "Duplicates", "Bin"}));
    // The second argument lists the ids to hide.
    EXPECT_EQ(names(shownSystemCollections(seeded, {bin.id, PDFCollection::readingListId})),
              (QStringList{"All Items", "Duplicates"}));

    EXPECT_EQ(labels(systemCollectionMenu(dup, false, false)), QStringList{"Merge All Duplicates"});
    // The two flags are independent: the first enables the merge entry and the second has no
    // effect on it. The Bin's entry likewise stays disabled when only the first is set.
    EXPECT_FALSE(systemCollectionMenu(dup, false, true)[0].enabled);
    EXPECT_TRUE(systemCollectionMenu(dup, true, false)[0].enabled);
    EXPECT_FALSE(systemCollectionMenu(bin, true, false)[0].enabled);
    EXPECT_TRUE(systemCollectionMenu(bin, false, true)[0].destructive);
    EXPECT_TRUE(systemCollectionMenu(all, true, true).isEmpty());
}

struct MenuCase
{
    const char *name;
    bool smart;
    bool child;
    bool index;
    QStringList expected;
};

class CollectionMenu : public ::testing::TestWithParam<MenuCase>
{};

TEST_P(CollectionMenu, Entries)
{
    const MenuCase &p = GetParam();
    PDFCollection c = collection("Mine", 0, p.smart);
    // The parent id matches no collection in the list; having one at all is what adds "Move to
    // Root".
    if (p.child)
        c.parentId = QUuid::createUuid();
    // "Other" gives the move submenu a possible target besides the collection itself.
    EXPECT_EQ(labels(collectionMenu(c, p.index, {c, collection("Other")})), p.expected);
}

// Smart collections get no subcollection, move or duplicate entries. Indexing brings its own
// divider, so switching it off never leaves two dividers side by side.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CollectionMenu,
    ::testing::Values(
        MenuCase{"TopLevelPlain", false, false, false,
                 {"Rename...", "New Subcollection", "-", "Move to...", "-", "Remove Duplicates", "-", "Delete"}},
        MenuCase{"SubcollectionWithIndex", false, true, true,
                 {"Rename...", "New Subcollection", "-", "Move to Root", "Move to...", "-", "Remove Duplicates", "-",
                  "Index All Content", "-", "Delete"}},
        MenuCase{"Smart", true, false, false, {"Edit Smart Collection...", "Rename...", "-", "Delete"}},
        MenuCase{"SmartWithIndex", true, false, true,
                 {"Edit Smart Collection...", "Rename...", "-", "Index All Content", "-", "Delete"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CollectionMenuTargets, OtherTopLevelInStoreOrder)
{
    const PDFCollection self = collection("Self"), z = collection("Zed", 0, true), a = collection("Alpha");
    // The store's order is kept, not sorted by name, and being smart does not rule Zed out as a
    // target.
    EXPECT_EQ(names(moveTargets(self, {z, self, a})), (QStringList{"Zed", "Alpha"}));
    EXPECT_TRUE(moveTargets(self, {self}).isEmpty());
    const QList<MenuItem> menu = collectionMenu(self, false, {z, self, a});
    const auto move = std::find_if(menu.begin(), menu.end(), [](const MenuItem &m) { return m.label == "Move to..."; });
    // Must abort here, since the next lines dereference the iterator.
    ASSERT_NE(move, menu.end());
    EXPECT_EQ(labels(move->children), (QStringList{"Zed", "Alpha"}));
    EXPECT_EQ(move->children[0].target->id, z.id);
    // Quotes inside the name are passed through unescaped.
    EXPECT_EQ(deleteCollectionTitle(collection("say \"hi\"")), QStringLiteral("Delete \"say \"hi\"\"?"));
}

TEST(RenameTrimming, SpacesAndTabsOnly)
{
    // nullopt means nothing is left after trimming. A newline is not trimmed, so "\n" alone is a
    // valid name here, whereas the tag tree treats it as blank.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"  New  ", QStringLiteral("New")},
        {"\tA B\t", QStringLiteral("A B")},
        {"name\n", QStringLiteral("name\n")},
        {"\n", QStringLiteral("\n")},
        {"say \"x\"", QStringLiteral("say \"x\"")},
        {QString(10000, QLatin1Char('x')), QString(10000, QLatin1Char('x'))},
    };
    // The message shows only the first 20 characters, which keeps the 10000-character case
    // readable.
    for (const auto &[in, out] : cases)
        EXPECT_EQ(trimmedName(in), out) << in.left(20).toStdString();
}

TEST(MergePlan, EarliestKeptStableForTies)
{
    auto item = [](const QString &title, int day) {
        LibraryItem i;
        i.id = QUuid::createUuid();
        i.title = title;
        i.dateAdded = QDateTime(QDate(2025, 1, day), QTime(0, 0), Qt::UTC);
        return i;
    };
    const LibraryItem late = item("late", 9), early = item("early", 2), tieA = item("tieA", 5), tieB = item("tieB", 5);
    // Four groups give three steps because the empty one is skipped. A group of one still yields a
    // step, with nothing to merge into the kept item.
    const QList<MergeStep> plan = mergePlan({{}, {late, early}, {tieA, tieB}, {late}});
    ASSERT_EQ(plan.size(), 3);
    EXPECT_EQ(plan[0].kept.title, "early");
    EXPECT_EQ(plan[0].others.size(), 1);
    // Both dates are equal, so the item listed first in its group is kept.
    EXPECT_EQ(plan[1].kept.title, "tieA");
    EXPECT_EQ(plan[1].others[0].title, "tieB");
    EXPECT_TRUE(plan[2].others.isEmpty());
}

TEST(CollectionLookup, DepthFirstAndLoopSafe)
{
    PDFCollection root = collection("root"), child = collection("child"), grand = collection("grand");
    // Subcollections are stored by value, so the tree is filled from the bottom up; adding grand
    // after child was copied into root would not reach root.
    child.subcollections = {grand};
    root.subcollections = {child};
    EXPECT_EQ(findCollection({root}, grand.id)->name, "grand");
    EXPECT_FALSE(findCollection({root}, QUuid::createUuid()));
    // A subtree that holds its own ancestor again must end the search.
    PDFCollection loop = collection("loop");
    // Copied before loop gets its child, so inner shares its parent's id but has no children.
    PDFCollection inner = loop;
    loop.subcollections = {inner};
    EXPECT_FALSE(findCollection({loop}, QUuid::createUuid()));
}

TEST(SmartRules, OperatorsDefaultsAndSaving)
{
    using O = FilterOperator;
    // List equality includes order, so these lines also fix the order in which operators are
    // offered.
    EXPECT_EQ(operatorsFor(FilterField::title), (QList<O>{O::eq, O::neq, O::contains}));
    EXPECT_EQ(operatorsFor(FilterField::contentType), (QList<O>{O::eq, O::neq}));
    EXPECT_EQ(operatorsFor(FilterField::source), (QList<O>{O::eq, O::neq}));
    EXPECT_EQ(operatorsFor(FilterField::lastOpenedAt), QList<O>{O::withinDays});
    EXPECT_EQ(operatorsFor(FilterField::property), (QList<O>{O::hasOption, O::eq, O::contains}));
    const FilterCondition d = defaultCondition();
    EXPECT_EQ(d.field, FilterField::title);
    EXPECT_EQ(d.op, O::contains);
    EXPECT_TRUE(d.value.isEmpty());
    EXPECT_FALSE(d.propertyId);

    FilterRuleSet edited;
    edited.match = FilterRuleSet::MatchMode::any;
    FilterCondition blank = d, empty = d, kept = d;
    // Only a truly empty value makes a condition drop out on saving. Three spaces count as a
    // value, so blank survives and keeps its place before kept.
    blank.value = QStringLiteral("   ");
    kept.value = QStringLiteral("x");
    kept.propertyId = QStringLiteral("ABC");
    edited.conditions = {empty, blank, kept};
    const FilterRuleSet saved = savedRules(edited);
    EXPECT_EQ(saved.match, FilterRuleSet::MatchMode::any);
    EXPECT_EQ(saved.conditions, (QList<FilterCondition>{blank, kept}));
}

TEST(IndexRunsAndDelays, OneRunPerCollectionAndManualTime)
{
    IndexRuns runs;
    const QUuid a = QUuid::createUuid();
    EXPECT_TRUE(runs.start(a));
    // A second start for the same collection is refused until finish is called; other collections
    // are unaffected.
    EXPECT_FALSE(runs.start(a));
    EXPECT_TRUE(runs.start(QUuid::createUuid()));
    runs.finish(a);
    EXPECT_TRUE(runs.start(a));

    // Time moves only through advance, so the test never waits and the due times are exact.
    ManualDelayedCalls delays;
    QObject context;
    QStringList fired;
    delays.schedule(800, &context, [&] { fired << "expand"; });
    const quint64 cancelled = delays.schedule(400, &context, [&] { fired << "cancelled"; });
    delays.cancel(cancelled);
    {
        // The context object dies at the end of this block, before any time passes, and its
        // pending call must die with it.
        QObject gone;
        delays.schedule(100, &gone, [&] { fired << "gone"; });
    }
    // At 500 the due times 100 and 400 have passed, yet nothing runs: one call lost its context
    // and the other was cancelled. The call at 800 is not due yet.
    delays.advance(500);
    EXPECT_TRUE(fired.isEmpty());
    // 500 + 300 lands exactly on 800, so a call runs when its due time is reached, not only once
    // it is exceeded.
    delays.advance(300);
    EXPECT_EQ(fired, QStringList{"expand"});
    // Cancelled calls and those whose context is gone must not linger in the count either.
    EXPECT_EQ(delays.pending(), 0);
}

} // namespace sidebar_logic_test
