// The browser's logic over a real catalogue in a temporary HOME: notes
// rows, transcription runs, the interrupted-run mend, panel titles, the
// toolbar's writes and the add-sources imports with the real importer.

#include "library/store/StoreTestSupport.h"

#include "browser/AddSourcesModel.h"
#include "browser/CollectionNotes.h"
#include "browser/CollectionStatistics.h"
#include "browser/ToolbarActions.h"
#include "browser/Transcription.h"
#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/support/Preferences.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace browser_store_test {

using namespace vesk;
using namespace vesk::test;

// Runs the browser's non-widget logic against a real catalogue and reads the outcome back through
// the store or by SQL. Tests seed rows with fixture helpers, and where item rows change behind the
// store's back they call invalidateCaches before asking the store again. Coroutine calls are
// driven to their end with QCoro::waitFor, which also keeps the event loop running. Speech and
// link downloads are answered by small fakes, while file imports go through the real ImportService
// into the same catalogue. The cancel suite at the end reuses this fixture with a table of cases.
class BrowserStoreTest : public StoreFixture
{
protected:
    // The one timestamp fills both created_at and updated_at, so a test sets a note's place in the
    // newest-first order with a single value.
    void addNote(const QString &itemId, const QString &title, bool pinned, const QString &updated)
    {
        const QString id = CatalogDatabase::newIdText();
        exec(QStringLiteral("INSERT INTO notes (id, user_id, item_id, title, is_pinned, created_at, updated_at) "
                            "VALUES (?, 'local', ?, ?, ?, ?, ?)"),
             {id, itemId, title, pinned ? 1 : 0, updated, updated});
    }
    // Switches the store to All Items and leaves it there, so a collection selected before the
    // call is lost. The list is the filtered one, and filters that are still set apply to it.
    QList<LibraryItem> allItems()
    {
        store().setSelectedCollectionId(PDFCollection::allItemsId);
        return store().filteredItems();
    }
};

// Pinning outranks age: the pinned note from 2025 comes before the unpinned ones of 2 June and 1
// June 2026, which then follow newest first.
TEST_F(BrowserStoreTest, NotesPinnedFirstThenNewestAcrossManyItems)
{
    const AddedItem a = addItem({.title = QStringLiteral("Alpha")});
    const AddedItem b = addItem({.title = QStringLiteral("Beta")});
    addNote(a.id, QStringLiteral("today"), false, QStringLiteral("2026-06-02T10:00:00.000Z"));
    addNote(b.id, QStringLiteral("pinned last year"), true, QStringLiteral("2025-01-01T10:00:00.000Z"));
    // A note without a title, to reach the "New Note" fallback checked below; its date also makes
    // it the last row.
    addNote(a.id, QString(), false, QStringLiteral("2026-06-01T10:00:00.000Z"));
    // Well past SQLite's limit on bound values if each id had its own.
    for (int i = 0; i < 1200; ++i)
        addItem({.title = QStringLiteral("filler %1").arg(i), .attachments = {}});
    const QList<LibraryItem> items = allItems();
    // Two named items and 1200 fillers make 1202, so the three rows below come from a query over a
    // long list and not a short one.
    ASSERT_GT(items.size(), 1000);
    const QList<CollectionNoteRow> rows = loadNoteRows(*catalog, items);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].note.title, QStringLiteral("pinned last year"));
    EXPECT_EQ(rows[1].note.title, QStringLiteral("today"));
    EXPECT_EQ(noteDisplayTitle(rows[2].note), QStringLiteral("New Note"));
    EXPECT_EQ(rows[1].item.title, QStringLiteral("Alpha"));
    // A row's id joins the item's id and the note's id, both as upper-case text, with a hyphen
    // between them.
    EXPECT_EQ(rows[0].id(), b.id.toUpper() + QLatin1Char('-') + CatalogDatabase::uuidText(rows[0].note.id));
    // The subtitle has no singular form, so a count of one still reads "1 notes".
    EXPECT_EQ(notesSubtitle(1, QStringLiteral("Reading List")), QStringLiteral("1 notes in Reading List"));
    // Day comes before month: 2 June 2026 is 02/06/2026.
    EXPECT_EQ(noteDateText(QDateTime(QDate(2026, 6, 2), QTime(10, 0))), QStringLiteral("02/06/2026"));
}

TEST_F(BrowserStoreTest, NoItemsReadNothingAndAFailedReadIsLogged)
{
    // Starts the statement count at zero, so that the setup's own queries are not charged to the
    // load.
    resetStatements();
    EXPECT_TRUE(loadNoteRows(*catalog, {}).isEmpty());
    EXPECT_EQ(statements(), 0) << "an empty collection touches no database";
    addItem({.title = QStringLiteral("x")});
    // The items are read before the table goes, so the only read left to fail is the one for
    // notes.
    const QList<LibraryItem> items = allItems();
    exec(QStringLiteral("DROP TABLE notes"));
    log.clear();
    // A failed read looks to the caller like a collection without notes. The single log line is
    // what tells the two apart.
    EXPECT_TRUE(loadNoteRows(*catalog, items).isEmpty());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: fetchNotesForItems failed: ")).size(), 1);
}

// A speech service whose answer the test sets.
class FakeTranscription final : public RecordingTranscriptionService
{
public:
    // Decides the outcome of the next run: unset makes it fail with the error below, set makes it
    // succeed with this text.
    std::optional<QString> text;
    QString error = QStringLiteral("provider said no");
    QStringList paths;
    // Takes the path by value, so the coroutine keeps its own copy. It finishes without
    // suspending, after one status change at the half-way mark.
    QCoro::Task<TranscriptionOutcome> transcribe(QString path) override
    {
        paths << path;
        setStatus(State::transcribing, 0.5);
        co_return TranscriptionOutcome{text, error};
    }
};

// Runs the same recording twice through one service, first refused and then answered, to show that
// a failure leaves the item ready for another run.
TEST_F(BrowserStoreTest, TranscriptionStoresTheTranscriptOrFails)
{
    const AddedItem added = addItem({.title = QStringLiteral("Talk"),
                                     .attachments = {NewAttachment{.fileName = QStringLiteral("talk.m4a"),
                                                                   .contentType = QStringLiteral("audio"),
                                                                   .content = QByteArray("audio")}}});
    LibraryItem item = *store().item(added.uuid());
    // A copy, so it stays usable for the second run after item has been read again.
    const Attachment recording = *item.primaryAttachment();
    const QString transcript = added.attachmentFolder() + QStringLiteral("/transcript.txt");

    FakeTranscription service;
    log.clear();
    auto failing = runTranscription(store(), service, recording, item);
    EXPECT_EQ(QCoro::waitFor(failing), ProcessingStatus::failed);
    EXPECT_EQ(store().item(added.uuid())->processingStatus, ProcessingStatus::failed);
    EXPECT_FALSE(QFile::exists(transcript)) << "no partial transcript";
    ASSERT_EQ(service.paths.size(), 1);
    EXPECT_TRUE(service.paths[0].endsWith(QStringLiteral("talk.m4a")));
    EXPECT_TRUE(canTranscribe(*store().item(added.uuid()), true, std::nullopt)) << "failed may run again";

    // The error text stays set, so the second run succeeds because a transcript is there, not
    // because the error is gone.
    service.text = QStringLiteral("[00:00] Hello\n[05:00] again");
    // Read again because the first run changed the stored status; the earlier copy still holds the
    // status from before it.
    item = *store().item(added.uuid());
    auto succeeding = runTranscription(store(), service, recording, item);
    EXPECT_EQ(QCoro::waitFor(succeeding), ProcessingStatus::transcribed);
    EXPECT_EQ(readFile(transcript), QByteArray("[00:00] Hello\n[05:00] again"));
    EXPECT_EQ(store().item(added.uuid())->processingStatus, ProcessingStatus::transcribed);
    EXPECT_FALSE(canTranscribe(*store().item(added.uuid()), true, std::nullopt));

}

// The voice settings of one run: "voiceSTTProvider" in a settings file of
// the test's own and the provider's credential from the test's table
// (OpenAI and Gemini keys come through the credential resolver, so the
// keyring is never asked).
struct VoiceSettings
{
    // Declared before prefs, whose initialiser needs the folder's path. Members are destroyed in
    // reverse order, so the settings object goes before the folder holding its file.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
    // Keyed by credential id, which need not be the provider's name: gemini's key is looked up
    // under "google".
    QMap<QString, QString> credentials;
    // The environment holds a raw pointer to prefs and a lambda over this object, so it must not
    // outlive the VoiceSettings it came from. Credentials are looked up at the time of the call,
    // and an absent id gives nullopt.
    voice::VoiceSelectionEnvironment env()
    {
        voice::VoiceSelectionEnvironment e;
        e.preferences = prefs.get();
        e.resolveCredential = [this](const QString &id) -> std::optional<QString> {
            if (auto it = credentials.find(id); it != credentials.end())
                return *it;
            return std::nullopt;
        };
        return e;
    }
};

// A key counts only for the provider that is chosen: with gemini selected, a stored openai key
// leaves transcription unavailable.
TEST_F(BrowserStoreTest, TranscribeFollowsTheChosenProvidersKey)
{
    // A null credentialId stands for a case in which no key is stored at all.
    struct Case { const char *name; const char *provider; const char *credentialId; bool enabled; };
    const Case cases[] = {
        {"openai with its key", "openai", "openai", true},
        {"gemini with its key", "gemini", "google", true},
        {"openai without a key", "openai", nullptr, false},
        {"gemini chosen, only an openai key", "gemini", "openai", false},
    };
    for (const Case &t : cases) {
        // Made anew for each case, so neither the chosen provider nor a key carries over to the
        // next one.
        VoiceSettings settings;
        settings.prefs->setValue(prefkeys::voiceSTTProvider, QString::fromUtf8(t.provider));
        if (t.credentialId)
            settings.credentials.insert(QString::fromUtf8(t.credentialId), QStringLiteral("stt-secret"));
        EXPECT_EQ(hasTranscriptionKey(settings.env()), t.enabled) << t.name;
    }
}

TEST_F(BrowserStoreTest, ATranscriptionWithoutAProviderKeyFailsWithTheVoiceMessage)
{
    const AddedItem added = addItem({.title = QStringLiteral("Talk"),
                                     .attachments = {NewAttachment{.fileName = QStringLiteral("talk.m4a"),
                                                                   .contentType = QStringLiteral("audio"),
                                                                   .content = QByteArray("audio")}}});
    const LibraryItem item = *store().item(added.uuid());
    // Stands before the service, which is built on its environment and is therefore destroyed
    // first.
    VoiceSettings settings;
    settings.prefs->setValue(prefkeys::voiceSTTProvider, QStringLiteral("openai"));
    ASSERT_FALSE(hasTranscriptionKey(settings.env()));

    VoiceTranscriptionService service(settings.env());
    // Collects the state at each statusChanged from before the run starts, so the very first
    // change can be checked and not just the last.
    QList<RecordingTranscriptionService::State> states;
    QObject::connect(&service, &RecordingTranscriptionService::statusChanged, &service,
                     [&] { states << service.state(); });
    auto run = runTranscription(store(), service, *item.primaryAttachment(), item);
    EXPECT_EQ(QCoro::waitFor(run), ProcessingStatus::failed);
    const QString message =
        QStringLiteral("No transcription provider is configured. Add a voice provider in AI settings.");
    EXPECT_EQ(service.state(), RecordingTranscriptionService::State::failed);
    EXPECT_EQ(service.message(), message);
    ASSERT_FALSE(states.isEmpty());
    // The service reports loading before it finds that no provider can be used, so a listener sees
    // loading and then failed.
    EXPECT_EQ(states.first(), RecordingTranscriptionService::State::loading);
    // The failure is kept in the catalogue as well as in the service, so the item shows it after
    // the service is gone.
    EXPECT_EQ(store().item(added.uuid())->processingStatus, ProcessingStatus::failed);
    EXPECT_FALSE(QFile::exists(added.attachmentFolder() + QStringLiteral("/transcript.txt")));
}

TEST_F(BrowserStoreTest, ATranscriptionCutOffByAQuitIsMarkedFailed)
{
    const AddedItem cut = addItem({.title = QStringLiteral("cut")});
    const AddedItem binned = addItem({.title = QStringLiteral("binned"), .deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
    const AddedItem done = addItem({.title = QStringLiteral("done")});
    // Sets the marks by SQL, as a run that never finished would leave them. The store may still
    // hold the old statuses, hence the invalidateCaches below.
    exec(QStringLiteral("UPDATE items SET processing_status = 'transcribing' WHERE id IN (?, ?)"), {cut.id, binned.id});
    exec(QStringLiteral("UPDATE items SET processing_status = 'transcribed' WHERE id = ?"), {done.id});
    store().invalidateCaches();
    // Counts the items it changed, and the one in the bin is among them: cut and binned make 2,
    // while done is left as it was.
    EXPECT_EQ(failInterruptedTranscriptions(store()), 2);
    EXPECT_EQ(store().item(cut.uuid())->processingStatus, ProcessingStatus::failed);
    // Read straight from the table, so the check does not rest on how the store treats items in
    // the bin.
    EXPECT_EQ(scalar(QStringLiteral("SELECT processing_status FROM items WHERE id = ?"), {binned.id})->toString(),
              QStringLiteral("failed"));
    EXPECT_EQ(store().item(done.uuid())->processingStatus, ProcessingStatus::transcribed);
    // A second pass finds no item marked as transcribing and changes nothing, so calling it again
    // does no harm.
    EXPECT_EQ(failInterruptedTranscriptions(store()), 0);
}

TEST_F(BrowserStoreTest, PanelTitleTagBeforeCollectionElseLibrary)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("ml"), 0);
    const QString folder = addCollection(QStringLiteral("Reading"));
    store().setSelectedCollectionId(QUuid::fromString(folder));
    EXPECT_EQ(panelTitle(store()), QStringLiteral("Reading"));
    store().setSelectedTagOptionId(QUuid::fromString(tag));
    EXPECT_EQ(panelTitle(store()), QStringLiteral("ml"));
    // A random id matches no option. The title then becomes "Library" and does not go back to the
    // collection chosen earlier.
    store().setSelectedTagOptionId(QUuid::createUuid());
    EXPECT_EQ(panelTitle(store()), QStringLiteral("Library")) << "a tag that cannot be found";
    store().setSelectedTagOptionId(std::nullopt);
    store().setSelectedCollectionId(std::nullopt);
    EXPECT_EQ(panelTitle(store()), QStringLiteral("Library"));
}

TEST_F(BrowserStoreTest, ToolbarSortAndFilterWrites)
{
    LibraryStore &s = store();
    // Here order is the entry chosen in the menu; sort and ascending are what the store must hold
    // afterwards.
    struct Step { LibrarySortOrder order; LibrarySortOrder sort; bool ascending; };
    // The steps run on one store and build on each other. Choosing the current order again flips
    // its direction, and a different one starts descending: title gives false, then true, and
    // author begins at false again.
    const Step steps[] = {{LibrarySortOrder::dateAdded, LibrarySortOrder::dateAdded, true},
                          {LibrarySortOrder::dateAdded, LibrarySortOrder::dateAdded, false},
                          {LibrarySortOrder::dateAdded, LibrarySortOrder::dateAdded, true},
                          {LibrarySortOrder::title, LibrarySortOrder::title, false},
                          {LibrarySortOrder::title, LibrarySortOrder::title, true},
                          {LibrarySortOrder::author, LibrarySortOrder::author, false}};
    for (const Step &step : steps) {
        toolbar::chooseSort(s, step.order);
        EXPECT_EQ(s.currentSort(), step.sort);
        EXPECT_EQ(s.sortAscending(), step.ascending);
    }
    const AddedItem pdf = addItem({.title = QStringLiteral("pdf")});
    const AddedItem web = addItem({.title = QStringLiteral("web"), .attachments = {NewAttachment{.fileName = QStringLiteral("w.html"),
                                                                                              .contentType = QStringLiteral("html")}}});
    addItem({.title = QStringLiteral("note"), .attachments = {NewAttachment{.fileName = QStringLiteral("n.md"),
                                                                            .contentType = QStringLiteral("markdown")}}});
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("t"), 0);
    // Only the web item carries the tag, so adding the tag filter to the two types narrows two
    // rows to one.
    addValue(web.id, PropertyDefinition::tagsId, tag);
    s.invalidateCaches();
    s.setSelectedCollectionId(PDFCollection::allItemsId);
    toolbar::toggleType(s, ContentType::pdf);
    toolbar::toggleType(s, ContentType::html);
    EXPECT_EQ(s.filteredItems().size(), 2) << "two types: either";
    toolbar::toggleTag(s, QUuid::fromString(tag));
    ASSERT_EQ(s.filteredItems().size(), 1) << "a type and a tag: both";
    EXPECT_EQ(s.filteredItems().front().id, web.uuid());
    EXPECT_TRUE(s.hasActiveFilters());
    toolbar::clearFilters(s);
    EXPECT_FALSE(s.hasActiveFilters());
    EXPECT_EQ(s.filteredItems().size(), 3);
    Q_UNUSED(pdf);
}

TEST_F(BrowserStoreTest, TitleSearchSchedulesNothingAndModeSwitchClears)
{
    LibraryStore &s = store();
    int searches = 0;
    // Replaces the index search with a counter that finds nothing, so a search that really ran
    // would show in searches.
    s.setFullTextSearch([&searches](QString, int, std::optional<QStringList>, bool) -> QCoro::Task<std::vector<LibraryStore::SearchResult>> {
        ++searches;
        co_return {};
    });
    toolbar::searchTextChanged(s, QStringLiteral("attention"));
    EXPECT_EQ(s.searchText(), QStringLiteral("attention"));
    EXPECT_FALSE(s.isFullTextSearching()) << "title search needs no index search";
    toolbar::toggleSearchMode(s, QStringLiteral("attention"));
    EXPECT_TRUE(s.isFullTextSearchActive());
    EXPECT_TRUE(s.isFullTextSearching()) << "switching on with text schedules at once";
    // Switching back to title search drops the search just scheduled, before it has reached the
    // function above.
    toolbar::toggleSearchMode(s, QStringLiteral("attention"));
    EXPECT_FALSE(s.isFullTextSearching());
    toolbar::toggleSearchMode(s, QString());
    EXPECT_FALSE(s.isFullTextSearching()) << "switching on with an empty field schedules nothing";
    // Still zero, since the one search that was scheduled was withdrawn before it started.
    EXPECT_EQ(searches, 0);
}

// The sheet's imports over the real file importer.
class RealFileImports final : public BrowserImports
{
public:
    // Keeps a reference only; the ImportService has to outlive this object.
    explicit RealFileImports(ImportService &service) : m_service(service) {}
    std::optional<LibraryItem> importFile(const QString &path) override { return m_service.importFile(path, std::nullopt); }
    // Does its work without suspending, so any turn of the event loop between files comes from the
    // model and not from here.
    QCoro::Task<std::optional<LibraryItem>> importLocalFile(QString path) override { co_return importFile(path); }
    QCoro::Task<int> importFolder(QString) override { co_return 0; }
    // Reports an unknown total first (-1), then 1500 of 3000 bytes, and ends without an item, so
    // each link's row finishes as a failure. The callback is tested first because calling an empty
    // std::function throws.
    QCoro::Task<LinkImportResult> importURL(QUrl, Progress progress) override
    {
        if (progress) {
            progress(0, -1);
            progress(1500, 3000);
        }
        co_return LinkImportResult{std::nullopt, QStringLiteral("The server answered 404")};
    }
    QCoro::Task<std::optional<LibraryItem>> createStandaloneNote(QString title) override
    {
        auto making = m_service.createStandaloneNote(std::move(title));
        co_return co_await making;
    }

private:
    ImportService &m_service;
};

TEST_F(BrowserStoreTest, AddSourcesRowsForFilesAndLinks)
{
    ReferenceService references(catalog->dbQueue());
    ImportService importer(store(), references);
    RealFileImports imports(importer);
    const QString folder = addCollection(QStringLiteral("Inbox"));
    store().setSelectedCollectionId(QUuid::fromString(folder));
    QList<QString> filed;
    // The model hands over each imported item, and this callback decides where it is filed; the
    // titles are kept to check that it was called.
    AddSourcesModel model(imports, [&](const LibraryItem &item) {
        filed << item.title;
        store().addItem(item, QUuid::fromString(folder));
    });

    QTemporaryDir files;
    const QString md = files.filePath(QStringLiteral("notes.md"));
    writeFile(md, "# Reading notes\n\nText.\n");
    const QString txt = files.filePath(QStringLiteral("plain.txt"));
    writeFile(txt, "plain");
    const QString empty = files.filePath(QStringLiteral("empty.pdf"));
    writeFile(empty, QByteArray());
    // The batch is a note, a text file, a folder and an empty PDF. Rows are stacked newest first,
    // so they end up at indexes 3, 2, 1 and 0.
    QCoro::waitFor(model.importFiles({QUrl::fromLocalFile(md), QUrl::fromLocalFile(txt),
                                      QUrl::fromLocalFile(files.path()), QUrl::fromLocalFile(empty)}));
    ASSERT_EQ(model.rows().size(), 4);
    EXPECT_FALSE(model.isImporting());
    // The last of the call stands on top.
    EXPECT_EQ(model.rows()[3].title, QStringLiteral("Reading notes"));
    EXPECT_EQ(model.rows()[3].detail, QStringLiteral("Note"));
    EXPECT_EQ(model.rows()[3].status, AddSourceProgressRow::Status::success);
    for (int i : {1, 2}) {
        EXPECT_EQ(model.rows()[i].status, AddSourceProgressRow::Status::failure);
        EXPECT_EQ(model.rows()[i].detail, QStringLiteral("Unsupported or failed file"));
    }
    // Success or failure is left open for this file; what matters is that its row does not stay
    // pending.
    EXPECT_NE(model.rows()[0].status, AddSourceProgressRow::Status::pending) << "a 0-byte file finishes too";
    EXPECT_TRUE(filed.contains(QStringLiteral("Reading notes")));

    // Three words give two links: the address without a scheme gets https, and the ftp one is
    // dropped.
    model.setLinkText(QStringLiteral("https://example.org/a.pdf example.org/b ftp://x.org"));
    EXPECT_EQ(model.parsedLinks().size(), 2);
    auto links = model.importLinks();
    QCoro::waitFor(links);
    // The four file rows stay below the two new link rows.
    ASSERT_EQ(model.rows().size(), 6);
    EXPECT_EQ(model.rows()[0].title, QStringLiteral("https://example.org/b"));
    EXPECT_EQ(model.rows()[1].title, QStringLiteral("https://example.org/a.pdf"));
    EXPECT_EQ(model.rows()[0].detail, QStringLiteral("The server answered 404"));
    EXPECT_TRUE(model.linkText().isEmpty()) << "emptied also when every link failed";
    EXPECT_FALSE(model.isImporting());
    // Sizes count in thousands and whole kilobytes are rounded, so 1500 bytes read as 2 KB. A
    // total of -1 means unknown: the text then shows the bytes so far, or "Fetching" while there
    // are none.
    EXPECT_EQ(downloadProgressText(1500, 3000), QStringLiteral("2 KB of 3 KB"));
    EXPECT_EQ(downloadProgressText(0, -1), QStringLiteral("Fetching\u2026"));
    EXPECT_EQ(downloadProgressText(2500000, -1), QStringLiteral("2.5 MB"));
}


struct AddSourcesCancelCase
{
    const char *name;
    int cancelAfter; // files added when Cancel is pressed; -1: never
    int added;
};

class AddSourcesCancelTest : public BrowserStoreTest, public ::testing::WithParamInterface<AddSourcesCancelCase>
{
};

TEST_P(AddSourcesCancelTest, CancelBetweenFilesKeepsWhatCameInAndFailsTheRest)
{
    const AddSourcesCancelCase &c = GetParam();
    ReferenceService references(catalog->dbQueue());
    ImportService importer(store(), references);
    RealFileImports imports(importer);
    int filed = 0;
    // Declared empty first, so the callback can capture the variable and reach the model that is
    // created with that callback.
    std::unique_ptr<AddSourcesModel> model;
    model = std::make_unique<AddSourcesModel>(imports, [&](const LibraryItem &) {
        // Counts from 1, so -1 never matches. Cancel arrives while an item is being filed, and
        // that item still counts as added.
        if (++filed == c.cancelAfter)
            model->cancelImports();
    });
    QTemporaryDir files;
    QList<QUrl> urls;
    for (int i = 0; i < 4; ++i) {
        const QString path = files.filePath(QStringLiteral("note%1.md").arg(i));
        writeFile(path, "# Note " + QByteArray::number(i) + "\n");
        urls << QUrl::fromLocalFile(path);
    }
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    // An interval of zero fires whenever the event loop gets a turn, so turns shows whether the
    // import let it run.
    ticker.start(0);
    QCoro::waitFor(model->importFiles(urls));
    ticker.stop();
    EXPECT_FALSE(model->isImporting());
    // With a single file added there need not have been a turn yet; with more, at least one must
    // lie between them.
    EXPECT_GE(turns, c.added > 1 ? 1 : 0) << "the event loop ran between files";
    ASSERT_EQ(model->rows().size(), 4);
    // A row that failed for another reason enters neither count, so the two sums below would
    // expose it: after three files they must be 3 and 1.
    int succeeded = 0, cancelled = 0;
    for (const AddSourceProgressRow &row : model->rows()) {
        if (row.status == AddSourceProgressRow::Status::success)
            ++succeeded;
        else if (row.detail == QStringLiteral("Cancelled"))
            ++cancelled;
    }
    EXPECT_EQ(succeeded, c.added);
    EXPECT_EQ(cancelled, 4 - c.added);
    // The callback here adds nothing to the store, so these rows were written by the importer
    // itself.
    EXPECT_EQ(store().items().size(), c.added);
    // A later call is not cancelled by an earlier Cancel.
    if (c.cancelAfter > 0) {
        // The counter goes on from the first batch, to 2 or 4 here, so it does not meet
        // cancelAfter again and the callback stays quiet.
        const QString again = files.filePath(QStringLiteral("again.md"));
        writeFile(again, "# Again\n");
        QCoro::waitFor(model->importFiles({QUrl::fromLocalFile(again)}));
        EXPECT_EQ(store().items().size(), c.added + 1);
    }
}

// The last argument turns each case's name into the test's suffix; GoogleTest wants these unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Points, AddSourcesCancelTest,
                         ::testing::Values(AddSourcesCancelCase{"AfterTheFirst", 1, 1},
                                           AddSourcesCancelCase{"AfterThree", 3, 3},
                                           AddSourcesCancelCase{"Never", -1, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace browser_store_test
