// The library sidebar over a real application state and catalogue in a
// temporary HOME: system rows, presses, drops with hand-driven time, the
// collection menus' store actions, rebuilds that keep open nodes, and the
// three editor sheets.

#include "support/TempHome.h"

#include "app/AppState.h"
#include "browser/DelayedCalls.h"
#include "browser/views/LibrarySidebarView.h"
#include "browser/views/SidebarSheets.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace sidebar_views_test {

using namespace vesk;

// The fixture runs a fresh AppState for each test and hands out its store and catalogue. Most
// tests seed these through store calls or direct SQL, then build the sidebar with makeSidebar and
// drive it through its public calls and mouse clicks. Nothing waits for a person: the rename and
// confirm prompts answer from fixture fields and log what they were asked, and the sidebar's
// delays run when a test advances them by hand. Tag counts and other late results are awaited with
// QTest::qWaitFor, which keeps the event loop turning. The editor sheet tests make no sidebar and
// work on the store alone.
class SidebarViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = std::make_unique<AppState>();
        state->startServices();
        // A fatal failure here makes gtest skip the test body, so store() can dereference both
        // pointers without checking them again.
        ASSERT_TRUE(state->libraryStore() && state->libraryStore()->store());
        window.setWindowTitle(QStringLiteral("Old"));
        state->setWindow(&window);
    }
    // The sidebar holds a raw pointer to the state, so it goes first. The state then gets up to
    // ten seconds to finish its background index task before the fixture's members are destroyed.
    void TearDown() override
    {
        sidebar.reset();
        EXPECT_TRUE(QTest::qWaitFor([this] { return state->isBackgroundIndexTaskDone(); }, 10000));
    }
    LibraryStore &store() { return *state->libraryStore()->store(); }
    CatalogDatabase &catalog() { return *state->catalog(); }

    // Call this after seeding whatever the sidebar must show from the start. A second call
    // replaces the earlier sidebar, and any row pointer taken from that one dangles.
    LibrarySidebarView &makeSidebar()
    {
        sidebar = std::make_unique<LibrarySidebarView>(state.get(), nullptr, &delays);
        sidebar->setRenamePrompt([this](QWidget *, const QString &title, const QString &current) {
            // The log joins the parts with a bar, so renaming Kid leaves "Rename Collection|Kid".
            // The confirm prompt logs title, message and button label in the same way.
            prompts << title + QLatin1Char('|') + current;
            return renameAnswer;
        });
        sidebar->setConfirmPrompt([this](QWidget *, const QString &title, const QString &message, const QString &label) {
            prompts << title + QLatin1Char('|') + message + QLatin1Char('|') + label;
            return confirmAnswer;
        });
        sidebar->resize(280, 700);
        return *sidebar;
    }

    // Writes the row straight into the items table, past the store. The date fills both created_at
    // and updated_at, which lets a test decide which of two items is the earlier one whatever
    // order it adds them in.
    LibraryItem addItem(const QString &title, const QString &added = QStringLiteral("2025-01-01T00:00:00.000Z"))
    {
        const QString id = CatalogDatabase::newIdText();
        catalog().dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, processing_status, "
                                      "created_at, updated_at) VALUES (?, 'local', ?, ?, 'Ann Roe', 'none', ?, ?)"),
                       {id, CatalogDatabase::generateStorageKey(), title, added, added});
        });
        // The store did not see the insert, so its caches must be dropped before the lookup below
        // can be relied on to find the new row.
        store().invalidateCaches();
        return *store().item(QUuid::fromString(id));
    }
    // Returns a copy of the first user collection with that name. The copy does not follow later
    // changes, which is why the tests ask again after a rename, a move or a new child. Without a
    // match it records a non-fatal failure and returns a default collection, so the test goes on
    // to its next check.
    PDFCollection collectionNamed(const QString &name)
    {
        for (const PDFCollection &c : store().userCollections())
            if (c.name == name)
                return c;
        ADD_FAILURE() << "no collection " << name.toStdString();
        return {};
    }
    // Membership is read from the items, each of which lists its collections. Sorting makes the
    // result independent of the order in which the store returns the items.
    QStringList memberTitles(const QString &collectionName)
    {
        const QUuid id = collectionNamed(collectionName).id;
        QStringList out;
        for (const LibraryItem &item : store().items())
            for (const PDFCollection &c : item.collections)
                if (c.id == id)
                    out << item.title;
        out.sort();
        return out;
    }
    // Row object names end in the id without braces, in the lower case that QUuid prints. The
    // result is null when no such row exists, and the tests use that to tell a closed parent from
    // an open one.
    QWidget *row(const QString &prefix, const QUuid &id)
    {
        return sidebar->findChild<QWidget *>(prefix + id.toString(QUuid::WithoutBraces));
    }
    QStringList rowNames(const QString &prefix)
    {
        QStringList out;
        QWidget *area = sidebar->findChild<QWidget *>(prefix == "sidebar_tag_" ? "sidebar_tags_area" : "sidebar_collections_area");
        QList<QWidget *> rows = area->findChildren<QWidget *>();
        // findChildren follows the object tree and not the screen, so the rows are put in order by
        // their y. That needs a finished layout: show the sidebar and process events first, or the
        // positions mean nothing.
        std::stable_sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        for (QWidget *w : rows)
            if (w->objectName().startsWith(prefix))
                out << w->objectName().mid(prefix.size());
        return out;
    }

    // Members are destroyed in reverse order, so the temporary home outlives the state that works
    // in it, and the delays outlive the sidebar that was given their address.
    test::TempHome home;
    std::unique_ptr<AppState> state;
    QWidget window;
    ManualDelayedCalls delays;
    std::unique_ptr<LibrarySidebarView> sidebar;
    QStringList prompts;
    std::optional<QString> renameAnswer;
    bool confirmAnswer = true;
};

TEST_F(SidebarViews, SystemRowsFollowTheSeededCatalogueAndHiddenIds)
{
    makeSidebar();
    auto systemNames = [this] {
        QStringList out;
        QList<QWidget *> rows = sidebar->findChildren<QWidget *>();
        std::stable_sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        // Here the tooltip supplies the readable name; the object name serves just to pick out the
        // system rows.
        for (QWidget *w : rows)
            if (w->objectName().startsWith("sidebar_system_"))
                out << w->toolTip();
        return out;
    };
    // The first and last checks below compare positions, which the layout sets once the widget is
    // shown and events have run.
    sidebar->show();
    QCoreApplication::processEvents();
    const QStringList all = systemNames();
    EXPECT_EQ(all.first(), "Reading List");
    EXPECT_EQ(all.last(), "Bin");
    EXPECT_FALSE(all.contains("Quiz Cards"));
    EXPECT_TRUE(all.contains("Duplicates"));
    // The Bin is selected before it is hidden, so the last check can tell whether hiding the
    // selected row moves the selection.
    store().setSelectedCollectionId(PDFCollection::binId);
    store().setHiddenSystemCollectionIds({PDFCollection::binId});
    QCoreApplication::processEvents();
    EXPECT_FALSE(systemNames().contains("Bin"));
    EXPECT_EQ(store().selectedCollectionId(), PDFCollection::binId); // hiding changes no selection
}

TEST_F(SidebarViews, PressesSelectAndBringTheLibraryForward)
{
    ASSERT_TRUE(store().createCollection(QStringLiteral("Work")));
    const PropertyDefinition tags = *store().tagsProperty();
    // The slash makes a path: this single option becomes a node "Research" with the child "AI".
    // The child is the real tag; its parent exists in the tree alone.
    store().addPropertyOption(tags.id, QStringLiteral("Research/AI"), QStringLiteral("64B5F6"));
    makeSidebar();
    // A random id that belongs to no open tab. It just has to move the state away from the library
    // so that each press has something to undo.
    const QUuid tab = QUuid::createUuid();
    struct Press
    {
        const char *what;
        std::function<void()> press;
        std::optional<QUuid> collection;
        bool tagSelected;
    };
    const PDFCollection work = collectionNamed("Work");
    sidebar->setSidebarMode(LibrarySidebarMode::tags);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar->tagForest().empty(); }, 5000)); // counted off the main thread
    const TagNode ai = sidebar->tagForest()[0].children[0];
    // The order matters: a tag follows a collection and a collection follows a tag, so each kind
    // of press must clear the other's selection. After "collection" the tag id is empty and the
    // collection is Work; "tag again" turns both around.
    const QList<Press> presses{
        {"system", [&] { sidebar->selectSystemCollection(PDFCollection::allItemsId); }, PDFCollection::allItemsId, false},
        {"tag", [&] { sidebar->selectTagNode(ai); }, std::nullopt, true},
        {"collection", [&] { sidebar->selectCollection(work.id); }, work.id, false},
        {"tag again", [&] { sidebar->selectTagNode(ai); }, std::nullopt, true},
    };
    for (const Press &p : presses) {
        // Item selection, active tab and window title are all set again before each press.
        // Otherwise a press that resets nothing would pass on what the one before it left behind.
        state->setSelectedLibraryItemIDs({QUuid::createUuid()});
        state->setActiveTabID(tab);
        window.setWindowTitle(QStringLiteral("Doc"));
        p.press();
        EXPECT_EQ(store().selectedCollectionId(), p.collection) << p.what;
        EXPECT_EQ(store().selectedTagOptionId().has_value(), p.tagSelected) << p.what;
        EXPECT_TRUE(state->selectedLibraryItemIDs().isEmpty()) << p.what;
        EXPECT_TRUE(state->isLibraryActive()) << p.what;
        EXPECT_TRUE(window.windowTitle().isEmpty()) << p.what;
    }
    // A path node selects nothing: the press toggles it.
    const TagNode research = sidebar->tagForest()[0];
    EXPECT_TRUE(sidebar->expandedTagNodes().contains(research.id));
    sidebar->toggleTagNode(research.id);
    EXPECT_FALSE(sidebar->expandedTagNodes().contains(research.id));
}

TEST_F(SidebarViews, TreeOrderAndOpenNodesSurviveRevisions)
{
    const PDFCollection b = *store().createCollection(QStringLiteral("b"));
    (void)store().createCollection(QStringLiteral("Week 9"));
    (void)store().createCollection(QStringLiteral("Week 10"));
    (void)store().createCollection(QStringLiteral("A"));
    store().createSubcollection(QStringLiteral("child"), collectionNamed("b"));
    store().addPropertyOption(store().tagsProperty()->id, QStringLiteral("x/y/z"), QStringLiteral("E57373"));
    makeSidebar();
    sidebar->show();
    QCoreApplication::processEvents();
    const QUuid childId = collectionNamed("child").id;
    // A closed parent has no row for its child at all, so the lookup gives null and not a hidden
    // widget.
    EXPECT_FALSE(row("sidebar_collection_", childId));
    // A click on the chevron opens the row; the rebuild it causes replaces
    // the clicked row, so it must not run inside the click.
    QWidget *bRow = row("sidebar_collection_", b.id);
    ASSERT_TRUE(bRow);
    // The point lies 37 pixels in from the right edge at half height, on the chevron. The row's
    // width is real because the sidebar was shown and laid out above; a change to the row's right
    // margin or buttons has to be followed here.
    QTest::mouseClick(bRow, Qt::LeftButton, {}, QPoint(bRow->width() - 37, bRow->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return row("sidebar_collection_", childId) != nullptr; }, 2000));
    // The rows carry ids, so each one is translated back to its collection's name, keeping the
    // order on screen.
    QStringList order;
    for (const QString &id : rowNames("sidebar_collection_"))
        for (const PDFCollection &c : store().userCollections())
            if (c.id.toString(QUuid::WithoutBraces) == id)
                order << c.name;
    // Case does not count, so "A" comes before "b", and digits compare one by one: "Week 10"
    // precedes "Week 9" because 1 sorts before 9. The child comes straight after its open parent.
    EXPECT_EQ(order, (QStringList{"A", "b", "child", "Week 10", "Week 9"}));

    // Tags: every parent opens; a closed one opens again on the next revision.
    sidebar->setSidebarMode(LibrarySidebarMode::tags);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sidebar->shownTagPaths().isEmpty(); }, 5000));
    // One option named "x/y/z" gives three lines, one for each step of the path.
    EXPECT_EQ(sidebar->shownTagPaths(), (QStringList{"x", "x/y", "x/y/z"}));
    sidebar->toggleTagNode(sidebar->tagForest()[0].id);
    // Closing "x" takes its whole subtree off the list, including "x/y", which was open itself.
    EXPECT_EQ(sidebar->shownTagPaths(), QStringList{"x"});
    // Renaming a collection touches no tag but still counts as a revision. The closed "x" opens
    // again, while the open collection "b" stays in its set, so the two trees treat open state
    // differently.
    store().renameCollection(collectionNamed("A"), QStringLiteral("Zeta"));
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar->shownTagPaths(), (QStringList{"x", "x/y", "x/y/z"}));
    EXPECT_TRUE(sidebar->expandedCollections().contains(b.id));
    // Path nodes get fresh ids each build; the open set holds this forest's
    // parents only instead of growing with every revision.
    for (int i = 0; i < 3; ++i) {
        store().renameCollection(collectionNamed("Zeta"), QStringLiteral("Zeta"));
        QCoreApplication::processEvents();
    }
    // Equality is the point of this check: an id left over from an earlier forest would make the
    // set larger than the parents of the present one.
    EXPECT_EQ(sidebar->expandedTagNodes(), allParentNodeIds(sidebar->tagForest()));
    EXPECT_EQ(sidebar->shownTagPaths(), (QStringList{"x", "x/y", "x/y/z"}));
}

TEST_F(SidebarViews, TagCountsLandLaterAndThePreviousStayShownUntilThen)
{
    const PropertyDefinition tags = *store().tagsProperty();
    const PropertyOption tag = *store().addPropertyOption(tags.id, QStringLiteral("Reading"), QStringLiteral("64B5F6"));
    // Links the item to the tag directly in the table. The store hears nothing of it, which is why
    // the second tagged item is followed by an explicit rebuild().
    auto tagItem = [&](const LibraryItem &item) {
        catalog().dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) VALUES (?, ?, ?, ?)"),
                       {CatalogDatabase::newIdText(), CatalogDatabase::uuidText(item.id), CatalogDatabase::uuidText(tags.id),
                        CatalogDatabase::uuidText(tag.id)});
        });
    };
    tagItem(addItem(QStringLiteral("One")));
    makeSidebar();
    sidebar->show();
    sidebar->setSidebarMode(LibrarySidebarMode::tags);
    // An empty forest reads as -1, which keeps "not counted yet" apart from a count of zero.
    auto shownCount = [&] { return sidebar->tagForest().empty() ? qint64(-1) : sidebar->tagForest()[0].count; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCount() == 1; }, 5000));
    EXPECT_EQ(sidebar->shownTagPaths(), QStringList{"Reading"});

    tagItem(addItem(QStringLiteral("Two")));
    // No events are processed between this call and the two checks after it, so they see exactly
    // what rebuild() itself leaves on show.
    sidebar->rebuild();
    // Counting goes on beside the main thread: the line keeps its count.
    EXPECT_EQ(shownCount(), 1);
    EXPECT_EQ(sidebar->shownTagPaths(), QStringList{"Reading"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownCount() == 2; }, 5000));
    EXPECT_EQ(sidebar->shownTagPaths(), QStringList{"Reading"});
}

TEST_F(SidebarViews, DropsAddSkipSmartAndPulseAutoExpandAtEightTenths)
{
    const PDFCollection parent = *store().createCollection(QStringLiteral("Parent"));
    store().createSubcollection(QStringLiteral("Kid"), parent);
    const PDFCollection smart = store().createSmartCollection(QStringLiteral("Smart"), "magnifyingglass", {});
    const LibraryItem paper = addItem(QStringLiteral("Paper"));
    const LibraryItem other = addItem(QStringLiteral("Other"));
    makeSidebar();
    // Read again after Kid was added, so that the copy handed to the drops reflects the parent as
    // it is now.
    const PDFCollection p = collectionNamed("Parent");

    struct Drop
    {
        const char *what;
        QString text;
        bool took;
    };
    // The dropped text must parse as a UUID and name an item in the store. Upper case is accepted,
    // although the row names use lower case. Dropping a member again still reports success.
    const QList<Drop> drops{
        {"not a uuid", QStringLiteral("hello"), false},
        {"unknown id", QUuid::createUuid().toString(QUuid::WithoutBraces), false},
        {"file url", QStringLiteral("file:///tmp/a.pdf"), false},
        {"item", paper.id.toString(QUuid::WithoutBraces).toUpper(), true},
        {"again", paper.id.toString(QUuid::WithoutBraces).toUpper(), true},
    };
    for (const Drop &d : drops)
        EXPECT_EQ(sidebar->dropText(p, d.text), d.took) << d.what;
    // Paper was dropped twice and appears once, so the second drop added no second membership.
    EXPECT_EQ(memberTitles("Parent"), QStringList{"Paper"});
    // This id is written with braces, a form the drop on Parent below accepts. The refusal
    // therefore comes from the collection being smart and not from the text.
    EXPECT_FALSE(sidebar->dropText(collectionNamed("Smart"), other.id.toString()));
    EXPECT_TRUE(memberTitles("Smart").isEmpty());

    // The pulse is on after a drop and off 0.4 s later.
    QWidget *r = row("sidebar_collection_", p.id);
    ASSERT_TRUE(r);
    EXPECT_TRUE(sidebar->dropText(p, other.id.toString()));
    EXPECT_TRUE(sidebar->showsPulse(p.id));
    // The three are the drop of Paper, its repeat and the drop of Other. The refused drops, the
    // one on Smart among them, scheduled nothing.
    EXPECT_EQ(delays.pending(), 3); // one pulse per dropped item, a repeat included
    // Hand-driven time stood still during the drops, so all three delays fall due at the same
    // moment: at 399 ms they are still pending, and one more millisecond runs them together.
    delays.advance(399);
    EXPECT_EQ(delays.pending(), 3);
    delays.advance(1);
    EXPECT_EQ(delays.pending(), 0);
    EXPECT_FALSE(sidebar->showsPulse(p.id));

    // Auto-expand: a hover of 0.5 s leaves it closed, 0.8 s opens it.
    auto hover = [&](const PDFCollection &c, int ms) {
        // setDragOver tells whether the row accepts the drag, and the highlight must agree with
        // that answer. Leaving the row has to clear the highlight whether or not the drag was
        // accepted.
        const bool taken = sidebar->setDragOver(c.id, true);
        const bool lit = sidebar->showsDropHighlight(c.id);
        EXPECT_EQ(lit, taken) << c.name.toStdString();
        delays.advance(ms);
        sidebar->setDragOver(c.id, false);
        EXPECT_FALSE(sidebar->showsDropHighlight(c.id));
        return taken;
    };
    EXPECT_TRUE(hover(p, 500));
    // Leaving must cancel the countdown. Had it kept running, 500 + 1000 ms would be well past the
    // 800 ms limit and the row would be open now.
    delays.advance(1000);
    EXPECT_FALSE(sidebar->expandedCollections().contains(p.id));
    EXPECT_TRUE(hover(p, 800));
    EXPECT_TRUE(sidebar->expandedCollections().contains(p.id));
    EXPECT_FALSE(hover(smart, 800)); // never a target
    EXPECT_FALSE(sidebar->expandedCollections().contains(smart.id));
}

TEST_F(SidebarViews, MenusReachTheStore)
{
    const PDFCollection top = *store().createCollection(QStringLiteral("Top"));
    const PDFCollection kid = *store().createSubcollection(QStringLiteral("Kid"), top);
    makeSidebar();
    // Builds the menu entry by hand and runs it, so no menu has to open. The target has a meaning
    // for moveTo; the other commands here leave it unset.
    auto run = [&](sidebar::MenuCommand command, const PDFCollection &c, std::optional<PDFCollection> target = {}) {
        sidebar::MenuItem item;
        item.command = command;
        item.target = target;
        sidebar->runCommand(item, c, std::nullopt);
    };
    // The surrounding spaces and the tab must be trimmed, as the lookup below asks for exactly
    // "Renamed". The unchanged id shows that the collection was renamed and not made anew.
    renameAnswer = QStringLiteral("  Renamed \t");
    run(sidebar::MenuCommand::rename, collectionNamed("Kid"));
    EXPECT_EQ(prompts.takeFirst(), "Rename Collection|Kid");
    EXPECT_EQ(collectionNamed("Renamed").id, kid.id);
    // No answer at all and an answer of blanks must both leave the old name in place.
    for (const std::optional<QString> &answer : {std::optional<QString>{}, std::optional<QString>{" \t"}}) {
        renameAnswer = answer;
        run(sidebar::MenuCommand::rename, collectionNamed("Renamed"));
        EXPECT_EQ(collectionNamed("Renamed").id, kid.id);
    }
    run(sidebar::MenuCommand::moveToRoot, collectionNamed("Renamed"));
    EXPECT_FALSE(collectionNamed("Renamed").parentId);
    run(sidebar::MenuCommand::moveTo, collectionNamed("Renamed"), collectionNamed("Top"));
    EXPECT_EQ(collectionNamed("Renamed").parentId, top.id);

    // Deleting the selected collection asks, then selects the Reading List.
    store().setSelectedCollectionId(top.id);
    confirmAnswer = false;
    // The two rename prompts from the loop are still in the log, and value(0) below must be the
    // delete prompt.
    prompts.clear();
    run(sidebar::MenuCommand::deleteCollection, collectionNamed("Top"));
    EXPECT_EQ(prompts.value(0), "Delete \"Top\"?|This will permanently delete this collection and all associated quiz "
                                "cards. This action cannot be undone.|Delete Collection and Quiz Cards");
    // Top and Renamed are both still there, as the refused prompt deleted nothing.
    EXPECT_EQ(store().userCollections().size(), 2);
    confirmAnswer = true;
    // Renamed was moved back under Top above, so deleting Top has to take it along and leave no
    // user collection. Top is also the selected one, which forces a new selection.
    run(sidebar::MenuCommand::deleteCollection, collectionNamed("Top"));
    EXPECT_TRUE(store().userCollections().isEmpty()); // the subcollection went with it
    EXPECT_EQ(store().selectedCollectionId(), PDFCollection::readingListId);
}

TEST_F(SidebarViews, DuplicatesMergeIntoTheEarliestItem)
{
    const PDFCollection box = *store().createCollection(QStringLiteral("Box"));
    // The later item is added first, so insertion order cannot explain why the earlier one
    // survives. Every item here gets the same author from addItem, which leaves the title to tell
    // the two pairs apart.
    const LibraryItem late = addItem(QStringLiteral("Same Work"), QStringLiteral("2025-03-01T00:00:00.000Z"));
    const LibraryItem early = addItem(QStringLiteral("Same Work"), QStringLiteral("2025-01-01T00:00:00.000Z"));
    const LibraryItem outside = addItem(QStringLiteral("Lone Work"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    // The twin stays out of Box. Merging inside Box must therefore leave both copies of "Lone
    // Work", and the merge over the whole library then keeps the one from January.
    const LibraryItem outsideTwin = addItem(QStringLiteral("Lone Work"), QStringLiteral("2024-02-01T00:00:00.000Z"));
    store().addItem(late, box.id);
    store().addItem(early, box.id);
    store().addItem(*store().item(outside.id), box.id);
    makeSidebar();
    sidebar->removeDuplicates(collectionNamed("Box"));
    // Only duplicates among the direct members merge.
    EXPECT_TRUE(store().item(early.id));
    EXPECT_FALSE(store().item(late.id));
    EXPECT_TRUE(store().item(outsideTwin.id));
    sidebar->mergeAllDuplicates();
    EXPECT_TRUE(store().item(outside.id));
    EXPECT_FALSE(store().item(outsideTwin.id));
}

TEST_F(SidebarViews, IndexAllContentHandsDirectMembersOnceAtATime)
{
    const PDFCollection box = *store().createCollection(QStringLiteral("Box"));
    const PDFCollection inner = *store().createSubcollection(QStringLiteral("Inner"), box);
    const LibraryItem a = addItem(QStringLiteral("A")), b = addItem(QStringLiteral("B")), c = addItem(QStringLiteral("C"));
    store().addItem(a, box.id);
    store().addItem(*store().item(b.id), box.id);
    store().addItem(*store().item(c.id), inner.id);
    makeSidebar();
    QList<QStringList> calls;
    bool release = false;
    // Logs the ids at once and then stays suspended, looking at release every 5 ms, so the test
    // decides how long indexing lasts. The coroutine uses calls and release by reference; a run
    // must have ended before these locals go.
    sidebar->setIndexer([&](QStringList ids) -> QCoro::Task<void> {
        calls << ids;
        while (!release) {
            QTimer t;
            t.start(5);
            co_await t;
        }
    });
    sidebar->indexAllContent(collectionNamed("Box"));
    sidebar->indexAllContent(collectionNamed("Box")); // still running: ignored
    // No events have run since the two calls, so the indexer must be started within
    // indexAllContent itself, and the second call must be turned away at once.
    ASSERT_EQ(calls.size(), 1);
    // The indexer receives ids in upper case without braces. C is missing because it sits in
    // Inner, and both lists are sorted because their order is not part of the check.
    QStringList want{a.id.toString(QUuid::WithoutBraces).toUpper(), b.id.toString(QUuid::WithoutBraces).toUpper()};
    QStringList got = calls[0];
    want.sort();
    got.sort();
    EXPECT_EQ(got, want);
    EXPECT_TRUE(sidebar->isIndexing(box.id));
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sidebar->isIndexing(box.id); }, 5000));
    // release stays true from here on, so this run skips the waiting loop. It shows that a
    // finished run frees the collection for another.
    sidebar->indexAllContent(collectionNamed("Box"));
    EXPECT_EQ(calls.size(), 2);
    release = true;
    // A collection whose items all sit below it starts nothing.
    const PDFCollection empty = *store().createCollection(QStringLiteral("Hollow"));
    store().createSubcollection(QStringLiteral("Deep"), empty);
    sidebar->indexAllContent(collectionNamed("Hollow"));
    EXPECT_EQ(calls.size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sidebar->isIndexing(box.id); }, 5000));
}

TEST_F(SidebarViews, TagEditorTrimsDefaultsToRedAndCountsPositions)
{
    struct Case
    {
        QString typed;
        QString colour; // empty: keep the default
        bool creates;
        QString stored;
        QString hex;
    };
    // Trimming takes spaces and tabs but not line breaks: " \t " becomes empty and keeps the
    // button off, while "Notes\n" is stored with its break.
    const QList<Case> cases{
        {QStringLiteral("  Physics  "), QString(), true, QStringLiteral("Physics"), QStringLiteral("E57373")},
        {QStringLiteral(" \t "), QString(), false, {}, {}},
        {QStringLiteral("Notes\n"), QStringLiteral("64B5F6"), true, QStringLiteral("Notes\n"), QStringLiteral("64B5F6")},
    };
    // Counts created tags and not cases: Physics gets 0, the blank name uses up nothing, and Notes
    // gets 1.
    qint64 position = 0;
    for (const Case &c : cases) {
        TagEditorSheet sheet(&store(), nullptr);
        EXPECT_EQ(sheet.selectedColorHex(), QStringLiteral("E57373"));
        EXPECT_FALSE(sheet.createButton->isEnabled());
        EXPECT_TRUE(sheet.createButton->isDefault());
        sheet.nameField->setText(c.typed);
        EXPECT_EQ(sheet.createButton->isEnabled(), c.creates);
        if (!c.colour.isEmpty()) {
            // Two choices in a row, of which the last must win.
            sheet.selectColor(QStringLiteral("4DB6AC"));
            sheet.selectColor(c.colour);
        }
        const int before = store().tagsProperty()->options.size();
        // Called directly even while the button is disabled, so create() has to refuse a blank
        // name by itself.
        sheet.create();
        const QList<PropertyOption> options = store().tagsProperty()->options;
        ASSERT_EQ(options.size(), before + (c.creates ? 1 : 0));
        if (!c.creates)
            continue;
        const PropertyOption &made = options.last();
        EXPECT_EQ(made.name, c.stored);
        EXPECT_EQ(made.colorHex, c.hex);
        EXPECT_EQ(made.position, position++);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }
}

TEST_F(SidebarViews, CollectionEditorModesPickerPresetAndVanishedParent)
{
    const PDFCollection parent = *store().createCollection(QStringLiteral("Parent"));
    store().createSubcollection(QStringLiteral("First"), parent);
    const PDFCollection withKids = collectionNamed("Parent");

    // New, at the top level.
    {
        // The second argument is the collection to edit and the third the preset parent. With both
        // unset the sheet makes a new top-level collection.
        CollectionEditorSheet sheet(&store(), std::nullopt, std::nullopt, nullptr);
        EXPECT_EQ(sheet.nameField->text(), "Untitled");
        EXPECT_EQ(sheet.picker->faceText(), "Library");
        EXPECT_EQ(sheet.confirmButton->text(), "Create Collection");
        sheet.nameField->setText(QStringLiteral("   "));
        EXPECT_FALSE(sheet.confirmButton->isEnabled());
        sheet.nameField->setText(QStringLiteral("  Fresh  "));
        sheet.confirm();
        // Finding it under "Fresh" also proves that the typed blanks were trimmed.
        EXPECT_FALSE(collectionNamed("Fresh").parentId);
    }
    // Preset parent: shows its name, makes the last child.
    {
        CollectionEditorSheet sheet(&store(), std::nullopt, withKids, nullptr);
        EXPECT_EQ(sheet.picker->faceText(), "Parent");
        // The parent with children is a submenu whose first entry is itself.
        QMenu *menu = sheet.picker->menu();
        QStringList top;
        for (QAction *a : menu->actions())
            top << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // Parent was made before Fresh and comes first, where an alphabetical list would turn them
        // around. The indexes below rely on this layout: 0 is the library, 1 the separator, 2 the
        // submenu of Parent.
        EXPECT_EQ(top, (QStringList{"Library", "-", "Parent", "Fresh"})); // by sortOrder
        QMenu *sub = menu->actions().at(2)->menu();
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->actions().first()->text(), "Parent");
        sub->actions().last()->trigger(); // "First"
        EXPECT_EQ(sheet.picker->faceText(), "First");
        menu->actions().first()->trigger(); // "Library"
        EXPECT_EQ(sheet.picker->faceText(), "Library");
        sub = sheet.picker->menu()->actions().at(2)->menu();
        // The first entry of the submenu picks Parent itself, so the new collection goes below it
        // again.
        sub->actions().first()->trigger();
        sheet.nameField->setText(QStringLiteral("Second"));
        sheet.confirm();
        const PDFCollection second = collectionNamed("Second");
        EXPECT_EQ(second.parentId, parent.id);
        // First already holds position 0 under Parent, which leaves 1 for Second.
        EXPECT_EQ(second.sortOrder, 1);
    }
    // A preset parent deleted meanwhile: "Library", and a top-level collection.
    {
        // The copy outlives the stored collection. The sheet is built while Fresh exists and
        // confirmed after its deletion, so the parent has to be checked at confirm time and not
        // just when the sheet opens.
        PDFCollection gone = collectionNamed("Fresh");
        CollectionEditorSheet sheet(&store(), std::nullopt, gone, nullptr);
        store().deleteCollection(gone);
        sheet.nameField->setText(QStringLiteral("Orphan"));
        sheet.confirm();
        EXPECT_FALSE(collectionNamed("Orphan").parentId);
    }
    // Edit mode renames and has no picker.
    {
        CollectionEditorSheet sheet(&store(), collectionNamed("Orphan"), std::nullopt, nullptr);
        EXPECT_EQ(sheet.nameField->text(), "Orphan");
        EXPECT_FALSE(sheet.picker);
        EXPECT_EQ(sheet.confirmButton->text(), "Save");
        sheet.nameField->setText(QStringLiteral("Adopted"));
        sheet.confirm();
        EXPECT_FALSE(collectionNamed("Adopted").parentId);
    }
}

TEST_F(SidebarViews, SmartEditorRowsOperatorsAndPropertyPicker)
{
    SmartCollectionEditorSheet sheet(&store(), std::nullopt, nullptr);
    ASSERT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.fieldPicker(0)->currentText(), "Title");
    EXPECT_EQ(sheet.operatorPicker(0)->currentText(), "contains");
    EXPECT_FALSE(sheet.confirmButton->isEnabled());
    sheet.addCondition();
    sheet.addCondition();
    // Two blanks are a value: this row is kept as typed on saving, while the untouched first row
    // with its empty value is dropped.
    sheet.valueField(1)->setText(QStringLiteral("  "));
    // A "Property" row offers its operators and a picker of select properties.
    sheet.fieldPicker(2)->setCurrentIndex(sheet.fieldPicker(2)->findText("Last Opened"));
    EXPECT_EQ(sheet.operatorPicker(2)->count(), 1);
    EXPECT_EQ(sheet.operatorPicker(2)->currentIndex(), -1); // "contains" kept, shown as no choice
    // "contains" was kept while "Last Opened" could not show it, so it reappears as the current
    // choice now that the field offers it again.
    sheet.fieldPicker(2)->setCurrentIndex(sheet.fieldPicker(2)->findText("Property"));
    QStringList ops;
    for (int i = 0; i < sheet.operatorPicker(2)->count(); ++i)
        ops << sheet.operatorPicker(2)->itemText(i);
    EXPECT_EQ(ops, (QStringList{"has option", "is", "contains"}));
    EXPECT_EQ(sheet.operatorPicker(2)->currentText(), "contains");
    ASSERT_GT(sheet.propertyPicker(2)->count(), 0);
    const QString tagsId = PropertyDefinition::tagsId.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_GE(sheet.propertyPicker(2)->findData(tagsId), 0);
    sheet.valueField(2)->setText(QStringLiteral("Physics"));
    sheet.nameField->setText(QStringLiteral(" Smart "));
    sheet.confirm();

    const PDFCollection made = collectionNamed("Smart");
    EXPECT_TRUE(made.isSmart);
    EXPECT_EQ(made.icon, "magnifyingglass");
    ASSERT_TRUE(made.filterRules);
    ASSERT_EQ(made.filterRules->conditions.size(), 2); // the empty default row dropped
    EXPECT_EQ(made.filterRules->conditions[0].value, "  ");
    EXPECT_EQ(made.filterRules->conditions[1].field, FilterField::property);
    EXPECT_EQ(made.filterRules->conditions[1].op, FilterOperator::contains);
    // The test never picks a property, so the id saved here is the one the row took by default.
    EXPECT_TRUE(made.filterRules->conditions[1].propertyId.has_value());

    // Loaded conditions keep their property id, known or not.
    FilterRuleSet rules;
    FilterCondition kept = sidebar::defaultCondition();
    kept.field = FilterField::property;
    kept.op = FilterOperator::hasOption;
    kept.value = QStringLiteral("x");
    // This text matches no entry of the property picker. Saving without an edit must write it back
    // unchanged and not swap it for a property the picker does offer.
    kept.propertyId = QStringLiteral("NOT-A-PROPERTY");
    rules.conditions = {kept};
    store().updateSmartCollectionRules(made, rules);
    SmartCollectionEditorSheet edit(&store(), collectionNamed("Smart"), nullptr);
    EXPECT_EQ(edit.nameField->text(), "Smart");
    EXPECT_EQ(edit.confirmButton->text(), "Save");
    edit.confirm();
    EXPECT_EQ(collectionNamed("Smart").filterRules->conditions, QList<FilterCondition>{kept});
}

TEST_F(SidebarViews, SmartEditorNeverLetsTheLastConditionGo)
{
    SmartCollectionEditorSheet sheet(&store(), std::nullopt, nullptr);
    ASSERT_EQ(sheet.rowCount(), 1);
    // The sheet is never shown, so isVisible() would be false for every button; isHidden() reports
    // whether this one was hidden explicitly.
    EXPECT_TRUE(sheet.removeButton(0)->isHidden()) << "one row: no remove button";
    sheet.removeCondition(0);
    ASSERT_EQ(sheet.rowCount(), 1) << "the last condition stays";

    sheet.addCondition();
    ASSERT_EQ(sheet.rowCount(), 2);
    EXPECT_FALSE(sheet.removeButton(0)->isHidden());
    EXPECT_FALSE(sheet.removeButton(1)->isHidden());
    sheet.valueField(1)->setText(QStringLiteral("second"));
    // The clicked button disappears with its row and the second row moves up to index 0, so
    // widgets must be looked up by index again afterwards.
    sheet.removeButton(0)->click();
    ASSERT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.valueField(0)->text(), QStringLiteral("second")) << "removing the first leaves the second";
    EXPECT_TRUE(sheet.removeButton(0)->isHidden());
    // click() works on a hidden button as long as it is enabled, so hiding alone does not protect
    // the row; the removal itself must refuse.
    sheet.removeButton(0)->click(); // even a click that reaches it
    EXPECT_EQ(sheet.rowCount(), 1);

    // A stored rule set of one condition opens with the same guard.
    sheet.nameField->setText(QStringLiteral("One rule"));
    // The remaining row holds "second", so it is not dropped as empty and the stored rule set has
    // exactly one condition.
    sheet.confirm();
    SmartCollectionEditorSheet edit(&store(), collectionNamed("One rule"), nullptr);
    ASSERT_EQ(edit.rowCount(), 1);
    EXPECT_TRUE(edit.removeButton(0)->isHidden());
}

} // namespace sidebar_views_test
