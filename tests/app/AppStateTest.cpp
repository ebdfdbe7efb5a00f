// The application state over a real catalogue in a temporary HOME: its
// start-up order, the background index task, autosave, and the tab
// operations with the save prompt.
#include "ShellTestSupport.h"
#include "support/QtWaits.h"
#include "support/TempHome.h"
#include "app/AppState.h"
#include "chat/ChatViewModel.h"
#include "ui/DocumentAction.h"
#include "app/LibraryChangeNotice.h"
#include "app/UpdateController.h"
#include "viewer/VeskloreDocument.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/PDFCollection.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "platform/db/Database.h"
#include "platform/pdf/PDFDocument.h"
#include "library/catalog/CatalogRecords.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizCardsViewModel.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// These tests drive the application state over a catalogue in a temporary home, from service
// start-up to tabs, reviews, notices and the updater. The base fixture has no SetUp, so a test can
// first prepare or spoil the data folder and then call start(), which hands over a recording store
// and importer, or startServices() for the real ones. The search index is opened by a background
// task, so whatever depends on it must first go through waitForIndexTask(). TabsTest starts the
// services itself and opens three PDFs, and SavePromptTest adds the prompt's reply and the save's
// outcome as parameters.
class AppStateTest : public testing::Test
{
protected:
    // Starts the services with recording links; keeps pointers to them.
    void start()
    {
        auto store = std::make_unique<test::RecordingStore>();
        auto importer = std::make_unique<test::RecordingImporter>();
        // The raw pointers are taken before the move empties the unique_ptrs. They own nothing,
        // and they stay null in tests that call startServices() directly.
        m_store = store.get();
        m_importer = importer.get();
        m_state.startServices({std::move(store), std::move(importer)});
    }
    bool waitForIndexTask()
    {
        // The wait keeps the event loop running and gives up after 10 seconds with false, so
        // callers assert on it before they touch the index.
        return QTest::qWaitFor([this] { return m_state.isBackgroundIndexTaskDone(); }, 10000);
    }
    // Two pages by default, so a test can remove one to make an edit and still have a document to
    // save.
    DocumentTab *openPDF(const QString &name, int pages = 2)
    {
        return m_state.openDocument(test::writeBlankPDF(m_files.filePath(name), pages));
    }

    // The home comes before the state in declaration order, so it is set up before the state is
    // built and removed only after the state is destroyed.
    test::TempHome m_home;
    QTemporaryDir m_files;
    AppState m_state;
    test::RecordingStore *m_store = nullptr;
    test::RecordingImporter *m_importer = nullptr;
};

// What an import killed before its commit staged is removed at the start,
// on a worker; the item folders beside it stay.
TEST_F(AppStateTest, TheStartRemovesWhatACrashedImportStagedWithoutRows)
{
    const QString storage = m_home.dataFolder() + QStringLiteral("/storage");
    const QString staged = storage + QStringLiteral("/.staging-K1LLED00");
    // The leftovers have to exist before start(), because the removal belongs to the start itself.
    ASSERT_TRUE(QDir().mkpath(staged + QStringLiteral("/attachments/A0000000")));
    ASSERT_TRUE(QDir().mkpath(storage + QStringLiteral("/ITEM0000")));
    QFile file(staged + QStringLiteral("/attachments/A0000000/paper.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4");
    file.close();

    start();
    // The worker gives no result to wait on here, so the folder is polled for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(staged), 10000);
    // Checked after the staged folder has gone, when the clean-up has demonstrably run in this
    // storage folder and could have taken the item folder too.
    EXPECT_TRUE(QFileInfo(storage + QStringLiteral("/ITEM0000")).isDir());
}

TEST_F(AppStateTest, ServicesStartInTheirOrderAndTheIndexReachesStoreAndImporter)
{
    start();
    // The exact list fixes the order: for example, the catalogue comes before the library store,
    // and the background indexing comes after both.
    EXPECT_EQ(m_state.startupSteps(),
              (QStringList{"coverService", "catalog", "libraryStore", "referenceService", "importService",
                           "autosaveTimer", "backgroundIndexing", "indexRebuildObserver"}));
    ASSERT_TRUE(m_state.coverService());
    EXPECT_EQ(m_state.coverService()->maxDimension, 320);
    ASSERT_NE(m_state.autosaveTimer(), nullptr);
    // QTimer counts in milliseconds, so edited documents are autosaved every 30 seconds.
    EXPECT_EQ(m_state.autosaveTimer()->interval(), 30000);
    EXPECT_TRUE(m_state.autosaveTimer()->isActive());
    EXPECT_TRUE(m_state.isLibraryActive()) << "a fresh start shows the library";
    EXPECT_TRUE(m_state.isLibrarySidebarVisible());
    EXPECT_FALSE(m_state.libraryDetailTab());

    ASSERT_TRUE(waitForIndexTask());
    ASSERT_NE(m_state.ftsIndexService(), nullptr);
    // Comparing addresses shows that the store and the importer share the state's one index
    // service instead of opening their own.
    EXPECT_EQ(m_store->fts.get(), m_state.ftsIndexService());
    EXPECT_EQ(m_importer->fts.get(), m_state.ftsIndexService());
    EXPECT_TRUE(QFile::exists(m_home.dataFolder() + "/search.sqlite"));
}

TEST_F(AppStateTest, TheRealStoreTakesTheIndexAndLocalImports)
{
    // Started without arguments, the state makes its real store and importer, so m_store and
    // m_importer must not be used in this test.
    m_state.startServices();
    ASSERT_NE(m_state.libraryStore()->store(), nullptr);
    ASSERT_TRUE(waitForIndexTask());
    EXPECT_EQ(m_state.libraryStore()->store()->ftsIndexService().get(), m_state.ftsIndexService());
    EXPECT_TRUE(m_state.libraryStore()->hasCollection(QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000002"))));

    // QCoro::waitFor runs the event loop until the coroutine has finished, which lets the test
    // read the result like that of a plain call.
    const auto item = QCoro::waitFor(
        m_state.importService()->importLocalFile(test::writeBlankPDF(m_files.filePath("single.pdf"), 1)));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->id.isEmpty());
    // A file that does not exist gives an empty result, not an exception.
    EXPECT_FALSE(QCoro::waitFor(m_state.importService()->importLocalFile(m_files.filePath("missing.pdf"))));

    ASSERT_TRUE(QDir().mkpath(m_files.filePath("Papers")));
    test::writeBlankPDF(m_files.filePath("Papers/a.pdf"), 1);
    test::writeBlankPDF(m_files.filePath("Papers/b.pdf"), 1);
    // The result counts the files imported from the folder: a.pdf and b.pdf make 2, while
    // single.pdf beside the folder stays out of it.
    EXPECT_EQ(QCoro::waitFor(m_state.libraryStore()->importFolder(m_files.filePath("Papers"))), 2);

    // The reason comes back through this optional. The empty return value alone would not tell a
    // refused address from any other failure.
    std::optional<ImportFailure> failure;
    EXPECT_FALSE(QCoro::waitFor(m_state.importService()->importURL(QUrl("ftp://example.org/a.pdf"), &failure)));
    ASSERT_TRUE(failure) << "a refused address is reported, not silently empty";
    EXPECT_EQ(failure->description, QStringLiteral("Invalid URL"));
}

TEST_F(AppStateTest, ALocalFileImportTellsARefusedFileAndOneAlreadyHeld)
{
    m_state.startServices();
    ASSERT_TRUE(waitForIndexTask());
    const QString fake = m_files.filePath("saved-page.pdf");
    QFile page(fake);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The name ends in .pdf but the content is HTML, so a refusal shows that the import looks into
    // the file and does not trust its extension.
    page.write("<!DOCTYPE html><html><head><title>Saved</title></head></html>");
    page.close();
    // The ids are read from the store anew on each call, so comparing two lists shows any row
    // added or removed in between.
    const auto itemIds = [this] {
        QList<QUuid> ids;
        for (const LibraryItem &item : m_state.libraryStore()->store()->items())
            ids << item.id;
        return ids;
    };
    const QList<QUuid> before = itemIds();
    const LocalFileImport refused = QCoro::waitFor(m_state.importService()->importLocalFileReporting(fake));
    // The expected value reads: no item, not already in the library, and a reason that can be
    // shown to the user.
    EXPECT_EQ(refused, (LocalFileImport{std::nullopt, false, QStringLiteral("The file is not a valid PDF document.")}));
    EXPECT_EQ(itemIds(), before) << "no row written";

    const QString paper = test::writeBlankPDF(m_files.filePath("paper.pdf"), 2);
    const LocalFileImport first = QCoro::waitFor(m_state.importService()->importLocalFileReporting(paper));
    ASSERT_TRUE(first.item);
    EXPECT_FALSE(first.alreadyInLibrary);
    // Importing the same path again is no error: the item from the first import comes back with
    // the flag set, so the caller can lead the user to it.
    const LocalFileImport again = QCoro::waitFor(m_state.importService()->importLocalFileReporting(paper));
    EXPECT_EQ(again, (LocalFileImport{first.item, true, std::nullopt}));
}

TEST_F(AppStateTest, TheLibraryTabFollowsTheStoresSelectedCollection)
{
    // A "vesklore://library?collection=" link selects through the store;
    // the Library tab reads the selection here.
    m_state.startServices();
    EXPECT_EQ(m_state.selectedCollection(), (CollectionLabel{"Reading List", "bookmark"})) << "the store's first selection";
    // Created after the start, the spy counts only changes caused by the selections below.
    QSignalSpy changed(&m_state, &AppState::libraryChanged);
    m_state.libraryStore()->setSelectedCollectionId(PDFCollection::allItemsId);
    EXPECT_EQ(m_state.selectedCollection(), (CollectionLabel{"All Items", "books.vertical"}));
    // At least one signal is required, not exactly one, which leaves the state free to announce
    // other changes as well.
    EXPECT_GE(changed.count(), 1);
    m_state.libraryStore()->setSelectedCollectionId(QUuid::createUuid());
    EXPECT_FALSE(m_state.selectedCollection()) << "an id that names no collection reads as none";
}

TEST_F(AppStateTest, ACatalogueThatCannotBeOpenedStopsTheStart)
{
    // A file where the data folder belongs.
    QFile blocker(m_home.dataFolder());
    // A plain file at that path means the folder cannot be created, and so the catalogue has
    // nowhere to go.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        start();
        // Reached only if start() did not throw; FAIL() records the failure and returns from the
        // test.
        FAIL() << "the start went on without a catalogue";
    } catch (const std::exception &error) {
        // Only the beginning of the message is compared, since the rest depends on the error that
        // was thrown.
        EXPECT_TRUE(CatalogDatabase::openFailureMessage(error).startsWith("[AppState] Failed to initialize database: "));
    }
    // A step is listed once it has been completed, so the list ends before "catalog", and the
    // store and the timer behind it were not made.
    EXPECT_EQ(m_state.startupSteps(), QStringList{"coverService"});
    EXPECT_EQ(m_state.libraryStore(), nullptr);
    EXPECT_EQ(m_state.autosaveTimer(), nullptr);
}

TEST_F(AppStateTest, AnIndexThatCannotBeOpenedLeavesSearchOff)
{
    // A folder now sits where the index file belongs, and with a subfolder inside it is not even
    // empty, so no database can be opened at that path.
    ASSERT_TRUE(QDir().mkpath(m_home.dataFolder() + "/search.sqlite/blocked"));
    start();
    // The task counts as done even though it failed; search stays off while the rest of the start
    // is unaffected.
    ASSERT_TRUE(waitForIndexTask());
    EXPECT_EQ(m_state.ftsIndexService(), nullptr);
    EXPECT_EQ(m_store->fts, nullptr);
    EXPECT_EQ(m_importer->fts, nullptr);
}

TEST_F(AppStateTest, TwoRebuildRequestsLeaveOneTaskThatInstallsAFreshService)
{
    start();
    ASSERT_TRUE(waitForIndexTask());
    FTSIndexService *first = m_state.ftsIndexService();
    const quint64 task = m_state.backgroundIndexTask();
    // The spy is attached after the first task has finished, so the install made by the start is
    // not counted.
    QSignalSpy installs(&m_state, &AppState::ftsIndexServiceChanged);
    DocumentNotifications::shared().postSearchIndexRebuildRequested();
    DocumentNotifications::shared().postSearchIndexRebuildRequested();
    // Each request raises the task number at once, before any work is done: two requests give task
    // + 2.
    EXPECT_EQ(m_state.backgroundIndexTask(), task + 2);
    ASSERT_TRUE(waitForIndexTask());
    ASSERT_TRUE(QTest::qWaitFor([&] { return installs.count() == 2; }, 10000));
    // The old pointer serves only for this comparison; the service behind it may be gone by now.
    EXPECT_NE(m_state.ftsIndexService(), first);
    EXPECT_EQ(m_store->fts.get(), m_state.ftsIndexService());
}

TEST_F(AppStateTest, DataFolderWritersStopForARestoreAndComeBackAfterIt)
{
    start();
    ASSERT_TRUE(waitForIndexTask());
    QStringList calls;
    // The list and the owner are declared in this scope because both callbacks write to the list
    // by reference.
    QObject owner;
    m_state.addDataFolderWriter(&owner, [&] { calls << QStringLiteral("stop"); }, [&] { calls << QStringLiteral("start"); });
    const quint64 task = m_state.backgroundIndexTask();

    m_state.stopDataFolderWriters();
    // Stopping twice must equal stopping once: the list further down holds a single "stop".
    m_state.stopDataFolderWriters();
    EXPECT_FALSE(m_state.autosaveTimer()->isActive());
    // A rebuild requested during the stop starts nothing, and the task number stays where it was,
    // so the index is not written while the data folder is being replaced.
    DocumentNotifications::shared().postSearchIndexRebuildRequested();
    EXPECT_EQ(m_state.backgroundIndexTask(), task) << "no index pass while stopped";
    EXPECT_EQ(calls, QStringList{QStringLiteral("stop")});

    m_state.restartDataFolderWriters();
    EXPECT_TRUE(m_state.autosaveTimer()->isActive());
    // The restart begins exactly one index pass of its own, whether or not a request came in
    // during the stop.
    EXPECT_EQ(m_state.backgroundIndexTask(), task + 1);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stop"), QStringLiteral("start")}));
    // The pass started by the restart is allowed to finish before the test's objects go away.
    ASSERT_TRUE(waitForIndexTask());
}

TEST_F(AppStateTest, AutosaveSavesEditedPdfTabsOnly)
{
    start();
    DocumentTab *edited = openPDF("edited.pdf", 3);
    DocumentTab *untouched = openPDF("untouched.pdf", 3);
    // The bytes are taken before the autosave pass, because a rewritten PDF can differ in its
    // bytes while its pages look the same.
    const QByteArray before = [&] {
        QFile f(m_files.filePath("untouched.pdf"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Removing one of three pages is the edit; a saved file must then show 2 pages.
    edited->pdfDocument()->pdfDocument()->removePage(0);
    ASSERT_TRUE(edited->isDocumentEdited());
    m_state.autosaveEditedDocuments();
    // Written on a worker: the pass returns at once.
    ASSERT_TRUE(QTest::qWaitFor([edited] { return !edited->pdfDocument()->isSaving(); }));
    EXPECT_FALSE(edited->isDocumentEdited());
    // The file is opened again from disk, so the count comes from what was saved and not from the
    // open document.
    EXPECT_EQ(pdf::PDFDocument::open(m_files.filePath("edited.pdf"))->pageCount(), 2);
    QFile after(m_files.filePath("untouched.pdf"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_FALSE(untouched->isDocumentEdited());
}

// "Auto-save documents" off: the timer's pass leaves the edits to the
// save prompt; switched on again, the next pass saves them.
TEST_F(AppStateTest, AutosaveWaitsWhileTheSettingIsOff)
{
    start();
    DocumentTab *edited = openPDF("edited.pdf", 3);
    edited->pdfDocument()->pdfDocument()->removePage(0);
    Preferences::shared().setValue(prefkeys::autoSave, false);
    m_state.autosaveEditedDocuments();
    // With the setting off the pass starts no save, so this can be checked at once, and the file
    // still has its 3 pages.
    EXPECT_TRUE(edited->isDocumentEdited());
    EXPECT_EQ(pdf::PDFDocument::open(m_files.filePath("edited.pdf"))->pageCount(), 3);
    Preferences::shared().setValue(prefkeys::autoSave, true);
    // The same running state saves now: the setting is looked up on each pass, so no restart is
    // needed.
    m_state.autosaveEditedDocuments();
    // Written on a worker: the pass returns at once.
    ASSERT_TRUE(QTest::qWaitFor([edited] { return !edited->pdfDocument()->isSaving(); }));
    EXPECT_FALSE(edited->isDocumentEdited());
    EXPECT_EQ(pdf::PDFDocument::open(m_files.filePath("edited.pdf"))->pageCount(), 2);
}

TEST_F(AppStateTest, OpeningTheSameFileAgainSelectsItsTab)
{
    start();
    DocumentTab *a = openPDF("a.pdf");
    openPDF("b.pdf");
    // The pointer comparison proves that no second document was loaded for the path, since two
    // tabs over one file could overwrite each other's edits. The selection moves from b back to a.
    EXPECT_EQ(m_state.openDocument(m_files.filePath("a.pdf")), a);
    EXPECT_EQ(m_state.openTabs().size(), 2);
    EXPECT_EQ(m_state.activeTabID(), a->id());
}

// --- Tabs ----------------------------------------------------------------

class TabsTest : public AppStateTest
{
protected:
    void SetUp() override
    {
        // The services must run before any document is opened. The tabs then stand in the order a,
        // b, c, which the tests below build on.
        start();
        a = openPDF("a.pdf");
        b = openPDF("b.pdf");
        c = openPDF("c.pdf");
    }
    DocumentTab *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(TabsTest, CyclingWrapsAndDoesNothingFromTheLibrary)
{
    // From a, one step forward reaches b; two steps back pass a and wrap round to c.
    m_state.selectTab(a->id());
    m_state.selectNextTab();
    EXPECT_EQ(m_state.activeTabID(), b->id());
    m_state.selectPreviousTab();
    m_state.selectPreviousTab();
    EXPECT_EQ(m_state.activeTabID(), c->id());
    // No active id stands for the library. It is not part of the cycle, so the next-tab command
    // stays there instead of jumping to the first tab.
    m_state.setActiveTabID(std::nullopt);
    m_state.selectNextTab();
    EXPECT_TRUE(m_state.isLibraryActive());
}

TEST_F(TabsTest, SelectingTheSameTabNotifiesOnce)
{
    QSignalSpy spy(&m_state, &AppState::activeTabChanged);
    m_state.selectTab(a->id());
    m_state.selectTab(a->id());
    m_state.selectTab(QUuid::createUuid());
    // Of three calls only the first counts: the second selects the tab that is already active, and
    // the third names an id that no tab has.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(TabsTest, ClosingTheActiveMiddleTabActivatesTheFirst)
{
    m_state.selectTab(b->id());
    EXPECT_TRUE(m_state.closeTab(b->id()));
    // The first tab takes over, not the neighbour c, which tells this rule apart from one that
    // picks the next tab.
    EXPECT_EQ(m_state.activeTabID(), a->id());
    EXPECT_EQ(m_state.openTabs().size(), 2);
    // An id that belongs to no tab is answered with false and closes nothing.
    EXPECT_FALSE(m_state.closeTab(QUuid::createUuid()));
}

struct PromptCase
{
    const char *name;
    SavePromptChoice choice;
    bool saveWorks;   // the save hook's answer
    bool closes;
    // How often the save hook must be called. A failed save counts as 1 too, since it was
    // attempted.
    int saves;
};

class SavePromptTest : public TabsTest, public testing::WithParamInterface<PromptCase> {};

TEST_P(SavePromptTest, OnlyACompletedSaveOrDontSaveCloses)
{
    const PromptCase &p = GetParam();
    m_state.selectTab(b->id());
    // The file has two pages, so this leaves one in memory and two on disk, and the page count
    // later tells which version was written.
    b->pdfDocument()->pdfDocument()->removePage(0);
    std::optional<SavePromptTexts> asked;
    // The texts go into an optional, so its being set proves that the prompt ran at all.
    m_state.savePrompt = [&](const SavePromptTexts &texts) {
        asked = texts;
        return p.choice;
    };
    int saves = 0;
    // This hook takes the place of the state's own save. With saveWorks false it writes nothing
    // and returns false, as a save that failed or was cancelled would.
    m_state.saveDocument = [&](DocumentTab *tab) {
        ++saves;
        if (p.saveWorks)
            tab->pdfDocument()->save();
        return p.saveWorks;
    };
    const bool closed = m_state.closeTab(b->id());
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->message, QStringLiteral("Do you want to save changes to \"b.pdf\"?"));
    EXPECT_EQ(asked->informativeText, QStringLiteral("Your changes will be lost if you don't save them."));
    EXPECT_EQ(asked->buttons, (QStringList{"Save", "Don't Save", "Cancel"}));
    EXPECT_EQ(closed, p.closes);
    EXPECT_EQ(saves, p.saves);
    EXPECT_EQ(m_state.openTabs().contains(b), !p.closes);
    // The tab's pointer is followed only while the tab is still open; after a close it serves for
    // comparison alone.
    if (!p.closes) {
        EXPECT_EQ(m_state.activeTabID(), b->id());
        EXPECT_TRUE(b->isDocumentEdited()) << "the changes stay with the open tab";
        EXPECT_EQ(b->pdfDocument()->pdfDocument()->pageCount(), 1);
    } else {
        EXPECT_EQ(m_state.activeTabID(), a->id());
    }
    // One page on disk needs both a call of the hook and its success. For
    // failedOrCancelledSaveKeepsTheTab, saves is 1 but saveWorks is false, so 2 pages are
    // expected.
    EXPECT_EQ(pdf::PDFDocument::open(m_files.filePath("b.pdf"))->pageCount(), p.saves && p.saveWorks ? 1 : 2)
        << "only a save writes the file";
}

// saveWorks has no effect in the first two rows, where the reply means that the hook is not
// called.
INSTANTIATE_TEST_SUITE_P(
    Tabs, SavePromptTest,
    testing::Values(PromptCase{"cancelKeepsTheTab", SavePromptChoice::cancel, true, false, 0},
                    PromptCase{"dontSaveCloses", SavePromptChoice::dontSave, true, true, 0},
                    PromptCase{"saveThenCloses", SavePromptChoice::save, true, true, 1},
                    PromptCase{"failedOrCancelledSaveKeepsTheTab", SavePromptChoice::save, false, false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TabsTest, AnUneditedOrNonPdfTabClosesWithoutAsking)
{
    bool asked = false;
    m_state.savePrompt = [&](const SavePromptTexts &) {
        asked = true;
        // If the prompt did appear, cancel would also keep the tab open, so the close checks would
        // fail along with the flag.
        return SavePromptChoice::cancel;
    };
    auto *web = new DocumentTab(TabContentKind::html, QStringLiteral("page"));
    // The edited flag is set on purpose: an HTML tab closes without a question even when it is
    // marked as edited.
    web->setDocumentEdited(true);
    m_state.addTab(web);
    EXPECT_TRUE(m_state.closeTab(web->id()));
    EXPECT_TRUE(m_state.closeTab(a->id()));
    EXPECT_FALSE(asked);
}

TEST_F(TabsTest, TheSaveInPlaceFailingKeepsTheTabWithoutASaveHook)
{
    // Default save: in place. The file's folder vanishes, so it fails.
    QTemporaryDir gone;
    const QString file = test::writeBlankPDF(gone.filePath("gone.pdf"), 2);
    DocumentTab *tab = m_state.openDocument(file);
    // The edit has to be made while the file is still there; removing the folder afterwards leaves
    // the open document with changes that cannot be written.
    tab->pdfDocument()->pdfDocument()->removePage(0);
    gone.remove();
    m_state.savePrompt = [](const SavePromptTexts &) { return SavePromptChoice::save; };
    EXPECT_FALSE(m_state.closeTab(tab->id()));
    EXPECT_TRUE(m_state.openTabs().contains(tab));
    EXPECT_TRUE(tab->isDocumentEdited());
}

TEST_F(TabsTest, AReviewReturnsToItsTabOrToTheLibraryWhenThatTabClosed)
{
    // The tab that is active when a review starts is the one it returns to, here b.
    m_state.selectTab(b->id());
    QSignalSpy reviews(&m_state, &AppState::quizReviewChanged);
    m_state.startQuizReview();
    ASSERT_TRUE(m_state.quizReviewSession());
    const QUuid reviewTab = m_state.quizReviewSession()->tabID;
    EXPECT_EQ(m_state.activeTabID(), reviewTab);
    // The review has a tab id but no document tab, so code that needs a document must expect null
    // while the review is in front.
    EXPECT_EQ(m_state.activeTab(), nullptr);
    EXPECT_EQ(m_state.allTabIDs().last(), reviewTab);
    m_state.selectNextTab();
    EXPECT_EQ(m_state.activeTabID(), a->id()) << "the review tab wraps to the first document tab";
    m_state.selectTab(reviewTab);
    // Although a was visited in between, ending the review leads back to b, the tab it was started
    // from.
    m_state.endQuizReview();
    EXPECT_EQ(m_state.activeTabID(), b->id());

    m_state.startQuizReview();
    // The return tab is closed while the review is still open, so the id remembered for the return
    // no longer names a tab.
    ASSERT_TRUE(m_state.closeTab(b->id()));
    m_state.selectTab(m_state.quizReviewSession()->tabID);
    m_state.endQuizReview();
    EXPECT_TRUE(m_state.isLibraryActive()) << "the return tab is gone: the library, not an empty window";

    m_state.setActiveTabID(std::nullopt);
    m_state.startQuizReview();
    EXPECT_TRUE(m_state.closeTab(m_state.quizReviewSession()->tabID)) << "closing the review tab ends it";
    EXPECT_FALSE(m_state.quizReviewSession());
    EXPECT_TRUE(m_state.isLibraryActive());
    // Three reviews were started and three ended, twice by endQuizReview() and once by closing the
    // tab, which makes 6 signals.
    EXPECT_EQ(reviews.count(), 6);
}

TEST_F(TabsTest, TheReviewTabsCloseButtonEndsTheDocumentsReviewToo)
{
    ItemRecord item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    item.storageKey = QStringLiteral("REVIEW01");
    item.title = QStringLiteral("Reviewed");
    item.syncStatus = QStringLiteral("local");
    item.processingStatus = QStringLiteral("none");
    item.createdAt = item.updatedAt = CatalogDatabase::formatDate(QDateTime::currentDateTimeUtc());
    // The item is written straight to the catalogue, without an import or a file, before the card
    // that belongs to its storage key is saved.
    m_state.catalog()->dbQueue().write([&](db::Database &db) { db.insert(item); });
    QuizCardsViewModel cards(QuizCardService(*m_state.catalog()), item.storageKey);
    ASSERT_TRUE(cards.saveCard(FlashcardContent{QStringLiteral("Q"), QStringLiteral("A")}));

    m_state.selectTab(b->id());
    // Passing the cards model ties the review tab to the document's own review, so ending one has
    // to end the other.
    m_state.startQuizReview(&cards);
    ASSERT_TRUE(cards.isReviewing());
    ASSERT_TRUE(m_state.closeTab(m_state.quizReviewSession()->tabID));
    EXPECT_FALSE(cards.isReviewing()) << "the document would show a review with no way out";
    EXPECT_FALSE(m_state.quizReviewSession());
    EXPECT_EQ(m_state.activeTabID(), b->id());
    // The card was not answered before the tab was closed, so it is still due.
    EXPECT_EQ(cards.dueCount(), 1) << "the lists were read again";
}

// --- Outside notices and the updater -------------------------------------

TEST_F(AppStateTest, TheLibraryChatIsMadeOnceForTheLibrary)
{
    start();
    // The chat is made on first request, so the spy is attached while there is none and sees
    // exactly one signal for two calls.
    QSignalSpy made(&m_state, &AppState::libraryChatVMChanged);
    EXPECT_EQ(m_state.libraryChatVM(), nullptr);
    ChatViewModel *chat = m_state.ensureLibraryChatVM();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(m_state.ensureLibraryChatVM(), chat) << "later calls return the same model";
    EXPECT_EQ(made.count(), 1);
    EXPECT_EQ(chat->itemId(), QStringLiteral("library"));
    EXPECT_EQ(chat->appState(), &m_state);
    ASSERT_TRUE(chat->sessionService());
    // The chat's sessions use the state's own catalogue, not a second connection opened for the
    // chat.
    EXPECT_EQ(chat->sessionService()->database, m_state.catalog());
    EXPECT_EQ(chat->conversationsFolder(), m_home.dataFolder() + "/chats");
    EXPECT_FALSE(chat->pendingLibraryRef());
}

TEST_F(AppStateTest, TheToolsLibraryNoticeReReadsAndShowsItsMessage)
{
    start();
    QSignalSpy notices(&m_state, &AppState::importNotificationChanged);
    applyLibraryChange(m_state, {{"source", "vesk-cli"}, {"operation", "delete"}});
    EXPECT_EQ(m_store->invalidations, 1);
    // The notice carried no message, so this standard text takes its place.
    EXPECT_EQ(m_state.importNotification(), QStringLiteral("Library updated from vesk"));
    applyLibraryChange(m_state, {{"source", "vesk-cli"}});
    // The second notice still makes the store read again, as the count of 2 below shows. Only the
    // notification signal is left out, because the text did not change.
    EXPECT_EQ(notices.count(), 1) << "the same notice twice notifies once";
    // A notice from another source is ignored entirely: the count of re-reads stays at 2 and
    // "hello" is not shown.
    applyLibraryChange(m_state, {{"source", "other"}, {"message", "hello"}});
    EXPECT_EQ(m_store->invalidations, 2);
    EXPECT_EQ(m_state.importNotification(), QStringLiteral("Library updated from vesk"));
}

TEST_F(AppStateTest, UpdatesNeedAConfiguredHttpsFeed)
{
    // The setting is cleared first, so the updater is tested without a feed whatever was stored
    // before.
    Preferences::shared().remove(UpdateController::feedSettingKey);
    UpdateController updater(QStringLiteral("0.1.0"));
    updater.start();
    const auto none = QCoro::waitFor(updater.checkForUpdates());
    EXPECT_EQ(none.kind, UpdateCheckResult::Kind::notConfigured);
    EXPECT_EQ(none.message, QStringLiteral("No update feed is configured."));
    // An address that is present but uses plain http is reported as failed, which keeps it apart
    // from the notConfigured result for a missing one.
    Preferences::shared().setValue(UpdateController::feedSettingKey, QStringLiteral("http://updates.invalid/feed.json"));
    EXPECT_EQ(QCoro::waitFor(updater.checkForUpdates()).kind, UpdateCheckResult::Kind::failed);
    // The preferences are shared by the whole process, so the feed is taken out again for the
    // tests that follow.
    Preferences::shared().remove(UpdateController::feedSettingKey);
}

} // namespace
} // namespace vesk
