// The browser's widgets over a real application state and catalogue in a
// temporary HOME: rows and two-way selection, menus and their actions,
// confirmations, drops, the export alert, the root view's detail pane,
// the toolbar and the add-sources sheet against a local HTTP server.

#include "ShellTestSupport.h"

#include <algorithm>
#include <functional>
#include "support/ReplayServer.h"
#include "support/TempHome.h"

#include "app/AppState.h"
#include "browser/AddSourcesModel.h"
#include "browser/views/AddSourcesSheet.h"
#include "app/AppBrowserImports.h"
#include "browser/views/CollectionPanels.h"
#include "browser/views/LibraryRootView.h"
#include "browser/views/LibrarySidebarView.h"
#include "browser/views/LibraryTableModel.h"
#include "browser/views/LibraryTableToolbar.h"
#include "browser/views/LibraryTableView.h"
#include "ui/controls/AppStyle.h"
#include "ui/controls/ProgressOverlay.h"
#include "chat/ChatViewModel.h"
#include "library/fulltext/FTSIndexService.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/db/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPromise>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <unistd.h>
#include "support/QtWaits.h"

namespace browser_views_test {

using namespace vesk;

// Drives the library's widgets over a started AppState and a real catalogue, then checks the
// store, the application state and the widgets against each other. Tests seed rows and files with
// addItem, build a table, sheet or panel, and act on it through menu entries, clicks or its own
// methods. Store changes reach the table by a deferred rebuild, so rows are read after
// flushRebuild or after a wait. Dialogs are replaced by callbacks such as confirm,
// chooseExportFile and chooseFiles, and speech and links are answered by a fake service and a
// local server. Parameterised suites derive from this fixture for drags, edits and cancelled
// batches.
class BrowserViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = std::make_unique<AppState>();
        state->startServices();
        // Stops the set-up here if the store did not open, since store() dereferences both
        // pointers without a check.
        ASSERT_TRUE(state->libraryStore() && state->libraryStore()->store());
        store().setSelectedCollectionId(PDFCollection::allItemsId);
    }
    void TearDown() override
    {
        // Gives the background indexing up to ten seconds to finish, so that it is not still at
        // work when the state and the temporary home are torn down.
        EXPECT_TRUE(QTest::qWaitFor([this] { return state->isBackgroundIndexTaskDone(); }, 10000));
    }
    LibraryStore &store() { return *state->libraryStore()->store(); }

    // An item with attachments of the given file names (the first primary).
    LibraryItem addItem(const QString &title, const QStringList &files, const QString &contentType = QStringLiteral("pdf"),
                        const QString &status = QStringLiteral("none"), std::optional<QString> csl = std::nullopt)
    {
        // Writes the rows by SQL and the files by hand instead of importing, so a test can choose
        // the status, content type and citation freely.
        const QString id = CatalogDatabase::newIdText();
        const QString key = CatalogDatabase::generateStorageKey();
        const QString now = CatalogDatabase::nowText();
        // The item, its attachments and its citation go in through one write call, and the files
        // are created inside it too.
        catalog().dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, processing_status, created_at, "
                                      "updated_at) VALUES (?, 'local', ?, ?, 'Ann Roe', ?, ?, ?)"),
                       {id, key, title, status, now, now});
            for (int i = 0; i < files.size(); ++i) {
                const QString attachmentKey = CatalogDatabase::generateStorageKey();
                // The recorded size is 1000 bytes for the first file, 2000 for the second and so
                // on, whatever is on disk. Size checks rest on this column, because each file
                // really holds four bytes.
                db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, file_size, "
                                          "is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {CatalogDatabase::newIdText(), id, attachmentKey, files.at(i), contentType, 1000 * (i + 1),
                            i == 0 ? 1 : 0, now, now});
                // The folder follows from the item's key and the attachment's key together, so
                // files of the same name in different items do not collide.
                const QString folder = CatalogDatabase::attachmentDirectory(key, attachmentKey);
                QDir().mkpath(folder);
                QFile f(folder + QLatin1Char('/') + files.at(i));
                if (f.open(QIODevice::WriteOnly))
                    f.write("data");
            }
            if (csl)
                db.execute(QStringLiteral("INSERT INTO citations (item_id, csl_json, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                           {id, *csl, now, now});
        });
        // The store knows nothing of rows written by SQL; without this the lookup below could
        // answer from an older list and find no item to dereference.
        store().invalidateCaches();
        return *store().item(QUuid::fromString(id));
    }
    CatalogDatabase &catalog() { return *state->catalog(); }

    std::unique_ptr<LibraryTableView> makeTable()
    {
        auto table = std::make_unique<LibraryTableView>(state.get());
        // Stands in for the confirmation dialog: it records the texts and answers at once, so a
        // delete has run to its end when the call returns.
        table->confirm = [this](const ConfirmationTexts &texts, std::function<void(bool)> done) {
            asked << texts;
            done(answer);
        };
        table->resize(900, 600);
        return table;
    }

    // Declared first, so the temporary home exists before the application state opens files in it
    // and goes only after the state is destroyed.
    test::TempHome home;
    std::unique_ptr<AppState> state;
    // The texts of each confirmation the table asked for, oldest first.
    QList<ConfirmationTexts> asked;
    // The reply the confirm callback gives; a test sets it to false to play a user who dismisses
    // the dialog.
    bool answer = true;
};

// Lists the first column of the top rows in the order shown. Attachment rows are children and do
// not appear.
QStringList topTitles(LibraryTableModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

TEST_F(BrowserViews, RowsChildrenAndHeaders)
{
    // file10 is deliberately stored before file9, so an order by insertion or by plain text would
    // show in the checks below.
    const LibraryItem two = addItem(QStringLiteral("Two files"), {QStringLiteral("main.pdf"), QStringLiteral("file10.pdf"),
                                                                  QStringLiteral("file9.pdf")});
    addItem(QStringLiteral("One file"), {QStringLiteral("only.pdf")});
    // An Arabic word and two thousand letters without a space, with no attachment; the painting at
    // the end has to cope with it.
    addItem(QStringLiteral("\u0645\u0642\u0627\u0644\u0629 ") + QString(2000, QLatin1Char('x')), {});
    auto table = makeTable();
    LibraryTableModel *model = table->model();
    ASSERT_EQ(model->rowCount(), 3);
    const QModelIndex twoRow = model->indexOfRowId(two.id);
    ASSERT_TRUE(twoRow.isValid());
    ASSERT_EQ(model->rowCount(twoRow), 3);
    // The primary file comes first, and the rest are ordered by the number in their names, so
    // file9 stands before file10.
    EXPECT_EQ(model->index(0, 0, twoRow).data().toString(), QStringLiteral("main.pdf"));
    EXPECT_EQ(model->index(1, 0, twoRow).data().toString(), QStringLiteral("file9.pdf"));
    EXPECT_EQ(model->index(2, 1, twoRow).data().toString(), QStringLiteral("PDF")) << "attachment author cell: type";
    // For an attachment row the third column holds the file's size: the recorded 1000 bytes read
    // as 1 KB.
    EXPECT_EQ(model->index(0, 2, twoRow).data().toString(), QStringLiteral("1 KB"));
    // An item needs more than one file to get child rows.
    EXPECT_EQ(model->rowCount(model->indexOfRowId(store().filteredItems().at(1).id)), 0);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Date Added"));
    // The third column changes its meaning with the collection: in Recently Read it is headed
    // "Last Opened" instead of "Date Added".
    store().setSelectedCollectionId(PDFCollection::recentlyReadId);
    table->flushRebuild();
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Last Opened"));
    // A drag carries the item's id; attachment rows do not drag.
    store().setSelectedCollectionId(PDFCollection::allItemsId);
    table->flushRebuild();
    // The index is looked up again because the rebuilds may have reset the model, and an older
    // QModelIndex must not be used after that. mimeData returns a new object that the caller owns.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->indexOfRowId(two.id)}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), CatalogDatabase::uuidText(two.id));
    EXPECT_FALSE(model->flags(model->index(0, 0, model->indexOfRowId(two.id))) & Qt::ItemIsDragEnabled);
    table->show();
    // Waits for a window that is really on screen before the table is painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    table->grab(); // paints a 2,000-character right-to-left title without trouble
}

// Row numbers refer to the top rows as the table shows them, counted from 0.
struct DragCase
{
    const char *name;
    QList<int> rows;     // top rows dragged, in the order the view hands them
    bool withAttachment; // an attachment row of the first item in the drag too
    QList<int> filed;    // the rows whose items end up in the collection
};

class BrowserDragTest : public BrowserViews, public ::testing::WithParamInterface<DragCase>
{
};

// Follows a drag from the model to the sidebar: selected cells become one line of text per item,
// and the sidebar files each item named there.
TEST_P(BrowserDragTest, DraggedRowsDroppedOnACollectionAreAllFiled)
{
    const DragCase &c = GetParam();
    // Two files each, so that every top row has attachment rows that a drag may pick up.
    for (const char *title : {"Alpha", "Beta", "Gamma", "Delta"})
        addItem(QString::fromLatin1(title), {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
    const PDFCollection target = *store().createCollection(QStringLiteral("Target"));
    store().setSelectedCollectionId(PDFCollection::allItemsId);
    auto table = makeTable();
    table->flushRebuild();
    LibraryTableModel *model = table->model();
    ASSERT_EQ(model->rowCount(), 4);
    QModelIndexList dragged;
    for (int row : c.rows) {
        // Two cells per row go in, and each item must still be named once: three dragged rows make
        // six indexes and three lines.
        dragged << model->index(row, 0) << model->index(row, 1); // a view hands every column
        // Adds one attachment row of the first dragged item. It must neither add a line nor keep
        // its parent from being filed.
        if (c.withAttachment && row == c.rows.front())
            dragged << model->index(0, 0, model->index(row, 0));
    }
    std::unique_ptr<QMimeData> mime(model->mimeData(dragged));
    ASSERT_TRUE(mime);
    QStringList expected;
    QStringList titles;
    // The expected titles are read from the model before the drop, while the row numbers still
    // mean what the case says.
    for (int row : c.filed) {
        expected << model->index(row, 0).data().toString();
    }
    const QStringList lines = mime->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), c.filed.size()) << qPrintable(mime->text());

    LibrarySidebarView sidebar(state.get(), nullptr);
    // The text carried by the drag is all the sidebar gets, so the ids in it have to be enough to
    // find the items.
    EXPECT_TRUE(sidebar.dropText(target, mime->text()));
    // Looks through every item in the store, so one filed by mistake would show up as well as one
    // left out.
    for (const LibraryItem &item : store().items()) {
        for (const PDFCollection &in : item.collections) {
            if (in.id == target.id)
                titles << item.title;
        }
    }
    // Both lists are sorted, since a case may hand its rows in any order and only which items were
    // filed matters.
    titles.sort();
    expected.sort();
    EXPECT_EQ(titles, expected);
}

// The cases cover a single row, rows handed over out of order, an attachment row in the drag, and
// the whole table.
INSTANTIATE_TEST_SUITE_P(
    Drags, BrowserDragTest,
    ::testing::Values(DragCase{"OneRow", {2}, false, {2}}, DragCase{"ThreeRowsInAnyOrder", {3, 0, 2}, false, {0, 2, 3}},
                      DragCase{"RowsWithAnAttachmentRow", {1, 3}, true, {1, 3}},
                      DragCase{"EveryRow", {0, 1, 2, 3}, false, {0, 1, 2, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks the link between the table's selection and the application's in both directions,
// including ids that have no row and a rebuild in between.
TEST_F(BrowserViews, SelectionFollowsBothWays)
{
    const LibraryItem a = addItem(QStringLiteral("A"), {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
    const LibraryItem b = addItem(QStringLiteral("B"), {QStringLiteral("c.pdf")});
    auto table = makeTable();
    table->setTableSelection({a.attachments[1].id});
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{a.id}) << "an attachment row selects its parent";
    // Choosing an item together with its own attachment still publishes one id, because both
    // resolve to the same item.
    table->setTableSelection({a.id, a.attachments[0].id});
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{a.id});
    // Now the other way: the application state is written and the table must follow without a
    // rebuild.
    state->setSelectedLibraryItemIDs({b.id});
    EXPECT_EQ(table->tableSelection(), QSet<QUuid>{b.id});
    state->setSelectedLibraryItemIDs({});
    EXPECT_TRUE(table->tableSelection().isEmpty());
    // The table looks the id up, finds no item for it and writes the empty result back, so the
    // state does not keep an id that nothing shows.
    state->setSelectedLibraryItemIDs({QUuid::createUuid()});
    EXPECT_TRUE(state->selectedLibraryItemIDs().isEmpty()) << "an id not listed resolves to nothing and is published";
    // The selection survives a rebuild after a write.
    state->setSelectedLibraryItemIDs({b.id});
    store().updateTitle(b, QStringLiteral("B2"));
    table->flushRebuild();
    EXPECT_EQ(table->tableSelection(), QSet<QUuid>{b.id});
    // The id set alone could hide a selection the tree lost, so the tree's own selected rows are
    // counted too.
    EXPECT_EQ(table->tree()->selectionModel()->selectedRows().size(), 1);
    // An item written a moment ago, its rebuild not yet run, is selected
    // as asked, not dropped for want of a row.
    const LibraryItem c = addItem(QStringLiteral("C"), {QStringLiteral("d.pdf")});
    state->setSelectedLibraryItemIDs({c.id});
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{c.id});
    EXPECT_EQ(table->tableSelection(), QSet<QUuid>{c.id});
}

// One rename under a given sort order, with the reaction expected from the model.
struct TableEditCase
{
    const char *name;
    LibrarySortOrder order;
    bool ascending;
    const char *newTitle;
    bool resets; // the renamed row moves
    // GoogleTest calls this to print the parameter, so a failure names the case instead of listing
    // the raw bytes of the struct.
    friend void PrintTo(const TableEditCase &edit, std::ostream *out) { *out << edit.name; }
};

class TableEditTest : public BrowserViews, public ::testing::WithParamInterface<TableEditCase>
{
};

// An edit that leaves every row in its place reaches the table as changed
// rows, with what is open and selected kept as it was; one that moves a
// row resets the table. Either way the rows are the store's list.
TEST_P(TableEditTest, AnEditInPlaceChangesItsRowsAndAMoveResets)
{
    const TableEditCase &c = GetParam();
    addItem(QStringLiteral("Alpha"), {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
    const LibraryItem edited = addItem(QStringLiteral("Beta"), {QStringLiteral("c.pdf")});
    // Two files, so this row can be expanded and one of its attachment rows selected; it is not
    // the item that gets renamed.
    const LibraryItem open = addItem(QStringLiteral("Gamma"), {QStringLiteral("d.pdf"), QStringLiteral("e.pdf")});
    store().setCurrentSort(c.order);
    store().setSortAscending(c.ascending);
    auto table = makeTable();
    table->flushRebuild();
    LibraryTableModel *model = table->model();
    // Sets the state that has to survive the edit: one row open and one attachment row selected.
    table->tree()->setExpanded(model->indexOfRowId(open.id), true);
    table->setTableSelection({open.attachments[1].id});
    // The spies are connected after the first rebuild, so they count the signals of the rename
    // alone.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy rebuilt(table.get(), &LibraryTableView::rebuilt);

    // Passes the item as the store has it now, and only the title differs afterwards.
    store().updateTitle(*store().item(edited.id), QString::fromUtf8(c.newTitle));
    // The rebuild runs by itself from the event loop here, so its deferred path is tested and not
    // just flushRebuild.
    ASSERT_TRUE(rebuilt.wait());
    EXPECT_EQ(resets.size(), c.resets ? 1 : 0);
    QStringList expected;
    for (const LibraryItem &item : store().filteredItems())
        expected << item.title;
    // Compares against the store's own list. Under title order "Bravo" keeps the middle place
    // between Alpha and Gamma, while "Zeta" moves behind Gamma.
    EXPECT_EQ(topTitles(model), expected);
    if (!c.resets) {
        ASSERT_FALSE(changes.isEmpty());
        const int row = model->indexOfRowId(edited.id).row();
        // Looks for a signal on the top level whose range of rows, from its first index to its
        // last, covers the renamed row.
        EXPECT_TRUE(std::any_of(changes.cbegin(), changes.cend(), [row](const QList<QVariant> &signal) {
            return signal.at(0).toModelIndex().row() <= row && signal.at(1).toModelIndex().row() >= row
                   && !signal.at(0).toModelIndex().parent().isValid();
        })) << "the renamed row is told as changed";
        for (const QList<QVariant> &signal : std::as_const(changes)) {
            // Signals for attachment rows have a valid parent and are passed over; each one for a
            // top row must begin at the renamed row.
            if (!signal.at(0).toModelIndex().parent().isValid()) {
                EXPECT_EQ(signal.at(0).toModelIndex().row(), row) << "only the renamed row is told as changed";
            }
        }
    }
    // These hold after a reset as well. A reset clears a view's expansion and selection, so the
    // table has to put both back from the ids.
    EXPECT_TRUE(table->tree()->isExpanded(model->indexOfRowId(open.id)));
    EXPECT_EQ(table->tableSelection(), QSet<QUuid>{open.attachments[1].id});
    const QModelIndexList selected = table->tree()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // Reads the title through the tree's selection, which shows that the selected row is really
    // the attachment and not its parent.
    EXPECT_EQ(selected.front().data().toString(), QStringLiteral("e.pdf"));
}

// Renaming under date order cannot move a row; under title order it depends on the new name, hence
// one case that stays and one that moves.
INSTANTIATE_TEST_SUITE_P(
    Edits, TableEditTest,
    ::testing::Values(TableEditCase{"RenameUnderDateOrder", LibrarySortOrder::dateAdded, false, "Beta two", false},
                      TableEditCase{"RenameInPlaceUnderTitleOrder", LibrarySortOrder::title, true, "Bravo", false},
                      TableEditCase{"RenameThatMovesUnderTitleOrder", LibrarySortOrder::title, true, "Zeta", true}),
    [](const auto &info) { return std::string(info.param.name); });

// A changed row's attachment rows are told only when its attachments
// changed: telling a collapsed row's children costs the tree a search of
// every row it shows.
TEST(TableChildrenEdit, OnlyAnAttachmentChangeTellsTheAttachmentRows)
{
    // The attachments share a storage key and get an id and a name of their own, which is enough
    // for a model that has no store behind it.
    const auto attachment = [](const char *name) {
        Attachment a;
        a.id = QUuid::createUuid();
        a.storageKey = QStringLiteral("AB12CD34");
        a.fileName = QString::fromUtf8(name);
        return a;
    };
    LibraryItem paper;
    paper.id = QUuid::createUuid();
    paper.storageKey = QStringLiteral("EF56AB78");
    paper.title = QStringLiteral("Paper");
    paper.attachments = {attachment("paper.pdf"), attachment("slides.pdf")};
    // Begins as a copy of paper and is given its own id, title and single file. It is not edited,
    // so it fills row 0 throughout.
    LibraryItem other = paper;
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("Other");
    other.attachments = {attachment("other.pdf")};
    // The model is used alone, without a tree or store, so the signals counted come from setItems
    // and nothing else.
    LibraryTableModel model;
    model.setItems(QList<LibraryItem>{other, paper}, {});
    const QModelIndex top = model.index(1, 0);
    ASSERT_EQ(model.rowCount(top), 2);

    // Each step edits the same paper, so the edits add up: the size step still has the new title
    // and the renamed file.
    struct Step
    {
        const char *name;
        std::function<void(LibraryItem &)> edit;
        bool childrenTold;
    };
    const Step steps[] = {
        {"title", [](LibraryItem &item) { item.title = QStringLiteral("Paper, revised"); }, false},
        {"attachment renamed", [](LibraryItem &item) { item.attachments[1].fileName = QStringLiteral("a-talk.pdf"); },
         true},
        {"attachment size", [](LibraryItem &item) { item.attachments[0].fileSize = 4096; }, true},
    };
    for (const Step &step : steps) {
        step.edit(paper);
        // Fresh spies for every step, so the signals of an earlier one are not counted again.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setItems(QList<LibraryItem>{other, paper}, {});
        EXPECT_TRUE(resets.isEmpty()) << step.name;
        // A changed index with a valid parent is an attachment row, so one such signal is enough
        // to say the children were told.
        const bool childrenTold = std::any_of(changes.cbegin(), changes.cend(), [](const QList<QVariant> &signal) {
            return signal.at(0).toModelIndex().parent().isValid();
        });
        EXPECT_EQ(childrenTold, step.childrenTold) << step.name;
        QStringList shown;
        for (int row = 0; row < model.rowCount(model.index(1, 0)); ++row)
            shown << model.index(row, LibraryTableModel::TitleColumn, model.index(1, 0)).data().toString();
        QStringList expected;
        for (const Attachment &a : paper.attachments)
            expected << a.fileName;
        // The rename to a-talk.pdf may move the attachment among its siblings, so both lists are
        // sorted and only their contents are compared.
        std::sort(expected.begin(), expected.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, expected) << step.name;
        EXPECT_EQ(model.index(1, LibraryTableModel::TitleColumn).data().toString(), paper.title) << step.name;
    }
}

// Walks the delete command through its three questions: moving to the bin, deleting for good from
// the bin, and emptying the bin.
TEST_F(BrowserViews, DeleteAsksFirstThenActs)
{
    const LibraryItem notes = addItem(QStringLiteral("Notes"), {QStringLiteral("n.pdf")});
    auto table = makeTable();
    table->deleteSelection();
    EXPECT_TRUE(asked.isEmpty()) << "nothing selected";
    table->setTableSelection({notes.id});
    // The user declines first: the question is asked, but nothing may reach the bin.
    answer = false;
    table->deleteSelection();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Move to Bin?"));
    EXPECT_TRUE(table->itemsPendingTrash().isEmpty()) << "dismissing empties the list";
    EXPECT_EQ(store().trashedItems().size(), 0);
    answer = true;
    table->deleteSelection();
    EXPECT_EQ(store().trashedItems().size(), 1);

    // The same command means something else once the bin is the open collection: it asks to delete
    // permanently, and the item is then gone from the store.
    store().setSelectedCollectionId(PDFCollection::binId);
    table->flushRebuild();
    table->setTableSelection({notes.id});
    table->deleteSelection();
    EXPECT_EQ(asked.last().title, QStringLiteral("Delete Permanently?"));
    EXPECT_TRUE(store().trashedItems().isEmpty());
    EXPECT_FALSE(store().item(notes.id));

    // The bin is still the selected collection, so the item trashed here is listed as soon as the
    // table is rebuilt.
    const LibraryItem other = addItem(QStringLiteral("Other"), {QStringLiteral("o.pdf")});
    store().trashItems({other});
    table->flushRebuild();
    // A menu for no rows is the one for empty space. In the bin it has a single entry, which
    // empties it.
    const QList<MenuEntry> empty = table->menuEntriesFor({});
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty[0].enabled);
    table->runAction(empty[0].action);
    EXPECT_EQ(asked.last().title, QStringLiteral("Empty Bin?"));
    EXPECT_TRUE(store().trashedItems().isEmpty());
}

// Runs menu actions through runAction, partly built by hand and partly taken from the menu, and
// looks for the effect where each one should land.
TEST_F(BrowserViews, MenuActionsReachTheStoreChatAndClipboard)
{
    // A complete citation record, so the copy below has something to turn into a BibTeX entry.
    const QString csl = QStringLiteral(R"({"type":"article-journal","title":"Attention","author":[{"family":"Roe","given":"Ann"}],"issued":{"date-parts":[[2017]]}})");
    const LibraryItem cited = addItem(QStringLiteral("Cited"), {QStringLiteral("c.pdf")}, QStringLiteral("pdf"),
                                      QStringLiteral("none"), csl);
    const LibraryItem plain = addItem(QStringLiteral("Plain"), {QStringLiteral("p.pdf")});
    auto table = makeTable();
    QList<QUrl> shared;
    // Catches the addresses that would otherwise be shared, so the test can count them.
    table->share = [&](const QList<QUrl> &urls) { shared = urls; };

    MenuAction chat;
    chat.kind = MenuActionKind::addToChat;
    chat.items = {cited};
    table->runAction(chat);
    ASSERT_TRUE(state->libraryChatVM());
    ASSERT_TRUE(state->libraryChatVM()->pendingLibraryRef().has_value());
    EXPECT_EQ(state->libraryChatVM()->pendingLibraryRef()->id, cited.id);
    EXPECT_EQ(state->libraryDetailTab(), LibraryDetailTab::chat) << "the chat it fills is shown";

    // The clipboard takes ownership of this object, so it is not deleted here. Its odd format is
    // there to see whether a later copy leaves it behind.
    auto *other = new QMimeData;
    other->setData(QStringLiteral("application/x-other"), "x");
    QGuiApplication::clipboard()->setMimeData(other);
    MenuAction copy;
    copy.kind = MenuActionKind::copyCitation;
    copy.items = {cited};
    copy.style = CitationStyle::bibtex;
    table->runAction(copy);
    // Fetched after the copy, because the earlier data object is no longer the clipboard's once
    // its contents are replaced.
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(now);
    // A BibTeX entry begins with an at sign.
    EXPECT_TRUE(now->text().startsWith(QLatin1Char('@')));
    EXPECT_FALSE(now->hasFormat(QStringLiteral("application/x-other"))) << "copying replaces what the clipboard held";

    const QList<MenuEntry> multi = table->menuEntriesFor({cited.id, plain.id});
    ASSERT_FALSE(multi.isEmpty());
    EXPECT_EQ(multi[0].label, QStringLiteral("Open 2 Items"));
    // The entry is found by its label. If the menu had none by that name nothing would run, and
    // the count of shared addresses would stay at 0.
    for (const MenuEntry &e : multi)
        if (e.label == QStringLiteral("Share 2 Links"))
            table->runAction(e.action);
    EXPECT_EQ(shared.size(), 2);

    const QString folder = CatalogDatabase::newIdText();
    // The collection is written by SQL, so the store has to drop its caches before an action can
    // file anything in it.
    catalog().dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, created_at, "
                                  "updated_at) VALUES (?, 'local', 'Folder', 'folder', 0, 0, 0, ?, ?)"),
                   {folder, CatalogDatabase::nowText(), CatalogDatabase::nowText()});
    });
    store().invalidateCaches();
    MenuAction add;
    add.kind = MenuActionKind::addToCollection;
    add.items = {cited, plain};
    add.collectionId = QUuid::fromString(folder);
    table->runAction(add);
    // Opening the collection shows that both items are stored in it, not just accepted by the
    // action.
    store().setSelectedCollectionId(QUuid::fromString(folder));
    EXPECT_EQ(store().filteredItems().size(), 2);
}

// Exports the same two items to three places: one that works, one whose parent is a plain file,
// and one in a read-only folder.
TEST_F(BrowserViews, ExportWritesAFileOrShowsWhyNot)
{
    const QString csl = QStringLiteral(R"({"type":"book","title":"Exported"})");
    const LibraryItem a = addItem(QStringLiteral("A"), {QStringLiteral("a.pdf")}, QStringLiteral("pdf"), QStringLiteral("none"), csl);
    const LibraryItem b = addItem(QStringLiteral("B"), {QStringLiteral("b.pdf")}, QStringLiteral("pdf"), QStringLiteral("none"), csl);
    auto table = makeTable();
    QTemporaryDir out;
    // Captured by reference in the callback below, so assigning a new path redirects the next
    // export without setting the callback again.
    QString target = out.filePath(QStringLiteral("references.bib"));
    QString proposed;
    // Stands in for the save dialog: it notes the proposed name and answers at once with the
    // current target.
    table->chooseExportFile = [&](const QString &name, std::function<void(QString)> done) {
        proposed = name;
        done(target);
    };
    QList<QPair<QString, QString>> alerts;
    // Collects alerts in place of message boxes, which would hold up the test.
    table->showAlert = [&](const QString &t, const QString &m) { alerts.append({t, m}); };
    MenuAction exportAction;
    exportAction.kind = MenuActionKind::exportCitations;
    exportAction.items = {a, b};
    exportAction.format = ExportFormat::bibTeX;
    table->runAction(exportAction);
    EXPECT_EQ(proposed, QStringLiteral("references.bib"));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Each BibTeX entry starts with an at sign and the record contains no other, so two of them
    // mean two entries.
    EXPECT_EQ(QString::fromUtf8(written.readAll()).count(QLatin1Char('@')), 2);
    EXPECT_TRUE(alerts.isEmpty());

    // A folder that cannot be written: a plain file in its place stops
    // everyone, root too; a read-only folder stops the rest.
    QFile blocker(out.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    target = blocker.fileName() + QStringLiteral("/references.bib");
    table->runAction(exportAction);
    ASSERT_EQ(alerts.size(), 1) << "a failed export is reported";
    // The message has to name the file that could not be written, so the user knows which export
    // failed.
    EXPECT_TRUE(alerts[0].second.contains(QStringLiteral("references.bib")));
    const QString locked = out.filePath(QStringLiteral("locked"));
    QDir().mkdir(locked);
    // Read and execute without write: the folder can be entered, but no file can be created in it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    target = locked + QStringLiteral("/references.bib");
    table->runAction(exportAction);
    // Write access comes back before the checks, so the temporary folder can be listed and removed
    // whatever they find.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not held back by permission bits, so its export succeeds here and the second alert
    // is expected only for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(alerts.size(), 2);
        EXPECT_TRUE(QDir(locked).isEmpty()) << "nothing half-written";
    }
}

// Drops three kinds of data on the table: some that must be ignored, a folder, and a long list of
// loose files.
TEST_F(BrowserViews, DropsImportFilesAndFoldersAndIgnoreText)
{
    auto table = makeTable();
    QTemporaryDir files;
    QDir(files.path()).mkdir(QStringLiteral("Papers"));
    for (const QString &name : {QStringLiteral("Papers/a.md"), QStringLiteral("Papers/b.md")}) {
        QFile f(files.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Note " + name.toUtf8() + "\n");
    }
    // A loop of links inside the folder is not followed.
    QFile::link(files.filePath(QStringLiteral("Papers")), files.filePath(QStringLiteral("Papers/loop")));
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    table->handleDrop(&text);
    QMimeData raw;
    raw.setData(QStringLiteral("application/octet-stream"), QByteArray(64, '\0'));
    table->handleDrop(&raw);
    // Neither plain text nor unknown bytes start an import, so the store is still empty.
    EXPECT_TRUE(store().items().isEmpty());

    // Connected before the drop, so that a batch that finishes early is still counted.
    QSignalSpy finished(table.get(), &LibraryTableView::importsFinished);
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(files.filePath(QStringLiteral("Papers")))});
    table->handleDrop(&folder);
    // The count is looked at first because wait() only notices signals that arrive after it
    // starts.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    // Two items and no more: the link inside the folder added nothing to the count.
    EXPECT_EQ(state->importNotification(), QStringLiteral("Imported 2 items from \"Papers\""));
    EXPECT_EQ(store().items().size(), 2);

    // Five hundred files at once, none of a kind the library takes, and
    // one note: every file is looked at, one after another.
    QList<QUrl> many;
    for (int i = 0; i < 500; ++i) {
        QFile f(files.filePath(QStringLiteral("scrap%1.txt").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        many << QUrl::fromLocalFile(f.fileName());
    }
    {
        // The braces end the file's life here, which flushes and closes it before the import reads
        // it.
        QFile note(files.filePath(QStringLiteral("last.md")));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("# Last\n");
        many << QUrl::fromLocalFile(note.fileName());
    }
    // Forgets the folder's signal; otherwise the wait below would be satisfied before this batch
    // had finished.
    finished.clear();
    QMimeData drop;
    drop.setUrls(many);
    table->handleDrop(&drop);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    // The two notes from the folder and the one last in the list make 3, so five hundred refused
    // files did not stop the batch before its end.
    EXPECT_EQ(store().items().size(), 3);
}

// In these cases the number cancelled after and the number imported agree, because the item being
// written when Cancel is clicked still comes in.
struct TableBatchCase
{
    const char *name;
    int cancelAfter; // items in when Cancel is clicked; -1: never
    int imported;
};

class TableBatchImportTest : public BrowserViews, public ::testing::WithParamInterface<TableBatchCase>
{
};

// Watches the overlay from inside the store's change signal, clicks Cancel at a chosen count, and
// then checks that each item left behind is whole.
TEST_P(TableBatchImportTest, ABatchShowsItsCountAndCancelLeavesWholeItemsOnly)
{
    const TableBatchCase &c = GetParam();
    auto table = makeTable();
    QTemporaryDir files;
    QList<QUrl> batch;
    for (int i = 0; i < 5; ++i) {
        QFile f(files.filePath(QStringLiteral("note%1.md").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Note " + QByteArray::number(i) + "\n");
        batch << QUrl::fromLocalFile(f.fileName());
    }
    QStringList messages;
    bool cancelled = false;
    // Inside the write of an item, so the click lands before the next file.
    QObject::connect(&store(), &LibraryStore::changed, table.get(), [&](LibraryStore::Field field) {
        // Only a change of revision counts as a write here. After the click nothing more is
        // recorded, so the last message is the one shown when Cancel was pressed.
        if (field != LibraryStore::Field::revision || cancelled)
            return;
        if (ProgressOverlay *overlay = table->importProgress()) {
            messages << overlay->message();
            EXPECT_TRUE(overlay->isCancelShown());
            // The item just written is already in the count. With cancelAfter 2 the click comes
            // during the second file, and the last message reads "Importing 2 of 5".
            if (int(store().items().size()) == c.cancelAfter) {
                overlay->cancelButton()->click();
                cancelled = true;
            }
        }
    });
    QSignalSpy finished(table.get(), &LibraryTableView::importsFinished);
    QMimeData drop;
    drop.setUrls(batch);
    table->handleDrop(&drop);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    EXPECT_FALSE(table->importProgress()) << "the overlay goes with the batch";
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.front(), QStringLiteral("Importing 1 of 5"));
    // An uncancelled batch ends on "Importing 5 of 5", and a cancelled one on the number of items
    // it kept.
    EXPECT_EQ(messages.last(), QStringLiteral("Importing %1 of 5").arg(c.imported));
    const QList<LibraryItem> items = store().items();
    ASSERT_EQ(items.size(), c.imported);
    for (const LibraryItem &item : items) {
        const Attachment *primary = item.primaryAttachment();
        ASSERT_TRUE(primary);
        // Builds the path from both storage keys and the file name and gives an empty result when
        // it has none, hence the check before it is used.
        const auto path = CatalogDatabase::checkedAttachmentFile(item.storageKey, primary->storageKey, primary->fileName);
        ASSERT_TRUE(path);
        // A row whose file is not on disk would be half an import; cancelling must not leave one.
        EXPECT_TRUE(QFileInfo(*path).isFile()) << qPrintable(*path);
    }
}

// The points lie at the start, in the middle and just before the last file, with one batch that
// runs through.
INSTANTIATE_TEST_SUITE_P(Points, TableBatchImportTest,
                         ::testing::Values(TableBatchCase{"AfterTheFirstFile", 1, 1},
                                           TableBatchCase{"AfterTwoFiles", 2, 2}, TableBatchCase{"BeforeTheLast", 4, 4},
                                           TableBatchCase{"Never", -1, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

// At start-up the first read of the library runs on the catalogue's
// worker: the table is made at once, without its rows, and fills when the
// read is in; a transcription the last run left marked is failed then.
TEST_F(BrowserViews, ATableMadeWhileTheFirstReadRunsFillsWhenItIsIn)
{
    const LibraryItem paper = addItem(QStringLiteral("Paper"), {QStringLiteral("paper.pdf")});
    const LibraryItem talk = addItem(QStringLiteral("Talk"), {QStringLiteral("talk.m4a")}, QStringLiteral("audio"),
                                     QStringLiteral("transcribing"));
    // addItem has already read the store, so the list is dropped again; otherwise there would be
    // nothing for prefetchItems to load.
    store().invalidateCaches();
    // Connected before the read starts, so its end cannot be missed.
    QSignalSpy loaded(&store(), &LibraryStore::itemsLoaded);
    store().prefetchItems();
    ASSERT_TRUE(store().itemsLoading());
    auto table = makeTable();
    // The read runs on another thread and may be done by now, so an empty table is demanded only
    // while the store still says it is loading.
    if (store().itemsLoading())
        EXPECT_EQ(table->model()->rowCount(), 0) << "the rows wait for the read";
    // An item chosen meanwhile (as a link names one) stays chosen.
    state->setSelectedLibraryItemIDs({paper.id});
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{paper.id});
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    // The rows come with a rebuild after the load, not with the signal itself, so they are waited
    // for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, 10000));
    EXPECT_TRUE(topTitles(table->model()).contains(QStringLiteral("Paper")));
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{paper.id});
    EXPECT_EQ(table->tableSelection(), QSet<QUuid>{paper.id});
    // Polls as well, because the mend of the interrupted run follows the load and need not be
    // finished when the rows appear.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return store().item(talk.id)->processingStatus == ProcessingStatus::failed; }, 10000));
}

// Here the items have already been read, so the mend happens while the table is being made and can
// be checked without waiting.
TEST_F(BrowserViews, AnInterruptedTranscriptionIsFailedWhenTheTableIsMade)
{
    const LibraryItem talk = addItem(QStringLiteral("Talk"), {QStringLiteral("talk.m4a")}, QStringLiteral("audio"),
                                     QStringLiteral("transcribing"));
    auto table = makeTable();
    EXPECT_EQ(store().item(talk.id)->processingStatus, ProcessingStatus::failed);
    const QList<MenuEntry> menu = table->menuEntriesFor({talk.id});
    // Makes a missing entry fail the test; the loop alone would pass if the menu had no
    // "Transcribe" at all.
    bool found = false;
    for (const MenuEntry &e : menu)
        if (e.label == QStringLiteral("Transcribe")) {
            found = true;
            EXPECT_FALSE(e.enabled) << "no provider key yet";
        }
    EXPECT_TRUE(found);
}

// A speech service the test answers.
class ScriptedTranscription final : public RecordingTranscriptionService
{
public:
    // The short sleep suspends the run, so runAction returns while it is still going and the test
    // can look at the state in between. It then succeeds whatever the path is.
    QCoro::Task<TranscriptionOutcome> transcribe(QString) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return TranscriptionOutcome{QStringLiteral("[00:00] hello"), {}};
    }
};

TEST_F(BrowserViews, TranscriptionFromTheTableRunsOnceAtATime)
{
    const LibraryItem talk = addItem(QStringLiteral("Talk"), {QStringLiteral("talk.m4a")}, QStringLiteral("audio"));
    const LibraryItem other = addItem(QStringLiteral("Other"), {QStringLiteral("other.m4a")}, QStringLiteral("audio"));
    auto table = makeTable();
    // The table takes ownership of the service, and the run started from its menu uses it.
    table->setTranscriptionService(std::make_unique<ScriptedTranscription>());
    // Replaces the lookup of a provider key, so the entry is enabled without any voice settings.
    table->transcriptionKeyAvailable = [] { return true; };
    // Builds the menu afresh on each call, so enabled reflects the table at that moment. An item
    // without the entry gives nullopt.
    const auto transcribeEntry = [&](const LibraryItem &item) -> std::optional<MenuEntry> {
        for (const MenuEntry &e : table->menuEntriesFor({item.id}))
            if (e.label == QStringLiteral("Transcribe"))
                return e;
        return std::nullopt;
    };
    ASSERT_TRUE(transcribeEntry(talk));
    EXPECT_TRUE(transcribeEntry(talk)->enabled);
    // Connected before the run begins, because the wait below depends on its finish.
    QSignalSpy finished(table.get(), &LibraryTableView::transcriptionFinished);
    table->runAction(transcribeEntry(talk)->action);
    // The run is marked in both the table and the catalogue before the service answers; the
    // catalogue's mark is what a later start finds if the program ends here.
    EXPECT_EQ(table->transcribingItemId(), talk.id);
    EXPECT_EQ(store().item(talk.id)->processingStatus, ProcessingStatus::transcribing);
    table->flushRebuild();
    // The limit belongs to the table and not to the item: a run on Talk also disables the entry
    // for Other.
    EXPECT_FALSE(transcribeEntry(other)->enabled) << "one run per table";
    ASSERT_TRUE(finished.wait(10000));
    // Cleared when the run ends, which lets the next one start.
    EXPECT_FALSE(table->transcribingItemId());
    EXPECT_EQ(store().item(talk.id)->processingStatus, ProcessingStatus::transcribed);
    // The transcript is written beside the recording, in the attachment's own folder.
    QFile transcript(QFileInfo(talk.attachments[0].filePath().value()).dir().filePath(QStringLiteral("transcript.txt")));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    EXPECT_EQ(transcript.readAll(), QByteArray("[00:00] hello"));
}

// The rows a context menu acts on depend on where the click falls: inside the selection it takes
// the whole selection, outside it just the clicked row.
TEST_F(BrowserViews, ARightClickOutsideTheSelectionActsOnTheClickedRow)
{
    const LibraryItem a = addItem(QStringLiteral("A"), {QStringLiteral("a.pdf")});
    const LibraryItem b = addItem(QStringLiteral("B"), {QStringLiteral("b.pdf")});
    const LibraryItem c = addItem(QStringLiteral("C"), {QStringLiteral("c.pdf")});
    auto table = makeTable();
    table->setTableSelection({a.id, b.id});
    const QModelIndex clicked = table->model()->indexOfRowId(c.id);
    EXPECT_EQ(table->clickedRowIds(clicked), QSet<QUuid>{c.id});
    EXPECT_EQ(table->menuEntriesFor(table->clickedRowIds(clicked)).front().label, QStringLiteral("Open"));
    // The set is wrapped in parentheses because the preprocessor would otherwise split the macro's
    // arguments at the comma between the ids.
    EXPECT_EQ(table->clickedRowIds(table->model()->indexOfRowId(a.id)), (QSet<QUuid>{a.id, b.id}));
    EXPECT_EQ(table->menuEntriesFor({a.id, b.id}).front().label, QStringLiteral("Open 2 Items"));
}

// Takes the root view through the tabs, selections and collections that decide what its detail
// pane shows.
TEST_F(BrowserViews, RootViewPicksTheDetailPane)
{
    const LibraryItem a = addItem(QStringLiteral("A"), {QStringLiteral("a.pdf")});
    const LibraryItem b = addItem(QStringLiteral("B"), {QStringLiteral("b.pdf")});
    LibraryRootView root(state.get());
    root.resize(1280, 800);
    root.show();
    // Visibility and widths mean something only once the window is laid out on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // No detail tab is chosen at the start, so there is nothing to show and the pane is hidden.
    EXPECT_EQ(root.decideDetail(), DetailPaneContent::none);
    EXPECT_FALSE(root.detailPane()->isVisible());

    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    EXPECT_EQ(root.detailKind(), DetailPaneContent::collection);
    EXPECT_TRUE(root.detailPane()->isVisible());
    // The table gets at least 0.382 of the splitter and the pane at most 0.618, with one pixel
    // allowed for rounding. At a width of 1000 that is 381 or more and 619 or less.
    const int w = root.splitter()->width();
    EXPECT_GE(root.tablePane()->width(), int(0.382 * w) - 1);
    EXPECT_LE(root.detailPane()->width(), int(0.618 * w) + 1);

    // The selection is a set without an order, so the item inspected is settled by the table's
    // order and not by the order written here.
    state->setSelectedLibraryItemIDs({b.id, a.id});
    EXPECT_EQ(root.detailKind(), DetailPaneContent::inspector);
    ASSERT_TRUE(root.selectedItem());
    EXPECT_EQ(root.selectedItem()->id, store().filteredItems().front().id) << "the first selected in table order";
    // Kept to compare addresses: the next selection must be shown in this same widget instead of a
    // new one.
    QWidget *inspector = root.detailContent();
    state->setSelectedLibraryItemIDs({a.id});
    EXPECT_EQ(root.detailContent(), inspector) << "another item keeps the inspector";

    store().setSelectedCollectionId(PDFCollection::duplicatesId);
    // Lets pending events run before sync decides on the pane again.
    QTest::qWait(0);
    root.sync();
    EXPECT_EQ(root.detailKind(), DetailPaneContent::duplicates);
    // The chat tab wins over the duplicates view although that collection is still open, and
    // showing it creates the chat's view model.
    state->setLibraryDetailTab(LibraryDetailTab::chat);
    EXPECT_EQ(root.detailKind(), DetailPaneContent::chat);
    EXPECT_TRUE(state->libraryChatVM());

    store().setSelectedCollectionId(PDFCollection::allItemsId);
    // The selected item is a PDF, so with only web pages shown it is not listed and the pane falls
    // back to the collection.
    store().setSelectedTypes({QStringLiteral("html")}); // hides the selected item
    state->setLibraryDetailTab(LibraryDetailTab::notes);
    root.sync();
    EXPECT_EQ(root.detailKind(), DetailPaneContent::collection);
    // Without a tab the pane is closed again, as it was at the start.
    state->setLibraryDetailTab(std::nullopt);
    EXPECT_FALSE(root.detailPane()->isVisible());
    state->setLibrarySidebarVisible(false);
    EXPECT_FALSE(root.sidebar()->isVisible());
}

TEST_F(BrowserViews, StatisticsAndNotesPanels)
{
    // Given an empty list, the panel shows a message in place of its figures.
    CollectionMetadataPanelView empty(state.get(), QStringLiteral("Library"), {});
    EXPECT_EQ(empty.header()->subtitle(), QStringLiteral("0 items"));
    ASSERT_TRUE(empty.emptyState());
    EXPECT_EQ(empty.emptyState()->title(), QStringLiteral("No Items"));

    addItem(QStringLiteral("A"), {QStringLiteral("a.pdf")});
    addItem(QStringLiteral("B"), {QStringLiteral("b.pdf")});
    addItem(QStringLiteral("W"), {QStringLiteral("w.html")}, QStringLiteral("html"));
    // The panel gets its items when it is made, so a new one is built after the rows are added.
    CollectionMetadataPanelView stats(state.get(), QStringLiteral("Library"), store().filteredItems());
    EXPECT_EQ(stats.header()->subtitle(), QStringLiteral("3 items"));
    ASSERT_EQ(stats.statistics().size(), 4);
    // Three items with a recorded size of 1000 bytes each give 3 KB; the four bytes really on disk
    // do not count.
    EXPECT_EQ(stats.statistics()[2], (QPair<QString, QString>{QStringLiteral("Total Size"), QStringLiteral("3 KB")}));
    // Items are grouped by the label of their type, and html is shown as "Web".
    EXPECT_EQ(stats.breakdown(), (QList<QPair<QString, int>>{{QStringLiteral("PDF"), 2}, {QStringLiteral("Web"), 1}}));

    // There are items now but no notes yet, so this panel has an empty state of its own.
    CollectionNotesPanelView none(state.get(), QStringLiteral("Library"), store().filteredItems());
    ASSERT_TRUE(none.emptyState());
    EXPECT_EQ(none.emptyState()->title(), QStringLiteral("No Notes"));
    // The last item rather than the first, so that selecting it cannot pass by chance as a default
    // choice.
    const LibraryItem target = store().filteredItems().back();
    catalog().dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO notes (id, user_id, item_id, title, is_pinned, created_at, updated_at) "
                                  "VALUES (?, 'local', ?, 'n', 0, ?, ?)"),
                   {CatalogDatabase::newIdText(), CatalogDatabase::uuidText(target.id), CatalogDatabase::nowText(),
                    CatalogDatabase::nowText()});
    });
    CollectionNotesPanelView one(state.get(), QStringLiteral("Reading List"), store().filteredItems());
    EXPECT_EQ(one.header()->subtitle(), QStringLiteral("1 notes in Reading List"));
    // Selecting a note's row selects the item that the note belongs to in the whole application.
    one.selectRow(0);
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{target.id});
}

TEST_F(BrowserViews, ToolbarWritesTheStore)
{
    LibraryTableToolbar bar(state.get());
    bar.searchField()->setText(QStringLiteral("attention"));
    EXPECT_EQ(store().searchText(), QStringLiteral("attention"));
    // The toolbar is never shown here, so isVisible would be false in any case; isVisibleTo asks
    // whether the button would show along with its toolbar.
    EXPECT_TRUE(bar.clearButton()->isVisibleTo(&bar));
    bar.clearButton()->click();
    EXPECT_TRUE(store().searchText().isEmpty());
    // Made without a parent, so the menu belongs to the test and the unique_ptr deletes it.
    std::unique_ptr<QMenu> sort(bar.makeSortMenu(nullptr));
    QStringList names;
    for (QAction *a : sort->actions())
        names << a->text();
    EXPECT_EQ(names, (QStringList{"Date Added", "Last Opened", "Title", "Author", "File Size"}));
    // The third entry is Title, as the list of names above confirms.
    sort->actions()[2]->trigger();
    EXPECT_EQ(store().currentSort(), LibrarySortOrder::title);
    std::unique_ptr<QMenu> filter(bar.makeFilterMenu(nullptr));
    ASSERT_FALSE(filter->actions().isEmpty());
    EXPECT_EQ(filter->actions()[0]->text(), QStringLiteral("Type"));
    filter->actions()[0]->menu()->actions()[1]->trigger(); // Web
    EXPECT_EQ(store().selectedTypes(), QSet<QString>{QStringLiteral("html")});
    // The menu is built again so that it reflects the filter just set; its last entry now clears
    // the filters.
    std::unique_ptr<QMenu> again(bar.makeFilterMenu(nullptr));
    EXPECT_EQ(again->actions().last()->text(), QStringLiteral("Clear Filters"));
    again->actions().last()->trigger();
    EXPECT_FALSE(store().hasActiveFilters());
}

// The lightest ink of an icon as it is drawn: light on a dark appearance,
// dark on a light one.
static int iconInkLightness(const QIcon &icon)
{
    const QImage image = icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
    // Stays at -1 if no pixel is more than half opaque.
    int lightest = -1;
    // Faint pixels are passed over, so the soft edges of a symbol do not count as its ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > 128)
                lightest = std::max(lightest, c.lightness());
    return lightest;
}

// The library's buttons are made before the appearance is applied, as at
// launch: each symbol is drawn again in the new appearance's ink.
TEST_F(BrowserViews, ButtonSymbolsFollowTheAppearance)
{
    // Starts from the light appearance whatever an earlier test left, since the style belongs to
    // the whole application.
    applyAppStyle(false);
    LibraryRootView root(state.get());
    // Two toolbar buttons and two of the sidebar's mode buttons, collected once: the same objects
    // are looked at after each change.
    const QList<QToolButton *> buttons = {
        root.findChild<LibraryTableToolbar *>()->sortButton(),
        root.findChild<LibraryTableToolbar *>()->addButton(),
        root.findChild<QToolButton *>(QStringLiteral("sidebar_mode_collections")),
        root.findChild<QToolButton *>(QStringLiteral("sidebar_mode_tags")),
    };
    for (QToolButton *b : buttons) {
        // findChild gives null for a name it cannot find, so each pointer is checked before its
        // icon is read.
        ASSERT_TRUE(b);
        // Lightness runs from 0 to 255, so below 128 is dark ink for a light appearance.
        EXPECT_LT(iconInkLightness(b->icon()), 128) << b->toolTip().toStdString() << b->text().toStdString();
    }
    applyAppStyle(true);
    // Handles the events that the change of style has queued before the icons are looked at again.
    QCoreApplication::processEvents();
    for (QToolButton *b : buttons)
        EXPECT_GT(iconInkLightness(b->icon()), 128) << b->toolTip().toStdString() << b->text().toStdString();
    // Going back proves that the symbols follow every change and not just the first, and it leaves
    // the light appearance for the tests that come after.
    applyAppStyle(false);
    QCoreApplication::processEvents();
    for (QToolButton *b : buttons)
        EXPECT_LT(iconInkLightness(b->icon()), 128) << b->toolTip().toStdString() << b->text().toStdString();
}

TEST_F(BrowserViews, AddSourcesSheetRowsFilesAndLinks)
{
    AppBrowserImports imports(state.get());
    AddSourcesSheet sheet(state.get(), &imports);
    // The sheet starts low and grows once it has rows to show; 540 is checked after the first
    // batch.
    EXPECT_EQ(sheet.minimumHeight(), 420);
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    EXPECT_EQ(sheet.counter()->text(), QStringLiteral("0/50"));
    QTemporaryDir files;
    const QString pdf = test::writeBlankPDF(files.filePath(QStringLiteral("paper.pdf")), 2);
    const QString audio = files.filePath(QStringLiteral("talk.mp3"));
    // Only creates the file: the temporary QFile closes it again at once and leaves it empty.
    QFile(audio).open(QIODevice::WriteOnly);
    // Replaces the file dialog, so a click on the drop zone starts the batch directly.
    sheet.chooseFiles = [&](std::function<void(QList<QUrl>)> done) {
        done({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(audio)});
    };
    // The first file is handled within the click and the second waits for the event loop, so the
    // sheet is still importing on the next line.
    QTest::mouseClick(sheet.dropZone(), Qt::LeftButton);
    // The batch goes back to the event loop between its files, with Cancel.
    EXPECT_TRUE(sheet.model().isImporting());
    EXPECT_FALSE(sheet.cancelImportsButton()->isHidden());
    QTRY_VERIFY(!sheet.model().isImporting());
    EXPECT_TRUE(sheet.cancelImportsButton()->isHidden());
    // A reference to the model's list, so it shows the rows that later imports add without being
    // fetched again.
    const QList<AddSourceProgressRow> &rows = sheet.model().rows();
    ASSERT_EQ(rows.size(), 2);
    // The audio file was given last and therefore stands on top, with the PDF below it.
    EXPECT_EQ(rows[0].detail, QStringLiteral("Unsupported or failed file")) << "audio is not taken here";
    EXPECT_EQ(rows[1].status, AddSourceProgressRow::Status::success);
    EXPECT_EQ(rows[1].detail, QStringLiteral("PDF"));
    EXPECT_EQ(sheet.minimumHeight(), 540);
    sheet.show();
    // Escape reaches a dialog through reject, and the sheet must stay open when it does.
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible()) << "only the close button closes the sheet";
    sheet.closeButton()->click();
    EXPECT_FALSE(sheet.isVisible());

    test::ReplayServer server;
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The import asks with HEAD first, then downloads with GET.
        server.enqueue(test::ReplayServer::Response::body(200, bytes, "application/pdf"));
        // The server answers in the order queued, so this pair serves the first link and the two
        // 404 answers serve the second.
        server.enqueue(test::ReplayServer::Response::body(200, bytes, "application/pdf"));
    }
    server.enqueue(test::ReplayServer::Response::body(404, "missing", "text/html"));
    server.enqueue(test::ReplayServer::Response::body(404, "missing", "text/html"));
    const QString paper = server.url(QStringLiteral("/paper.pdf")).toString();
    const QString gone = server.url(QStringLiteral("/gone")).toString();
    // Links may be separated by a line break or a comma, and the repeated address is counted once:
    // three entries give 2 links.
    sheet.linksBox()->setPlainText(paper + QStringLiteral("\n") + gone + QStringLiteral(", ") + paper);
    EXPECT_EQ(sheet.model().parsedLinks().size(), 2);
    // The counter is polled because it need not be up to date as soon as the text is set.
    QTRY_COMPARE(sheet.counter()->text(), QStringLiteral("2/50"));
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    auto links = sheet.model().importLinks();
    QCoro::waitFor(links);
    // Two rows from the files and two from the links. The missing page came last, so it stands on
    // top.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(sheet.linksBox()->toPlainText().isEmpty());
    EXPECT_EQ(rows[0].status, AddSourceProgressRow::Status::failure);
    // The detail is optional and is checked before the lines below look inside it.
    ASSERT_TRUE(rows[0].detail);
    EXPECT_TRUE(rows[0].detail->contains(QStringLiteral("HTTP 404"))) << rows[0].detail->toStdString();
    EXPECT_EQ(rows[1].status, AddSourceProgressRow::Status::success);
    EXPECT_EQ(rows[1].detail, QStringLiteral("PDF"));
}

// Answers as the reference processor does, without a web engine: each
// item's title in italics in the HTML and plain in the text.
class TitleProcessor final : public ReferenceProcessor
{
public:
    // Registers itself as the shared processor for as long as it lives; the destructor takes it
    // out again, so no pointer to a dead object remains.
    TitleProcessor() { setSharedReferenceProcessor(this); }
    ~TitleProcessor() override { setSharedReferenceProcessor(nullptr); }
    // Ignores the style and returns a future that is already finished. Each item must have a
    // title, because it is dereferenced without a check.
    QFuture<FormattedReferences> format(const QList<CSLItem> &items, ReferenceStyle) override
    {
        FormattedReferences out;
        for (const CSLItem &item : items)
            out.entries.append({QStringLiteral("<div class=\"csl-entry\"><i>%1</i></div>").arg(*item.title()), *item.title()});
        QPromise<FormattedReferences> promise;
        promise.start();
        promise.addResult(out);
        promise.finish();
        return promise.future();
    }
};

TEST_F(BrowserViews, SeveralSelectedItemsCopyOneReferencePerLineInTheTablesOrder)
{
    // In place before the copy is run, so the citation is formatted here and no web engine is
    // needed.
    TitleProcessor processor;
    const auto record = [](const QString &title) {
        return QStringLiteral(R"({"type":"book","title":"%1","issued":{"date-parts":[[2020]]}})").arg(title);
    };
    QList<QUuid> ids;
    // Inserted in an order that is not alphabetical; the order expected later is whatever the
    // table shows and not this one.
    for (const QString &title : {QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma")})
        ids << addItem(title, {title + QStringLiteral(".pdf")}, QStringLiteral("pdf"), QStringLiteral("none"), record(title)).id;
    auto table = makeTable();
    const QStringList shown = topTitles(table->model());
    ASSERT_EQ(shown.size(), 3);

    // The ids reach the menu as a set, so the action has to take its order from the table.
    const QList<MenuEntry> menu = table->menuEntriesFor({ids[2], ids[0], ids[1]});
    // The iterators found here point into menu, which therefore has to stay alive until the action
    // has been run.
    const auto copy = std::find_if(menu.begin(), menu.end(), [](const MenuEntry &e) { return e.label == QStringLiteral("Copy Citation"); });
    ASSERT_NE(copy, menu.end());
    const auto apa = std::find_if(copy->children.begin(), copy->children.end(),
                                  [](const MenuEntry &e) { return e.label == QStringLiteral("APA 7th edition"); });
    ASSERT_NE(apa, copy->children.end());
    // A known text on the clipboard makes it possible to see when the copy has arrived.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    table->runAction(apa->action);
    // The references come through a future, so the clipboard is polled instead of being read
    // straight after the action.
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() != QStringLiteral("before"); }, 5000));
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text().split(QLatin1Char('\n')), shown) << "one line per item, in the order the table shows";
    // The HTML form follows the same order, with one entry per line, and may have other markup
    // around it.
    QStringList html;
    for (const QString &title : shown)
        html << QStringLiteral("<div class=\"csl-entry\"><i>%1</i></div>").arg(title);
    EXPECT_TRUE(mime->html().contains(html.join(QLatin1Char('\n')))) << mime->html().toStdString();
}

// The chooser the drop zone opens itself (the widget-based one here, as
// on a desktop without a portal): what is confirmed is imported, one file
// or several, each a row of its own.
TEST_F(BrowserViews, AddSourcesSheetChooserImportsWhatIsChosen)
{
    AppBrowserImports imports(state.get());
    AddSourcesSheet sheet(state.get(), &imports);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTemporaryDir files;
    test::writeBlankPDF(files.filePath(QStringLiteral("one.pdf")), 1);
    test::writeBlankPDF(files.filePath(QStringLiteral("two.pdf")), 2);
    {
        QFile note(files.filePath(QStringLiteral("three.md")));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("# Three\n\nA note.\n");
    }
    // Clicks the drop zone, waits for the dialog, types the names into it and accepts. It returns
    // only when the dialog is gone, so the next call cannot find the old one.
    auto choose = [&](const QString &typed) {
        QTest::mouseClick(sheet.dropZone(), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        // The dialog is looked for as a child of the sheet and has to be visible before anything
        // is typed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = sheet.findChild<QFileDialog *>()) && dialog->isVisible(); }));
        // The expectation above does not end the function, so a missing dialog is caught here
        // before it is used.
        if (!dialog)
            return;
        dialog->setDirectory(files.path());
        // This is the object name Qt's own widget dialog gives its file name field; a native
        // dialog has no such child.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(typed);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own is protected
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.findChild<QFileDialog *>(); }));
    };

    choose(QStringLiteral("one.pdf"));
    const QList<AddSourceProgressRow> &rows = sheet.model().rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].status, AddSourceProgressRow::Status::success);
    EXPECT_EQ(rows[0].detail, QStringLiteral("PDF"));

    // The widget dialog takes several files when each name stands in quotation marks.
    choose(QStringLiteral("\"two.pdf\" \"three.md\""));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].title, QStringLiteral("Three")) << "the last chosen stands on top";
    EXPECT_EQ(rows[0].detail, QStringLiteral("Note"));
    EXPECT_EQ(rows[1].status, AddSourceProgressRow::Status::success);
    EXPECT_EQ(rows[1].detail, QStringLiteral("PDF"));
    // Drops the cached list, so the count comes from what the imports wrote to the catalogue.
    store().invalidateCaches();
    EXPECT_EQ(store().items().size(), 3);
}

// A file that is no PDF says why in its row; a file already in the library
// says so and selects the item it is in.
TEST_F(BrowserViews, AddSourcesSheetRefusesFakePDFsAndSelectsDuplicates)
{
    AppBrowserImports imports(state.get());
    AddSourcesSheet sheet(state.get(), &imports);
    QTemporaryDir files;
    // Imported first, so that the second choice of the same file finds it already there.
    const QString pdf = test::writeBlankPDF(files.filePath(QStringLiteral("paper.pdf")), 1);
    const QString fake = files.filePath(QStringLiteral("fake.pdf"));
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // HTML under a PDF's name: the refusal has to come from the contents, since the extension
        // looks right.
        f.write("<html><body>not a paper</body></html>");
    }
    QList<QUrl> chosen;
    // Reads chosen at the moment of the click, so each batch is set by assigning to it beforehand.
    sheet.chooseFiles = [&](std::function<void(QList<QUrl>)> done) { done(chosen); };
    chosen = {QUrl::fromLocalFile(pdf)};
    QTest::mouseClick(sheet.dropZone(), Qt::LeftButton);
    const QList<AddSourceProgressRow> &rows = sheet.model().rows();
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows[0].status, AddSourceProgressRow::Status::success);
    // Clears the selection, so the one checked at the end can only come from the duplicate.
    state->setSelectedLibraryItemIDs({});

    chosen = {QUrl::fromLocalFile(fake), QUrl::fromLocalFile(pdf)};
    QTest::mouseClick(sheet.dropZone(), Qt::LeftButton);
    // Files after the first wait for a turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isImporting(); }, 10000));
    // One row from the first batch and two from the second: the duplicate is at 0, the fake at 1
    // and the first import at 2.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].status, AddSourceProgressRow::Status::failure);
    EXPECT_EQ(rows[1].title, QStringLiteral("fake.pdf"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("The file is not a valid PDF document."));
    // A duplicate counts as a success, because the paper is in the library; the detail says that
    // it was there before.
    EXPECT_EQ(rows[0].status, AddSourceProgressRow::Status::success);
    EXPECT_EQ(rows[0].detail, QStringLiteral("Already in the library"));
    store().invalidateCaches();
    const QList<LibraryItem> items = store().items();
    ASSERT_EQ(items.size(), 1) << "the fake left no row";
    // The second choice of the paper leads the user to the item that already holds it.
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{items.front().id});
}

// Three pages of text; the word "heron" only on the third. MuPDF reads it
// by repair (no cross-reference table).
QByteArray threePagesOfText()
{
    // Object numbers are fixed by hand: 1 is the catalogue, 2 the page tree, 3 to 5 the pages, 6
    // to 8 their contents and 9 the font. The Kids array and the loop below have to agree on them.
    QByteArray pdf = "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                     "2 0 obj <</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3>> endobj\n"
                     "9 0 obj <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>> endobj\n";
    const char *texts[] = {"Rivers run to the sea.", "Stones lie under them.", "A grey heron waits there."};
    // The third page, i = 2, becomes object 5 with its contents in object 8.
    for (int i = 0; i < 3; ++i) {
        const QByteArray content = QByteArray("BT /F1 14 Tf 72 700 Td (") + texts[i] + ") Tj ET";
        pdf += QByteArray::number(3 + i) + " 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
               "/Resources <</Font <</F1 9 0 R>>>> /Contents " + QByteArray::number(6 + i) + " 0 R>> endobj\n";
        // The length is taken from the finished content, so changing a sentence needs no other
        // edit.
        pdf += QByteArray::number(6 + i) + " 0 obj <</Length " + QByteArray::number(content.size()) + ">> stream\n"
               + content + "\nendstream endobj\n";
    }
    return pdf + "trailer <</Root 1 0 R>>\n%%EOF\n";
}

// A full-text hit: its row shows page and passage; opening it lands on
// its page with the match found.
TEST_F(BrowserViews, AFullTextHitShowsItsPageAndOpensThere)
{
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("rivers.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(threePagesOfText());
    }
    AppBrowserImports imports(state.get());
    const std::optional<LibraryItem> item = imports.importFile(path);
    ASSERT_TRUE(item);
    // The hit is filled in by hand, so the test does not depend on the index having read the file.
    FTSIndexService::SearchResult hit;
    hit.itemId = CatalogDatabase::uuidText(item->id);
    hit.excerpt = QStringLiteral("A grey heron waits there.");
    hit.chunkType = QStringLiteral("page");
    // Pages count from 0 here: 2 is the third page, shown as "p.3" in the row and reached as index
    // 2 in the viewer.
    hit.pageStart = 2;
    hit.pageEnd = 2;
    // Puts the store into the state a finished search would leave: the query, the mode, the hits
    // by item and their order.
    store().setSearchText(QStringLiteral("heron"));
    store().setFullTextSearchActive(true);
    store().setFullTextSearchResults(QHash<QUuid, FTSIndexService::SearchResult>{{item->id, hit}});
    store().setFullTextSearchOrder(QList<QUuid>{item->id});

    auto table = makeTable();
    table->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    auto *model = qobject_cast<LibraryTableModel *>(table->tree()->model());
    ASSERT_TRUE(model);
    // Polled, because the single row may only arrive with a later rebuild.
    QTRY_COMPARE(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data(LibraryTableModel::HitRole).toString(), QStringLiteral("p.3: A grey heron waits there."));

    table->openItem(*item);
    const std::optional<OpenTabLink> tab = state->activeTabLink();
    // Both the tab and its model are needed before the viewer can be asked for.
    ASSERT_TRUE(tab && tab->model);
    ViewerViewModel *viewer = tab->model->viewer();
    ASSERT_TRUE(viewer);
    // Each of these is polled, since the document and its search need not be ready when openItem
    // returns.
    QTRY_COMPARE(viewer->currentPageIndex(), 2);
    QTRY_COMPARE(viewer->searchQuery(), QStringLiteral("heron"));
    // The query went over from the library to the viewer, and the word stands on one page only, so
    // exactly one match is found.
    QTRY_COMPARE(viewer->searchResults().size(), 1);
}

} // namespace browser_views_test
