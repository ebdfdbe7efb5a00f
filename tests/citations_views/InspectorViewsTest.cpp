// The inspectors' widgets over a real application state and catalogue in
// a temporary HOME, offscreen: the document-side panel's modes and its one
// fill, the library inspector's tabs, notes, covers (with a cover service
// whose snapshots the test makes) and Info tab, the option menu and the
// merge view.

#include "InspectorTestSupport.h"
#include "support/ReplayServer.h"

#include "app/DocumentSubModelSetup.h"
#include "app/views/RightPanelContentView.h"
#include "browser/views/DuplicatesMergeView.h"
#include "browser/views/ItemPanelView.h"
#include "browser/views/LibraryItemInspector.h"
#include "browser/views/LibraryTableView.h"
#include "documents/editor/MarkdownTextView.h"
#include "notes/views/NoteEditorView.h"
#include "notes/views/NoteListView.h"
#include "notes/views/NotePanelView.h"
#include "library/support/Preferences.h"
#include "browser/views/PropertyOptionAssignmentMenuItems.h"
#include "citations/autofill/ReferenceAutoFill.h"
#include "citations/ReferenceService.h"
#include "citations/views/ReferenceMetadataView.h"
#include "import/LibraryCoverService.h"
#include "library/model/CSLItemJson.h"
#include "viewer/DocumentViewModel.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace inspector_views_test {

using namespace vesk;
using namespace inspector_test;

// The smallest record the tests need. An item that has one shows the reference editor at once and
// needs no automatic fill.
const char *const kRecord = R"({"type": "article-journal", "title": "Quiet Rivers"})";

class InspectorViews : public AppFixture
{
protected:
    // A document tab's model over the store, showing the item.
    std::unique_ptr<DocumentViewModel> documentFor(const std::optional<LibraryItem> &item,
                                                   ContentType type = ContentType::pdf)
    {
        // Without an item the model gets its services but no storage key, which is what makes a
        // document count as outside the library.
        auto model = std::make_unique<DocumentViewModel>(type);
        model->setLibraryStore(&store());
        model->setReferenceService(&references());
        if (item)
            model->setItemStorageKey(item->storageKey);
        return model;
    }
    // Reads the item anew on each call, so it can be polled while a fill is running in the
    // background.
    [[nodiscard]] bool hasRecord(const LibraryItem &item) { return fresh(item).referenceMetadata.has_value(); }
    void dropRecord(const LibraryItem &item)
    {
        // Deletes the row directly in the database, then drops the caches. Otherwise the store
        // could go on showing the record it had read before.
        catalog().dbQueue().write(
            [&](db::Database &db) { db.execute(QStringLiteral("DELETE FROM citations WHERE item_id = ?"), {idText(item)}); });
        store().invalidateCaches();
    }
    [[nodiscard]] std::optional<PropertyDefinition> property(const QString &name)
    {
        // Searches the store's current list each time, so the definition returned includes options
        // added since the last call. The tests keep a copy just where they no longer need new
        // options.
        for (const PropertyDefinition &p : store().properties())
            if (p.name == name)
                return p;
        return std::nullopt;
    }
    PropertyOption addOption(const QString &propertyName, const QString &name, const QString &hex = QStringLiteral("2EA8E5"))
    {
        return *store().addPropertyOption(property(propertyName)->id, name, hex);
    }
    [[nodiscard]] QStringList optionNamesOf(const LibraryItem &item, const QString &propertyName)
    {
        QStringList out;
        // Reads the stored item and not the caller's copy, which was taken before the write under
        // test. Values without an option are left out.
        const LibraryItem stored = fresh(item);
        for (const PropertyValue &v : stored.propertyValues)
            if (v.propertyId == property(propertyName)->id && v.option)
                out << v.option->name;
        return out;
    }
};

// --- The document-side panel -------------------------------------------------

TEST_F(InspectorViews, ThePanelShowsAnnotationsTheReferenceOrNotInLibrary)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kRecord)});
    // A document without an item is checked first, with its own model, so that the panel below
    // cannot owe its content to an earlier state.
    auto outside = documentFor(std::nullopt);
    ItemPanelView notIn(outside.get());
    EXPECT_EQ(notIn.content(), ItemPanelView::Content::notInLibrary);

    auto model = documentFor(item);
    ItemPanelView panel(model.get());
    EXPECT_EQ(panel.content(), ItemPanelView::Content::reference);
    ASSERT_NE(panel.referenceView(), nullptr);
    EXPECT_EQ(panel.referenceView()->item().id, item.id);
    // The pointer is kept to compare after the revision. The same address means that the view was
    // not rebuilt and a half-typed edit would survive.
    ReferenceMetadataView *reference = panel.referenceView();
    store().invalidateCaches();
    EXPECT_EQ(panel.referenceView(), reference) << "a store revision keeps the tab and its edit state";

    // The mode is switched on the model, not on the panel, so this also shows that the panel
    // follows its document.
    model->state()->setEditorMode(EditorMode::annotate);
    EXPECT_EQ(panel.content(), ItemPanelView::Content::annotationPlaceholder);
    model->state()->setEditorMode(EditorMode::viewer);
    EXPECT_EQ(panel.content(), ItemPanelView::Content::reference);
}

TEST_F(InspectorViews, TheNotesModeShowsTheDocumentsNotesWhileTheExtensionIsOn)
{
    const LibraryItem item = addItem(ItemSpec{.title = QStringLiteral("Noted")});
    auto model = documentFor(item);
    model->state()->setRightPanelMode(RightPanelMode::notes);
    RightPanelContentView right(model.get());
    right.show();
    ASSERT_NE(right.notePanel(), nullptr);
    // The side panel must use the document's notes model. One of its own would autosave separately
    // and could write over the other's text.
    EXPECT_EQ(right.notePanel()->notesVM(), model->notes());
    EXPECT_EQ(right.shownPanel(), RightPanelMode::notes);

    // The extension is switched off through two lists together: it is marked as set by the user
    // and as disabled.
    Preferences::shared().setValue(QStringLiteral("explicitlyToggledPlugins"), QStringList{QStringLiteral("notes")});
    Preferences::shared().setValue(QStringLiteral("disabledPlugins"), QStringList{QStringLiteral("notes")});
    // The mode goes away and back so that the side panel chooses its content again, this time with
    // the extension off.
    model->state()->setRightPanelMode(RightPanelMode::metadata);
    model->state()->setRightPanelMode(RightPanelMode::notes);
    EXPECT_EQ(right.notePanel(), nullptr);
    EXPECT_FALSE(right.shownPanel());
    // The preferences are shared by the process and outlive this test's widgets, so both keys are
    // removed for the tests that follow.
    Preferences::shared().remove(QStringLiteral("explicitlyToggledPlugins"));
    Preferences::shared().remove(QStringLiteral("disabledPlugins"));
}

TEST_F(InspectorViews, ThePanelFillsOncePerPanelAndANewPanelChecksAgain)
{
    // The item has no files, so there is nothing to extract from. The record has to be built from
    // the item's own title and author, which is why "Own" is expected below.
    const LibraryItem item = addItem(ItemSpec{.title = QStringLiteral("Own"), .author = QStringLiteral("Ann Roe"), .files = {}});
    auto model = documentFor(item);
    // With the Reference tab hidden it cannot ask for a fill itself, so a record that appears was
    // requested by the panel.
    model->state()->setEditorMode(EditorMode::annotate); // the Reference tab stays off screen
    model->state()->setRightPanelMode(RightPanelMode::metadata);
    RightPanelContentView right(model.get());
    right.show();
    ASSERT_NE(right.itemPanel(), nullptr);
    EXPECT_TRUE(right.itemPanel()->hasTriggeredAutoExtract());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasRecord(item); }, 10000));
    EXPECT_EQ(fresh(item).referenceMetadata->cslItem.title(), QStringLiteral("Own"));

    // Puts the item back to having no record, the condition under which a fill would start. Hiding
    // and showing the panel then offers it a second chance.
    dropRecord(item);
    right.itemPanel()->hide();
    right.itemPanel()->show();
    // Proving that nothing happens needs some time to pass. After these 50 ms a fill would show up
    // either as running or as a stored record, so both are checked.
    QTest::qWait(50);
    EXPECT_FALSE(ReferenceAutoFill::of(store()).isFilling(item.id));
    EXPECT_FALSE(hasRecord(item)) << "the same panel never fills twice";

    // Leaving the metadata mode drops the panel and coming back builds another, whose mark for
    // having filled starts out unset.
    model->state()->setRightPanelMode(RightPanelMode::aiChat);
    model->state()->setRightPanelMode(RightPanelMode::metadata);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasRecord(item); }, 10000)) << "a new panel checks again";
}

// Two parts ask for the same item at once, the panel and its Reference tab. The filler has to join
// them, and the server's request count is the proof.
TEST_F(InspectorViews, PanelAndTabShownTogetherSendOneRequest)
{
    test::ReplayServer server;
    CrossRefSettings settings;
    // Points the lookup at the local replay server, so the answer is the recorded one and no real
    // service is called.
    settings.baseUrl = server.url();
    ReferenceAutoFill::of(store()).setCrossRefSettings(settings);
    QFile work(test::sourceDir() + QStringLiteral("/tests/citations/fixtures/crossref/work-journal-article.json"));
    ASSERT_TRUE(work.open(QIODevice::ReadOnly));
    // A single answer is queued, matching the single request that is expected.
    server.enqueue(test::ReplayServer::Response::body(200, work.readAll()));

    ItemSpec spec;
    // The DOI stands on the second page, so finding it takes more than reading the first page of
    // the PDF.
    spec.files = {FileSpec{QStringLiteral("paper.pdf"), QStringLiteral("pdf"),
                           pdfWithPages({QStringLiteral("Intro"), QStringLiteral("doi 10.1234/jh.2021.0042")})}};
    const LibraryItem item = addItem(spec);
    auto model = documentFor(item);
    ItemPanelView panel(model.get());
    panel.resize(400, 700);
    panel.show();
    ASSERT_NE(panel.referenceView(), nullptr);
    // The item has no record yet, so the view shows its placeholder until the lookup is done.
    EXPECT_TRUE(panel.referenceView()->isShowingPlaceholder());
    EXPECT_TRUE(panel.referenceView()->isExtracting()) << "the tab asked too";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.referenceView()->isShowingPlaceholder(); }, 10000));
    // Counted after the fill has ended. Counting earlier could miss a second request that had not
    // been sent yet.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(fresh(item).referenceMetadata->cslItem.title(), QStringLiteral("The Structure of Quiet Rivers"));
    // The open view must take over the new record too. Checking the store alone would pass with an
    // editor that still shows empty fields.
    EXPECT_EQ(panel.referenceView()->state().fieldValues.at(QStringLiteral("title")),
              QStringLiteral("The Structure of Quiet Rivers"));
}

// --- The library inspector -----------------------------------------------------

TEST_F(InspectorViews, TheInspectorFollowsTheDetailTabAndKeepsItsTab)
{
    // Both items have a record, so the Reference tab holds an editor for either of them and a
    // change of item can be told from a change to the Add button.
    const LibraryItem one = addItem(ItemSpec{.title = QStringLiteral("One"), .cslJson = QString::fromUtf8(kRecord)});
    const LibraryItem two = addItem(ItemSpec{.title = QStringLiteral("Two"), .cslJson = QString::fromUtf8(kRecord)});
    LibraryItemInspector panel(one, state.get());
    // No tab, chat and quiz cards are the three states in which the inspector has nothing of its
    // own to show.
    for (auto tab : {std::optional<LibraryDetailTab>(), std::optional(LibraryDetailTab::chat),
                     std::optional(LibraryDetailTab::quizCards)}) {
        state->setLibraryDetailTab(tab);
        EXPECT_EQ(panel.shown(), LibraryItemInspector::Shown::nothing);
    }
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    EXPECT_EQ(panel.shown(), LibraryItemInspector::Shown::metadata);
    EXPECT_EQ(panel.metadataTab(), MetadataInspectorTab::info);
    EXPECT_EQ(panel.infoSectionTitles(), (QStringList{"Collections", "File"}));
    panel.setMetadataTab(MetadataInspectorTab::reference);
    ASSERT_NE(panel.referenceView(), nullptr);
    ReferenceMetadataView *reference = panel.referenceView();
    // Puts an unsaved edit straight into the editor's state. The record has no date, so "1999" can
    // be there just as long as this state is kept.
    reference->editor().state.dateString = QStringLiteral("1999");
    // The same item in a new copy, which is what follows a save. The edit has to survive it.
    panel.setItem(fresh(one));
    EXPECT_EQ(panel.referenceView()->state().dateString, QStringLiteral("1999")) << "a rebuild keeps the edit state";
    // A different item must not inherit the edit: the tab stays on Reference, but the date of the
    // first item is gone.
    panel.setItem(two);
    EXPECT_EQ(panel.metadataTab(), MetadataInspectorTab::reference) << "another item keeps the tab";
    EXPECT_EQ(panel.referenceView()->item().id, two.id);
    EXPECT_TRUE(panel.referenceView()->state().dateString.isEmpty());
}

// Moving from one field to the next saves the first, the save raises a store revision, and the
// revision gives the panel a new item. If that rebuilt the fields, the one just clicked would lose
// the cursor.
TEST_F(InspectorViews, SavingFromTheReferenceTabKeepsTheFocusWhereTheUserPutIt)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kRecord)});
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    LibraryItemInspector panel(item, state.get());
    // The host's part: the fresh copy after every store revision.
    QObject::connect(&store(), &LibraryStore::changed, &panel, [&](LibraryStore::Field f) {
        // Other changes of the store are ignored, since a new copy of the item is needed on a
        // revision alone. The panel is the connection's context, so the connection ends with it.
        if (f == LibraryStore::Field::revision)
            panel.setItem(*store().item(item.id));
    });
    panel.setMetadataTab(MetadataInspectorTab::reference);
    panel.resize(480, 900);
    panel.show();
    // Widgets receive the focus in an active window alone, so the window is activated and waited
    // for before any focus is set.
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    using Kind = ReferenceEditorField::Kind;
    QWidget *title = panel.referenceView()->control(ReferenceEditorField::of(Kind::field, QStringLiteral("title")));
    QWidget *journal = panel.referenceView()->control(ReferenceEditorField::of(Kind::field, QStringLiteral("containerTitle")));
    // Both controls must exist, as they are used through raw pointers from here on.
    ASSERT_TRUE(title && journal);
    title->setFocus();
    journal->setFocus(); // leaving the title saves, and the store's revision follows
    EXPECT_EQ(fresh(item).referenceMetadata->cslItem.title(), QStringLiteral("Quiet Rivers"));
    // Updates that were queued during the save run here. A rebuild that steals the focus would
    // happen at this point, so the focus is checked afterwards.
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal->hasFocus());
    // The widget's focus and the view's own record of the focused field are kept separately and
    // must agree.
    EXPECT_EQ(panel.referenceView()->focusedField(), ReferenceEditorField::of(Kind::field, QStringLiteral("containerTitle")));
}

TEST_F(InspectorViews, AddStoresADocumentRecordAndTheEditorTakesItsPlace)
{
    // The author text mixes both uses of the comma: "Roe, Ann" is one person, and ", and Dam"
    // starts the next one, known by a family name alone.
    const LibraryItem item = addItem(ItemSpec{.title = QStringLiteral("Own"), .author = QStringLiteral("Roe, Ann, and Dam")});
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    LibraryItemInspector panel(item, state.get());
    panel.setMetadataTab(MetadataInspectorTab::reference);
    // Without a record the tab offers a button in place of the editor. The two exclude each other,
    // here and after the record is stored.
    ASSERT_NE(panel.addReferenceButton(), nullptr);
    EXPECT_EQ(panel.referenceView(), nullptr);
    panel.createEmptyMetadata();
    // Read back from the store, so it is the saved record that is checked. value() throws if
    // nothing was saved.
    const CSLItem record = fresh(item).referenceMetadata.value().cslItem;
    EXPECT_EQ(record.type, QStringLiteral("document"));
    EXPECT_EQ(record.title(), QStringLiteral("Own"));
    ASSERT_EQ(record.authors()->size(), 2) << "one name per person";
    EXPECT_EQ(record.authors()->at(0).family, QStringLiteral("Roe"));
    EXPECT_EQ(record.authors()->at(0).given, QStringLiteral("Ann"));
    EXPECT_EQ(record.authors()->at(1).family, QStringLiteral("Dam"));
    // The test plays the host and hands over the new copy, after which the editor takes the
    // button's place.
    panel.setItem(fresh(item));
    EXPECT_NE(panel.referenceView(), nullptr);
    EXPECT_EQ(panel.addReferenceButton(), nullptr);
}

TEST_F(InspectorViews, NotesModelIsBuiltForTheNotesTabAndEveryNewItem)
{
    const LibraryItem one = addItem(ItemSpec{.title = QStringLiteral("One")});
    const LibraryItem two = addItem(ItemSpec{.title = QStringLiteral("Two")});
    catalog().dbQueue().write([&](db::Database &db) {
        // The second note has an empty title on purpose, to see what the list shows for it.
        for (const char *title : {"Reading notes", ""})
            db.execute(QStringLiteral("INSERT INTO notes (id, user_id, item_id, title, created_at, updated_at) "
                                      "VALUES (?, 'local', ?, ?, ?, ?)"),
                       {CatalogDatabase::newIdText(), idText(one), QString::fromUtf8(title), CatalogDatabase::nowText(),
                        CatalogDatabase::nowText()});
    });
    state->setLibraryDetailTab(LibraryDetailTab::notes);
    LibraryItemInspector panel(one, state.get());
    panel.show();
    ASSERT_NE(panel.notesVM(), nullptr);
    EXPECT_EQ(panel.shown(), LibraryItemInspector::Shown::notes);
    ASSERT_NE(panel.notePanel(), nullptr);
    QStringList titles;
    const NoteListModel *rows = panel.notePanel()->listView()->listModel();
    // The list mixes header rows with notes. Headers are skipped, or the count of titles would be
    // above 2.
    for (int row = 0; row < rows->rowCount(); ++row)
        if (!rows->index(row).data(NoteListModel::IsHeaderRole).toBool())
            titles << rows->index(row).data().toString();
    EXPECT_EQ(titles.size(), 2);
    // The untitled note appears under a stand-by name, which the list supplies: the title in the
    // database stays empty.
    EXPECT_TRUE(titles.contains(QStringLiteral("New Note")));
    NotesViewModel *first = panel.notesVM();

    // The notes model is not tied to the tab being visible. Building it again on return would lose
    // the selection and an edit not yet saved.
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    state->setLibraryDetailTab(LibraryDetailTab::notes);
    EXPECT_EQ(panel.notesVM(), first) << "switching back keeps the model";

    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    // The item changes while the Info tab is showing. The old model must not stay, or notes for
    // the second item would be written to the first.
    panel.setItem(two);
    ASSERT_NE(panel.notesVM(), nullptr);
    EXPECT_NE(panel.notesVM(), first) << "another item gets a model of its own, also on Info";
    EXPECT_EQ(panel.notesVM()->itemId(), idText(two));
    EXPECT_TRUE(panel.notesVM()->notes().isEmpty());
}

// A document tab and the library inspector showing one item hold the one
// notes model of that item: what either editor types the other shows, one
// autosave writes it, in whichever order they are typed into, and nothing
// is kept as a conflicting copy. Closing the tab leaves the inspector's
// edit to be written.
TEST_F(InspectorViews, TheTabAndTheInspectorShareTheItemsNotesAndLoseNothing)
{
    const LibraryItem item = addItem(ItemSpec{.title = QStringLiteral("Shared notes")});
    auto tab = documentFor(item);
    tab->setDatabase(&catalog()); // as a tab the application opens
    tab->state()->setRightPanelMode(RightPanelMode::notes);
    auto right = std::make_unique<RightPanelContentView>(tab.get());
    right->show();
    state->setLibraryDetailTab(LibraryDetailTab::notes);
    LibraryItemInspector inspector(item, state.get());
    inspector.show();
    ASSERT_NE(right->notePanel(), nullptr);
    ASSERT_NE(inspector.notesVM(), nullptr);
    // One shared pointer is the heart of the test: with two models, each side would autosave its
    // own text and the later one would win.
    ASSERT_EQ(inspector.notesVM(), tab->notes());
    NotesViewModel *notes = tab->notes();
    notes->createNote();
    // A newly created note is selected at once, so its id can be taken from the selection.
    const QUuid id = *notes->selectedNoteId();
    ASSERT_NE(inspector.notePanel(), nullptr);
    NoteEditorView *tabEditor = right->notePanel()->editorView();
    NoteEditorView *inspectorEditor = inspector.notePanel()->editorView();
    EXPECT_EQ(tabEditor->document(), tab.get()) << "the tab's references turn the tab's pages";
    // The inspector has no document beside it, so its editor has no pages to turn.
    EXPECT_EQ(inspectorEditor->document(), nullptr);
    // Reads the notes from the catalogue and not from the model, so the checks see what was really
    // written.
    const NoteService service(catalog());
    // Created before the first key press, so that no save signal can be missed.
    QSignalSpy saved(notes, &NotesViewModel::saved);
    // Types at the end of the text, as a user who clicked there.
    const auto typeAtEnd = [](NoteEditorView *editor, const QString &text) {
        // Ctrl+End moves the cursor first. The other editor may have added text since this one was
        // last used, and typing at the old cursor would land in the middle.
        QTest::keyClick(editor->sourceEditor()->textView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor->sourceEditor()->textView(), text);
    };

    typeAtEnd(tabEditor, QStringLiteral("From the tab."));
    // Checked right after typing and before a save, so the text travels between the editors
    // through the model and not through the database.
    EXPECT_EQ(inspectorEditor->sourceEditor()->text(), QStringLiteral("From the tab."));
    typeAtEnd(inspectorEditor, QStringLiteral(" From the inspector."));
    EXPECT_EQ(tabEditor->sourceEditor()->text(), QStringLiteral("From the tab. From the inspector."));
    ASSERT_TRUE(saved.wait(5000));
    // Both edits fall into one autosave. Two signals would mean that each editor saves for itself.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(service.loadContent(id), QStringLiteral("From the tab. From the inspector."));

    // The other order, then the tab closes before the autosave.
    typeAtEnd(inspectorEditor, QStringLiteral(" Again."));
    typeAtEnd(tabEditor, QStringLiteral(" Last."));
    // The view goes before the model it points to. The raw notes pointer stays usable after this,
    // because the inspector still shares that model.
    right.reset();
    tab.reset();
    ASSERT_EQ(inspector.notesVM(), notes);
    // Closing the tab neither wrote nor dropped the pending edit. The save that follows is the
    // shared model's own, later one.
    EXPECT_TRUE(notes->isSavePending());
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_EQ(service.loadContent(id), QStringLiteral("From the tab. From the inspector. Again. Last."));
    EXPECT_EQ(service.fetchNotes(idText(item)).size(), 1) << "no conflicting copy";
}

// Snapshots that the test finishes by hand.
class HeldSnapshotter final : public HTMLSnapshotter
{
public:
    // Held outside the snapshotter, because the cover service takes ownership of that object.
    // Through the shared pointer the test can still read the count and finish the call.
    struct Shared
    {
        int calls = 0;
        std::function<void(std::optional<QImage>, QString)> pending;
    };
    explicit HeldSnapshotter(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    void snapshot(const QString &, QSizeF, std::function<void(std::optional<QImage>, QString)> done) override
    {
        ++m_shared->calls;
        // Keeps the callback instead of answering, so the test decides what happens between
        // request and result. One slot is enough as the tests have one snapshot open at a time.
        m_shared->pending = std::move(done);
    }

private:
    std::shared_ptr<Shared> m_shared;
};

class Covers : public InspectorViews
{
protected:
    void SetUp() override
    {
        InspectorViews::SetUp();
        // The base SetUp has to run first, since it creates the state whose cover service is
        // changed here. From then on no real page is rendered.
        state->coverService()->setHTMLSnapshotter(std::make_unique<HeldSnapshotter>(snapshots));
        state->setLibraryDetailTab(LibraryDetailTab::metadata);
    }
    void finishSnapshot()
    {
        ASSERT_TRUE(snapshots->pending);
        QImage page(200, 150, QImage::Format_RGB32);
        page.fill(Qt::darkCyan);
        // The slot is emptied before the callback runs, so a new request made from inside it would
        // be kept and not wiped out afterwards.
        auto done = std::exchange(snapshots->pending, {});
        done(page, QString());
    }
    // Makes an item with an HTML file, the kind that gets generated covers. Given bytes are
    // written to the cover's path as they are, valid image or not.
    LibraryItem webPage(const QString &title, std::optional<QByteArray> cover = std::nullopt)
    {
        ItemSpec spec;
        spec.title = title;
        spec.files = {FileSpec{QStringLiteral("page.html"), QStringLiteral("html"), "<html><body>hi</body></html>"}};
        LibraryItem item = addItem(spec);
        if (cover) {
            QFile f(*item.coverFilePath());
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*cover);
            f.close();
            // The file was written without telling the store, so its caches are dropped and the
            // item is read again to pick up the cover.
            store().invalidateCaches();
            item = fresh(item);
        }
        return item;
    }
    std::shared_ptr<HeldSnapshotter::Shared> snapshots = std::make_shared<HeldSnapshotter::Shared>();
};

TEST_F(Covers, AWebPageGetsItsCoverOnceAndStoresIt)
{
    const LibraryItem page = webPage(QStringLiteral("Page"));
    {
        // The inner block ends the first panel's life. What the second one shows must then come
        // from the store and not from something the first kept in memory.
        LibraryItemInspector panel(page, state.get());
        panel.show();
        // Nothing can have been shown yet, as the snapshot is held back until finishSnapshot.
        EXPECT_FALSE(panel.showsCoverImage()) << "the placeholder first";
        ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots->calls == 1; }, 5000));
        finishSnapshot();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.showsCoverImage(); }, 5000));
        EXPECT_TRUE(store().readCover(fresh(page))) << "the store holds the cover";
    }
    // Gets a fresh copy of the item, since the one made at the start predates the stored cover.
    LibraryItemInspector again(fresh(page), state.get());
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.showsCoverImage(); }, 5000));
    EXPECT_EQ(snapshots->calls, 1) << "the next visit shows it without generating";
}

TEST_F(Covers, ACoverMadeForOneItemIsStoredButNotShownForAnother)
{
    const LibraryItem first = webPage(QStringLiteral("First"));
    const LibraryItem second = addItem(ItemSpec{.title = QStringLiteral("Second")});
    LibraryItemInspector panel(first, state.get());
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots->calls == 1; }, 5000));
    panel.setItem(second); // the selection moves while the page renders
    // The answer arrives for the first item after the panel has moved on. The work is not wasted,
    // as the cover is still stored for its own item.
    finishSnapshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().readCover(fresh(first)).has_value(); }, 5000));
    // The read for the second item has to have been answered before an absent cover means
    // anything. Without the wait the checks below could pass too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.coverReadAnswered(); }, 5000));
    EXPECT_FALSE(panel.shownCover());
    EXPECT_FALSE(panel.showsCoverImage());
}

// Three reasons not to generate: a web page that has stored bytes, though they are no image, an
// item that is not a web page, and an item without files. The 300-letter title also runs a very
// long word through the layout.
TEST_F(Covers, BrokenCoversAndOtherKindsNeverGenerate)
{
    const LibraryItem broken = webPage(QStringLiteral("Broken"), QByteArray("no image at all"));
    const LibraryItem paper = addItem(ItemSpec{.title = QStringLiteral("Paper")});
    const LibraryItem bare = addItem(ItemSpec{.title = QString(300, QLatin1Char('w')), .files = {}});
    for (const LibraryItem &item : {broken, paper, bare}) {
        LibraryItemInspector panel(item, state.get());
        panel.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.coverReadAnswered(); }, 5000));
        EXPECT_FALSE(panel.showsCoverImage()) << item.title.left(20).toStdString();
    }
    // Counted once for the whole loop: none of the three panels may have asked for a snapshot.
    EXPECT_EQ(snapshots->calls, 0);
}

// A stored cover is read when the inspector shows its item, and a new one
// replaces it on screen once the store is told.
TEST_F(Covers, AStoredCoverIsShownAndANewOneReplacesIt)
{
    // A picture of a single colour, so that scaling or cropping the cover leaves the colour of its
    // middle as it was.
    const auto jpeg = [](QColor colour) {
        QImage image(120, 160, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "JPEG", 95));
        return bytes;
    };
    // The colour in the middle of the cover card, as the user sees it.
    const auto centreOf = [](LibraryItemInspector &panel) {
        // The card is found by its object name. If the name changes, an invalid colour with zero
        // in each channel comes back, which matches neither test colour.
        auto *card = panel.findChild<QWidget *>(QStringLiteral("vesk_inspector_cover"));
        if (!card)
            return QColor();
        const QImage shot = card->grab().toImage();
        // Uses the size of the grabbed image and not of the widget, so the middle is right on
        // screens with a scale factor too.
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    // JPEG and scaling shift colours slightly, so each channel may be off by up to 23: red 190
    // passes for 200, while 30 does not.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
               && std::abs(a.blue() - b.blue()) < 24;
    };
    const LibraryItem paper = webPage(QStringLiteral("Paper"), jpeg(QColor(200, 30, 30)));
    LibraryItemInspector panel(paper, state.get());
    panel.resize(300, 700);
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.showsCoverImage(); }, 5000));
    EXPECT_TRUE(near(centreOf(panel), QColor(200, 30, 30))) << centreOf(panel).name().toStdString();

    store().updateCover(paper, jpeg(QColor(30, 30, 200)));
    panel.setItem(fresh(paper)); // as the host does on the store's change
    // Waits for the colour and not for showsCoverImage, which is already true from the old cover
    // and would end the wait at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(centreOf(panel), QColor(30, 30, 200)); }, 5000))
        << centreOf(panel).name().toStdString();
    EXPECT_EQ(snapshots->calls, 0) << "a page with a cover makes none";
}

TEST_F(InspectorViews, InfoTabWithTheSeededProperties)
{
    const LibraryItem item = addItem(ItemSpec{.files = {}});
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    LibraryItemInspector panel(item, state.get());
    // The editors come from properties that a new catalogue already has, as the test adds none.
    EXPECT_EQ(panel.propertyEditorNames(), (QStringList{"Tags", "Status"})) << "Rating (a number) has no editor";
    EXPECT_EQ(panel.collectionNames(), QStringList{"None"});
    // Four rows, as the item was never opened. An opened one has a fifth.
    ASSERT_EQ(panel.fileRows().size(), 4);
    EXPECT_EQ(panel.fileRows().at(0), qMakePair(QStringLiteral("File Name"), QString()));
    EXPECT_EQ(panel.fileRows().at(1), qMakePair(QStringLiteral("Pages"), QStringLiteral("0")));
    EXPECT_EQ(panel.singleSelectButton(QStringLiteral("Status"))->text(), QStringLiteral("None"));
    ASSERT_NE(panel.addOptionButton(QStringLiteral("Tags")), nullptr);
}

TEST_F(InspectorViews, ASingleSelectChoiceIsOneWrite)
{
    const LibraryItem item = addItem();
    const PropertyDefinition status = *property(QStringLiteral("Status"));
    // The test needs two different options, so this stops it before the indexing below.
    ASSERT_GE(status.options.size(), 2);
    const PropertyOption x = status.options.at(0), y = status.options.at(1);
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    LibraryItemInspector panel(item, state.get());

    // Choosing "None" with nothing set must leave the stored values alone and not fail on a
    // missing option.
    panel.chooseSingleSelect(status.id, std::nullopt);
    EXPECT_TRUE(optionNamesOf(item, QStringLiteral("Status")).isEmpty()) << "None while nothing is set";
    panel.chooseSingleSelect(status.id, x.id);
    // The panel works from the copy it was given. Without the new one it would not know the option
    // that is now set, and the button would keep its old text.
    panel.setItem(fresh(item));
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Status")), QStringList{x.name});
    EXPECT_EQ(panel.singleSelectButton(QStringLiteral("Status"))->text(), x.name);

    // A choice whose write fails leaves the old one in place.
    catalog().dbQueue().write([](db::Database &db) {
        // Refuses the insert of a value. If a change were a removal followed by a separate insert,
        // the old option would be gone by now, so this shows that both are one write.
        db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON item_property_values "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    panel.chooseSingleSelect(status.id, y.id);
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Status")), QStringList{x.name});
    // The trigger is dropped so that the same choice, tried again, can succeed.
    catalog().dbQueue().write([](db::Database &db) { db.execute(QStringLiteral("DROP TRIGGER refuse")); });

    panel.chooseSingleSelect(status.id, y.id);
    panel.setItem(fresh(item));
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Status")), QStringList{y.name}) << "the choice replaces";
    // Choosing the held option again leaves it set. The option menu differs: there the same choice
    // takes it off.
    panel.chooseSingleSelect(status.id, y.id);
    panel.setItem(fresh(item));
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Status")), QStringList{y.name}) << "the same option again stays";
    panel.chooseSingleSelect(status.id, std::nullopt);
    panel.setItem(fresh(item));
    EXPECT_TRUE(optionNamesOf(item, QStringLiteral("Status")).isEmpty());
    EXPECT_EQ(panel.singleSelectButton(QStringLiteral("Status"))->text(), QStringLiteral("None"));
}

TEST_F(InspectorViews, ChipsShowWholeTagPathsAndRemoveOnlyTheirOption)
{
    const LibraryItem item = addItem();
    const PropertyDefinition tags = *property(QStringLiteral("Tags"));
    // A slash makes a path in the menu, but the chip shows the full text and not just "Rivers".
    const PropertyOption deep = addOption(QStringLiteral("Tags"), QStringLiteral("Topics/Water/Rivers"));
    // The colour text "zz" is not a valid hex value. The chip has to appear all the same.
    const PropertyOption flat = addOption(QStringLiteral("Tags"), QStringLiteral("Flat"), QStringLiteral("zz"));
    store().setItemSelectValue(item.id, tags, deep.id);
    store().setItemSelectValue(item.id, tags, flat.id);
    state->setLibraryDetailTab(LibraryDetailTab::metadata);
    LibraryItemInspector panel(fresh(item), state.get());
    EXPECT_EQ(panel.chipNames(QStringLiteral("Tags")), (QStringList{"Topics/Water/Rivers", "Flat"}));
    // The removal names a property and an option, so the other tag of the same property stays.
    panel.removeOption(tags.id, deep.id);
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Tags")), QStringList{"Flat"});
}

// --- The option menu -------------------------------------------------------------

QStringList entries(QMenu *menu)
{
    QStringList out;
    // Writes a menu as text: "--" for a separator and a trailing ">" for a submenu. An option "A"
    // and a submenu "A" can thus be told apart in the expected lists.
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("--") : a->menu() ? a->text() + QStringLiteral(">") : a->text());
    return out;
}

QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->menu() && a->text() == title) {
            // Sends the signal that opening the menu would send, so entries that are filled in on
            // opening are there without showing a window.
            emit a->menu()->aboutToShow();
            return a->menu();
        }
    return nullptr;
}

// Skips submenus, so asking for "A" inside the menu "A" finds the option itself. Returns null when
// there is none.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (!a->menu() && a->text() == text)
            return a;
    return nullptr;
}

TEST_F(InspectorViews, OptionMenuIsATreeOfPaths)
{
    const LibraryItem item = addItem();
    // The child is added before its parent and before its sibling "A/B", so the order of the menu
    // cannot come from the order of creation.
    addOption(QStringLiteral("Tags"), QStringLiteral("A/c"));
    addOption(QStringLiteral("Tags"), QStringLiteral("A"), QStringLiteral("AA0000"));
    addOption(QStringLiteral("Tags"), QStringLiteral("A/B"));
    addOption(QStringLiteral("Tags"), QStringLiteral("Topics/ML"), QStringLiteral("00BB00"));
    addOption(QStringLiteral("Tags"), QStringLiteral("Topics/AI"), QStringLiteral("0000CC"));
    // Splitting this at the slashes leaves nothing but blanks, so there is no part to name an
    // entry after.
    addOption(QStringLiteral("Tags"), QStringLiteral(" / //  "));
    QMenu menu;
    PropertyOptionAssignmentMenuItems::fill(&menu, item, *property(QStringLiteral("Tags")), &store());
    EXPECT_EQ(entries(&menu), (QStringList{"A>", "Topics>"})) << "slashes and blanks only: no entry";
    QMenu *a = submenu(&menu, QStringLiteral("A"));
    // "A" is an option and also a parent. Its own entry comes first, then a separator, then the
    // children in sorted order.
    EXPECT_EQ(entries(a), (QStringList{"A", "--", "B", "c"}));
    EXPECT_FALSE(entry(a, QStringLiteral("A"))->property("assigned").toBool());
    QMenu *topics = submenu(&menu, QStringLiteral("Topics"));
    EXPECT_EQ(entries(topics), (QStringList{"AI", "ML"})) << "no own entry, no separator";
    // Topics is no option itself and borrows the colour of its first child in sorted order: AI
    // with 0000CC, although ML was added earlier.
    EXPECT_EQ(topics->menuAction()->property("tintHex").toString(), QStringLiteral("0000CC"));
    // A parent that is an option shows its own colour, AA0000, and not that of a child.
    EXPECT_EQ(a->menuAction()->property("tintHex").toString(), QStringLiteral("AA0000"));

    QMenu none;
    PropertyDefinition empty = *property(QStringLiteral("Status"));
    // A property without options leaves the menu untouched, so there is no placeholder entry.
    empty.options.clear();
    PropertyOptionAssignmentMenuItems::fill(&none, item, empty, &store());
    EXPECT_TRUE(none.actions().isEmpty());
}

TEST_F(InspectorViews, OptionMenuTogglesWhatTheItemHolds)
{
    const LibraryItem item = addItem();
    addOption(QStringLiteral("Tags"), QStringLiteral("Red"));
    addOption(QStringLiteral("Tags"), QStringLiteral("Blue"));
    // Builds a new menu from the fresh item for each pick, as the marks are set when a menu is
    // filled. Returns whether the option was held before the click.
    const auto pick = [&](const QString &propertyName, const QString &option) {
        QMenu menu;
        PropertyOptionAssignmentMenuItems::fill(&menu, fresh(item), *property(propertyName), &store());
        QAction *a = entry(&menu, option);
        EXPECT_NE(a, nullptr) << option.toStdString();
        const bool wasAssigned = a && a->property("assigned").toBool();
        if (a)
            a->trigger();
        return wasAssigned;
    };
    EXPECT_FALSE(pick(QStringLiteral("Tags"), QStringLiteral("Red")));
    EXPECT_FALSE(pick(QStringLiteral("Tags"), QStringLiteral("Blue")));
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Tags")).size(), 2) << "multi-select keeps the others";
    // The result is true because the option was held, and the same click then removes it.
    EXPECT_TRUE(pick(QStringLiteral("Tags"), QStringLiteral("Red")));
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Tags")), QStringList{"Blue"});

    const PropertyDefinition status = *property(QStringLiteral("Status"));
    const QString x = status.options.at(0).name, y = status.options.at(1).name;
    // The first choice is replaced by the second without a removal step, unlike the two tags above
    // that stay side by side.
    pick(QStringLiteral("Status"), x);
    pick(QStringLiteral("Status"), y);
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Status")), QStringList{y}) << "single-select replaces";
    // A second click on the held status takes it off, so this menu can clear a single-select
    // property without a "None" entry.
    EXPECT_TRUE(pick(QStringLiteral("Status"), y));
    EXPECT_TRUE(optionNamesOf(item, QStringLiteral("Status")).isEmpty());
}

// The table's context menu must lead to the same path tree. The test goes down Tags, Topics, AI
// and checks that the item receives the full path as its option.
TEST_F(InspectorViews, TheTablesItemMenuOffersTheSameOptionMenu)
{
    const LibraryItem item = addItem();
    addOption(QStringLiteral("Tags"), QStringLiteral("Topics/AI"));
    LibraryTableView table(state.get());
    // The menu is made without a parent, so the test has to own and delete it.
    std::unique_ptr<QMenu> menu(table.makeMenu(table.menuEntriesFor({item.id}), nullptr));
    QMenu *tags = submenu(menu.get(), QStringLiteral("Tags"));
    ASSERT_NE(tags, nullptr);
    QMenu *topics = submenu(tags, QStringLiteral("Topics"));
    ASSERT_NE(topics, nullptr) << entries(tags).join(QLatin1Char(',')).toStdString();
    entry(topics, QStringLiteral("AI"))->trigger();
    EXPECT_EQ(optionNamesOf(item, QStringLiteral("Tags")), QStringList{"Topics/AI"});
    EXPECT_NE(submenu(menu.get(), QStringLiteral("Status")), nullptr);
}

// --- The merge view ----------------------------------------------------------------

class Merge : public InspectorViews
{
protected:
    // Items become duplicates here by sharing a title. The date goes into created_at, which
    // decides their order in the set and the default keeper.
    LibraryItem duplicate(const char *title, const char *added, std::optional<const char *> csl = {})
    {
        ItemSpec spec;
        spec.title = QString::fromUtf8(title);
        spec.createdAt = QString::fromUtf8(added);
        if (csl)
            spec.cslJson = QString::fromUtf8(*csl);
        return addItem(spec);
    }
};

TEST_F(Merge, EmptyStateAndHint)
{
    DuplicatesMergeView view(state.get());
    EXPECT_EQ(view.content(), DuplicatesMergeView::Content::emptyState);
    EXPECT_EQ(view.headerCountText(), QStringLiteral("0 sets of duplicates found"));
    EXPECT_EQ(view.mergeButton(), nullptr);
    // One item is no duplicate, so the view moves from its empty state to the hint with the second
    // one.
    duplicate("Quiet Rivers", "2024-01-01T00:00:00.000Z");
    duplicate("Quiet Rivers", "2024-01-02T00:00:00.000Z");
    // A burst of writes reaches the views once, on a later turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.content() == DuplicatesMergeView::Content::hint; }, 5000));
    EXPECT_EQ(view.headerCountText(), QStringLiteral("1 sets of duplicates found"));
    // Selecting something outside the sets leaves the hint in place, as there is no set to show.
    state->setSelectedLibraryItemIDs({QUuid::createUuid()});
    EXPECT_EQ(view.content(), DuplicatesMergeView::Content::hint);
}

TEST_F(Merge, MergingThreeKeepsTheClickedItemAndHandsOverTheRestEarliestFirst)
{
    // Early and middle carry different notes and late has no record. After the merge the note
    // tells whose record was moved.
    const LibraryItem early = duplicate("Quiet Rivers", "2024-01-01T00:00:00.000Z", R"({"type":"book","title":"Quiet Rivers","note":"early"})");
    const LibraryItem middle = duplicate("Quiet Rivers", "2024-02-01T00:00:00.000Z", R"({"type":"book","title":"Quiet Rivers","note":"middle"})");
    const LibraryItem late = duplicate("Quiet Rivers", "2024-03-01T00:00:00.000Z");
    DuplicatesMergeView view(state.get());
    // Selects the latest item, to show that the selection picks the set but not the keeper.
    state->setSelectedLibraryItemIDs({late.id});
    ASSERT_EQ(view.content(), DuplicatesMergeView::Content::group);
    EXPECT_EQ(view.shownSet().front().id, early.id);
    EXPECT_EQ(view.effectiveKeeper(), early.id) << "the earliest added until a row is clicked";
    EXPECT_EQ(view.mergeButton()->text(), QStringLiteral("Merge 3 Items"));
    ASSERT_EQ(view.comparisonCells().size(), 6);
    // The property must exist before its value counts. A missing one would read as false and look
    // like a disagreement.
    EXPECT_FALSE(view.comparisonCells().at(0).at(0)->property("agrees").isNull());
    EXPECT_TRUE(view.comparisonCells().at(0).at(0)->property("agrees").toBool()) << "equal titles agree";

    // The item chosen is the one without a record, so the merge has to bring one in from the
    // others.
    view.chooseKeeper(late.id);
    EXPECT_EQ(view.effectiveKeeper(), late.id);
    view.mergeGroup();
    EXPECT_TRUE(state->selectedLibraryItemIDs().isEmpty());
    EXPECT_FALSE(store().item(early.id));
    EXPECT_FALSE(store().item(middle.id));
    const LibraryItem kept = fresh(late);
    // One file of its own and one from each of the other two items makes 3.
    EXPECT_EQ(kept.attachments.size(), 3);
    ASSERT_TRUE(kept.referenceMetadata);
    // The others are handed over earliest first. Early fills the empty place, and middle finds it
    // taken and does not replace it.
    EXPECT_EQ(kept.referenceMetadata->cslItem.note(), QStringLiteral("early")) << "the earliest other's record moved first";
    EXPECT_EQ(view.content(), DuplicatesMergeView::Content::emptyState);
}

TEST_F(Merge, SkipMovesOnAndAChosenKeeperClearsWithTheSet)
{
    const LibraryItem a1 = duplicate("Alpha Study", "2024-01-01T00:00:00.000Z");
    const LibraryItem a2 = duplicate("Alpha Study", "2024-01-02T00:00:00.000Z");
    const LibraryItem b1 = duplicate("Beta Survey", "2024-01-03T00:00:00.000Z");
    const LibraryItem b2 = duplicate("Beta Survey", "2024-01-04T00:00:00.000Z");
    DuplicatesMergeView view(state.get());
    // The order of the sets is read from the store and not assumed, so the test holds whichever
    // title comes first.
    const QList<QList<LibraryItem>> groups = store().duplicateGroups();
    ASSERT_EQ(groups.size(), 2);
    state->setSelectedLibraryItemIDs({groups.at(0).front().id});
    // The last of the set is never the default keeper, which is the first. Choosing it makes a
    // keeper carried over to the next set visible.
    const QUuid firstSetLatest = view.shownSet().back().id;
    view.chooseKeeper(firstSetLatest);
    // Skip changes the application's selection, and the view follows from there. It merges
    // nothing, so both sets still exist.
    view.skipGroup();
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{groups.at(1).front().id});
    ASSERT_EQ(view.content(), DuplicatesMergeView::Content::group);
    EXPECT_FALSE(view.keeperId()) << "the keeper of the last set is not carried over";
    EXPECT_EQ(view.effectiveKeeper(), view.shownSet().front().id);
    view.skipGroup();
    EXPECT_TRUE(state->selectedLibraryItemIDs().isEmpty()) << "Skip on the last set clears";
    // The sets are still there, so the view shows the hint and not the empty state.
    EXPECT_EQ(view.content(), DuplicatesMergeView::Content::hint);
    (void)a1, (void)a2, (void)b1, (void)b2;
}

TEST_F(Merge, AFailedMergeKeepsTheSet)
{
    const LibraryItem a = duplicate("Quiet Rivers", "2024-01-01T00:00:00.000Z");
    const LibraryItem b = duplicate("Quiet Rivers", "2024-01-02T00:00:00.000Z");
    catalog().dbQueue().write([](db::Database &db) {
        // Refuses the deletion of an item. Attachments moved to the keeper before that point have
        // to go back with it.
        db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    DuplicatesMergeView view(state.get());
    state->setSelectedLibraryItemIDs({b.id});
    view.mergeGroup();
    EXPECT_TRUE(store().item(a.id));
    EXPECT_TRUE(store().item(b.id));
    // Read from the catalogue after the failure: a count of 2 would mean that the move of the file
    // had survived the refused deletion.
    EXPECT_EQ(fresh(a).attachments.size(), 1) << "undone as a whole";
    // The set is still found, so the view is not in its empty state, but it shows the hint: the
    // set is not open any more and has to be selected again.
    EXPECT_EQ(view.content(), DuplicatesMergeView::Content::hint);
}

} // namespace inspector_views_test
