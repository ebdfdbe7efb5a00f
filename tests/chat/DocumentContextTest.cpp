// The context snapshot and the document context from live objects: page
// text per content type (web pages with and without their Markdown copy,
// Markdown cut at 4000 characters, media transcripts, descriptions, audio,
// PDF pages whole), the library item's fields (tags, collections, reference
// metadata, notes) over a real catalogue, and the snapshot's 50-item cut of
// a collection of 120.
#include "ChatTestSupport.h"

#include "chat/LLMContextProvider.h"
#include "documents/HTMLDocument.h"
#include "documents/MarkdownDocument.h"
#include "documents/MediaDocument.h"
#include "library/fulltext/HTMLPlainText.h"
#include "library/catalog/SystemIds.h"
#include "platform/core/Text.h"
#include "platform/pdf/TestPDFBuilder.h"
#include "viewer/DocumentViewModel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::chat_test::document_context_test {

using Snapshot = ChatContextSnapshot;
using namespace systemids;

// Creates the parent folders first, since QFile does not. A failed ASSERT leaves only this
// function: the test is marked as failed, but the caller carries on. The file is flushed and
// closed when it goes out of scope.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// n characters of two code points each, so a cut by code units would show.
QString combining(qsizetype n) { return QStringLiteral("e\u0301").repeated(n); }

// One row of the parameter table. The builder is a function, not a finished model, so that files
// are written when the test runs and not while the table is being put together.
struct PageTextCase
{
    // Serves as the test's name suffix and as its folder name, so it must be unique in the table
    // and hold only characters that googletest accepts in a name.
    const char *name;
    // Builds the tab's model in the folder; the model is owned by the caller.
    std::function<std::unique_ptr<DocumentViewModel>(const QString &folder)> make;
    QString expected;
};

// An absent value writes no file, while an empty byte array writes an empty one. The cases depend
// on this difference: an empty copy exists on disk but must still give way to the HTML.
std::unique_ptr<DocumentViewModel> webPage(const QString &folder, const std::optional<QByteArray> &contentMd,
                                           const std::optional<QByteArray> &html)
{
    if (contentMd)
        write(folder + QStringLiteral("/content.md"), *contentMd);
    if (html)
        write(folder + QStringLiteral("/page.html"), *html);
    auto document = std::make_shared<HTMLDocument>(QUrl::fromLocalFile(folder + QStringLiteral("/page.html")), std::nullopt);
    return std::make_unique<DocumentViewModel>(document);
}

// The folder itself is the document. The cases fix the order of the sources as transcript, then
// Markdown copy, then description. Here an existing but empty transcript wins and gives empty
// text, unlike the empty copy of a web page.
std::unique_ptr<DocumentViewModel> media(const QString &folder, const std::optional<QByteArray> &transcript,
                                         const std::optional<QByteArray> &contentMd, const QString &description)
{
    QJsonObject metadata{{QStringLiteral("title"), QStringLiteral("Lecture")},
                         {QStringLiteral("author"), QString()},
                         {QStringLiteral("sourceURL"), QStringLiteral("https://example.org/lecture")}};
    // Without a description the key is left out altogether, not stored as an empty string.
    if (!description.isEmpty())
        metadata.insert(QStringLiteral("description"), description);
    write(folder + QStringLiteral("/metadata.json"), QJsonDocument(metadata).toJson());
    if (transcript)
        write(folder + QStringLiteral("/transcript.txt"), *transcript);
    if (contentMd)
        write(folder + QStringLiteral("/content.md"), *contentMd);
    // Built last, when all files are in place, so it makes no difference whether the document
    // reads them now or later.
    return std::make_unique<DocumentViewModel>(std::make_shared<MediaDocument>(QUrl::fromLocalFile(folder)));
}

std::vector<PageTextCase> pageTextCases()
{
    // Style, script, an entity and stray spaces are there to make the plain text differ from the
    // markup. The expected value comes from plainTextFromHTML, so the case checks that this
    // conversion is used, not how it works.
    const QByteArray html("<html><head><style>p{}</style><script>var x;</script></head>"
                          "<body><h1> Title </h1><p>Body &amp; more</p></body></html>");
    // Builders that need the HTML capture it by value, because the local variable is gone by the
    // time they run. The cut counts visible characters: 4500 combining pairs are 9000 code units,
    // and 4000 whole pairs must remain, where a cut at 4000 code units would leave 2000. The media
    // description is just as long but is expected uncut.
    return {
        {"WebPageFromItsMarkdownCopy",
         [=](const QString &f) { return webPage(f, QByteArray("# Copy\ntext"), html); }, QStringLiteral("# Copy\ntext")},
        {"WebPageEmptyCopyFallsBackToTheHtmlText",
         [=](const QString &f) { return webPage(f, QByteArray(), html); }, plainTextFromHTML(html)},
        {"WebPageCopyCutAt4000",
         [=](const QString &f) { return webPage(f, combining(4500).toUtf8(), html); }, combining(4000)},
        {"WebPageWithoutCopyWhoseHtmlIsGoneIsEmpty",
         [=](const QString &f) {
             // The page exists while the model is built and is gone when its text is asked for.
             // The empty result shows that the text is read at that later moment and that a failed
             // read gives no text instead of an error.
             std::unique_ptr<DocumentViewModel> model = webPage(f, std::nullopt, html);
             QFile::remove(f + QStringLiteral("/page.html"));
             return model;
         },
         QString()},
        {"MarkdownOf4001CharactersIsCut",
         [](const QString &f) {
             // The leading emoji is three code points held together by a joiner and counts as one
             // character. With 4000 pairs after it the text has 4001, so the cut keeps the emoji
             // and 3999 pairs and drops one.
             write(f + QStringLiteral("/n.md"), (QStringLiteral("\U0001F469\u200D\U0001F52C") + combining(4000)).toUtf8());
             return std::make_unique<DocumentViewModel>(
                 std::make_shared<MarkdownDocument>(QUrl::fromLocalFile(f + QStringLiteral("/n.md"))));
         },
         QStringLiteral("\U0001F469\u200D\U0001F52C") + combining(3999)},
        {"MediaTranscriptFirst",
         [](const QString &f) { return media(f, QByteArray("spoken words"), QByteArray("md"), QStringLiteral("d")); },
         QStringLiteral("spoken words")},
        {"MediaEmptyTranscriptStaysEmpty",
         [](const QString &f) { return media(f, QByteArray(), QByteArray("md"), QStringLiteral("d")); }, QString()},
        {"MediaMarkdownCopyWithoutTranscript",
         [](const QString &f) { return media(f, std::nullopt, QByteArray("copy"), QStringLiteral("d")); },
         QStringLiteral("copy")},
        {"MediaLongDescriptionWhole",
         [](const QString &f) { return media(f, std::nullopt, std::nullopt, combining(4500)); }, combining(4500)},
        {"MediaWithNothingIsEmpty",
         [](const QString &f) { return media(f, std::nullopt, std::nullopt, QString()); }, QString()},
        {"AudioIsEmpty", [](const QString &) { return std::make_unique<DocumentViewModel>(ContentType::audio); },
         QString()},
    };
}

class PageTextTest : public ChatFixture, public testing::WithParamInterface<PageTextCase> {};

TEST_P(PageTextTest, PageTextByContentType)
{
    // A folder for each case keeps the files of one from being picked up by another.
    const QString folder = path(QString::fromUtf8(GetParam().name));
    std::unique_ptr<DocumentViewModel> model = GetParam().make(folder);
    const Snapshot::DocumentContext context = LLMContextProvider().buildDocumentContext(*model);
    // Compared as UTF-8 strings, which googletest prints as text when they differ.
    EXPECT_EQ(context.currentPageText.toStdString(), GetParam().expected.toStdString());
    // Outside the library: the tab's own title stands in, nothing else is known.
    EXPECT_EQ(context.title, context.fileName);
    EXPECT_TRUE(context.filePath.isEmpty());
    EXPECT_TRUE(context.author.isEmpty());
    // These are optionals, so an empty value in place of an absent one would fail. That holds for
    // the media cases too, although their metadata.json names a source URL.
    EXPECT_FALSE(context.citeKey || context.sourceURL || context.referenceType || context.year);
    EXPECT_TRUE(context.tags.isEmpty() && context.collectionNames.isEmpty() && context.notes.isEmpty());
}

// The generator puts the case's name in place of an index, as in
// Kinds/PageTextTest.PageTextByContentType/AudioIsEmpty.
INSTANTIATE_TEST_SUITE_P(Kinds, PageTextTest, testing::ValuesIn(pageTextCases()),
                         [](const testing::TestParamInfo<PageTextCase> &info) { return std::string(info.param.name); });

// The helpers insert rows by SQL, past the store. A test that uses them has to call
// invalidateCaches on the store before reading through it, or the store may answer from what it
// loaded earlier.
class LibraryDocumentContextTest : public ChatFixture
{
protected:
    void exec(const QString &sql, const QVariantList &args)
    {
        m_catalog.dbQueue().write([&](db::Database &db) { db.execute(sql, args); });
    }
    // Returns the new option's id as text, ready to be passed to addValue. The property must
    // already exist.
    QString addOption(const QUuid &propertyId, const QString &name)
    {
        const QString id = CatalogDatabase::newIdText();
        exec(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) VALUES (?, ?, ?, 'FF0000', 0)"),
             {id, CatalogDatabase::uuidText(propertyId), name});
        return id;
    }
    // Fills exactly one of the two value columns and binds null to the other: the option if one is
    // given, otherwise the free text.
    void addValue(const QUuid &itemId, const QString &propertyId, const std::optional<QString> &optionId)
    {
        exec(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id, text_value) VALUES (?, ?, ?, ?, ?)"),
             {CatalogDatabase::newIdText(), CatalogDatabase::uuidText(itemId), propertyId,
              optionId ? QVariant(*optionId) : QVariant(), optionId ? QVariant() : QVariant(QStringLiteral("free"))});
    }
    // The one time goes into both date columns, so it also decides the note's place in a list
    // ordered by last change. Only the row is made, no note file.
    QString addNote(const QUuid &itemId, const QString &title, const QString &createdAt)
    {
        const QString id = CatalogDatabase::newIdText();
        exec(QStringLiteral("INSERT INTO notes (id, user_id, item_id, title, created_at, updated_at) VALUES (?, 'local', ?, ?, ?, ?)"),
             {id, CatalogDatabase::uuidText(itemId), title, createdAt, createdAt});
        return id;
    }
};

TEST_F(LibraryDocumentContextTest, ItemFieldsTagsCollectionsReferenceAndNotes)
{
    const LibraryItem item = importPDF(QStringLiteral("paper.pdf"), 3, QStringLiteral("smith&2020"));
    const QString tags = CatalogDatabase::uuidText(tagsPropertyId);
    // Tags with an option, Status with an option, Tags without one, and a
    // property named "tags" in lower case: only the first counts.
    addValue(item.id, tags, addOption(tagsPropertyId, QStringLiteral("ml")));
    addValue(item.id, CatalogDatabase::uuidText(statusPropertyId), CatalogDatabase::uuidText(readingOptionId));
    addValue(item.id, tags, std::nullopt);
    // Has an id of its own, so its option "x" would appear among the tags only if properties were
    // matched by name without regard to case.
    const QUuid lowerTags = QUuid::createUuid();
    exec(QStringLiteral("INSERT INTO properties (id, name, type, icon, position, is_system) VALUES (?, 'tags', 'multi_select', 'tag', 9, 0)"),
         {CatalogDatabase::uuidText(lowerTags)});
    addValue(item.id, CatalogDatabase::uuidText(lowerTags), addOption(lowerTags, QStringLiteral("x")));
    const QString collection = CatalogDatabase::newIdText();
    // The markup characters in the name must reach the context as they are, without escaping.
    exec(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, created_at, updated_at) "
                        "VALUES (?, 'local', 'Reading & <Notes>', 'folder', 0, 0, 0, ?, ?)"),
         {collection, CatalogDatabase::nowText(), CatalogDatabase::nowText()});
    exec(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
         {CatalogDatabase::uuidText(item.id), collection, CatalogDatabase::nowText()});
    // The year is the first number of the nested date parts, 2021 from [[2021,5]], and the journal
    // comes from container-title. There is no issue key, so that field has to stay absent while
    // volume and pages are filled.
    exec(QStringLiteral("INSERT INTO citations (item_id, csl_json, created_at, updated_at) VALUES (?, ?, ?, ?)"),
         {CatalogDatabase::uuidText(item.id),
          QStringLiteral(R"({"id":"x","type":"article-journal","DOI":"10.1/abc","container-title":"J. Tests",)"
                         R"("volume":"4","page":"1-9","abstract":"We test.","issued":{"date-parts":[[2021,5]]}})"),
          CatalogDatabase::nowText(), CatalogDatabase::nowText()});
    // The empty title is stored as such and is expected to read "New Note" in the context. The id
    // is kept because the note's path is built from it.
    const QString untitled = addNote(item.id, QString(), QStringLiteral("2026-01-01T00:00:00.000Z"));
    addNote(item.id, QStringLiteral("Heads \"&\" tails"), QStringLiteral("2026-01-02T00:00:00.000Z"));
    // The rows above were written behind the store's back, after the import had already used it.
    m_store.invalidateCaches();

    FakeAppState state(&m_store, &m_catalog);
    DocumentViewModel *model = state.openPDF(item);
    // The index counts from zero, so 1 selects the page whose text is "Page 2".
    model->state()->setCurrentPageIndex(1);
    model->state()->setSelectedText(QStringLiteral("chosen"));
    const Snapshot::DocumentContext context = LLMContextProvider().buildDocumentContext(*model);

    EXPECT_EQ(context.fileName, QStringLiteral("paper.pdf"));
    EXPECT_EQ(context.filePath, item.primaryFilePath().value_or(QString()));
    EXPECT_EQ(context.pageCount, 3);
    EXPECT_EQ(context.currentPageIndex, 1);
    // Trimmed, so white space that the text extraction leaves around the page's words does not
    // matter.
    EXPECT_EQ(context.currentPageText.trimmed(), QStringLiteral("Page 2"));
    EXPECT_EQ(context.selectedText, QStringLiteral("chosen"));
    EXPECT_EQ(context.citeKey, QStringLiteral("smith&2020"));
    EXPECT_EQ(context.tags, QStringList{QStringLiteral("ml")});
    EXPECT_EQ(context.collectionNames, QStringList{QStringLiteral("Reading & <Notes>")});
    EXPECT_EQ(context.referenceType, QStringLiteral("article-journal"));
    EXPECT_EQ(context.doi, QStringLiteral("10.1/abc"));
    EXPECT_EQ(context.journal, QStringLiteral("J. Tests"));
    EXPECT_EQ(context.year, 2021);
    EXPECT_EQ(context.volume, QStringLiteral("4"));
    EXPECT_EQ(context.issue, std::nullopt);
    EXPECT_EQ(context.pages, QStringLiteral("1-9"));
    EXPECT_EQ(context.abstract, QStringLiteral("We test."));
    // Stops the test here on a wrong size, as the lines below index into the list.
    ASSERT_EQ(context.notes.size(), 2);
    // The notes' list order: the latest change first.
    EXPECT_EQ(context.notes[0].title, QStringLiteral("Heads \"&\" tails"));
    EXPECT_EQ(context.notes[1].title, QStringLiteral("New Note"));
    // The path is the data folder, then notes, then the id in upper case. It is given although no
    // such file was written.
    EXPECT_EQ(context.notes[1].path, m_home.dataFolder() + QStringLiteral("/notes/") + untitled.toUpper() + QStringLiteral(".md"));
}

TEST_F(LibraryDocumentContextTest, PdfPageIndexPastTheEndGivesNoTextButKeepsTheNumbers)
{
    const LibraryItem item = importPDF(QStringLiteral("short.pdf"), 2);
    FakeAppState state(&m_store, &m_catalog);
    DocumentViewModel *model = state.openPDF(item);
    // The state keeps the index as set, without clamping it to the two pages. The context must
    // report 7 unchanged and give no text, not that of the nearest page.
    model->state()->setCurrentPageIndex(7);
    const Snapshot::DocumentContext context = LLMContextProvider().buildDocumentContext(*model);
    EXPECT_TRUE(context.currentPageText.isEmpty());
    EXPECT_EQ(context.currentPageIndex, 7);
    EXPECT_EQ(context.pageCount, 2);
}

TEST_F(LibraryDocumentContextTest, PdfPageOfTenThousandCharactersIsWholeInTheContext)
{
    pdf::test::TestPDF file;
    pdf::test::TestPage page;
    // A hundred lines of a hundred letters make 10000 characters. The lines start at height 780
    // and go down by 7.5, so the last sits at 37.5 and still lies on the page.
    for (int line = 0; line < 100; ++line)
        page.texts.push_back({QPointF(20, 780 - line * 7.5), QString(100, QChar(u'a' + line % 26)), 5});
    file.pages.push_back(page);
    pdf::test::writePDF(path(QStringLiteral("long.pdf")), file);
    VeskloreDocument document;
    document.readFromFile(path(QStringLiteral("long.pdf")));
    const Snapshot::DocumentContext context = LLMContextProvider().buildDocumentContext(*document.documentViewModel());
    // A lower bound, because the extracted text may hold line breaks on top of the letters.
    EXPECT_GE(text::graphemeCount(context.currentPageText), 10000);
    const QString block = LLMContextProvider::documentBlock(context);
    // The 25 is the length of the opening marker with its line break, so start points at the first
    // character of the text. The block numbers pages from 1, while the context's index starts at
    // 0.
    const qsizetype start = block.indexOf(QStringLiteral("<current-page index=\"1\">\n")) + 25;
    const qsizetype end = block.indexOf(QStringLiteral("\n  </current-page>"));
    // The context holds the whole page and the cut to 4000 characters happens only when the block
    // is written. The page has just the letters a to z, so escaping cannot alter the comparison.
    EXPECT_EQ(block.mid(start, end - start), text::leftGraphemes(context.currentPageText, 4000));
}

TEST_F(LibraryDocumentContextTest, SnapshotCutsACollectionOf120To50KeepingItsCount)
{
    const QString collection = CatalogDatabase::newIdText();
    exec(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, created_at, updated_at) "
                        "VALUES (?, 'local', 'Big', 'folder', 0, 0, 0, ?, ?)"),
         {collection, CatalogDatabase::nowText(), CatalogDatabase::nowText()});
    // Authors and cite keys alternate at different steps so that all combinations occur: item 6
    // has an empty author and a null key, item 7 has "Author" and "key7". The zero-padded titles
    // sort as text in the same order as by number.
    for (int i = 0; i < 120; ++i) {
        const QString id = CatalogDatabase::newIdText();
        exec(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, cite_key, created_at, updated_at) "
                            "VALUES (?, 'local', ?, ?, ?, ?, ?, ?)"),
             {id, QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')),
              i % 2 ? QStringLiteral("Author") : QString(), i % 3 ? QVariant(QStringLiteral("key%1").arg(i)) : QVariant(),
              CatalogDatabase::nowText(), CatalogDatabase::nowText()});
        exec(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
             {id, collection, CatalogDatabase::nowText()});
    }
    m_store.invalidateCaches();
    // The snapshot's active collection follows from this selection, which is made after the caches
    // are dropped so that the new rows are seen.
    m_store.setSelectedCollectionId(QUuid::fromString(collection));
    FakeAppState state(&m_store, &m_catalog);
    const Snapshot snapshot = LLMContextProvider().buildSnapshot(nullptr, &state);

    // The list as the library shows it is the reference: the snapshot must hold its first 50
    // entries in the same order, not just some 50 of the 120.
    const QList<LibraryItem> shown = m_store.filteredItems();
    ASSERT_EQ(shown.size(), 120);
    EXPECT_EQ(snapshot.activeCollectionName, QStringLiteral("Big"));
    // The count is that of the whole collection, so a reader of the snapshot can tell that the
    // entries were cut.
    EXPECT_EQ(snapshot.activeCollectionItemCount, 120);
    ASSERT_EQ(snapshot.activeCollectionItems.size(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(snapshot.activeCollectionItems[i].title, shown[i].title);
        EXPECT_EQ(snapshot.activeCollectionItems[i].author, shown[i].author);
        EXPECT_EQ(snapshot.activeCollectionItems[i].citeKey, shown[i].citeKey); // absent, not empty
    }
    // No model was passed and no tab was opened in this state, so the document and both tab fields
    // stay empty.
    EXPECT_FALSE(snapshot.document);
    EXPECT_TRUE(snapshot.openTabTitles.isEmpty());
    EXPECT_FALSE(snapshot.activeTabTitle);
}

TEST_F(LibraryDocumentContextTest, SnapshotWithoutApplicationStateStillDescribesTheDocument)
{
    const LibraryItem item = importPDF(QStringLiteral("alone.pdf"), 1);
    FakeAppState state(&m_store, &m_catalog);
    DocumentViewModel *model = state.openPDF(item);
    // Without the application state there is nothing to take the collection and tabs from, so
    // those fields stay empty. The document's part comes from the model alone.
    const Snapshot snapshot = LLMContextProvider().buildSnapshot(model, nullptr);
    EXPECT_FALSE(snapshot.activeCollectionName || snapshot.activeCollectionItemCount || snapshot.activeTabTitle);
    EXPECT_TRUE(snapshot.activeCollectionItems.isEmpty() && snapshot.openTabTitles.isEmpty());
    ASSERT_TRUE(snapshot.document);
    EXPECT_EQ(snapshot.document->fileName, QStringLiteral("alone.pdf"));
    // With the library in front, every tab is listed and none is active.
    state.setActive(std::nullopt);
    // The tab opened above is still in the state and only its active mark is gone, so its title is
    // listed although no model is passed.
    const Snapshot library = LLMContextProvider().buildSnapshot(nullptr, &state);
    EXPECT_EQ(library.openTabTitles, QStringList{QStringLiteral("alone.pdf")});
    EXPECT_FALSE(library.activeTabTitle);
}

} // namespace vesk::chat_test::document_context_test
