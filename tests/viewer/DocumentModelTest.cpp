// The tab model over real documents: titles, page counts and content per
// kind, the view settings a PDF tab starts with (stored values mended where
// they would break the view), sub-models made once, and notification only
// on change.
#include "ViewerTestSupport.h"

#include "chat/ChatViewModel.h"
#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "documents/HTMLDocument.h"
#include "documents/MarkdownDocument.h"
#include "documents/MediaDocument.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "platform/pdf/PDFDocument.h"
#include "quiz/QuizCardsViewModel.h"
#include "support/TempHome.h"
#include "viewer/AnnotationViewModel.h"
#include "pdftools/SecurityViewModel.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

namespace vesk {
namespace {

// A failed open ends only this helper, not the calling test, because a fatal gtest check returns
// from the function it stands in. The file closes on return, so the bytes are on disk before a
// document is made from them.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A media attachment folder whose metadata has the given title.
QString mediaFolder(const QString &root, const QString &title)
{
    // The folder name is fixed, so a second call with the same root rewrites the same metadata.
    // The title goes into the JSON unescaped, so callers must pass one without quotes or
    // backslashes.
    const QString folder = root + QStringLiteral("/media");
    QDir().mkpath(folder);
    writeBytes(folder + QStringLiteral("/metadata.json"),
               QByteArray(R"({"title":")") + title.toUtf8() +
                   R"(","author":"A","sourceURL":"https://example.org/v","embedType":"link"})");
    return folder;
}

class DocumentModelTest : public test::ViewerFixture {};

// --- Content per kind ------------------------------------------------------------

struct KindCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    // Makes the model (and keeps what it needs alive in `keep`).
    std::function<DocumentViewModel *(const QString &dir, std::shared_ptr<void> &keep)> make;
    QString title;
    int pageCount;
    // Kept apart from pageCount because neither follows from the other: the audio case expects one
    // page with no document at all.
    bool hasDocument;
    ContentType contentType;
};

class ContentKindTest : public test::ViewerFixture, public testing::WithParamInterface<KindCase> {};

TEST_P(ContentKindTest, TitlePagesAndContentFollowTheKind)
{
    const KindCase &c = GetParam();
    // Declared before the model so that it is destroyed after it; a PDF case parks the document
    // here, and the model must not outlive it by accident.
    std::shared_ptr<void> keep;
    // The maker returns a bare pointer and this takes ownership of it.
    std::unique_ptr<DocumentViewModel> model(c.make(m_dir.path(), keep));
    EXPECT_EQ(model->title(), c.title);
    EXPECT_EQ(model->pageCount(), c.pageCount);
    EXPECT_EQ(model->hasDocument(), c.hasDocument);
    EXPECT_EQ(model->contentType(), c.contentType);
}

// Writes a PDF with the given number of pages, opens it and returns a new model that the caller
// owns. Ownership of the document itself goes to `keep`; without that it would be destroyed on
// return and every PDF case would look like the one whose document is gone.
DocumentViewModel *pdfModel(const QString &dir, std::shared_ptr<void> &keep, const QString &name, int pages)
{
    auto document = test::readDocument(test::writeTextPDF(dir + u'/' + name, pages));
    std::shared_ptr<VeskloreDocument> held(document.release());
    // A shared_ptr<void> still remembers the original deleter, so the document is destroyed
    // properly through it.
    keep = held;
    // A model of its own over the document, as the document makes them.
    return new DocumentViewModel(held.get());
}

// PDF titles keep the extension, while Markdown and web titles drop only the last one:
// "report.final.md" gives "report.final", not "report". "Untitled" stands for a missing document,
// so a media item whose title is empty must stay empty and not fall back to it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ContentKindTest,
    testing::Values(
        KindCase{"pdfKeepsItsExtension",
                 [](const QString &dir, std::shared_ptr<void> &keep) {
                     return pdfModel(dir, keep, QStringLiteral("report.final.pdf"), 3);
                 },
                 QStringLiteral("report.final.pdf"), 3, true, ContentType::pdf},
        KindCase{"pdfWhoseDocumentIsGone",
                 [](const QString &dir, std::shared_ptr<void> &keep) {
                     DocumentViewModel *model = pdfModel(dir, keep, QStringLiteral("gone.pdf"), 2);
                     // This is the last reference, since the one inside pdfModel ended with that
                     // call. The model then reports no pages and no document, yet its content type
                     // stays pdf.
                     keep.reset(); // the document object goes; the model holds it weakly
                     return model;
                 },
                 QStringLiteral("Untitled"), 0, false, ContentType::pdf},
        KindCase{"markdownLosesItsExtension",
                 [](const QString &dir, std::shared_ptr<void> &) {
                     writeBytes(dir + QStringLiteral("/report.final.md"), "# Notes\n");
                     return new DocumentViewModel(std::make_shared<MarkdownDocument>(
                         QUrl::fromLocalFile(dir + QStringLiteral("/report.final.md"))));
                 },
                 QStringLiteral("report.final"), 1, true, ContentType::markdown},
        KindCase{"webPageLosesItsExtension",
                 [](const QString &dir, std::shared_ptr<void> &) {
                     writeBytes(dir + QStringLiteral("/saved.page.html"), "<p>hi</p>");
                     return new DocumentViewModel(std::make_shared<HTMLDocument>(
                         QUrl::fromLocalFile(dir + QStringLiteral("/saved.page.html")), std::nullopt));
                 },
                 QStringLiteral("saved.page"), 1, true, ContentType::html},
        KindCase{"emptyMediaTitleStaysEmpty",
                 [](const QString &dir, std::shared_ptr<void> &) {
                     // A null QString turns into no bytes, so the metadata holds "title":"" and
                     // the key is present but empty.
                     return new DocumentViewModel(
                         std::make_shared<MediaDocument>(QUrl::fromLocalFile(mediaFolder(dir, QString()))));
                 },
                 QString(), 1, true, ContentType::link},
        KindCase{"mediaTitle",
                 [](const QString &dir, std::shared_ptr<void> &) {
                     return new DocumentViewModel(std::make_shared<MediaDocument>(
                         QUrl::fromLocalFile(mediaFolder(dir, QStringLiteral("A talk")))));
                 },
                 QStringLiteral("A talk"), 1, true, ContentType::link},
        KindCase{"audioHasNoContent",
                 [](const QString &, std::shared_ptr<void> &) { return new DocumentViewModel(ContentType::audio); },
                 QStringLiteral("Untitled"), 1, false, ContentType::audio}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers two ways to reach a page count of zero with a document present. Page 0 is then out of
// range too, so going to it must neither move the index nor add to the history.
TEST_F(DocumentModelTest, ALockedOrPagelessPdfHasNoPages)
{
    pdf::test::TestPDF locked;
    locked.pages.push_back(pdf::test::textPage({QStringLiteral("secret")}));
    // The user password is what locks the file on opening; readDocument is given none here.
    locked.userPassword = QStringLiteral("pw");
    locked.ownerPassword = QStringLiteral("owner");
    pdf::test::writePDF(path("locked.pdf"), locked);
    auto document = test::readDocument(path("locked.pdf"));
    // Fatal on purpose: were the file not locked, the zero page count below would prove nothing.
    ASSERT_TRUE(document->pdfDocument()->isLocked());
    DocumentViewModel *model = document->documentViewModel();
    EXPECT_EQ(model->pageCount(), 0);
    EXPECT_TRUE(model->hasDocument());
    model->viewer()->goToPage(0);
    EXPECT_EQ(model->state()->currentPageIndex(), 0);
    EXPECT_TRUE(model->viewer()->pageHistory().isEmpty());

    // A newly created document has no pages, so writing it straight out gives a readable PDF with
    // nothing to show.
    pdf::PDFDocument::create()->write(path("empty.pdf"));
    auto pageless = test::readDocument(path("empty.pdf"));
    EXPECT_EQ(pageless->documentViewModel()->pageCount(), 0);
    pageless->documentViewModel()->viewer()->goToPage(0);
    EXPECT_TRUE(pageless->documentViewModel()->viewer()->pageHistory().isEmpty());
}

TEST_F(DocumentModelTest, EachKindStartsWithItsSidebarWhateverTheSettings)
{
    // Stored as false so that the Markdown tab's visible sidebar, checked below, cannot have come
    // from the setting.
    Preferences::shared().setValue(prefkeys::showSidebar, false);
    writeBytes(path("n.md"), "x");
    writeBytes(path("p.html"), "x");
    DocumentViewModel markdown(std::make_shared<MarkdownDocument>(QUrl::fromLocalFile(path("n.md"))));
    DocumentViewModel web(std::make_shared<HTMLDocument>(QUrl::fromLocalFile(path("p.html")), std::nullopt));
    DocumentViewModel media(std::make_shared<MediaDocument>(QUrl::fromLocalFile(mediaFolder(m_dir.path(), "m"))));
    EXPECT_TRUE(markdown.state()->isSidebarVisible());
    EXPECT_FALSE(web.state()->isSidebarVisible());
    EXPECT_FALSE(media.state()->isSidebarVisible());
    EXPECT_EQ(markdown.state()->zoomLevel(), 1.0);

    // A default-built state, with no model or document around it, pins the starting values; the
    // right panel's mode is optional and starts empty.
    const DocumentState fresh;
    EXPECT_EQ(fresh.currentPageIndex(), 0);
    EXPECT_EQ(fresh.zoomLevel(), 1.0);
    EXPECT_EQ(fresh.displayMode(), PDFDisplayMode::singlePageContinuous);
    EXPECT_EQ(fresh.sidebarMode(), SidebarMode::thumbnails);
    EXPECT_TRUE(fresh.isSidebarVisible());
    EXPECT_FALSE(fresh.rightPanelMode());
    EXPECT_EQ(fresh.editorMode(), EditorMode::viewer);
}

// --- The PDF tab's view settings ----------------------------------------------------------

struct SettingsCase
{
    const char *name;
    // An invalid QVariant, written {} in the table, leaves the key unset, which differs from
    // storing a zero or an empty value.
    QVariant zoom, displayMode, showSidebar, sidebarMode; // invalid: nothing stored
    double expectedZoom;
    PDFDisplayMode expectedMode;
    bool expectedSidebar;
    SidebarMode expectedSidebarMode;
};

class PDFViewSettingsTest : public test::ViewerFixture, public testing::WithParamInterface<SettingsCase> {};

// Each case stores up to four settings, opens a one-page PDF and reads the state of its tab. A bad
// value must fall back to the default of its own setting only.
TEST_P(PDFViewSettingsTest, ANewPdfTabReadsTheSettingsAndMendsTheOnesThatWouldBreakTheView)
{
    const SettingsCase &c = GetParam();
    // The pairs hold references to the keys and to the case's own members, so nothing is copied;
    // both outlive the loop.
    const std::pair<const QString &, const QVariant &> stored[] = {{prefkeys::defaultZoomLevel, c.zoom},
                                                                   {prefkeys::displayMode, c.displayMode},
                                                                   {prefkeys::showSidebar, c.showSidebar},
                                                                   {prefkeys::sidebarMode, c.sidebarMode}};
    for (const auto &[key, value] : stored)
        if (value.isValid())
            Preferences::shared().setValue(key, value);
    // The document is opened after the settings are stored, because a tab takes them up when it
    // starts.
    auto document = test::readDocument(test::writeTextPDF(path("p.pdf"), 1));
    const DocumentState *state = document->documentViewModel()->state();
    EXPECT_DOUBLE_EQ(state->zoomLevel(), c.expectedZoom);
    EXPECT_EQ(state->displayMode(), c.expectedMode);
    EXPECT_EQ(state->isSidebarVisible(), c.expectedSidebar);
    EXPECT_EQ(state->sidebarMode(), c.expectedSidebarMode);
}

constexpr auto kTwoUpContinuous = PDFDisplayMode::twoUpContinuous;
constexpr auto kContinuous = PDFDisplayMode::singlePageContinuous;

// Display modes are stored as integers: 0 is singlePage and 3 is twoUpContinuous, while 7 and -1
// name no mode and give the continuous default. A bad zoom is replaced, not clamped: 25.0 becomes
// 1.0, not the largest allowed, whereas 0.1 is still kept. The sidebar flag's wrong type is a list
// because QVariant::toBool gives false for one, so the expected true can come only from the
// default.
INSTANTIATE_TEST_SUITE_P(
    Settings, PDFViewSettingsTest,
    testing::Values(
        SettingsCase{"nothingStored", {}, {}, {}, {}, 1.0, kContinuous, true, SidebarMode::thumbnails},
        SettingsCase{"storedValues", 2.5, 3, false, QStringLiteral("search"), 2.5, kTwoUpContinuous, false,
                     SidebarMode::search},
        SettingsCase{"smallestZoom", 0.1, 0, {}, {}, 0.1, PDFDisplayMode::singlePage, true, SidebarMode::thumbnails},
        SettingsCase{"displayModePastTheLast", {}, 7, {}, {}, 1.0, kContinuous, true, SidebarMode::thumbnails},
        SettingsCase{"negativeDisplayMode", {}, -1, {}, {}, 1.0, kContinuous, true, SidebarMode::thumbnails},
        SettingsCase{"displayModeOfTheWrongType", {}, QStringLiteral("two-up"), {}, {}, 1.0, kContinuous, true,
                     SidebarMode::thumbnails},
        SettingsCase{"zeroZoom", 0.0, {}, {}, {}, 1.0, kContinuous, true, SidebarMode::thumbnails},
        SettingsCase{"zoomPastTheLargest", 25.0, {}, {}, {}, 1.0, kContinuous, true, SidebarMode::thumbnails},
        SettingsCase{"endlessZoom", std::numeric_limits<double>::infinity(), {}, {}, {}, 1.0, kContinuous, true,
                     SidebarMode::thumbnails},
        SettingsCase{"zoomOfTheWrongType", QStringLiteral("big"), {}, {}, {}, 1.0, kContinuous, true,
                     SidebarMode::thumbnails},
        SettingsCase{"sidebarModeNamingNone", {}, {}, {}, QStringLiteral("bookmarks"), 1.0, kContinuous, true,
                     SidebarMode::thumbnails},
        SettingsCase{"sidebarFlagOfTheWrongType", {}, {}, QStringList{"yes"}, {}, 1.0, kContinuous, true,
                     SidebarMode::thumbnails}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Sub-models --------------------------------------------------------------------------------

TEST_F(DocumentModelTest, SubModelsAreMadeOnceOwnedByTheTabAndKept)
{
    auto document = test::readDocument(test::writeTextPDF(path("p.pdf"), 2));
    DocumentViewModel *model = document->documentViewModel();
    // The spy must exist before the first read of a sub-model, since reading is what fills a slot
    // and sends the signal.
    QSignalSpy changed(model, &DocumentViewModel::changed);
    // The getters return different types, so each is wrapped as a QObject pointer to let one loop
    // compare identities.
    const std::function<QObject *()> readers[] = {
        [&] { return static_cast<QObject *>(model->viewer()); },
        [&] { return static_cast<QObject *>(model->annotation()); },
        [&] { return static_cast<QObject *>(model->quizCards()); },
        [&] { return static_cast<QObject *>(model->chat()); },
        [&] { return static_cast<QObject *>(model->security()); },
    };
    for (const auto &read : readers) {
        QObject *first = read();
        // Stops here on null, because two null reads would also compare equal below.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(read(), first) << "a second read returns the same model";
    }
    EXPECT_NE(model->notes(), nullptr);
    EXPECT_NE(model->voice(), nullptr);
    EXPECT_NE(model->translation(), nullptr);
    EXPECT_NE(model->accessibility(), nullptr);
    // Five slots filled in the loop plus the four just above make nine. The loop read its five
    // twice, so a getter that notified on each read would push the count to fourteen.
    EXPECT_EQ(changed.count(), 9) << "each slot notifies once, when it is filled";
    // Being a QObject child of the tab's model means the sub-model is deleted with it; parentModel
    // and parentDocument are the sub-models' own links back and are checked separately.
    EXPECT_EQ(model->viewer()->parent(), model);
    EXPECT_EQ(model->chat()->parent(), model);
    EXPECT_EQ(model->viewer()->parentModel(), model);
    EXPECT_EQ(model->chat()->parentDocument(), model);
    EXPECT_EQ(model->security()->settings(), SecuritySettings{}) << "no passwords, everything allowed";

    // The chat of a tab outside the library: no folder, no item, no service.
    EXPECT_FALSE(model->chat()->storageFolder());
    EXPECT_FALSE(model->chat()->itemId());
    EXPECT_FALSE(model->chat()->sessionService());
    EXPECT_FALSE(model->quizCards()->storageKey());
}

TEST_F(DocumentModelTest, WithoutMakersTheOtherAreasSubModelsAreAbsent)
{
    // The makers are shared by the whole process, so a copy is taken here and put back below;
    // otherwise later tests would find no chat model. Only non-fatal checks stand in between, so a
    // failing one cannot skip the restore.
    const DocumentSubModelMakers installed = documentSubModelMakers();
    installDocumentSubModelMakers({});
    DocumentViewModel model(ContentType::pdf);
    EXPECT_EQ(model.chat(), nullptr);
    EXPECT_NE(model.viewer(), nullptr) << "the viewer's own models need no maker";
    installDocumentSubModelMakers(installed);
    // The same model is asked again, which shows that the earlier null was not remembered as the
    // answer.
    EXPECT_NE(model.chat(), nullptr) << "an empty slot is filled once a maker exists";
}

class LibraryTabModelTest : public test::ViewerFixture
{
protected:
    // The order of these members matters: the temporary home is set up before the catalog is
    // built, and the store is constructed from the catalog. Destruction runs the other way, so the
    // store goes first and the home last.
    test::TempHome m_home;
    CatalogDatabase m_catalog;
    LibraryStore m_store{m_catalog};
};

TEST_F(LibraryTabModelTest, TheChatOfALibraryItemHasItsFolderServiceAndItemId)
{
    // Declared outside the block because it is needed after the importer and the reference service
    // are gone.
    std::optional<LibraryItem> item;
    {
        const ReferenceService references(m_catalog.dbQueue());
        ImportService importer(m_store, references);
        item = importer.importFile(test::writeTextPDF(path("paper.pdf"), 1), std::nullopt);
    }
    ASSERT_TRUE(item);
    DocumentViewModel model(ContentType::pdf);
    // Set first and alone, so that the next check can tell a key without a store from a key that
    // resolves to an item.
    model.setItemStorageKey(item->storageKey);
    EXPECT_FALSE(model.libraryItem()) << "no store yet: no item, although the key is set";
    model.setDatabase(&m_catalog);
    model.setLibraryStore(&m_store);
    ASSERT_TRUE(model.libraryItem());
    EXPECT_EQ(model.libraryItem()->id, item->id);

    // Read for the first time only now, after the key, database and store are set, because a
    // sub-model is made on first read and then kept.
    ChatViewModel *chat = model.chat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->storageFolder(), CatalogDatabase::storageDirectory(item->storageKey));
    ASSERT_TRUE(chat->sessionService());
    // Compares addresses: the service must use this very catalog and not open another.
    EXPECT_EQ(chat->sessionService()->database, &m_catalog);
    EXPECT_EQ(chat->itemId(), CatalogDatabase::uuidText(item->id)) << "the item's UUID, not its storage key";
    EXPECT_EQ(model.quizCards()->storageKey(), item->storageKey);
    EXPECT_TRUE(model.quizCards()->cardService());
}

// --- Notification only on change ---------------------------------------------------------------

struct ChangeCase
{
    const char *name;
    // Must write a value that differs from the model's starting one, and the same value on each
    // call; otherwise the count would be zero or two.
    std::function<void(DocumentViewModel &)> write; // written twice
};

class ChangeOnlyTest : public test::ViewerFixture, public testing::WithParamInterface<ChangeCase> {};

// One count checks both halves: zero would mean that the first write went unnoticed, two that the
// repeated write notified again.
TEST_P(ChangeOnlyTest, TheSameValueTwiceNotifiesOnce)
{
    DocumentViewModel model(ContentType::pdf);
    QSignalSpy changed(&model, &DocumentViewModel::changed);
    GetParam().write(model);
    GetParam().write(model);
    EXPECT_EQ(changed.count(), 1);
}

// The first four cases write to the model and the other five to its state, yet the spy listens to
// the model alone. Those five therefore also check that a change in the state reaches the model's
// own signal.
INSTANTIATE_TEST_SUITE_P(
    Setters, ChangeOnlyTest,
    testing::Values(
        ChangeCase{"itemStorageKey", [](DocumentViewModel &m) { m.setItemStorageKey(QStringLiteral("ABCD1234")); }},
        ChangeCase{"attachmentId", [](DocumentViewModel &m) { m.setAttachmentId(QStringLiteral("A-1")); }},
        ChangeCase{"liveURL", [](DocumentViewModel &m) { m.setLiveURL(QUrl(QStringLiteral("https://e.org"))); }},
        ChangeCase{"markdownContent", [](DocumentViewModel &m) { m.setMarkdownContent(QStringLiteral("# h")); }},
        ChangeCase{"sidebarMode", [](DocumentViewModel &m) { m.state()->setSidebarMode(SidebarMode::outline); }},
        ChangeCase{"zoom", [](DocumentViewModel &m) { m.state()->setZoomLevel(2.0); }},
        ChangeCase{"rightPanel",
                   [](DocumentViewModel &m) { m.state()->setRightPanelMode(RightPanelMode::notes); }},
        ChangeCase{"errorMessage",
                   [](DocumentViewModel &m) { m.state()->setErrorMessage(QStringLiteral("failed")); }},
        ChangeCase{"presentationSavedState",
                   [](DocumentViewModel &m) {
                       // A new object is built on each write, so the second one counts as
                       // unchanged only if the saved states are compared by value.
                       m.state()->setPresentationSavedState(PresentationSavedState{false, RightPanelMode::aiChat});
                   }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
