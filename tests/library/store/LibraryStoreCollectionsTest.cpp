// Collection tree, collection edits and folder import.

#include "StoreTestSupport.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "platform/db/FaultInjector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace vesk::test {
namespace {

// Checks the collection side of the library store: the collection tree, edits to it, and folder
// import. Tests put rows or files in place through the fixture's helpers first, then take the
// store, act on it, and compare its lists with direct SQL, its revision and the log. The revision
// tells a stored change from a refused one, and a log line tells a refusal that failed from one
// that was quietly skipped. Folder import runs through a recording wrapper around the real import
// service, so the order of the files and the calling thread can be checked as well as the result.
std::optional<PDFCollection> named(const QList<PDFCollection> &list, const QString &name)
{
    for (const PDFCollection &c : list) {
        if (c.name == name)
            return c;
    }
    return std::nullopt;
}

// Keeps the list's order and its duplicates. Comparing the result with a QStringList therefore
// checks the order too, and count() can show a collection that was listed twice.
QStringList names(const QList<PDFCollection> &list)
{
    QStringList out;
    for (const PDFCollection &c : list)
        out << c.name;
    return out;
}

class CollectionsTest : public StoreFixture
{
protected:
    // Callers expect nullopt for a top-level collection, so this relies on scalar giving no value
    // for a NULL parent_id. A present but null QVariant would come out as an empty string inside
    // the optional, which is not equal to nullopt.
    std::optional<QString> parentOf(const QString &id)
    {
        const auto v = scalar(QStringLiteral("SELECT parent_id FROM collections WHERE id = ?"), {id});
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
};

TEST_F(CollectionsTest, TheTreeListsEveryCollectionOnceWithSubtreesAndMembershipCounts)
{
    // A holds B and B holds C, so the subtree is two levels deep. The last argument rises from 10
    // to 13 in the same order in which the user collections are expected back.
    const QString a = addCollection(QStringLiteral("A"), {}, false, {}, 10);
    const QString b = addCollection(QStringLiteral("B"), a, false, {}, 11);
    addCollection(QStringLiteral("C"), b, false, {}, 12);
    const QString smart = addCollection(QStringLiteral("Smart"), {}, true, QStringLiteral(R"({"match":"all","conditions":[]})"), 13);
    // The third item (i == 2) is already deleted, so A gets two live members and one in the Bin.
    for (int i = 0; i < 3; ++i) {
        const AddedItem item = addItem(i == 2 ? NewItem{.deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")} : NewItem{});
        addMembership(item.id, a);
    }
    addMembership(addItem().id, b);
    LibraryStore &s = store();
    // The window's list comes without counts; asking for them joins the same tree.
    for (const PDFCollection &c : s.collections())
        EXPECT_FALSE(c.itemCount.has_value()) << qPrintable(c.name);
    const QList<PDFCollection> all = s.collections(LibraryStore::Counts::included);
    // The full list is flat as well as nested: B and C have their own entries and also sit inside
    // their parents. Two memberships or more on one collection must not repeat its entry.
    EXPECT_EQ(names(all).count(QStringLiteral("B")), 1);
    EXPECT_EQ(names(all).count(QStringLiteral("C")), 1);
    const auto aNode = named(all, QStringLiteral("A"));
    ASSERT_TRUE(aNode.has_value());
    // Direct members alone are counted. A has 3, and the item filed under its child B does not
    // raise that to 4.
    EXPECT_EQ(aNode->itemCount, 3) << "a member in the Bin still counts";
    // An ASSERT rather than an EXPECT, because front() on an empty QList is undefined and the test
    // must stop here first.
    ASSERT_EQ(aNode->subcollections.size(), 1);
    EXPECT_EQ(aNode->subcollections.front().itemCount, 1) << "a subtree carries its counts too";
    ASSERT_EQ(aNode->subcollections.front().subcollections.size(), 1);
    EXPECT_EQ(aNode->subcollections.front().subcollections.front().name, QStringLiteral("C"));
    // The count comes from membership rows, not from running the rules: three live items exist,
    // yet a smart collection without rows counts 0.
    EXPECT_EQ(named(all, QStringLiteral("Smart"))->itemCount, 0);
    EXPECT_EQ(names(s.topLevelCollections()), (QStringList{QStringLiteral("A"), QStringLiteral("Smart")}));
    EXPECT_EQ(names(s.userCollections()), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                                       QStringLiteral("Smart")}));
    for (const PDFCollection &c : s.smartSystemCollections())
        EXPECT_TRUE(c.isSystem && c.isSmart) << qPrintable(c.name);
    // The loop above would also pass on an empty list; finding the Bin shows that the system
    // collections were really read.
    EXPECT_TRUE(named(s.smartSystemCollections(), QStringLiteral("Bin")).has_value());
    Q_UNUSED(smart);
}

// A failed read is remembered as an empty list. The second call gives nothing although the fault
// is gone, and reading starts again after invalidateCaches. No collection is added here, so the
// final non-empty list consists of those the catalogue already holds.
TEST_F(CollectionsTest, AFailedReadStaysEmptyUntilTheNextInvalidation)
{
    // The store is taken before the fault is armed, so that the first statement to fail is the one
    // behind collections().
    LibraryStore &s = store();
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    EXPECT_TRUE(s.collections().isEmpty());
    db::FaultInjector::clear();
    EXPECT_TRUE(s.collections().isEmpty());
    s.invalidateCaches();
    EXPECT_FALSE(s.collections().isEmpty());
}

TEST_F(CollectionsTest, AddingAnItemAlreadyInTheCollectionWritesNothing)
{
    const QString folder = addCollection(QStringLiteral("F"));
    const AddedItem item = addItem();
    LibraryStore &s = store();
    s.addItem(s.item(item.uuid()).value(), QUuid::fromString(folder));
    EXPECT_EQ(s.revision(), 1);
    // The item is read again, so its value now lists the folder, and that is what lets the store
    // skip the write.
    s.addItem(s.item(item.uuid()).value(), QUuid::fromString(folder));
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items WHERE item_id = ?"), {item.id}), 1);
    // A stale item value that misses the membership fails on the key and is logged.
    LibraryItem stale = s.item(item.uuid()).value();
    stale.collections.clear();
    s.addItem(stale, QUuid::fromString(folder));
    EXPECT_EQ(s.revision(), 1);
    // One line in total: the stale call reached the database and failed there, while the earlier
    // repeat was skipped before any error could arise.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: addItem to collection failed: ")).size(), 1);
}

// The rules are compared on the returned value and again on the stored collection, so both the
// creation result and the round trip through the catalogue are covered.
TEST_F(CollectionsTest, SmartCollectionsAreCreatedAfterTheUserCollectionsAndKeepTheirRules)
{
    const QString a = addCollection(QStringLiteral("A"));
    addCollection(QStringLiteral("B"), a);
    LibraryStore &s = store();
    FilterRuleSet rules;
    rules.match = FilterRuleSet::MatchMode::any;
    rules.conditions.append(FilterCondition{QUuid::createUuid(), FilterField::title, FilterOperator::contains, QStringLiteral("x"), {}});
    const PDFCollection created = s.createSmartCollection(QStringLiteral("Mine"), QStringLiteral("star"), rules);
    EXPECT_EQ(created.sortOrder, 2);
    EXPECT_TRUE(created.isSmart);
    EXPECT_FALSE(created.isSystem);
    EXPECT_EQ(created.filterRules, rules);
    const auto stored = named(s.collections(), QStringLiteral("Mine"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->filterRules, rules);

    rules.conditions.front().value = QStringLiteral("changed");
    // The value passed in still carries the old rules; the new ones come from the second argument,
    // and the next read must show them.
    s.updateSmartCollectionRules(created, rules);
    EXPECT_EQ(named(s.collections(), QStringLiteral("Mine"))->filterRules, rules);
    // The spaces at both ends must survive, since the store keeps a name as given and does not
    // trim it.
    s.renameCollection(created, QStringLiteral(" spaced "));
    EXPECT_TRUE(named(s.collections(), QStringLiteral(" spaced ")).has_value());
}

// The name becomes the last part of the generated test's name, so it must be unique within the
// suite and hold only letters, digits or underscores. The target is an index into the list of ids
// the test builds from A, B and C.
struct MoveCase
{
    const char *name;
    int target; // 0: itself, 1: child, 2: grandchild
};

class RefusedMoveTest : public CollectionsTest, public ::testing::WithParamInterface<MoveCase>
{
};

// With C under B under A, putting A below any of the three would close a loop with no top-level
// parent left to reach it from. The store must leave the row alone, log one error and keep listing
// all three.
TEST_P(RefusedMoveTest, AMoveUnderItselfOrADescendantIsRefused)
{
    const QString a = addCollection(QStringLiteral("A"));
    const QString b = addCollection(QStringLiteral("B"), a);
    const QString c = addCollection(QStringLiteral("C"), b);
    LibraryStore &s = store();
    const PDFCollection aNode = *named(s.collections(), QStringLiteral("A"));
    const QString target = QStringList{a, b, c}.at(GetParam().target);
    // Held in a local so that cbegin and cend belong to the same list and the found element stays
    // alive during the call.
    const QList<PDFCollection> all = s.collections();
    s.moveCollection(aNode, *std::find_if(all.cbegin(), all.cend(),
                                          [&](const PDFCollection &x) { return x.id == QUuid::fromString(target); }));
    // The rows added in the setup bypass the store, so its revision starts at 0 and stays there
    // when a move is refused.
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(parentOf(a), std::nullopt);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: moveCollection failed: ")).size(), 1);
    EXPECT_EQ(names(s.userCollections()).size(), 3);
}

// The lambda turns each case's name into the test's suffix, so a failure reads as Itself, Child or
// Grandchild instead of a number.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedMoveTest,
                         ::testing::Values(MoveCase{"Itself", 0}, MoveCase{"Child", 1}, MoveCase{"Grandchild", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CollectionsTest, MovesUnderASiblingAndBackToTheTopAreStored)
{
    const QString a = addCollection(QStringLiteral("A"));
    const QString b = addCollection(QStringLiteral("B"));
    LibraryStore &s = store();
    const PDFCollection bNode = *named(s.collections(), QStringLiteral("B"));
    s.moveCollection(bNode, named(s.collections(), QStringLiteral("A")));
    EXPECT_EQ(parentOf(b), a);
    // bNode was read before the first move and still describes B as top level. The move must be
    // written all the same, so the store cannot rely on the parent in the value it is given;
    // revision 2 confirms two writes.
    s.moveCollection(bNode, std::nullopt);
    EXPECT_EQ(parentOf(b), std::nullopt);
    EXPECT_EQ(s.revision(), 2);
}

// Covers three deletions in turn: a system collection, which is refused without a change; a parent
// that is not selected, which takes its child along; and the selected collection, which sends the
// selection back to the reading list.
TEST_F(CollectionsTest, DeletingRemovesSubtreeAndMembershipsButNoItemAndResetsTheSelection)
{
    const QString a = addCollection(QStringLiteral("A"));
    const QString b = addCollection(QStringLiteral("B"), a);
    const QString other = addCollection(QStringLiteral("Other"));
    const AddedItem item = addItem();
    addMembership(item.id, b);
    LibraryStore &s = store();
    s.deleteCollection(*named(s.collections(), QStringLiteral("Bin")));
    EXPECT_EQ(s.revision(), 0);
    s.setSelectedCollectionId(QUuid::fromString(other));
    s.deleteCollection(*named(s.collections(), QStringLiteral("A")));
    // The selection moves only when the selected collection itself goes; deleting A and its child
    // B leaves it on Other.
    EXPECT_EQ(s.selectedCollectionId(), QUuid::fromString(other));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collections WHERE id IN (?, ?)"), {a, b}), 0);
    // The one membership belonged to B, the child, so an empty table shows that the deletion
    // reached the subtree's memberships too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 0);
    EXPECT_EQ(s.items().size(), 1);
    s.deleteCollection(*named(s.collections(), QStringLiteral("Other")));
    EXPECT_EQ(s.selectedCollectionId(), PDFCollection::readingListId);
}

// --- Folder import -----------------------------------------------------------------

// The import service, recording each call and the thread it came on.
class RecordingImporter final : public FileImportService
{
public:
    explicit RecordingImporter(LibraryStore &store) : m_references(store.database().dbQueue()), m_inner(store, m_references) {}
    // Goes through the reporting variant, so a file is recorded once whichever of the two entry
    // points is used.
    std::optional<LibraryItem> importFile(const QString &path, const std::optional<QUuid> &collectionId) override
    {
        return importFileReporting(path, collectionId).item;
    }
    FileImportResult importFileReporting(const QString &path, const std::optional<QUuid> &collectionId) override
    {
        // Recorded before the work is handed on, so a file that the inner service rejects still
        // shows up in the calls.
        calls << QFileInfo(path).fileName();
        // Once one call comes from another thread the flag stays false, because each result is
        // combined with the earlier ones.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return m_inner.importFileReporting(path, collectionId);
    }
    // The parameters are taken by value because this is a coroutine: they live in its frame,
    // whereas a reference could outlast the caller's argument across a suspension.
    QCoro::Task<std::optional<LibraryItem>> importAudio(QString path, std::optional<QUuid> collectionId) override
    {
        calls << QFileInfo(path).fileName() + QStringLiteral(" (audio)");
        QCoro::Task<std::optional<LibraryItem>> inner = m_inner.importAudio(path, collectionId);
        co_return co_await std::move(inner);
    }
    QStringList calls;
    bool onMainThread = true;

private:
    // Must stay above m_inner. Members are initialised in the order of declaration, and m_inner's
    // constructor is given this one.
    const ReferenceService m_references;
    ImportService m_inner;
};

// A one-page PDF MuPDF reads (by repair: no cross-reference table), told
// apart by `mark`.
QByteArray onePagePDF(const QByteArray &mark)
{
    // The mark stands in a PDF comment line, so it changes the file's bytes but not its structure.
    // For "paper 3" the second line is "% paper 3".
    return "%PDF-1.4\n% " + mark
           + "\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
             "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
             "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]>> endobj\n"
             "trailer <</Root 1 0 R>>\n%%EOF\n";
}

// Lays out one folder with each kind of entry the scan must judge, then checks which files were
// tried, in what order, and the reason given for each one left out.
TEST_F(CollectionsTest, FolderImportTakesSupportedVisibleFilesFollowsLinksToFilesAndSelectsTheNewCollection)
{
    const QString root = home.path() + QStringLiteral("/Papers");
    writeFile(root + QStringLiteral("/a.pdf"), onePagePDF("a"));
    // The extension is matched without regard to case, and the file takes the audio path; three
    // bytes are enough for it to count as imported.
    writeFile(root + QStringLiteral("/b.MP3"), "ID3");
    writeFile(root + QStringLiteral("/notes.txt"), "text");
    writeFile(root + QStringLiteral("/.hidden.pdf"), onePagePDF("hidden"));
    writeFile(root + QStringLiteral("/.secret/d.pdf"), onePagePDF("d"));
    // Passes the scan by its extension and fails in the importer, so it appears both among the
    // calls and among the skipped files.
    writeFile(root + QStringLiteral("/fake.pdf"), "<html>not a paper</html>");
    writeFile(root + QStringLiteral("/sub/c.md"), "# c");
    writeFile(home.path() + QStringLiteral("/outside/e.pdf"), onePagePDF("e"));
    writeFile(home.path() + QStringLiteral("/elsewhere.pdf"), onePagePDF("linked"));
    QFile::link(home.path() + QStringLiteral("/elsewhere.pdf"), root + QStringLiteral("/linked.pdf"));
    // Points back at the root; following it would walk the same folders without end.
    QFile::link(root, root + QStringLiteral("/sub/loop"));
    // e.pdf lies behind this link and must not turn up among the calls: links to files are
    // followed, links to folders are not.
    QFile::link(home.path() + QStringLiteral("/outside"), root + QStringLiteral("/outer"));
    QFile::link(home.path() + QStringLiteral("/gone.pdf"), root + QStringLiteral("/dangling.pdf"));

    LibraryStore &s = store();
    RecordingImporter importer(s);
    bool changesOnMainThread = true;
    // A direct connection runs the lambda on the thread that emits. The default one would be
    // queued to the store's thread, and a signal from elsewhere would then look correct.
    QObject::connect(&s, &LibraryStore::changed, &s, [&](LibraryStore::Field) {
        changesOnMainThread = changesOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }, Qt::DirectConnection);
    const FolderImportSummary summary = QCoro::waitFor(s.importFolderReporting(root, importer));
    // Five files reach the importer and fake.pdf fails, which leaves a.pdf, b.MP3, linked.pdf and
    // c.md.
    EXPECT_EQ(summary.imported, 4);
    // Files of the folder itself come first, by name, then those of the subfolder. A linked file
    // goes in under the link's name, not its target's.
    EXPECT_EQ(importer.calls, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.MP3 (audio)"), QStringLiteral("fake.pdf"),
                                           QStringLiteral("linked.pdf"), QStringLiteral("c.md")}));
    const auto skip = [&](const QString &relative, const char *reason) {
        return FolderImportSkip{root + u'/' + relative, QString::fromLatin1(reason)};
    };
    // What the scan turned down comes first, and the importer's own failure follows at the end
    // although fake.pdf sorts earlier. The folder .secret is one entry because it is not entered,
    // so d.pdf is not mentioned.
    EXPECT_EQ(summary.skipped, (QList<FolderImportSkip>{
                                   skip(QStringLiteral(".hidden.pdf"), "hidden"),
                                   skip(QStringLiteral(".secret"), "hidden"),
                                   skip(QStringLiteral("dangling.pdf"), "a link to nothing"),
                                   skip(QStringLiteral("notes.txt"), "not a supported type"),
                                   skip(QStringLiteral("outer"), "a link to a folder outside"),
                                   skip(QStringLiteral("sub/loop"), "a link back into the folder"),
                                   skip(QStringLiteral("fake.pdf"), "The file is not a valid PDF document."),
                               }));
    EXPECT_TRUE(importer.onMainThread);
    EXPECT_TRUE(changesOnMainThread);
    const auto collection = named(s.collections(LibraryStore::Counts::included), QStringLiteral("Papers"));
    ASSERT_TRUE(collection.has_value());
    EXPECT_EQ(collection->icon, QStringLiteral("folder.fill"));
    EXPECT_FALSE(collection->isSmart);
    EXPECT_EQ(collection->itemCount, 4);
    EXPECT_EQ(s.selectedCollectionId(), collection->id);
    EXPECT_EQ(s.filteredItems().size(), 4);
}

TEST_F(CollectionsTest, AnEmptyFolderStillMakesAndSelectsItsCollectionAndAMissingOneSelectsNothing)
{
    const QString root = home.path() + QStringLiteral("/Empty");
    QDir().mkpath(root);
    LibraryStore &s = store();
    RecordingImporter importer(s);
    EXPECT_EQ(QCoro::waitFor(s.importFolder(root, importer)), 0);
    const auto collection = named(s.collections(), QStringLiteral("Empty"));
    ASSERT_TRUE(collection.has_value());
    EXPECT_EQ(s.selectedCollectionId(), collection->id);

    // Moves the selection away from Empty first; otherwise an unchanged selection would not show
    // what the missing folder did.
    s.setSelectedCollectionId(PDFCollection::readingListId);
    EXPECT_EQ(QCoro::waitFor(s.importFolder(home.path() + QStringLiteral("/Missing"), importer)), 0);
    EXPECT_EQ(s.selectedCollectionId(), PDFCollection::readingListId);
}


namespace {

// One point at which the batch is cancelled, with the number of files that must then be in the
// library.
struct CancelCase
{
    const char *name;
    int cancelAfter; // files done when Cancel is pressed; -1: never
    int imported;
};

class FolderImportCancelTest : public StoreFixture, public ::testing::WithParamInterface<CancelCase>
{
};

// With cancelAfter 3 the reports run (0, 5), (1, 5), (2, 5), (3, 5); the flag is set inside the
// last of them, and p3.pdf is not begun.
TEST_P(FolderImportCancelTest, CancelledBetweenFilesKeepsEveryImportedFileWholeAndNoneHalf)
{
    const CancelCase &c = GetParam();
    const QString root = home.path() + QStringLiteral("/Batch");
    for (int i = 0; i < 5; ++i)
        writeFile(root + QStringLiteral("/p%1.pdf").arg(i), onePagePDF("paper " + QByteArray::number(i)));
    LibraryStore &s = store();
    RecordingImporter importer(s);
    // Zero means cancelled before the start, so the flag is set at once instead of waiting for a
    // report. The value -1 matches no report and leaves the flag false.
    bool cancel = c.cancelAfter == 0;
    QList<std::pair<int, int>> reports;
    const auto progress = [&](int done, int total) {
        reports << std::pair{done, total};
        if (done == 1) {
            // Served before the next file: the batch returns to the event loop.
            QTimer::singleShot(0, &s, [&] { importer.calls << QStringLiteral("event"); });
        }
        if (done == c.cancelAfter)
            cancel = true;
    };
    QList<qsizetype> heard; // what the views read at each notice
    QObject::connect(&s, &LibraryStore::listsChanged, &s, [&] { heard << s.items().size(); });
    const int imported = QCoro::waitFor(s.importFolder(root, importer, progress, [&] { return cancel; }));
    // The batch's end tells the views on the next turns of the event loop,
    // not after the spacing it keeps between notices while it runs.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.back(), c.imported);
    EXPECT_EQ(imported, c.imported);
    // Filtered by extension because the timer adds its own "event" entry to the same list.
    EXPECT_EQ(importer.calls.filter(QStringLiteral(".pdf")).size(), c.imported) << "no file begun after Cancel";
    // The timer is set after the first file, so its entry must stand at index 1, before the second
    // file. With fewer than two files there is no later call to compare it with.
    if (c.imported >= 2) {
        EXPECT_EQ(importer.calls.value(1), QStringLiteral("event"));
    }
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.front(), (std::pair{0, 5}));
    // The total stays 5 after a cancel, and a batch cancelled before its first file still reports
    // (0, 5).
    EXPECT_EQ(reports.back(), (std::pair{c.imported, 5}));

    // Whatever came in is whole: its rows, its collection and its file.
    const auto collection = named(s.collections(LibraryStore::Counts::included), QStringLiteral("Batch"));
    ASSERT_TRUE(collection.has_value());
    EXPECT_EQ(s.selectedCollectionId(), collection->id);
    EXPECT_EQ(collection->itemCount, c.imported);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM items")), c.imported);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM items WHERE id NOT IN (SELECT item_id FROM attachments)")), 0);
    for (const LibraryItem &item : s.items()) {
        const Attachment *primary = item.primaryAttachment();
        ASSERT_TRUE(primary);
        const auto file = CatalogDatabase::checkedAttachmentFile(item.storageKey, primary->storageKey, primary->fileName);
        ASSERT_TRUE(file);
        EXPECT_TRUE(QFileInfo(*file).isFile()) << qPrintable(*file);
    }
    // Each imported item has one storage folder. Hidden folders are listed too, so that a leftover
    // whose name starts with a dot is counted; if nothing was imported and the folder does not
    // exist, the list is simply empty.
    const QStringList folders = QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(folders.size(), c.imported) << qPrintable(folders.join(' ')) << " (a staged folder left behind?)";
}

INSTANTIATE_TEST_SUITE_P(Points, FolderImportCancelTest,
                         ::testing::Values(CancelCase{"BeforeTheFirstFile", 0, 0}, CancelCase{"AfterOneFile", 1, 1},
                                           CancelCase{"AfterThreeFiles", 3, 3}, CancelCase{"Never", -1, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace
} // namespace vesk::test
