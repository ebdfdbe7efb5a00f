// Opening documents into tabs against a real catalogue in a temporary HOME
// and PDFs written by the PDF layer: every item opener and file road with
// the links it sets, its alerts and its "open" log lines, and the document
// controller that routes outside requests and keeps the recent documents.
#include "ShellTestSupport.h"
#include "support/TempHome.h"

#include "app/AppState.h"
#include "app/PDFDocumentController.h"
#include "documents/HTMLDocument.h"
#include "documents/MediaDocument.h"
#include "import/LibraryCoverService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "library/support/VeskloreError.h"
#include "pdftools/RedactionRegion.h"
#include "pdftools/SecurityViewModel.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/annotations/AnnotationRows.h"
#include "viewer/annotations/AnnotationStore.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace vesk {
namespace {

// "info: ..." / "error: ..." lines of the "open" category.
class OpenLogLines final
{
public:
    OpenLogLines()
    {
        // Set before the handler is installed, so the first message already finds its target. The
        // destructor goes the other way round.
        s_current = this;
        m_previous = qInstallMessageHandler(&OpenLogLines::handler);
    }
    ~OpenLogLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Returns a copy made under the lock, because messages can arrive from other threads while a
    // test reads.
    [[nodiscard]] QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    // Static because qInstallMessageHandler() takes a plain function pointer; the instance is
    // reached through s_current.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        OpenLogLines *self = s_current;
        // Messages of other categories are dropped here and not handed to the previous handler, so
        // they do not appear in the test output.
        if (!self || !context.category || !QByteArray(context.category).endsWith(".open"))
            return;
        std::lock_guard lock(self->m_mutex);
        // Everything that is not an info message is filed as "error: ", warnings and debug lines
        // included.
        self->m_lines << (type == QtInfoMsg ? QStringLiteral("info: ") : QStringLiteral("error: ")) + message;
    }
    // There is one slot, so two of these must not be alive at once: the second would take over the
    // first one's messages.
    static inline OpenLogLines *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    // Mutable so that the const lines() can lock it.
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Returns nothing because ASSERT_TRUE leaves the function with a bare return. A failure here ends
// this helper but not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Makes the PDF in a folder of its own that vanishes on return. The parameter tables call it where
// no fixture exists, so it cannot use the fixture's folder. An unreadable file gives an empty
// array.
QByteArray pdfBytes(int pages)
{
    QTemporaryDir dir;
    QFile file(test::writeBlankPDF(dir.filePath("x.pdf"), pages));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Without an embed type the key is left out altogether, which the tests treat as a case of its
// own. The title goes in unescaped, so it must hold no quote or backslash.
QByteArray metadataJSON(const QString &title, const std::optional<QString> &embedType)
{
    QByteArray json = R"({"title":")" + title.toUtf8() + R"(","author":"A","sourceURL":"https://example.org/watch")";
    if (embedType)
        json += R"(,"embedType":")" + embedType->toUtf8() + '"';
    return json + '}';
}

// One library item as a test wants it; the file is written into the
// attachment folder when `content` is given.
struct ItemSpec
{
    QString title = QStringLiteral("Paper");
    QString contentType = QStringLiteral("pdf");
    QString linkMode = QStringLiteral("importedFile");
    QString fileName = QStringLiteral("paper.pdf");
    // Left empty, the record is made without a file behind it; that is how the missing file cases
    // are built.
    std::optional<QByteArray> content;
    std::optional<QString> sourceURL;
    // When false, addItem() uses the title alone and ignores the attachment fields above.
    bool attachment = true;
};

// Runs the real state, store and catalogue in a temporary HOME, with alerts collected in a list
// and a plain QObject as the window. Tests add items with addItem(), open them through the state
// and then compare tabs, alerts and log lines.
class OpeningTest : public testing::Test
{
public:
    void SetUp() override
    {
        // The recent list lives in the preferences and not in the catalogue, so it has to be
        // emptied separately, here and again at the end.
        PDFDocumentController::clearRecentDocuments();
        m_state.startServices();
        // Takes the place of a dialog, so a failing open fills the list and does not wait for a
        // user.
        m_state.presentAlert = [this](const ShellAlert &alert) { m_alerts << alert; };
        m_state.setWindow(&m_window);
        // A visible starting value: when a test later reads an empty title, it knows that opening
        // a tab changed it.
        m_window.setProperty("windowTitle", QStringLiteral("Vesklore"));
    }
    void TearDown() override
    {
        PDFDocumentController::clearRecentDocuments();
        // The index task works in the data folder; let it finish first.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_state.isBackgroundIndexTaskDone(); }, 10000));
    }

    // Valid after startServices() in SetUp(), which creates the store dereferenced here.
    LibraryStore &store() { return *m_state.libraryStore()->store(); }

    // Writes the records, and the file if there is one, then returns the item as the store reads
    // it back, so that its attachment and file path are the ones the application sees.
    LibraryItem addItem(const ItemSpec &spec)
    {
        const QString now = CatalogDatabase::nowText();
        ItemRecord item;
        item.id = CatalogDatabase::newIdText();
        item.userId = QStringLiteral("local");
        item.storageKey = CatalogDatabase::generateStorageKey();
        item.title = spec.title;
        item.syncStatus = QStringLiteral("local");
        item.createdAt = now;
        item.updatedAt = now;
        item.processingStatus = QStringLiteral("none");
        if (!spec.attachment) {
            // An item on its own goes straight into the database, past the store. The store's
            // caches must then be dropped, or the lookup below could miss the new row.
            m_state.catalog()->dbQueue().write([&](db::Database &db) { db.insert(item); });
            store().invalidateCaches();
            return *store().itemByStorageKey(item.storageKey);
        }
        AttachmentRecord attachment;
        attachment.id = CatalogDatabase::newIdText();
        attachment.itemId = item.id;
        attachment.storageKey = CatalogDatabase::generateStorageKey();
        attachment.fileName = spec.fileName;
        attachment.contentType = spec.contentType;
        attachment.linkMode = spec.linkMode;
        attachment.sourceURL = spec.sourceURL;
        // The tests compare with primaryAttachment() and primaryFilePath(), so the single
        // attachment is made the primary one.
        attachment.isPrimary = true;
        attachment.createdAt = now;
        attachment.updatedAt = now;
        if (spec.content) {
            // The folder follows from both storage keys, so the keys must be generated before the
            // file can be placed.
            const QString folder = CatalogDatabase::attachmentDirectory(item.storageKey, attachment.storageKey);
            writeFile(folder + u'/' + spec.fileName, *spec.content);
        }
        const std::optional<LibraryItem> inserted = store().insertItem(item, attachment);
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(inserted);
        return *store().itemByStorageKey(item.storageKey);
    }
    // Drops the caches first so that the answer comes from the database. An item that no longer
    // exists counts as not opened.
    [[nodiscard]] bool wasOpened(const LibraryItem &item)
    {
        store().invalidateCaches();
        const std::optional<LibraryItem> now = store().item(item.id);
        return now && now->lastOpenedAt.has_value();
    }
    // Clears the time behind the store's back, so that a later open has to set it anew to be
    // noticed. wasOpened() drops the caches, which makes this change visible as well.
    void forgetOpened(const LibraryItem &item)
    {
        m_state.catalog()->dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("UPDATE items SET last_opened_at = NULL WHERE id = ?"),
                       {CatalogDatabase::uuidText(item.id)});
        });
    }
    // Writes a blank PDF into a folder that does not belong to the library, as a file a user might
    // pick.
    [[nodiscard]] QString outside(const QString &name, int pages = 2) const
    {
        return test::writeBlankPDF(m_files.filePath(name), pages);
    }
    // The comma operator drops the caches before the items are counted, so an import made a moment
    // ago is included.
    [[nodiscard]] qsizetype itemCount() { return (store().invalidateCaches(), store().items().size()); }

    // First among the members, so the temporary HOME exists before the state is built and is
    // removed after the state is gone.
    test::TempHome m_home;
    QTemporaryDir m_files;
    // Built before the state, so lines logged while the services start are caught too.
    OpenLogLines m_log;
    PDFDocumentController m_controller; // the shared one while the test runs
    QObject m_window;
    AppState m_state;
    QList<ShellAlert> m_alerts;
};

// --- Items that open --------------------------------------------------------------

struct OpenedCase
{
    const char *name;
    ItemSpec spec;
    TabContentKind kind;
    QString tabTitle;
    // The address the tab's view model should offer as its live page; empty where none is
    // expected.
    std::optional<QUrl> liveURL;
};

// WithParamInterface and not TestWithParam, because OpeningTest already brings in testing::Test
// and a second copy of that base would be ambiguous.
class ItemOpensTest : public OpeningTest, public testing::WithParamInterface<OpenedCase> {};

// Opens the item once and checks every link between tab, view model and services, then wipes the
// traces of that open and checks that a second one finds the same tab.
TEST_P(ItemOpensTest, TheItemOpensInALinkedTabAndOpeningItAgainSelectsThatTab)
{
    const OpenedCase &c = GetParam();
    const LibraryItem item = addItem(c.spec);
    DocumentTab *tab = m_state.openLibraryItem(item);
    // On failure the message carries the title of the first alert, which usually tells why no tab
    // came back.
    ASSERT_NE(tab, nullptr) << (m_alerts.isEmpty() ? "" : m_alerts.first().title.toStdString());
    EXPECT_TRUE(m_alerts.isEmpty());
    EXPECT_EQ(tab->content(), c.kind);
    EXPECT_EQ(tab->title(), c.tabTitle);
    EXPECT_EQ(tab->storageKey(), item.storageKey);
    EXPECT_EQ(m_state.openTabs().last(), tab);
    EXPECT_EQ(m_state.activeTabID(), tab->id());
    // SetUp() stored "Vesklore" here, so the empty string shows that opening the tab rewrote the
    // title.
    EXPECT_EQ(m_window.property("windowTitle").toString(), QString());
    EXPECT_TRUE(wasOpened(item));

    DocumentViewModel *model = tab->viewModel();
    // The view model must share the state's own services; these checks compare pointers, so an
    // equal but separate object would fail.
    EXPECT_EQ(model->database(), m_state.catalog());
    EXPECT_EQ(model->referenceService(), m_state.referenceService());
    EXPECT_EQ(model->libraryStore(), &store());
    EXPECT_EQ(model->appState(), &m_state);
    EXPECT_EQ(model->itemStorageKey(), item.storageKey);
    EXPECT_EQ(model->attachmentId(), CatalogDatabase::uuidText(item.primaryAttachment()->id));
    EXPECT_EQ(model->liveURL(), c.liveURL);
    ASSERT_TRUE(model->libraryItem());
    EXPECT_EQ(model->libraryItem()->id, item.id);

    // With the opened time erased and no tab active, the second open has to restore both by
    // itself; leftovers of the first cannot satisfy the checks.
    forgetOpened(item);
    m_state.setActiveTabID(std::nullopt);
    EXPECT_EQ(m_state.openLibraryItem(item), tab);
    EXPECT_EQ(m_state.openTabs().size(), 1) << "no second tab";
    EXPECT_EQ(m_state.activeTabID(), tab->id());
    EXPECT_TRUE(wasOpened(item)) << "a reused tab still counts as opened";
}

// The title inside the metadata differs from the item's title, so a tab called "A talk" proves
// that the item's title is the one used.
ItemSpec mediaSpec(const std::optional<QString> &embedType)
{
    return {QStringLiteral("A talk"), QStringLiteral("link"), QStringLiteral("linkedURL"),
            QStringLiteral("metadata.json"), metadataJSON(QStringLiteral("Stored title"), embedType),
            QStringLiteral("https://example.org/watch")};
}

// The address mediaSpec() stores, kept as a QUrl for comparison with the view model's.
const QUrl kWatch(QStringLiteral("https://example.org/watch"));

// The PDF tab takes its whole file name, inner dot included, while the other kinds take the item's
// title. Among the media rows, "link", "vimeo" and no embed type at all give the live address, and
// "youtube" gives none. The web page gives none either, although it has a source address.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ItemOpensTest,
    testing::Values(
        OpenedCase{"pdf", {QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("importedFile"),
                           QStringLiteral("report.final.pdf"), pdfBytes(3)},
                   TabContentKind::pdf, QStringLiteral("report.final.pdf"), std::nullopt},
        OpenedCase{"webPage", {QStringLiteral("Saved page"), QStringLiteral("html"), QStringLiteral("importedFile"),
                               QStringLiteral("page.html"), QByteArray("<p>x</p>"), QStringLiteral("https://e.org/p")},
                   TabContentKind::html, QStringLiteral("Saved page"), std::nullopt},
        OpenedCase{"markdown", {QStringLiteral("My note"), QStringLiteral("markdown"), QStringLiteral("importedFile"),
                                QStringLiteral("note.md"), QByteArray("# Note")},
                   TabContentKind::markdown, QStringLiteral("My note"), std::nullopt},
        OpenedCase{"mediaLink", mediaSpec(QStringLiteral("link")), TabContentKind::media, QStringLiteral("A talk"),
                   kWatch},
        OpenedCase{"mediaWithoutEmbedType", mediaSpec(std::nullopt), TabContentKind::media, QStringLiteral("A talk"),
                   kWatch},
        OpenedCase{"mediaOtherEmbed", mediaSpec(QStringLiteral("vimeo")), TabContentKind::media,
                   QStringLiteral("A talk"), kWatch},
        OpenedCase{"videoEmbedShowsItsCard", mediaSpec(QStringLiteral("youtube")), TabContentKind::media,
                   QStringLiteral("A talk"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Follows a PDF from opening to closing: the controller lists its document and the recent list
// names its file, and closing the tab takes the document off the controller's list.
TEST_F(OpeningTest, APdfItemIsRegisteredAndNotedAsRecent)
{
    const LibraryItem item = addItem({QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("importedFile"),
                                      QStringLiteral("paper.pdf"), pdfBytes(2)});
    DocumentTab *tab = m_state.openLibraryItem(item);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->pdfDocument()->filePath(), item.primaryFilePath());
    EXPECT_EQ(tab->viewModel()->pageCount(), 2);
    EXPECT_TRUE(m_controller.documents().contains(tab->pdfDocument()));
    // value(0) gives an empty string for an empty list, where first() would stop the program.
    EXPECT_EQ(PDFDocumentController::recentDocuments().value(0), *item.primaryFilePath());
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join('\n').toStdString();

    // A web page with the same file name is a different document.
    const LibraryItem web = addItem({QStringLiteral("Page"), QStringLiteral("html"), QStringLiteral("importedFile"),
                                     QStringLiteral("paper.pdf"), QByteArray("<p>x</p>")});
    DocumentTab *webTab = m_state.openLibraryItem(web);
    ASSERT_NE(webTab, nullptr);
    EXPECT_NE(webTab, tab);
    EXPECT_EQ(m_state.openTabs().size(), 2);

    // The web page's tab stays open, yet the controller's list is empty afterwards: it holds PDF
    // documents and not every tab.
    ASSERT_TRUE(m_state.closeTab(tab->id()));
    EXPECT_TRUE(m_controller.documents().isEmpty()) << "closing the tab closes the document";
}

// The cover and content.md both derive from the page contents, so after a redaction they would
// still show what was removed. Saving has to replace the one and delete the other.
TEST_F(OpeningTest, ASavedRedactionOfTheFirstPageDrawsTheCoverAgainAndDropsContentMd)
{
    const LibraryItem item = addItem({QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("importedFile"),
                                      QStringLiteral("redact.pdf"), pdfBytes(2)});
    const QString folder = QFileInfo(*item.primaryFilePath()).absolutePath();
    const QString coverPath = folder + QStringLiteral("/cover.webp");
    // A marker that is no image at all; the wait further down looks for the moment these bytes are
    // replaced.
    writeFile(coverPath, "old cover");
    writeFile(folder + QStringLiteral("/content.md"), "removed words");
    DocumentTab *tab = m_state.openLibraryItem(item);
    ASSERT_NE(tab, nullptr);
    SecurityViewModel *security = tab->viewModel()->security();
    RedactionRegion region;
    region.bounds = QRectF(0, 0, 2000, 2000); // the whole first page goes black
    ASSERT_TRUE(security->addRedactionRegion(region));
    // Runs the event loop until the coroutine is finished. The regions are used up by then, which
    // the next check confirms.
    QCoro::waitFor(security->applyRedactions());
    ASSERT_TRUE(security->redactionRegions().isEmpty());

    // content.md must be gone when save() returns, whereas the cover may be drawn later; that is
    // why the first is checked at once and the second is waited for.
    tab->pdfDocument()->save();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/content.md")));
    // Opens the file anew on each call, so repeated polling sees the current bytes.
    const auto coverBytes = [&] {
        QFile file(coverPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return coverBytes() != "old cover"; }, 10000));
    const QImage cover = LibraryCoverService::decodeCover(coverBytes());
    ASSERT_FALSE(cover.isNull());
    // The middle of the cover was blank page before. A lightness under 40 out of 255 means the
    // black box is there, with some room above pure black.
    EXPECT_LT(cover.pixelColor(cover.width() / 2, cover.height() / 2).lightness(), 40) << "the cover shows the box";
}

// The file holds no marks, and two rows in the catalogue claim one each. Opening must remove the
// row with source "vesklore" and leave the one with source "zotero" alone.
TEST_F(OpeningTest, OpeningAPdfBringsItsRowsInLineWithTheFile)
{
    const LibraryItem item = addItem({QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("importedFile"),
                                      QStringLiteral("marked.pdf"), pdfBytes(1)});
    const QString attachment = CatalogDatabase::uuidText(item.primaryAttachment()->id);
    // Lives in the rows alone and is not written into the PDF, so the comparison with the file
    // finds nothing that matches it.
    pdf::PDFAnnotation gone;
    gone.type = QStringLiteral("Highlight");
    gone.bounds = QRectF(72, 700, 100, 12);
    const auto row = [&](const QString &id, const QString &source) {
        AnnotationRecord r = *makeAnnotationRecord(gone, 0, 792, {CatalogDatabase::uuidText(item.id), attachment},
                                                   std::nullopt, std::nullopt, id, AnnotationStore::generateKey(),
                                                   CatalogDatabase::nowText());
        // Both rows are built from the same annotation; beside their id and key, the source is
        // what sets them apart and decides which one stays.
        r.source = source;
        ASSERT_TRUE(AnnotationStore::upsert(r, *m_state.catalog()));
    };
    // A row of ours whose mark the file does not hold (edits thrown away
    // by a crash), and one another import wrote.
    row(QStringLiteral("OURS"), QStringLiteral("vesklore"));
    row(QStringLiteral("IMPORTED"), QStringLiteral("zotero"));

    ASSERT_NE(m_state.openLibraryItem(item), nullptr);
    // The marks are read after the tab's first paint, off the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return AnnotationStore::fetch(attachment, *m_state.catalog()).size() == 1; }));
    const auto live = AnnotationStore::fetch(attachment, *m_state.catalog());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].id, "IMPORTED");
    // The row is marked as deleted and not erased: fetch() leaves it out, but fetchById() still
    // returns it with its deletion time.
    EXPECT_TRUE(AnnotationStore::fetchById(QStringLiteral("OURS"), *m_state.catalog())->deletedAt);
}

// --- Items that cannot open ---------------------------------------------------------

struct MissingCase
{
    const char *name;
    ItemSpec spec;
    QString alertTitle;
    // The full text and not a beginning: the whole alert is compared, buttons and style included.
    QString alertText;
    // The log line with "%path" and "%key" for the file and the
    // attachment's storage key; empty for none.
    QString logLine;
};

class MissingFileTest : public OpeningTest, public testing::WithParamInterface<MissingCase> {};

// Checks that a failed open leaves the window as it was and reports the problem in one alert, with
// a log line where the table names one.
TEST_P(MissingFileTest, AMissingFileIsReportedAndNoTabOpens)
{
    const MissingCase &c = GetParam();
    // A tab already in front makes it visible if a failed open were to add a tab or change the
    // active one.
    m_state.addTab(new DocumentTab(TabContentKind::html, QStringLiteral("other")));
    const std::optional<QUuid> front = m_state.activeTabID();
    const LibraryItem item = addItem(c.spec);
    EXPECT_EQ(m_state.openLibraryItem(item), nullptr);
    EXPECT_EQ(m_state.openTabs().size(), 1);
    EXPECT_EQ(m_state.activeTabID(), front);
    EXPECT_TRUE(wasOpened(item)) << "marked opened before the file is looked for";
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts.first(), (ShellAlert{AlertStyle::warning, c.alertTitle, c.alertText, {QStringLiteral("OK")}}));
    QString line = c.logLine;
    // Paths and keys are made afresh in each run, so the table holds placeholders that are filled
    // in here.
    line.replace(QStringLiteral("%path"), item.primaryFilePath().value_or(QString()));
    // An item without attachments has no key to put in; its row spells out
    // "primaryAttachment=null" and needs no replacement.
    if (const Attachment *primary = item.primaryAttachment())
        line.replace(QStringLiteral("%key"), primary->storageKey);
    // The whole list is compared, so a row without a log line demands that nothing was logged.
    EXPECT_EQ(m_log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
}

// Begins with the closing quote, because each row puts the opening quote and the item's title in
// front of it.
const QString kNotInStorage = QStringLiteral("\" could not be found in managed storage.");

// None of these rows gives content, so addItem() writes no file. Each kind has its own alert
// title, and the two PDF rows are the ones that also log. An item without attachments is handled
// as a PDF. The name starting with "../../" points out of the item's folder and gets the same
// alert as a missing page.
INSTANTIATE_TEST_SUITE_P(
    Items, MissingFileTest,
    testing::Values(
        MissingCase{"pdfWhoseStoredFileIsGone",
                    {QStringLiteral("Gone"), QStringLiteral("pdf"), QStringLiteral("importedFile"),
                     QStringLiteral("gone.pdf")},
                    QStringLiteral("Cannot Open PDF"), "The file \"Gone" + kNotInStorage,
                    QStringLiteral("error: Cannot open PDF \"Gone\": file not found at %path "
                                   "(primaryAttachment=%key, attachments=1)")},
        MissingCase{"itemWithoutAttachments",
                    {QStringLiteral("Bare"), {}, {}, {}, {}, {}, false},
                    QStringLiteral("Cannot Open PDF"), "The file \"Bare" + kNotInStorage,
                    QStringLiteral("error: Cannot open PDF \"Bare\": file not found at %path "
                                   "(primaryAttachment=null, attachments=0)")},
        MissingCase{"webPage", {QStringLiteral("Page"), QStringLiteral("html"), QStringLiteral("importedFile"),
                                QStringLiteral("page.html")},
                    QStringLiteral("Cannot Open Web Page"), "The file \"Page" + kNotInStorage, {}},
        MissingCase{"webPageWhoseStoredNameLeavesItsFolder",
                    {QStringLiteral("Escape"), QStringLiteral("html"), QStringLiteral("importedFile"),
                     QStringLiteral("../../escape.html")},
                    QStringLiteral("Cannot Open Web Page"), "The file \"Escape" + kNotInStorage, {}},
        MissingCase{"note", {QStringLiteral("Note"), QStringLiteral("markdown"), QStringLiteral("importedFile"),
                             QStringLiteral("note.md")},
                    QStringLiteral("Cannot Open Note"), "The file \"Note" + kNotInStorage, {}},
        MissingCase{"bookmarkWithoutMetadata",
                    {QStringLiteral("Talk"), QStringLiteral("link"), QStringLiteral("linkedURL"),
                     QStringLiteral("metadata.json")},
                    QStringLiteral("Cannot Open Bookmark"), QStringLiteral("The metadata for \"Talk\" could not be found."),
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct UnreadableCase
{
    const char *name;
    // A function and not an ItemSpec, because one case has to make a folder after its item exists;
    // it gets the running fixture to work with.
    std::function<LibraryItem(OpeningTest &)> add;
    QString alertTitle;
    QString logLine;
};

class UnreadableItemTest : public OpeningTest, public testing::WithParamInterface<UnreadableCase> {};

// Here something exists at the path but cannot be read, so the alert's title comes from the error
// itself and its text is just the item's title.
TEST_P(UnreadableItemTest, AFileThatDoesNotReadIsReportedFromItsError)
{
    const UnreadableCase &c = GetParam();
    const LibraryItem item = c.add(*this);
    EXPECT_EQ(m_state.openLibraryItem(item), nullptr);
    EXPECT_TRUE(m_state.openTabs().isEmpty());
    ASSERT_EQ(m_alerts.size(), 1);
    // Compares the beginning, because the broken metadata row ends in a parser message that the
    // table leaves open.
    EXPECT_TRUE(m_alerts.first().title.startsWith(c.alertTitle)) << m_alerts.first().title.toStdString();
    EXPECT_EQ(m_alerts.first().informativeText, item.title);
    ASSERT_EQ(m_log.lines().size(), 1);
    EXPECT_TRUE(m_log.lines().first().startsWith(c.logLine)) << m_log.lines().first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Items, UnreadableItemTest,
    testing::Values(
        UnreadableCase{"storedFileIsNoPdf",
                       [](OpeningTest &t) {
                           // The file exists, so the search for it succeeds and the failure comes
                           // from reading it as a PDF.
                           return t.addItem(
                               {QStringLiteral("Junk"), QStringLiteral("pdf"), QStringLiteral("importedFile"),
                                QStringLiteral("junk.pdf"), QByteArray("not a pdf")});
                       },
                       QStringLiteral("The file is not a valid PDF document."),
                       QStringLiteral("error: Failed to read PDF: Junk — The file is not a valid PDF document.")},
        UnreadableCase{"itemWithoutAttachmentsWhoseFolderExists",
                       [](OpeningTest &t) {
                           // The item has to come first: its storage key, generated in addItem(),
                           // names the folder made next.
                           const LibraryItem item = t.addItem(
                               {QStringLiteral("Folder"), {}, {}, {}, {}, {}, false});
                           // This folder is the whole difference from the bare item in the missing
                           // file table. The path now exists, so opening gets past that check and
                           // fails while reading.
                           QDir().mkpath(CatalogDatabase::storageDirectory(item.storageKey));
                           return item;
                       },
                       QStringLiteral("The file is not a valid PDF document."),
                       QStringLiteral("error: Failed to read PDF: Folder — The file is not a valid PDF document.")},
        UnreadableCase{"mediaWithBrokenMetadata",
                       [](OpeningTest &t) {
                           // The JSON breaks off without its closing brace, so parsing fails
                           // before any field can be used.
                           return t.addItem(
                               {QStringLiteral("Broken"), QStringLiteral("link"), QStringLiteral("linkedURL"),
                                QStringLiteral("metadata.json"), QByteArray("{\"title\": 3")});
                       },
                       QStringLiteral("Failed to read metadata.json: "),
                       QStringLiteral("error: Failed to open media item: Broken — Failed to read metadata.json: ")}),
    [](const auto &info) { return std::string(info.param.name); });

// For audio an empty result is not a failure: the opened time is set, while tabs, alerts and log
// stay untouched.
TEST_F(OpeningTest, AnAudioItemIsMarkedOpenedAndNothingElse)
{
    const LibraryItem item = addItem({QStringLiteral("Recording"), QStringLiteral("audio"),
                                      QStringLiteral("importedFile"), QStringLiteral("talk.m4a"), QByteArray("m4a")});
    EXPECT_EQ(m_state.openLibraryItem(item), nullptr);
    EXPECT_TRUE(wasOpened(item));
    EXPECT_TRUE(m_state.openTabs().isEmpty());
    EXPECT_TRUE(m_alerts.isEmpty());
    EXPECT_TRUE(m_log.lines().isEmpty());

    const LibraryItem bare = addItem({QStringLiteral("Bare"), {}, {}, {}, {}, {}, false});
    // Calls the media opener directly, since openLibraryItem() would treat an item without
    // attachments as a PDF.
    EXPECT_EQ(m_state.openMediaItem(bare), nullptr) << "a media item without attachment ends silently";
    EXPECT_TRUE(m_alerts.isEmpty());
}

// --- Files from disk ----------------------------------------------------------------------

TEST_F(OpeningTest, APdfFromDiskIsImportedAndTheLibrarysCopyOpens)
{
    // The capital extension is deliberate: the tab must show the name as chosen, and the file must
    // still be taken as a PDF.
    const QString chosen = outside(QStringLiteral("Outside Paper.PDF"), 3);
    DocumentTab *tab = m_state.openDocument(chosen);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(itemCount(), 1);
    const LibraryItem item = store().items().first();
    // The central rule of this road: the user picks one file, but the tab works on the copy the
    // import made.
    EXPECT_EQ(tab->pdfDocument()->filePath(), item.primaryFilePath()) << "the tab saves to the library's copy";
    EXPECT_NE(*tab->pdfDocument()->filePath(), chosen);
    EXPECT_EQ(tab->title(), QStringLiteral("Outside Paper.PDF"));
    EXPECT_EQ(tab->storageKey(), item.storageKey);
    EXPECT_EQ(tab->viewModel()->attachmentId(), CatalogDatabase::uuidText(item.primaryAttachment()->id));
    EXPECT_EQ(tab->viewModel()->libraryStore(), &store());
    EXPECT_TRUE(item.lastOpenedAt);
    // Order matters here: the chosen file is read first, then the stored copy, and success is
    // reported once, under the chosen name.
    EXPECT_EQ(m_log.lines(), (QStringList{"info: Reading PDF from: " + chosen,
                                          "info: Reading PDF from: " + *item.primaryFilePath(),
                                          QStringLiteral("info: Successfully read PDF: Outside Paper.PDF")}));
    EXPECT_EQ(PDFDocumentController::recentDocuments().value(0), chosen) << "the chosen file, not the copy";
    EXPECT_EQ(m_state.activeTabID(), tab->id());
    EXPECT_EQ(m_window.property("windowTitle").toString(), QString());

    // The stored copy opened again is the same tab.
    EXPECT_EQ(m_state.openDocument(*item.primaryFilePath()), tab);
    EXPECT_EQ(m_state.openTabs().size(), 1);
    // With the tab closed, the stored copy opens as its own item again.
    ASSERT_TRUE(m_state.closeTab(tab->id()));
    // Goes through the path of the stored copy with no tab left to find, so the library has to
    // recognise the file as its own and link the tab to the existing item.
    DocumentTab *again = m_state.openDocument(*item.primaryFilePath());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->storageKey(), item.storageKey);
    EXPECT_EQ(again->pdfDocument()->filePath(), item.primaryFilePath());
    EXPECT_EQ(itemCount(), 1) << "the library's own file is not imported again";
}

// What the window had when each tab was added: the tabs' files and the
// library's size at that moment.
struct TabAdded
{
    // The path of each tab's document, in tab order; a document without a path adds an empty
    // string.
    QStringList files;
    qsizetype items = 0;
};

// Watches the steps in between and not just the result: the tab appears with the chosen file
// before any item exists, and is then moved over to the library's copy without being replaced.
TEST_F(OpeningTest, TheChosenFilesTabShowsWhileTheImportCopiesItThenSavesToTheCopy)
{
    const QString chosen = outside(QStringLiteral("Long Book.pdf"), 3);
    std::vector<TabAdded> added;
    // Takes a snapshot at each change of the tabs, because after openDocument() returns the first
    // stage can no longer be seen.
    QObject::connect(&m_state, &AppState::tabsChanged, &m_window, [&] {
        TabAdded seen{{}, itemCount()};
        for (DocumentTab *tab : m_state.openTabs())
            seen.files << tab->pdfDocument()->filePath().value_or(QString());
        added.push_back(seen);
    });
    DocumentTab *tab = m_state.openDocument(chosen);
    ASSERT_NE(tab, nullptr);
    ASSERT_FALSE(added.empty());
    // The first snapshot is the one that counts: one tab, showing the chosen file, with the
    // library still empty.
    EXPECT_EQ(added.front().files, QStringList{chosen}) << "shown from the chosen file";
    EXPECT_EQ(added.front().items, 0) << "before the import made its item";
    ASSERT_EQ(itemCount(), 1);
    const LibraryItem item = store().items().first();
    EXPECT_EQ(m_state.openTabs(), QList<DocumentTab *>{tab});
    EXPECT_EQ(tab->pdfDocument()->filePath(), item.primaryFilePath()) << "the tab saves to the library's copy";
    EXPECT_EQ(tab->storageKey(), item.storageKey);
    EXPECT_EQ(tab->viewModel()->itemStorageKey(), item.storageKey);

    // A save writes the library's copy and leaves the chosen file alone.
    const QByteArray original = [&] {
        // The bytes are read before the save, so they can be compared with the file afterwards.
        QFile file(chosen);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Pages count from 0, so this removes the last of three and leaves two.
    tab->pdfDocument()->pdfDocument()->removePage(2);
    tab->pdfDocument()->save();
    // Opened anew from disk, so the page count comes from the saved file and not from the document
    // in the tab.
    EXPECT_EQ(pdf::PDFDocument::open(*item.primaryFilePath())->pageCount(), 2);
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);

    // With the item's tab open the import answers first: the same tab, no
    // second one shown for a moment.
    added.clear();
    // The snapshots were emptied just before, so any tab shown even briefly during this second
    // open would leave an entry.
    EXPECT_EQ(m_state.openDocument(chosen), tab);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(itemCount(), 1);
}

// The library's copy may hold work the chosen file lacks. Opening the chosen file again must then
// show the copy, with its two pages and not three.
TEST_F(OpeningTest, AFileWhoseLibraryCopyHasGrownOpensTheCopy)
{
    const QString chosen = outside(QStringLiteral("Marked.pdf"), 3);
    DocumentTab *first = m_state.openDocument(chosen);
    ASSERT_NE(first, nullptr);
    const QString stored = *first->pdfDocument()->filePath();
    ASSERT_TRUE(m_state.closeTab(first->id()));
    // The library's copy saved since: an appended section, one page fewer.
    {
        // The tab is closed by now, so the copy is changed outside the application, through the
        // PDF layer alone.
        const auto copy = pdf::PDFDocument::open(stored);
        copy->removePage(2);
        copy->write(stored);
    }
    // A condition of the test: the copy must be larger although it has fewer pages, because the
    // save appends to the file. If that did not hold, the checks below would cover another case.
    ASSERT_GT(QFileInfo(stored).size(), QFileInfo(chosen).size());

    DocumentTab *tab = m_state.openDocument(chosen);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(m_state.openTabs(), QList<DocumentTab *>{tab}) << "the chosen file's tab gave way";
    EXPECT_EQ(tab->pdfDocument()->filePath(), stored);
    EXPECT_EQ(tab->pdfDocument()->pdfDocument()->pageCount(), 2) << "what the library holds, not the older file";
    EXPECT_EQ(m_state.activeTabID(), tab->id());
    EXPECT_EQ(itemCount(), 1);
}

struct NotPdfCase
{
    const char *name;
    QString fileName;
    // An empty array and no value differ: the first creates a file of zero bytes, the second
    // creates none.
    std::optional<QByteArray> content; // none: no file
    // Expected word for word in three places: the returned failure, the alert's title and the end
    // of the log line.
    QString error;
};

class NotAPdfTest : public OpeningTest, public testing::WithParamInterface<NotPdfCase> {};

// A file that cannot be read must leave no trace: no tab, no item and no folder in the storage.
TEST_P(NotAPdfTest, AFileThatIsNoPdfShowsTheReadFailureAndAddsNoItem)
{
    const NotPdfCase &c = GetParam();
    const QString file = m_files.filePath(c.fileName);
    if (c.content)
        writeFile(file, *c.content);
    // Filled through the pointer passed to openDocument(), so a caller can learn the reason
    // without looking at the alerts.
    std::optional<QString> failure;
    EXPECT_EQ(m_state.openDocument(file, &failure), nullptr);
    EXPECT_EQ(failure, c.error);
    EXPECT_EQ(itemCount(), 0) << "no broken item is left behind";
    EXPECT_TRUE(m_state.openTabs().isEmpty());
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(m_alerts.first().title, c.error);
    EXPECT_EQ(m_alerts.first().informativeText, c.fileName);
    // Looks at the last line alone, as lines about reading the file may stand before it.
    EXPECT_EQ(m_log.lines().last(), "error: Failed to read PDF: " + c.fileName + QStringLiteral(" — ") + c.error);
    // Looks at the disk itself, since a leftover folder would not show up in the item count.
    EXPECT_TRUE(QDir(m_home.dataFolder() + QStringLiteral("/storage")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The file called data.bin shows that an unknown extension is also tried as a PDF and gets the
// same error as a text file named .pdf. The missing file has an error of its own, with the file's
// name in it.
INSTANTIATE_TEST_SUITE_P(
    Files, NotAPdfTest,
    testing::Values(NotPdfCase{"textNamedPdf", QStringLiteral("notes.pdf"), QByteArray("plain words"),
                               QStringLiteral("The file is not a valid PDF document.")},
                    NotPdfCase{"otherExtensionTakesThePdfRoad", QStringLiteral("data.bin"), QByteArray("\x01\x02"),
                               QStringLiteral("The file is not a valid PDF document.")},
                    NotPdfCase{"emptyFile", QStringLiteral("empty.pdf"), QByteArray(),
                               QStringLiteral("The file is not a valid PDF document.")},
                    NotPdfCase{"missingFile", QStringLiteral("missing.pdf"), std::nullopt,
                               QStringLiteral("File not found: missing.pdf")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OpeningWithoutImportTest, APdfTheImportCannotTakeOpensWhereItIs)
{
    test::TempHome home;
    QTemporaryDir files;
    AppState state;
    auto store = std::make_unique<test::RecordingStore>();
    auto importer = std::make_unique<test::RecordingImporter>();
    // Taken before the owning pointers are moved into the state; they stay usable as long as the
    // state lives.
    test::RecordingStore *recording = store.get();
    test::RecordingImporter *imports = importer.get();
    state.startServices({std::move(store), std::move(importer)});
    const QString chosen = test::writeBlankPDF(files.filePath("loose.pdf"), 1);
    DocumentTab *tab = state.openDocument(chosen);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(imports->pdfFiles, QStringList{chosen});
    EXPECT_EQ(tab->pdfDocument()->filePath(), chosen);
    EXPECT_EQ(tab->title(), QStringLiteral("loose.pdf"));
    // No item means no storage key, on the tab or in its view model, and no attachment id.
    EXPECT_FALSE(tab->storageKey());
    EXPECT_FALSE(tab->viewModel()->itemStorageKey());
    EXPECT_FALSE(tab->viewModel()->attachmentId());
    EXPECT_TRUE(recording->opened.isEmpty()) << "no item, no last-opened time";
    EXPECT_EQ(state.openDocument(chosen), tab) << "the chosen file's tab is found again";
    // Still one import request after two opens: the open tab is found before the importer is asked
    // again.
    EXPECT_EQ(imports->pdfFiles.size(), 1);
    // This test has no fixture, so it waits for the index task itself before the temporary HOME
    // goes away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isBackgroundIndexTaskDone(); }, 10000));
}

// The two kinds differ on purpose: each open of a page adds a tab although the library keeps a
// single item, while a Markdown file stays outside the library and has one tab.
TEST_F(OpeningTest, HtmlFromDiskOpensANewTabEachTimeAndMarkdownReusesItsTab)
{
    // Inner dot and capital extension together: the type is recognised as HTML, and the title
    // loses the last extension and nothing more.
    writeFile(m_files.filePath("Saved.Page.HTM"), "<p>x</p>");
    DocumentTab *first = m_state.openDocument(m_files.filePath("Saved.Page.HTM"));
    DocumentTab *second = m_state.openDocument(m_files.filePath("Saved.Page.HTM"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->content(), TabContentKind::html);
    EXPECT_EQ(first->title(), QStringLiteral("Saved.Page")) << "the imported item's title";
    ASSERT_TRUE(first->storageKey());
    const std::optional<LibraryItem> item = store().itemByStorageKey(*first->storageKey());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->lastOpenedAt);
    // The page is shown from the library's copy and not from the file that was chosen.
    EXPECT_EQ(first->htmlDocument()->htmlURL().toLocalFile(), item->primaryFilePath());

    writeFile(m_files.filePath("report.final.MD"), "# Report");
    DocumentTab *note = m_state.openDocument(m_files.filePath("report.final.MD"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->content(), TabContentKind::markdown);
    EXPECT_EQ(note->title(), QStringLiteral("report.final"));
    EXPECT_FALSE(note->storageKey());
    EXPECT_EQ(note->viewModel()->appState(), &m_state);
    EXPECT_EQ(note->viewModel()->database(), nullptr) << "outside the library: only the state is linked";
    EXPECT_EQ(note->viewModel()->libraryStore(), nullptr);
    // Without an active tab, the reused one has to be brought to the front by the open itself.
    m_state.setActiveTabID(std::nullopt);
    EXPECT_EQ(m_state.openDocument(m_files.filePath("report.final.MD")), note);
    EXPECT_EQ(m_state.activeTabID(), note->id());
    // Two tabs for the page and one for the note.
    EXPECT_EQ(m_state.openTabs().size(), 3);
    // The second open of the same page reuses the item that holds it.
    EXPECT_EQ(itemCount(), 1) << "the Markdown file stays outside the library";
    EXPECT_TRUE(m_alerts.isEmpty());
}

// Both kinds log and alert on their own, in the order of the calls, and the missing page is not
// imported.
TEST_F(OpeningTest, MissingHtmlAndMarkdownFilesAreReported)
{
    EXPECT_EQ(m_state.openDocument(m_files.filePath("gone.html")), nullptr);
    EXPECT_EQ(m_state.openDocument(m_files.filePath("gone.md")), nullptr);
    EXPECT_EQ(m_log.lines(), (QStringList{QStringLiteral("error: Failed to open HTML: gone.html — File not found: gone.html"),
                                          QStringLiteral("error: Failed to open markdown: gone.md — File not found: gone.md")}));
    ASSERT_EQ(m_alerts.size(), 2);
    EXPECT_EQ(m_alerts.at(0).title, QStringLiteral("File not found: gone.html"));
    EXPECT_TRUE(m_state.openTabs().isEmpty());
    EXPECT_EQ(itemCount(), 0);
}

// --- The document controller ------------------------------------------------------------

struct TypeCase
{
    const char *name;
    QString fileName;
    // No value means that the file is not created, which separates types found by name from types
    // found by content.
    std::optional<QByteArray> content;
    std::optional<QString> type; // none: fileNotFound
};

class DocumentTypeTest : public testing::TestWithParam<TypeCase> {};

// A PDF is recognised by its name alone, while other files have to exist so that their type can be
// determined.
TEST_P(DocumentTypeTest, PdfIsTypedByItsExtensionInAnyCase)
{
    const TypeCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(c.fileName);
    if (c.content)
        writeFile(file, *c.content);
    if (!c.type) {
        // Caught by hand and not with EXPECT_THROW, because the error's code has to be checked as
        // well as its type.
        try {
            (void)PDFDocumentController::typeForContentsOfFile(file);
            ADD_FAILURE() << "no error";
        } catch (const VeskloreError &error) {
            EXPECT_EQ(error.code(), VeskloreError::Code::fileNotFound);
        }
        return;
    }
    EXPECT_EQ(PDFDocumentController::typeForContentsOfFile(file), *c.type);
}

// The pair without files shows the difference: b.Pdf still gets its type from the extension, while
// d.txt ends in an error.
INSTANTIATE_TEST_SUITE_P(
    Types, DocumentTypeTest,
    testing::Values(TypeCase{"lowerCase", QStringLiteral("a.pdf"), QByteArray("x"), QStringLiteral("application/pdf")},
                    TypeCase{"capitals", QStringLiteral("A.PDF"), QByteArray("x"), QStringLiteral("application/pdf")},
                    TypeCase{"mixedCaseWithoutFile", QStringLiteral("b.Pdf"), std::nullopt,
                             QStringLiteral("application/pdf")},
                    TypeCase{"otherByContent", QStringLiteral("c.txt"), QByteArray("words"), QStringLiteral("text/plain")},
                    TypeCase{"otherMissing", QStringLiteral("d.txt"), std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// With the state attached, a request to the controller ends in the state's tabs. The callback must
// name the document and tab of this very request, or the error if there is none.
TEST_F(OpeningTest, TheControllerSelectsAnOpenPdfsTabAndReportsWhatItOpened)
{
    m_controller.setAppState(&m_state);
    EXPECT_EQ(PDFDocumentController::shared(), &m_controller);
    EXPECT_EQ(PDFDocumentController::defaultType(), QStringLiteral("application/pdf"));
    EXPECT_EQ(PDFDocumentController::documentClassNames(), QStringList{"VeskloreDocument"});
    const LibraryItem item = addItem({QStringLiteral("Paper"), QStringLiteral("pdf"), QStringLiteral("importedFile"),
                                      QStringLiteral("paper.pdf"), pdfBytes(1)});
    DocumentTab *tab = m_state.openLibraryItem(item);
    ASSERT_NE(tab, nullptr);
    m_state.setActiveTabID(std::nullopt);

    // An optional, so a callback that never came differs from one with an empty result. It is
    // checked right after the call, so the callback has to run before openDocument() returns.
    std::optional<DocumentOpenResult> reopened;
    m_controller.openDocument(*item.primaryFilePath(), [&](const DocumentOpenResult &r) { reopened = r; });
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->document, tab->pdfDocument());
    EXPECT_EQ(reopened->tab, tab);
    EXPECT_FALSE(reopened->error);
    EXPECT_EQ(m_state.activeTabID(), tab->id());
    EXPECT_EQ(m_state.openTabs().size(), 1) << "no second copy";

    std::optional<DocumentOpenResult> fresh;
    m_controller.openDocument(outside(QStringLiteral("new.pdf")), [&](const DocumentOpenResult &r) { fresh = r; });
    ASSERT_TRUE(fresh && fresh->tab);
    // The document must belong to the tab that was reported; with two PDFs open by now, a mix-up
    // would show.
    EXPECT_EQ(fresh->document, fresh->tab->pdfDocument()) << "the document opened, not the last of the list";
    EXPECT_EQ(m_state.openTabs().last(), fresh->tab);

    writeFile(m_files.filePath("junk.pdf"), "junk");
    std::optional<DocumentOpenResult> failed;
    m_controller.openDocument(m_files.filePath("junk.pdf"), [&](const DocumentOpenResult &r) { failed = r; });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->document, nullptr);
    EXPECT_EQ(failed->tab, nullptr);
    EXPECT_EQ(failed->error, QStringLiteral("The file is not a valid PDF document.")) << "a failed open says so";
    // The item's tab and the one for new.pdf; the failed file added none.
    EXPECT_EQ(m_state.openTabs().size(), 2);
}

TEST_F(OpeningTest, WithoutTheStateTheControllerOpensPdfsItself)
{
    // Never given a state, so it has to open and keep documents on its own; the fixture's tabs
    // must stay empty.
    PDFDocumentController controller;
    const QString file = outside(QStringLiteral("alone.pdf"));
    std::optional<DocumentOpenResult> first, second, junk;
    controller.openDocument(file, [&](const DocumentOpenResult &r) { first = r; });
    ASSERT_TRUE(first && first->document);
    EXPECT_EQ(first->document->filePath(), file);
    EXPECT_FALSE(first->documentWasAlreadyOpen);
    controller.openDocument(file, [&](const DocumentOpenResult &r) { second = r; });
    EXPECT_EQ(second->document, first->document);
    // The same document comes back, and this flag tells the caller that it was not opened just
    // now.
    EXPECT_TRUE(second->documentWasAlreadyOpen);
    writeFile(m_files.filePath("junk.pdf"), "junk");
    controller.openDocument(m_files.filePath("junk.pdf"), [&](const DocumentOpenResult &r) { junk = r; });
    EXPECT_EQ(junk->document, nullptr);
    EXPECT_TRUE(junk->error);
    // Two opens of one file and a failed one leave a single document in the list.
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_TRUE(m_state.openTabs().isEmpty());
    EXPECT_EQ(PDFDocumentController::recentDocuments(), QStringList{file});
}

// Twelve files are noted, 0 to 11, which leaves the ten from 11 down to 2. Noting 5 again moves it
// to the front without a second entry: 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
TEST_F(OpeningTest, TheRecentListKeepsTheTenNewestOnceEach)
{
    for (int i = 0; i < 12; ++i)
        PDFDocumentController::noteNewRecentDocument(m_files.filePath(QStringLiteral("%1.pdf").arg(i)));
    PDFDocumentController::noteNewRecentDocument(m_files.filePath("5.pdf"));
    QStringList expected{m_files.filePath("5.pdf")};
    // Newest first, skipping 5 because it already stands at the front.
    for (int i = 11; i >= 2; --i)
        if (i != 5)
            expected << m_files.filePath(QStringLiteral("%1.pdf").arg(i));
    EXPECT_EQ(PDFDocumentController::recentDocuments(), expected);

    // Puts a number where a list belongs; reading must give an empty list, and the next note
    // replaces the number with a proper one.
    Preferences::shared().setValue(PDFDocumentController::recentDocumentsKey, 42);
    EXPECT_TRUE(PDFDocumentController::recentDocuments().isEmpty()) << "a value of another type reads as none";
    PDFDocumentController::noteNewRecentDocument(m_files.filePath("a.pdf"));
    EXPECT_EQ(PDFDocumentController::recentDocuments(), QStringList{m_files.filePath("a.pdf")});

    // Reopening the newest file leaves the settings as they are.
    QSignalSpy written(&Preferences::shared(), &Preferences::changed);
    // The file is already at the front, so the list would not change and no change signal may be
    // sent. The different file after it causes exactly one.
    PDFDocumentController::noteNewRecentDocument(m_files.filePath("a.pdf"));
    EXPECT_EQ(written.size(), 0);
    PDFDocumentController::noteNewRecentDocument(m_files.filePath("b.pdf"));
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(PDFDocumentController::recentDocuments(), (QStringList{m_files.filePath("b.pdf"), m_files.filePath("a.pdf")}));
}

} // namespace
} // namespace vesk
