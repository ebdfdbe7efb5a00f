/*
 * Drives ImportService against a temporary home folder with a real catalogue, checking what each
 * import leaves in the database, in storage and in the log. A test writes its input into an inbox
 * folder, calls an import method and gets an item back as soon as the copy and its rows are in.
 * Covers, reference records and index text follow in the background, so tests that look at those
 * first wait until the service reports the item's id. Log lines are caught by a process-wide
 * message handler for as long as the fixture object lives. Outside parties are replaced by local
 * ones: a replay server for CrossRef, a scripted snapshotter for HTML covers and small shell
 * scripts for the PDF converter.
 */
#include "import/ImportService.h"
#include "import/LibraryCoverService.h"

#include "../library/store/CatalogueHold.h"
#include "../library/store/StoreTestSupport.h"
#include "../platform/pdf/TestPDFBuilder.h"

#include "citations/ReferenceService.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/model/CiteKeys.h"
#include "library/model/LibraryItem.h"
#include "platform/db/FaultInjector.h"
#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"

#include "support/ReplayServer.h"
#include "support/TempHome.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <mutex>
#include "support/QtWaits.h"

namespace import_service_test_suite {

using namespace vesk;
using namespace vesk::test;
using vesk::pdf::test::TestPDF;
using vesk::pdf::test::TestPage;
using vesk::pdf::test::TestText;

// "error: ..." / "info: ..." lines of the import and fts categories; hands
// every message on to the handler it replaced.
class ImportLogCapture final
{
public:
    // Takes over Qt's single message handler until destruction. The static pointer holds one
    // capture, so two must not be alive at the same time.
    ImportLogCapture()
    {
        // Set before the handler is installed, so the first message that reaches handle() already
        // finds its capture.
        s_current = this;
        m_previous = qInstallMessageHandler(&ImportLogCapture::handle);
    }
    ~ImportLogCapture()
    {
        // The reverse of the constructor: the old handler is put back before the pointer is
        // cleared.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    [[nodiscard]] QStringList lines() const
    {
        // Messages may be logged from pool threads while the test reads, so both sides take the
        // mutex and the caller gets a copy of the list.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Read once into a local, so that the null check and the uses below see the same pointer.
        ImportLogCapture *self = s_current;
        if (!self)
            return;
        // A message logged without a category can carry a null pointer here, which becomes an
        // empty array and matches neither suffix.
        const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
        // Matching on the suffix leaves the prefix of the category name free.
        if (category.endsWith(".import") || category.endsWith(".fts")) {
            std::lock_guard lock(self->m_mutex);
            // Whatever is not an info message gets the "error: " prefix, warnings and debug output
            // included. A test expecting an empty list therefore also fails on those.
            self->m_lines << (type == QtInfoMsg ? QStringLiteral("info: ") : QStringLiteral("error: ")) + message;
        }
        // The lock has been released by now, so the earlier handler may log or take its time
        // without holding up lines().
        if (self->m_previous)
            self->m_previous(type, context, message);
    }
    // Qt takes a plain function pointer with no user data, so the handler can reach the object
    // only through a static.
    static inline ImportLogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Builds a PDF whose pages all carry the same text. An unset title and an empty one reach the
// builder as different values, which lets a test tell a document without the attribute from one
// whose attribute is blank.
QByteArray pdfWithText(const QString &text, std::optional<QString> title = {}, std::optional<QString> author = {},
                       std::optional<QString> creator = {}, int pages = 1)
{
    TestPDF spec;
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(TestPage{.texts = {TestText{QPointF(72, 700), text}}});
    spec.title = std::move(title);
    spec.author = std::move(author);
    spec.creator = std::move(creator);
    return vesk::pdf::test::buildPDF(spec);
}

// Shared ground for the import tests. The service starts with no index, no cover service and no
// converter set by the fixture; a test that needs one attaches it before importing.
class ImportServiceTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the catalogue and the store are used by the two
        // lines that follow.
        StoreFixture::SetUp();
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
        service = std::make_unique<ImportService>(store(), *references);
        // Registered before a test can import anything, so no completion goes unrecorded.
        service->onBackgroundDone = [this](const QString &itemId) { backgroundDone << itemId; };
        QDir().mkpath(inbox());
    }
    void TearDown() override
    {
        // The service holds the store and the references, and its callback writes into
        // backgroundDone. It has to go while all three still exist, so it is released here and not
        // left to member destruction, which would destroy backgroundDone first.
        service.reset();
        StoreFixture::TearDown();
    }

    [[nodiscard]] QString inbox() const { return home.path() + QStringLiteral("/inbox"); }
    // Writes an input file and returns its path. The name may hold a subfolder, as in
    // "a/paper.pdf", which the test creates beforehand.
    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = inbox() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    // Attaches a full-text index from here on. Until a test calls this, ftsDB and fts are null and
    // must not be used.
    void openIndex()
    {
        ftsDB = std::make_shared<FTSDatabase>();
        fts = std::make_shared<FTSIndexService>(ftsDB, catalog->dbQueue());
        service->setFtsIndexService(fts);
    }
    // Waits up to 20 seconds for the item's id to be reported. Ids are never removed from the set,
    // so a second wait for the same item passes at once and says nothing about work started since.
    void waitForBackground(const LibraryItem &item)
    {
        const QString id = CatalogDatabase::uuidText(item.id);
        QTRY_VERIFY_WITH_TIMEOUT(backgroundDone.contains(id), 20000);
    }
    // Reads one column of the item's attachment row. The column name is joined into the statement
    // because SQL cannot bind identifiers, so callers pass fixed names. A row that is not there
    // gives a null QVariant, which reads as "" or 0; an expected 0 does not prove that the row
    // exists.
    [[nodiscard]] QVariant attachmentColumn(const LibraryItem &item, const QString &column)
    {
        return scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM attachments WHERE item_id = ?"),
                      {CatalogDatabase::uuidText(item.id)})
            .value_or(QVariant());
    }
    [[nodiscard]] qint64 itemCount() { return count(QStringLiteral("SELECT COUNT(*) FROM items")); }
    // Entries of storage/: item folders and anything an import left there.
    [[nodiscard]] QStringList storageEntries() const
    {
        // Hidden entries are listed too, so a dot-named staging folder or lock file left behind
        // would show up. A storage folder that does not exist gives an empty list.
        return QDir(home.dataFolder() + QStringLiteral("/storage"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Declared first, so it starts catching before SetUp runs and is the last of these members to
    // be destroyed.
    ImportLogCapture importLog;
    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ImportService> service;
    std::shared_ptr<FTSDatabase> ftsDB;
    std::shared_ptr<FTSIndexService> fts;
    QSet<QString> backgroundDone;
};

// --- Kinds: dispatch, rows, titles ---------------------------------------------------

struct KindCase
{
    const char *name;
    QString fileName;
    // A function and not ready bytes, so that each input is built when its own test runs.
    std::function<QByteArray()> content;
    std::optional<QString> contentType; // none: not imported
    QString title;
    QString author;
    qint64 pageCount = 0;
    // HTML rows override this with "importedURL"; PDF and Markdown rows keep the default.
    QString linkMode = QStringLiteral("importedFile");
};

class ImportKindTest : public ImportServiceTest, public ::testing::WithParamInterface<KindCase>
{
};

// Sends every kind through importFile, which picks the route from the file name. The expected page
// count is 1 for HTML and Markdown and the real count for PDFs.
TEST_P(ImportKindTest, StoresTheRowsAndTheCopyOfEachKind)
{
    const KindCase &c = GetParam();
    const QByteArray bytes = c.content();
    const QString path = put(c.fileName, bytes);
    const std::optional<LibraryItem> item = service->importFile(path, std::nullopt);
    // A file of another kind is passed over in silence: no item, no row, no folder and no log
    // line. That differs from a file named .pdf that is no PDF, which is refused with an error
    // line.
    if (!c.contentType) {
        EXPECT_FALSE(item);
        EXPECT_EQ(itemCount(), 0);
        EXPECT_TRUE(storageEntries().isEmpty());
        EXPECT_TRUE(importLog.lines().isEmpty());
        return;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, c.title);
    EXPECT_EQ(item->author, c.author);
    EXPECT_EQ(attachmentColumn(*item, "content_type").toString(), *c.contentType);
    EXPECT_EQ(attachmentColumn(*item, "link_mode").toString(), c.linkMode);
    EXPECT_EQ(attachmentColumn(*item, "page_count").toLongLong(), c.pageCount);
    EXPECT_EQ(attachmentColumn(*item, "file_size").toLongLong(), bytes.size());
    EXPECT_EQ(attachmentColumn(*item, "file_name").toString(), c.fileName);
    // The copy is in place (no staging folder left) and the file handed in
    // is untouched.
    const Attachment *primary = item->primaryAttachment();
    // Both have to hold before the path is dereferenced below.
    ASSERT_TRUE(primary && primary->filePath());
    EXPECT_EQ(readFile(*primary->filePath()), bytes);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(storageEntries(), QStringList{item->storageKey});
}

// The titles show the rules per kind. A PDF's own title keeps its leading spaces, while an HTML
// title is trimmed and its tag matches in either case. In Markdown, "## Sub" is the wrong level
// and "#NoSpace" lacks the blank, so "   #\tMain Title \t" gives "Main Title"; a lone "#" is no
// heading. Without a title the base name is used, as "bare" for bare.html. The 1 MiB title checks
// that HTML titles are not cut.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImportKindTest,
    ::testing::Values(
        KindCase{"PdfWithAttributes", "Paper.PDF",
                 [] { return pdfWithText("Body", QStringLiteral("  Spaced Title"), QStringLiteral("Ada Lune")); },
                 QStringLiteral("pdf"), "  Spaced Title", "Ada Lune", 1},
        KindCase{"PdfWithEmptyTitleAndNoAuthor", "report.v2.pdf",
                 [] { return pdfWithText("Body", QString(), std::nullopt, std::nullopt, 3); },
                 QStringLiteral("pdf"), "Body", "", 3},
        KindCase{"HtmlTitleTrimmed", "page.html",
                 [] { return QByteArray("<html><head><title>\n   A Page  \n</title></head></html>"); },
                 QStringLiteral("html"), "A Page", "", 1, QStringLiteral("importedURL")},
        KindCase{"HtmlTitleInCapitals", "upper.htm",
                 [] { return QByteArray("<HTML><TITLE>Shouted</TITLE><title lang=en>Attr</title></HTML>"); },
                 QStringLiteral("html"), "Shouted", "", 1, QStringLiteral("importedURL")},
        KindCase{"HtmlTitleWithAttributes", "lang.html",
                 [] { return QByteArray("<html><title lang=\"en\">With Language</title></html>"); },
                 QStringLiteral("html"), "With Language", "", 1, QStringLiteral("importedURL")},
        KindCase{"HtmlManyTitlesTakesTheFirst", "many.html",
                 [] {
                     QByteArray page("<html>");
                     // Fifty titles on one line: a greedy match would run from the first tag to
                     // the last closing one, where "T0" is expected.
                     for (int i = 0; i < 50; ++i)
                         page += "<title>T" + QByteArray::number(i) + "</title>";
                     return page;
                 },
                 QStringLiteral("html"), "T0", "", 1, QStringLiteral("importedURL")},
        KindCase{"HtmlWithoutTitle", "bare.html", [] { return QByteArray("<html><body>x</body></html>"); },
                 QStringLiteral("html"), "bare", "", 1, QStringLiteral("importedURL")},
        KindCase{"HtmlHugeTitleLine", "long.html",
                 [] { return "<title>" + QByteArray(1 << 20, 'x') + "</title>"; }, QStringLiteral("html"),
                 QString(1 << 20, QLatin1Char('x')), "", 1, QStringLiteral("importedURL")},
        KindCase{"MarkdownFirstLevelOneHeading", "notes.md",
                 [] { return QByteArray("## Sub\n#NoSpace\n   #\tMain Title \t\n# Later\n"); },
                 QStringLiteral("markdown"), "Main Title", "", 1},
        KindCase{"MarkdownWithoutHeading", "plain.markdown", [] { return QByteArray("#\njust text\n"); },
                 QStringLiteral("markdown"), "plain", "", 1},
        KindCase{"NameWithLineBreak", "two\nlines.md", [] { return QByteArray("text"); },
                 QStringLiteral("markdown"), "two\nlines", "", 1},
        KindCase{"TextFileNotImported", "readme.txt", [] { return QByteArray("text"); }, std::nullopt, ""},
        KindCase{"NoExtensionNotImported", "README", [] { return QByteArray("text"); }, std::nullopt, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Titles from what the first page shows -------------------------------------------

struct PageTitleCase
{
    const char *name;
    // Unset and empty are separate cases; both must lead to the title being read from the page.
    std::optional<QString> titleAttribute;
    std::vector<TestText> texts;
    QString title;
};

class ImportPageTitleTest : public ImportServiceTest, public ::testing::WithParamInterface<PageTitleCase>
{
};

// The input is named paper.pdf in every case, which is why the attributes "paper" and "paper.dvi"
// count as no title of the work's own.
TEST_P(ImportPageTitleTest, AWorkWithoutATitleOfItsOwnTakesItsLargestLine)
{
    const PageTitleCase &c = GetParam();
    TestPDF spec;
    spec.title = c.titleAttribute;
    spec.pages.push_back(TestPage{.texts = c.texts});
    // Size 40 is larger than anything on the first pages used here, so this line would win if the
    // search went beyond page one.
    spec.pages.push_back(TestPage{.texts = {TestText{QPointF(72, 700), "A Larger Second Page Line", 40}}});
    const std::optional<LibraryItem> item = service->importPDF(put(QStringLiteral("paper.pdf"), vesk::pdf::test::buildPDF(spec)));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, c.title);
    waitForBackground(*item);
}

// The largest text is "12345" at size 30, which has no letters and must be passed over. The two
// lines at size 22 come next; they follow each other and are joined with a space into one title.
const std::vector<TestText> kTitlePage = {
    TestText{QPointF(72, 740), "Journal of Examples, vol. 3", 9},
    TestText{QPointF(72, 690), "Rivers That Run Quiet", 22},
    TestText{QPointF(72, 664), "and the Stones Beneath Them", 22},
    TestText{QPointF(72, 620), "Ada Lune and Ben Roe", 12},
    TestText{QPointF(72, 580), "Abstract. We measure rivers.", 10},
    TestText{QPointF(72, 100), "12345", 30},
};

// Blank, file-derived and word-processor titles give way to the page, while "On Rivers" stays.
// When the page offers no text, or only digits, the base name "paper" remains. In the last case
// 400 letters at size 1 fit on one line of the page, and the title is cut to the first 300.
INSTANTIATE_TEST_SUITE_P(
    Pages, ImportPageTitleTest,
    ::testing::Values(
        PageTitleCase{"NoTitleAttribute", std::nullopt, kTitlePage, "Rivers That Run Quiet and the Stones Beneath Them"},
        PageTitleCase{"EmptyTitle", QString(), kTitlePage, "Rivers That Run Quiet and the Stones Beneath Them"},
        PageTitleCase{"TitleIsTheFileName", QStringLiteral("paper"), kTitlePage,
                      "Rivers That Run Quiet and the Stones Beneath Them"},
        PageTitleCase{"TitleIsTheTeXOutputName", QStringLiteral("paper.dvi"), kTitlePage,
                      "Rivers That Run Quiet and the Stones Beneath Them"},
        PageTitleCase{"WordProcessorName", QStringLiteral("Microsoft Word - draft3.docx"), kTitlePage,
                      "Rivers That Run Quiet and the Stones Beneath Them"},
        PageTitleCase{"OwnTitleKept", QStringLiteral("On Rivers"), kTitlePage, "On Rivers"},
        PageTitleCase{"PageWithoutText", QString(), {}, "paper"},
        PageTitleCase{"OnlyNumbers", QString(), {TestText{QPointF(72, 700), "42", 30}}, "paper"},
        PageTitleCase{"LongLineCut", QString(), {TestText{QPointF(10, 700), QString(400, QLatin1Char('W')), 1}},
                      QString(300, QLatin1Char('W'))}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Refusals: files named .pdf that are no PDF ---------------------------------------

struct RefusalCase
{
    const char *name;
    // Produces the bytes that are stored under the name paper.pdf.
    std::function<QByteArray()> content;
};

class ImportRefusalTest : public ImportServiceTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// A refusal must be complete: no item, no row in either table, nothing in storage, and the same
// sentence both in the result and in the log.
TEST_P(ImportRefusalTest, WritesNothingAndSaysWhy)
{
    const QString path = put(QStringLiteral("paper.pdf"), GetParam().content());
    const FileImportResult result = service->importFileReporting(path, std::nullopt);
    // No item and alreadyInLibrary false together set a refusal apart from a duplicate, which does
    // return an item.
    EXPECT_FALSE(result.item);
    EXPECT_FALSE(result.alreadyInLibrary);
    EXPECT_EQ(result.refusal, QStringLiteral("The file is not a valid PDF document."));
    EXPECT_EQ(itemCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), 0);
    EXPECT_TRUE(storageEntries().isEmpty()) << storageEntries().join(u' ').toStdString();
    // Checks that the line is present and not that it is alone, because reading broken bytes may
    // log further lines.
    EXPECT_TRUE(importLog.lines().contains(
        QStringLiteral("error: Refused paper.pdf: The file is not a valid PDF document.")))
        << importLog.lines().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(path)) << "the file handed in stays";
}

// The inputs range from no bytes at all to a correct header followed by rubbish, so neither the
// name nor the header is enough. ZeroPages is built by the same builder as the good files and is
// refused because it has nothing to show.
INSTANTIATE_TEST_SUITE_P(
    NotPDFs, ImportRefusalTest,
    ::testing::Values(
        RefusalCase{"RandomBytes",
                    [] {
                        QByteArray bytes(8192, '\0');
                        // A fixed start value gives the same bytes on every run, so a failure can
                        // be repeated. It must not be zero, because shifting and xoring zero
                        // yields zero for ever.
                        quint32 x = 2463534242u;
                        for (char &c : bytes) {
                            x ^= x << 13;
                            x ^= x >> 17;
                            x ^= x << 5;
                            // Keeps the low eight bits of each 32-bit step.
                            c = char(x);
                        }
                        return bytes;
                    }},
        RefusalCase{"Text", [] { return QByteArray("Notes for the talk.\nNothing here is a PDF.\n"); }},
        RefusalCase{"Empty", [] { return QByteArray(); }},
        RefusalCase{"CutShort", [] { return pdfWithText("Body").left(300); }},
        RefusalCase{"ZeroPages", [] { return vesk::pdf::test::buildPDF(TestPDF{}); }},
        RefusalCase{"HtmlNamedPdf", [] { return QByteArray("<!DOCTYPE html><html><title>T</title></html>"); }},
        RefusalCase{"HeaderThenGarbage", [] { return QByteArray("%PDF-1.7\n") + QByteArray(4000, 'z'); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A file that needs a password is still a PDF. No password is handed to the import, yet the item
// is made and no refusal is given.
TEST_F(ImportServiceTest, APasswordProtectedPDFIsNotRefused)
{
    TestPDF spec;
    spec.pages.push_back(TestPage{.texts = {TestText{QPointF(72, 700), QStringLiteral("Secret")}}});
    spec.userPassword = QStringLiteral("pw");
    spec.ownerPassword = QStringLiteral("owner");
    const FileImportResult result =
        service->importFileReporting(put(QStringLiteral("locked.pdf"), vesk::pdf::test::buildPDF(spec)), std::nullopt);
    ASSERT_TRUE(result.item);
    EXPECT_FALSE(result.refusal);
    // The background work must also finish for a document whose pages are locked.
    waitForBackground(*result.item);
}

// The second report carries the first item together with the flag. A duplicate is not a refusal,
// so a caller can tell the three outcomes apart.
TEST_F(ImportServiceTest, TheSameFileAgainIsReportedAsAlreadyInTheLibrary)
{
    const QString path = put(QStringLiteral("paper.pdf"), pdfWithText("Body"));
    const FileImportResult first = service->importFileReporting(path, std::nullopt);
    ASSERT_TRUE(first.item);
    EXPECT_FALSE(first.alreadyInLibrary);
    waitForBackground(*first.item);
    const FileImportResult again = service->importFileReporting(path, std::nullopt);
    ASSERT_TRUE(again.item);
    EXPECT_EQ(again.item->id, first.item->id);
    EXPECT_TRUE(again.alreadyInLibrary);
    EXPECT_FALSE(again.refusal);
    EXPECT_EQ(itemCount(), 1);
}

// --- Identity --------------------------------------------------------------------------

TEST_F(ImportServiceTest, TheSameFileTwiceGivesTheFirstItem)
{
    const QString path = put("paper.pdf", pdfWithText("Same"));
    const std::optional<LibraryItem> first = service->importPDF(path);
    ASSERT_TRUE(first);
    // Imported again without waiting, so the duplicate must be recognised even if the first item's
    // background work is still running.
    const std::optional<LibraryItem> second = service->importPDF(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(itemCount(), 1);
    // One folder: the second import has left no copy of its own.
    EXPECT_EQ(storageEntries().size(), 1);
}

TEST_F(ImportServiceTest, SameFirst64KiBButDifferentFilesAreTwoItems)
{
    // A comment line fills the first 64 KiB; MuPDF finds the objects after it.
    const QByteArray pdf = pdfWithText("Body");
    const qsizetype firstLine = pdf.indexOf('\n') + 1;
    // The comment line takes 65,538 bytes after the header line, so both files agree well past
    // their first 65,536 bytes and differ only in the trailing comment. A check that compared just
    // the beginnings would take them for one.
    const QByteArray head = pdf.left(firstLine) + "%" + QByteArray(65536, 'h') + "\n";
    const QByteArray body = pdf.mid(firstLine);
    const std::optional<LibraryItem> first = service->importPDF(put("v1.pdf", head + body + "%version one\n"));
    const std::optional<LibraryItem> second = service->importPDF(put("v2.pdf", head + body + "%version two\n"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    // The second item must hold its own bytes and not a copy of the first version.
    EXPECT_EQ(readFile(*second->primaryAttachment()->filePath()), head + body + "%version two\n");
    EXPECT_EQ(itemCount(), 2);
}

TEST_F(ImportServiceTest, AnAnnotatedStoredCopyStillHoldsTheOriginal)
{
    // This path keeps the original bytes; the annotation below goes into the stored copy alone.
    const QString path = put("annotated.pdf", pdfWithText("Annotate me"));
    const std::optional<LibraryItem> first = service->importPDF(path);
    ASSERT_TRUE(first);
    // An annotation save appends an incremental section to the stored copy.
    const QString stored = *first->primaryAttachment()->filePath();
    {
        const auto document = pdf::PDFDocument::open(stored);
        pdf::PDFAnnotation note;
        note.type = QStringLiteral("Text");
        note.bounds = QRectF(72, 600, 20, 20);
        note.contents = QStringLiteral("a note");
        (void)document->page(0)->addAnnotation(note);
        document->write(stored);
    }
    // These two assertions establish the situation under test: the stored file begins with the
    // original and is longer. Had the save rewritten the file or added nothing, the check below
    // would prove something else.
    ASSERT_TRUE(readFile(stored).startsWith(readFile(path)));
    ASSERT_GT(readFile(stored).size(), readFile(path).size());

    const std::optional<LibraryItem> again = service->importPDF(path);
    ASSERT_TRUE(again);
    // A PDF is found when a stored copy begins with it, not just when both are equal. Markdown
    // follows a stricter rule, tested further down with a file that begins another.
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(itemCount(), 1);
}

struct SameNameCase
{
    const char *name;
    QString fileName;
};

class ImportSameNameTest : public ImportServiceTest, public ::testing::WithParamInterface<SameNameCase>
{
};

// The files share a name but lie in two folders, so neither overwrites the other in the inbox.
// Identity has to come from the content, for each of the three kinds.
TEST_P(ImportSameNameTest, SameNameWithOtherContentIsItsOwnItem)
{
    QDir().mkpath(inbox() + QStringLiteral("/a"));
    QDir().mkpath(inbox() + QStringLiteral("/b"));
    const QString name = GetParam().fileName;
    const bool isPDF = name.endsWith(QLatin1String(".pdf"));
    const QByteArray one = isPDF ? pdfWithText("First") : QByteArray("# First\n");
    const QByteArray two = isPDF ? pdfWithText("Second") : QByteArray("# Second\n");
    const std::optional<LibraryItem> first = service->importFile(put("a/" + name, one), std::nullopt);
    const std::optional<LibraryItem> second = service->importFile(put("b/" + name, two), std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(readFile(*second->primaryAttachment()->filePath()), two);
    EXPECT_EQ(itemCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImportSameNameTest,
                         ::testing::Values(SameNameCase{"Pdf", "paper.pdf"}, SameNameCase{"Markdown", "README.md"},
                                           SameNameCase{"Html", "index.html"}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Failures leave nothing -------------------------------------------------------------

TEST_F(ImportServiceTest, AFailedCopyLeavesNoFolderNoRowAndLogsItsLine)
{
    // A file where the storage folder belongs: no item folder can be made
    // (permissions would not stop a test run as root).
    const QString storage = home.dataFolder() + QStringLiteral("/storage");
    // The folder has to go first, since a file cannot be written where a folder stands.
    QDir(storage).removeRecursively();
    writeFile(storage, "not a folder");
    const std::optional<LibraryItem> item = service->importPDF(put("paper.pdf", pdfWithText("x")));
    EXPECT_FALSE(item);
    EXPECT_EQ(itemCount(), 0);
    // The file standing in the way is neither replaced nor removed by the failed import.
    EXPECT_EQ(readFile(storage), "not a folder");
    // Exactly one line, so the failure is not reported a second time further up.
    ASSERT_EQ(importLog.lines().size(), 1);
    EXPECT_TRUE(importLog.lines().first().startsWith("error: Failed to copy PDF: ")) << importLog.lines().first().toStdString();
}

TEST_F(ImportServiceTest, AVanishedFileIsAFailureWithItsLine)
{
    EXPECT_FALSE(service->importMarkdown(inbox() + QStringLiteral("/gone.md")));
    // Compares the whole list, so any additional line would fail the test too.
    EXPECT_EQ(importLog.lines(), QStringList{"error: Failed to copy markdown file: no such file"});
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(ImportServiceTest, ARefusedInsertRemovesTheStagedCopy)
{
    // The catalogue refuses one statement after another: a refused read of
    // the duplicate check only skips the check, a refused insert leaves no
    // row and no folder behind.
    bool refused = false;
    // Each round lets a later statement fail until the import itself fails. Name and title change
    // with n, so no round meets the item of an earlier one as a duplicate.
    for (int n = 1; n <= 12 && !refused; ++n) {
        // Read afresh in each round, because every import that survives its fault adds an item and
        // a folder.
        const qint64 itemsBefore = itemCount();
        const QStringList entriesBefore = storageEntries();
        // Armed after the two reads above, which would otherwise use up the count.
        db::FaultInjector::failNthStatement(n, "library.sqlite");
        const std::optional<LibraryItem> item =
            service->importHTML(put(QStringLiteral("page%1.html").arg(n), QStringLiteral("<title>T%1</title>").arg(n).toUtf8()));
        // Cleared straight away, so the queries that check the outcome cannot be the ones refused.
        db::FaultInjector::clear();
        if (item) {
            // Its background statements would otherwise take the next
            // import's Nth.
            waitForBackground(*item);
            continue;
        }
        refused = true;
        EXPECT_EQ(itemCount(), itemsBefore) << n;
        // Gone (folder and lock) by the time the call returns, whatever the
        // worker still holds.
        EXPECT_EQ(storageEntries(), entriesBefore) << n;
    }
    // Without this the test would pass even if none of the twelve rounds reached the insert.
    EXPECT_TRUE(refused);
}

// --- The main thread while the catalogue is held ---------------------------------------

// Another commit (a batch of reference records on the catalogue's worker)
// holds the writer from the moment the copy is staged: the import's own
// commit waits for it off the main thread, whose timers keep running, and
// the item is there once the writer lets go.
TEST_F(ImportServiceTest, TheMainThreadAnswersWhileAnotherCommitHoldsTheCatalogue)
{
    // A main thread waiting in the import's commit serves no tick while
    // held (the wait for the copy ends as soon as the hold begins).
    test::CatalogueHold hold(catalog->dbQueue());
    // The hold begins at the staged step, when the copy exists and the commit is still to come.
    // The hook refers to a local, so the service must not reach this step again after the test has
    // ended.
    service->onStep = [&](ImportService::Step step, const QString &) {
        if (step == ImportService::Step::staged)
            hold.hold();
    };
    const std::optional<LibraryItem> item = service->importPDF(put(QStringLiteral("held.pdf"), pdfWithText("held")));
    hold.letGo();
    EXPECT_GE(hold.answersWhileHeld(), 20);
    ASSERT_TRUE(item);
    EXPECT_EQ(itemCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(*item->primaryFilePath()));
    waitForBackground(*item);
}

// --- Web-printed PDFs --------------------------------------------------------------------

struct WebSourceCase
{
    const char *name;
    std::optional<QString> creator;
    QString firstPage;
    // None means that no address may be reported.
    std::optional<QString> expected;
};

class WebSourceTest : public ::testing::TestWithParam<WebSourceCase>
{
};

// The detection is a static function of two texts, so this suite needs neither store nor fixture.
TEST_P(WebSourceTest, FindsTheAddressOfBrowserPrintedPDFs)
{
    const WebSourceCase &c = GetParam();
    const std::optional<QUrl> found = ImportService::detectWebSourceURL(c.creator, c.firstPage);
    // Compared first, so an address found where none is expected fails, and so does the opposite;
    // the texts are compared only when both exist.
    EXPECT_EQ(found.has_value(), c.expected.has_value());
    if (found && c.expected) {
        EXPECT_EQ(found->toString(), *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Creators, WebSourceTest,
    ::testing::Values(
        WebSourceCase{"HeadlessChromeKeepsTrailingStop", "HeadlessChrome", "See https://example.org/a. Next",
                      "https://example.org/a."},
        WebSourceCase{"CaseInsensitiveCreator", "mozilla/5.0 firefox", "at http://x.test/p?q=1\nmore",
                      "http://x.test/p?q=1"},
        WebSourceCase{"WordProcessorIgnored", "LibreOffice Writer", "https://example.org/a", std::nullopt},
        WebSourceCase{"NoCreator", std::nullopt, "https://example.org/a", std::nullopt},
        WebSourceCase{"NoAddressOnThePage", "Chrome", "no address here", std::nullopt},
        WebSourceCase{"UpperCaseSchemeNotMatched", "Chrome", "HTTPS://EXAMPLE.ORG", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImportServiceTest, APrintedWebPageStoresItsAddress)
{
    const std::optional<LibraryItem> item = service->importPDF(
        put("printed.pdf", pdfWithText("From https://example.org/article.", std::nullopt, std::nullopt,
                                       QStringLiteral("Mozilla/5.0 HeadlessChrome/120"))));
    ASSERT_TRUE(item);
    // The full stop that ends the sentence is stored as part of the address, as in the detection
    // cases above.
    EXPECT_EQ(attachmentColumn(*item, "source_url").toString(), "https://example.org/article.");
}

// --- Notes and reference records ------------------------------------------------------------

TEST_F(ImportServiceTest, NotesAreNewItemsWithTheirHeadingFile)
{
    // Creating a note is a coroutine, and waitFor keeps the event loop running until it is done.
    // The same title is used twice because notes are not checked for duplicates.
    const std::optional<LibraryItem> first = QCoro::waitFor(service->createStandaloneNote(QStringLiteral("Untitled Note")));
    const std::optional<LibraryItem> second =
        QCoro::waitFor(service->createStandaloneNote(QStringLiteral("Untitled Note")));
    ASSERT_TRUE(first && second);
    // Handed back with its record, as the store reads it.
    ASSERT_TRUE(first->referenceMetadata);
    EXPECT_EQ(first->referenceMetadata->cslItem.title(), QStringLiteral("Untitled Note"));
    EXPECT_NE(first->id, second->id);
    const QString file = *first->primaryAttachment()->filePath();
    EXPECT_EQ(QFileInfo(file).fileName(), "note.md");
    EXPECT_EQ(readFile(file), "# Untitled Note\n\n");
    EXPECT_NE(file, *second->primaryAttachment()->filePath());
    // The row says 0 although the file holds 17 bytes; the expected value is the stored one and
    // not the size on disk.
    EXPECT_EQ(attachmentColumn(*first, "file_size").toLongLong(), 0);
    const QString csl = scalar("SELECT csl_json FROM citations WHERE item_id = ?",
                               {CatalogDatabase::uuidText(first->id)})
                            ->toString();
    // A note's record has the type "manuscript", while an imported Markdown file gets "document".
    EXPECT_TRUE(csl.contains("\"manuscript\"")) << csl.toStdString();
    EXPECT_TRUE(csl.contains("\"Untitled Note\"")) << csl.toStdString();
}

TEST_F(ImportServiceTest, TheMainThreadAnswersWhileAnotherCommitHoldsTheCatalogueForANewNote)
{
    // Held before the call: a main thread waiting in the note's commit
    // serves no tick.
    test::CatalogueHold hold(catalog->dbQueue());
    // Unlike the import test above, which starts holding at the staged step, this hold covers the
    // whole creation of the note.
    hold.hold();
    const std::optional<LibraryItem> note = QCoro::waitFor(service->createStandaloneNote(QStringLiteral("Held")));
    hold.letGo();
    EXPECT_GE(hold.answersWhileHeld(), 20);
    ASSERT_TRUE(note);
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(readFile(*note->primaryAttachment()->filePath()), "# Held\n\n");
    EXPECT_EQ(store().item(note->id)->title, "Held");
}

TEST_F(ImportServiceTest, MarkdownGetsADocumentRecordAndHtmlWritesContentBeside)
{
    const std::optional<LibraryItem> md = service->importMarkdown(put("essay.md", "# Essay\n"));
    ASSERT_TRUE(md);
    waitForBackground(*md); // the record is saved off the main thread, before indexing
    const QString csl = scalar("SELECT csl_json FROM citations WHERE item_id = ?", {CatalogDatabase::uuidText(md->id)})
                            ->toString();
    EXPECT_TRUE(csl.contains("\"document\"")) << csl.toStdString();

    // The title passed here is empty but given, so it is taken as it is and the item's title is
    // "". Passing std::nullopt, as the blank page below does, leaves the title to the import.
    const std::optional<LibraryItem> page = service->importHTML(put("clip.html", "<p>x</p>"), QUrl("https://a.test/p"),
                                                                QString(), QStringLiteral("  Clipped *text*\n"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "");
    EXPECT_EQ(attachmentColumn(*page, "source_url").toString(), "https://a.test/p");
    const QString folder = QFileInfo(*page->primaryAttachment()->filePath()).absolutePath();
    // The text is written unchanged, with its leading blanks and final line break.
    EXPECT_EQ(readFile(folder + "/content.md"), "  Clipped *text*\n");

    // White space alone counts as no content, so no content.md is made.
    const std::optional<LibraryItem> blank =
        service->importHTML(put("blank.html", "<p>y</p>"), std::nullopt, std::nullopt, QStringLiteral(" \n\t"));
    ASSERT_TRUE(blank);
    EXPECT_FALSE(QFile::exists(QFileInfo(*blank->primaryAttachment()->filePath()).absolutePath() + "/content.md"));
}

// --- Text and index -----------------------------------------------------------------------

TEST_F(ImportServiceTest, ImportedTextIsIndexedOnceTheIndexIsOpen)
{
    // Before the index opens nothing is indexed.
    const std::optional<LibraryItem> early = service->importMarkdown(put("early.md", "# Early\nwords before"));
    ASSERT_TRUE(early);
    // The early item's background work must be over before the index opens, or its words could
    // still get in.
    waitForBackground(*early);

    openIndex();
    const std::optional<LibraryItem> pdfItem = service->importPDF(put("text.pdf", pdfWithText("quantum gravity", {}, {}, {}, 2)));
    const std::optional<LibraryItem> mdItem = service->importMarkdown(put("late.md", "# Late\nlattice words"));
    // An empty file is imported like any other; it has nothing to index, which is logged as
    // information and not as an error.
    const std::optional<LibraryItem> empty = service->importMarkdown(put("empty.md", ""));
    ASSERT_TRUE(pdfItem && mdItem && empty);
    waitForBackground(*pdfItem);
    waitForBackground(*mdItem);
    waitForBackground(*empty);

    // Opening the index does not go back over items imported before.
    EXPECT_EQ(ftsDB->chunkCount(CatalogDatabase::uuidText(early->id)), 0);
    EXPECT_GT(ftsDB->chunkCount(CatalogDatabase::uuidText(pdfItem->id)), 0);
    EXPECT_GT(ftsDB->chunkCount(CatalogDatabase::uuidText(mdItem->id)), 0);
    EXPECT_TRUE(importLog.lines().contains("info: No text to index for item " + CatalogDatabase::uuidText(empty->id)));

    // The background pass meeting an indexed item leaves one set of chunks.
    const QString id = CatalogDatabase::uuidText(mdItem->id);
    const int before = ftsDB->chunkCount(id);
    // Saves the same item's chunks once more by hand. The count must stay, so saving replaces an
    // item's chunks and does not add to them.
    fts->saveChunks(id, FTSIndexService::chunkTextFile(*mdItem->primaryAttachment()->filePath()));
    EXPECT_EQ(ftsDB->chunkCount(id), before);
}

// The short text is exactly the first line of the long one. For a PDF this would count as the same
// document with an appended section, but a Markdown file must match as a whole.
TEST_F(ImportServiceTest, AMarkdownFileThatBeginsAnotherIsNotThatFile)
{
    const std::optional<LibraryItem> longer = service->importMarkdown(put("long.md", "# Title\nand more text\n"));
    const std::optional<LibraryItem> shorter = service->importMarkdown(put("short.md", "# Title\n"));
    ASSERT_TRUE(longer && shorter);
    EXPECT_NE(shorter->id, longer->id);
}

// --- DOIs and reference metadata ------------------------------------------------------

struct DOICase
{
    const char *name;
    QString text;
    std::optional<QString> expected;
};

class FindDOITest : public ::testing::TestWithParam<DOICase>
{
};

// Calls the static search directly on a text; an expected std::nullopt means that nothing is
// found.
TEST_P(FindDOITest, FindsTheFirstDOIWithoutTrailingPunctuation)
{
    EXPECT_EQ(ImportService::findDOI(GetParam().text), GetParam().expected);
}

// Closing punctuation is removed from the end only: "10.5555/q\"." loses both the stop and the
// quote, while the brackets inside the SICI example stay and its last one goes. Prefixes of four
// and five digits are accepted; three digits are too few and ten too many. Of two DOIs the first
// is taken, and a line break ends one.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindDOITest,
    ::testing::Values(DOICase{"EndOfSentence", "See doi:10.1234/abc.def.", "10.1234/abc.def"},
                      DOICase{"InParentheses", "(10.12345/x-y)", "10.12345/x-y"},
                      DOICase{"OwnClosingParenthesisGoes", "10.1002/(SICI)1097-0258(199806)17:11<1234::AID>)",
                              "10.1002/(SICI)1097-0258(199806)17:11<1234::AID"},
                      DOICase{"QuoteAndStop", "\"10.5555/q\".", "10.5555/q"},
                      DOICase{"FirstOfTwo", "10.1111/first and 10.2222/second", "10.1111/first"},
                      DOICase{"StopsAtTheLineBreak", "10.1234/broken\nacross", "10.1234/broken"},
                      DOICase{"ThreeDigitPrefix", "10.123/short", std::nullopt},
                      DOICase{"TenDigitPrefixNotMatchedAsSuch", "10.1234567890/long", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks both sides of the limit: a DOI on page two is found, one on page four is not.
TEST_F(ImportServiceTest, ExtractDOIReadsTheFirstThreePagesOnly)
{
    TestPDF second;
    second.pages = {TestPage{.texts = {TestText{QPointF(72, 700), "No identifier here"}}},
                    TestPage{.texts = {TestText{QPointF(72, 700), "(doi 10.4321/page.two)"}}}};
    // The closing bracket after the DOI on the page is dropped here as well.
    EXPECT_EQ(ImportService::extractDOI(put("second.pdf", vesk::pdf::test::buildPDF(second))), "10.4321/page.two");

    TestPDF fourth;
    for (int i = 0; i < 3; ++i)
        fourth.pages.push_back(TestPage{.texts = {TestText{QPointF(72, 700), "Plain page"}}});
    fourth.pages.push_back(TestPage{.texts = {TestText{QPointF(72, 700), "10.4321/page.four"}}});
    EXPECT_FALSE(ImportService::extractDOI(put("fourth.pdf", vesk::pdf::test::buildPDF(fourth))));
    // A file that is no PDF gives no DOI, although its text has one and the call raises no error.
    EXPECT_FALSE(ImportService::extractDOI(put("html.pdf", "<html>10.4321/not.a.pdf</html>")));
}

// Points DOI lookups at a local replay server, so each test decides the answer and can count the
// requests.
class ImportMetadataTest : public ImportServiceTest
{
protected:
    void SetUp() override
    {
        // Creates the service whose settings are changed below.
        ImportServiceTest::SetUp();
        CrossRefSettings settings;
        settings.baseUrl = server.url(QStringLiteral("/"));
        service->setCrossRefSettings(settings);
    }
    // Returns the record's raw JSON, or an empty string when there is none, so the tests look for
    // quoted fragments. A check that a fragment is absent also passes without a record and needs a
    // positive check beside it.
    [[nodiscard]] QString cslOf(const LibraryItem &item)
    {
        return scalar("SELECT csl_json FROM citations WHERE item_id = ?", {CatalogDatabase::uuidText(item.id)})
            .value_or(QVariant())
            .toString();
    }
    static QByteArray crossRefWork()
    {
        QFile file(vesk::test::sourceDir() + "/tests/citations/fixtures/crossref/work-journal-article.json");
        // If the fixture file cannot be opened the failure is recorded here, and the empty bytes
        // then make the lookup tests fail as well.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    ReplayServer server;
};

TEST_F(ImportMetadataTest, AFoundDOIGivesTheCrossRefRecordAndTitle)
{
    // Queued before the import, because the lookup may start as soon as the item exists.
    server.enqueue(ReplayServer::Response::body(200, crossRefWork()));
    const std::optional<LibraryItem> item =
        service->importPDF(put("article.pdf", pdfWithText("Published as 10.1234/jh.2021.0042.", QStringLiteral("PDF title"))));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "PDF title"); // the record arrives later
    waitForBackground(*item);
    ASSERT_EQ(server.requestCount(), 1);
    // The full stop after the DOI in the page text does not reach the request, and the slash
    // inside the DOI is sent as it is.
    EXPECT_EQ(server.requests().first().target, QByteArray("/works/10.1234/jh.2021.0042"));
    EXPECT_EQ(store().item(item->id)->title, "The Structure of Quiet Rivers");
    EXPECT_TRUE(cslOf(*item).contains("article-journal"));
}

// The window's list, read before the import, shows the record once it is
// written: the record's commit names the item to the store, and the import
// says the item's own record is in.
TEST_F(ImportMetadataTest, TheListShownDuringTheImportGetsTheRecord)
{
    server.enqueue(ReplayServer::Response::body(200, crossRefWork()));
    // Shared with the callback, which stays installed in the service after this function's locals
    // are gone.
    auto ownSaves = std::make_shared<QStringList>();
    service->onReferenceSaved = [ownSaves](const QString &itemId) { *ownSaves << itemId; };
    (void)store().items();
    const std::optional<LibraryItem> item =
        service->importPDF(put("listed.pdf", pdfWithText("Published as 10.1234/jh.2021.0042.", QStringLiteral("PDF title"))));
    ASSERT_TRUE(item);
    waitForBackground(*item);
    // One entry: the record was saved for this item and reported a single time.
    EXPECT_EQ(*ownSaves, QStringList{CatalogDatabase::uuidText(item->id)});
    const QList<LibraryItem> listed = store().items();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().title, "The Structure of Quiet Rivers");
    ASSERT_TRUE(listed.front().referenceMetadata);
}

// The key made at insertion, from the PDF's texts, is made again from the
// record that arrives later: its first author, title words and year.
TEST_F(ImportMetadataTest, ALaterCrossRefRecordGivesTheItemTheRecordsKey)
{
    server.enqueue(ReplayServer::Response::body(200, crossRefWork()));
    const std::optional<LibraryItem> item = service->importPDF(
        put("template.pdf", pdfWithText("doi:10.1234/jh.2021.0042", QStringLiteral("A Template Demonstrating Quantum"),
                                        QStringLiteral("Lidia del Rio, Christian Gogolin and Marcus Huber"))));
    ASSERT_TRUE(item);
    // The key has the first person's family name in lower case and without its blank, then three
    // title words without the "A". There is no year, because the PDF gave none.
    EXPECT_EQ(item->citeKey, QStringLiteral("delrioTemplateDemonstratingQuantum")) << "the first person only";
    waitForBackground(*item);
    // From the record: "roe", then "The Structure of Quiet Rivers" without "The" and "of", then
    // 2021.
    EXPECT_EQ(store().item(item->id)->citeKey, QStringLiteral("roeStructureQuietRivers2021"));
}

// A key the user typed before the record arrived stays.
TEST_F(ImportMetadataTest, ATypedKeyOutlivesTheRecord)
{
    server.enqueue(ReplayServer::Response::body(200, crossRefWork()));
    const std::optional<LibraryItem> item =
        service->importPDF(put("typed.pdf", pdfWithText("no identifier", QStringLiteral("Typed"), QStringLiteral("Ada Lune"))));
    ASSERT_TRUE(item);
    waitForBackground(*item);
    // Removes the record saved by the import and sets a key by hand, so the save below meets an
    // item with a typed key and no record yet.
    catalog->dbQueue().write([&](db::Database &db) {
        db.execute("DELETE FROM citations WHERE item_id = ?", {CatalogDatabase::uuidText(item->id)});
        setCiteKey(db, QStringLiteral("myOwnKey"), CatalogDatabase::uuidText(item->id));
    });
    references->saveMetadata(ImportService::fallbackReferenceItem(QStringLiteral("Other Title"), QStringLiteral("Ben Roe"),
                                                                  std::nullopt),
                             CatalogDatabase::uuidText(item->id));
    // The statements above went to the database directly, so the store must drop what it has
    // cached before the key is read again.
    store().invalidateCaches();
    EXPECT_EQ(store().item(item->id)->citeKey, QStringLiteral("myOwnKey"));
}

// A lookup that finds nothing is logged, but the item still gets a record made from the PDF's own
// title and authors. The author text "Lune, A.; Sol, B." is split at the semicolon into two people
// and at the commas into family and given names.
TEST_F(ImportMetadataTest, AnUnknownDOILogsItsLineAndSavesTheFallback)
{
    server.enqueue(ReplayServer::Response::body(404, "Resource not found."));
    const std::optional<LibraryItem> item = service->importPDF(
        put("unknown.pdf", pdfWithText("doi 10.9999/unknown", QStringLiteral("Own Title"), QStringLiteral("Lune, A.; Sol, B."))));
    ASSERT_TRUE(item);
    waitForBackground(*item);
    EXPECT_TRUE(importLog.lines().contains("error: CrossRef lookup failed for DOI 10.9999/unknown: notFound"))
        << importLog.lines().join("\n").toStdString();
    const QString csl = cslOf(*item);
    EXPECT_TRUE(csl.contains("\"document\"")) << csl.toStdString();
    EXPECT_TRUE(csl.contains("\"Own Title\"")) << csl.toStdString();
    // One name per person.
    EXPECT_TRUE(csl.contains("{\"family\":\"Lune\",\"given\":\"A.\"},{\"family\":\"Sol\",\"given\":\"B.\"}"))
        << csl.toStdString();
}

TEST_F(ImportMetadataTest, NoDOIOnAPrintedPageGivesAWebpageRecord)
{
    const std::optional<LibraryItem> item = service->importPDF(put(
        "printed.pdf", pdfWithText("https://example.org/post", std::nullopt, std::nullopt, QStringLiteral("Chromium"))));
    ASSERT_TRUE(item);
    waitForBackground(*item);
    // Without a DOI nothing is asked of the server, so no answer is queued for this test.
    EXPECT_EQ(server.requestCount(), 0);
    const QString csl = cslOf(*item);
    EXPECT_TRUE(csl.contains("\"webpage\"")) << csl.toStdString();
    EXPECT_TRUE(csl.contains("https://example.org/post")) << csl.toStdString();
    // A PDF without an author leaves the field out altogether. The checks above have already shown
    // that a record exists.
    EXPECT_FALSE(csl.contains("\"author\"")) << csl.toStdString();
}

// --- Stored files' hashes are cached ---------------------------------------------------------

// Markdown text of about `size` bytes beginning with `heading`; sizes
// either side of the cached heads' lengths (256, 4,096 and 65,536 bytes).
QByteArray markdownOf(const QByteArray &heading, qsizetype size)
{
    QByteArray text = "# " + heading + "\n";
    for (int line = 0; text.size() < size; ++line)
        text += "Line " + QByteArray::number(line) + " of " + heading + "\n";
    return text;
}

class ImportChangedInPlaceTest : public ImportServiceTest, public ::testing::WithParamInterface<qsizetype>
{
};

// Follows a stored copy whose bytes change behind the store's back. The new content must lead to
// the item, the old content no longer.
TEST_P(ImportChangedInPlaceTest, AStoredFileChangedInPlaceIsHashedAgain)
{
    const QByteArray one = markdownOf("One", GetParam());
    // Differs from the heading on and is at least 40 bytes larger than asked for the first, so
    // both size and content change.
    const QByteArray two = markdownOf("Two, longer than before", GetParam() + 40);
    const QString path = put("cached.md", one);
    const std::optional<LibraryItem> first = service->importMarkdown(path);
    ASSERT_TRUE(first);
    // Another import first, so the stored copy's heads are read and cached.
    ASSERT_TRUE(service->importMarkdown(put("unrelated.md", markdownOf("Unrelated", GetParam()))));
    // Replace the stored copy's content outside the store: the cached
    // hash must not survive it.
    const QString stored = *first->primaryAttachment()->filePath();
    writeFile(stored, two);
    // The changed copy is found for its new content...
    const std::optional<LibraryItem> again = service->importMarkdown(put("other.md", two));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, first->id);
    // ...and no longer for its old one.
    const std::optional<LibraryItem> old = service->importMarkdown(path);
    ASSERT_TRUE(old);
    EXPECT_NE(old->id, first->id);
}

// One size below the shortest head, one between each pair of lengths and one above the longest, so
// files that end inside a head are covered too.
INSTANTIATE_TEST_SUITE_P(Sizes, ImportChangedInPlaceTest, ::testing::Values(20, 300, 5000, 70000),
                         [](const auto &info) { return "Bytes" + std::to_string(info.param); });

TEST_F(ImportServiceTest, AmongManyItemsOnlyTheFileThatHoldsTheImportIsFound)
{
    // Files sharing their first heads with the wanted one, and one sharing
    // nothing: the first that really holds it is found, in list order.
    const QByteArray shared = markdownOf("Shared start", 5000);
    std::vector<LibraryItem> items;
    for (int i = 0; i < 30; ++i) {
        // Numbers divisible by three, ten of the thirty, get a text of their own; the other twenty
        // share their start and differ in the tail. Number 17 is one of those twenty.
        const QByteArray text = i % 3 == 0 ? markdownOf("Paper " + QByteArray::number(i), 6000)
                                           : shared + "tail " + QByteArray::number(i) + "\n";
        const std::optional<LibraryItem> item =
            service->importMarkdown(put(QStringLiteral("paper-%1.md").arg(i), text));
        ASSERT_TRUE(item);
        items.push_back(*item);
    }
    const std::optional<LibraryItem> again =
        service->importMarkdown(put("again.md", shared + "tail 17\n"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, items[17].id);
    const std::optional<LibraryItem> fresh = service->importMarkdown(put("fresh.md", shared + "tail 99\n"));
    ASSERT_TRUE(fresh);
    // Thirty items and the fresh one. "tail 99" starts like twenty stored files but equals none,
    // and the repeated "tail 17" has added nothing.
    EXPECT_EQ(itemCount(), 31);
}

// --- The import queue -------------------------------------------------------------------------

TEST_F(ImportServiceTest, AnImportArrivingWhileAnotherWaitsQueuesBehindIt)
{
    // The second import arrives from an event handled while the first one
    // waits for its copy; it must see the first item, not copy the file again.
    const QString path = put("queued.pdf", pdfWithText("Queued paper"));
    std::optional<LibraryItem> nested;
    // Lets the nested import start once. Its own copy could report completion through the same
    // callback, which would otherwise import again from inside itself.
    bool arrived = false;
    service->onCopyProgress = [&](const QString &, qint64, qint64, bool finished) {
        if (finished && !arrived) {
            arrived = true;
            nested = service->importPDF(path);
        }
    };
    const std::optional<LibraryItem> outer = service->importPDF(path);
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(outer && nested);
    EXPECT_EQ(nested->id, outer->id);
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(storageEntries().size(), 1);
}

TEST_F(ImportServiceTest, QueuedImportsOfDifferentFilesKeepTheirOrder)
{
    const QString first = put("first.md", "# First\n");
    const QString second = put("second.md", "# Second\n");
    std::optional<LibraryItem> nested;
    service->onCopyProgress = [&](const QString &name, qint64, qint64, bool finished) {
        // The name keeps the second file's own report from starting a further import.
        if (finished && name == QLatin1String("first.md") && !nested)
            nested = service->importMarkdown(second);
    };
    const std::optional<LibraryItem> outer = service->importMarkdown(first);
    ASSERT_TRUE(outer && nested);
    EXPECT_EQ(outer->title, "First");
    EXPECT_EQ(nested->title, "Second");
    // Rows in arrival order: the outer import's item was inserted first.
    EXPECT_EQ(scalar("SELECT title FROM items ORDER BY rowid LIMIT 1")->toString(), "First");
}

TEST_F(ImportServiceTest, TheDuplicateCheckFollowsChangesMadeOutsideTheService)
{
    const QString path = put("kept.md", "# Kept\nbody\n");
    const std::optional<LibraryItem> first = service->importMarkdown(path);
    ASSERT_TRUE(first);
    // In the Bin, it no longer holds the file for an import.
    store().trashItems({*first});
    // The binned item still exists, but it no longer answers for the file, so the import makes a
    // new one.
    const std::optional<LibraryItem> second = service->importMarkdown(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);

    // An item another importer put in (straight through the store) is found.
    ImportService other(store(), *references);
    const std::optional<LibraryItem> elsewhere = other.importMarkdown(put("elsewhere.md", "# Elsewhere\n"));
    ASSERT_TRUE(elsewhere);
    const std::optional<LibraryItem> again = service->importMarkdown(put("again.md", "# Elsewhere\n"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, elsewhere->id);
}

TEST_F(ImportServiceTest, ACopyIsReportedFromItsStartToItsEnd)
{
    // Three mebibytes, so that the copy has some length to report on.
    const QByteArray bytes(3 << 20, 'm');
    const QString path = put("large.md", "# Large\n" + bytes);
    QList<std::tuple<QString, qint64, qint64, bool>> reports;
    service->onCopyProgress = [&](const QString &name, qint64 copied, qint64 total, bool finished) {
        reports.append({name, copied, total, finished});
    };
    ASSERT_TRUE(service->importMarkdown(path));
    // Reports may still be on their way when the import returns, so the test waits until the last
    // one says finished.
    QTRY_VERIFY(!reports.isEmpty() && std::get<3>(reports.last()));
    // The first report comes before any byte is copied and already names the full size, here 8
    // bytes of heading and 3,145,728 of text.
    EXPECT_EQ(reports.first(), std::make_tuple(QStringLiteral("large.md"), qint64(0), QFileInfo(path).size(), false));
    EXPECT_EQ(std::count_if(reports.cbegin(), reports.cend(), [](const auto &r) { return std::get<3>(r); }), 1);
}

// --- Covers ------------------------------------------------------------------------------------

struct CoverCase
{
    const char *name;
    QRectF mediaBox;
    bool isPDF = true;
    QSizeF points; // empty: no cover
};

class ImportCoverTest : public ImportServiceTest, public ::testing::WithParamInterface<CoverCase>
{
};

// The longer side of the page becomes 320 points and the other follows in proportion: 842 by 595
// gives 320 by about 226, and 612 by 792 gives about 247 by 320. A page of 100 by 100 is enlarged
// to 320 by 320.
TEST_P(ImportCoverTest, PDFCoversFitTheLongerSideInto320Points)
{
    const CoverCase &c = GetParam();
    service->setCoverService(std::make_shared<LibraryCoverService>(320));
    TestPDF spec;
    // The text sits near the lower left corner, so it also lies inside the page of 100 by 100.
    spec.pages.push_back(TestPage{.mediaBox = c.mediaBox, .texts = {TestText{QPointF(36, 36), "Cover page"}}});
    const QByteArray bytes = c.isPDF ? vesk::pdf::test::buildPDF(spec) : QByteArray("<html>not a pdf</html>");
    const std::optional<LibraryItem> item = service->importPDF(put(QStringLiteral("%1.pdf").arg(c.name), bytes));
    if (!c.isPDF) {
        EXPECT_FALSE(item) << "refused, so there is nothing to make a cover of";
        return;
    }
    ASSERT_TRUE(item);
    (void)store().items(); // a list read before the cover is written, to be refreshed
    waitForBackground(*item);
    const QString coverPath = QFileInfo(*item->primaryAttachment()->filePath()).absolutePath() + "/cover.webp";
    if (c.points.isEmpty()) {
        EXPECT_FALSE(QFile::exists(coverPath));
        EXPECT_TRUE(importLog.lines().filter("cover").isEmpty());
        return;
    }
    const QByteArray cover = readFile(coverPath);
    // These three bytes begin a JPEG. The file is called cover.webp all the same, so readers must
    // go by the content.
    ASSERT_TRUE(cover.startsWith("\xFF\xD8\xFF")) << "JPEG bytes whatever the name";
    const QImage image = LibraryCoverService::decodeCover(cover);
    ASSERT_FALSE(image.isNull());
    // The image may hold more than one pixel per point, so its pixel size is divided by the ratio
    // before it is compared.
    const QSizeF points = QSizeF(image.size()) / image.devicePixelRatio();
    // Whole pixels cannot meet every proportion exactly, hence the tolerance of one point.
    EXPECT_NEAR(points.width(), c.points.width(), 1.0);
    EXPECT_NEAR(points.height(), c.points.height(), 1.0);
    EXPECT_LE(std::max(points.width(), points.height()), 320.0);
    // The store sees it after its refresh.
    EXPECT_EQ(store().readCover(*store().item(item->id)), cover);
    // The list read before the cover was written must not be served again with the old state.
    const QList<LibraryItem> listed = store().items();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(store().readCover(listed.front()), cover);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ImportCoverTest,
    ::testing::Values(CoverCase{"Landscape", QRectF(0, 0, 842, 595), true, QSizeF(320, 595.0 * 320 / 842)},
                      CoverCase{"Portrait", QRectF(0, 0, 612, 792), true, QSizeF(612.0 * 320 / 792, 320)},
                      CoverCase{"Square", QRectF(0, 0, 100, 100), true, QSizeF(320, 320)},
                      CoverCase{"NotAPDF", QRectF(0, 0, 612, 792), false, QSizeF()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImportServiceTest, CoversAreDecodedByContentNotByName)
{
    // The PNG decodes although covers are written as JPEG, text gives a null image and not a
    // failure, and a picture encoded as a cover comes back at its own size.
    QImage png(40, 20, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    EXPECT_EQ(LibraryCoverService::decodeCover(bytes).size(), QSize(40, 20));
    EXPECT_TRUE(LibraryCoverService::decodeCover("not an image").isNull());
    const std::optional<QByteArray> jpeg = LibraryCoverService::encodeCover(png);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(LibraryCoverService::decodeCover(*jpeg).size(), QSize(40, 20));
}

// A snapshotter the test controls: records each request and answers it.
class ScriptedSnapshotter final : public HTMLSnapshotter
{
public:
    // Answers before it returns, with a blue picture of the requested size or with no picture and
    // a reason, depending on the flag.
    void snapshot(const QString &htmlPath, QSizeF viewport,
                  std::function<void(std::optional<QImage>, QString)> done) override
    {
        requests << htmlPath;
        lastViewport = viewport;
        if (answer) {
            QImage image(viewport.toSize(), QImage::Format_RGB32);
            image.fill(Qt::blue);
            done(image, QString());
        } else {
            done(std::nullopt, QStringLiteral("the page could not be drawn"));
        }
    }
    QStringList requests;
    QSizeF lastViewport;
    bool answer = true;
};

TEST_F(ImportServiceTest, HTMLCoversComeFromTheSnapshotReducedTo320By240)
{
    auto covers = std::make_shared<LibraryCoverService>(320);
    auto snapshotter = std::make_unique<ScriptedSnapshotter>();
    // Ownership moves to the cover service in the next line. This pointer stays good as long as
    // the service keeps the snapshotter, and "covers" lives to the end of the test.
    ScriptedSnapshotter *scripted = snapshotter.get();
    covers->setHTMLSnapshotter(std::move(snapshotter));
    service->setCoverService(covers);

    const std::optional<LibraryItem> page = service->importHTML(put("page.html", "<title>Page</title>"));
    ASSERT_TRUE(page);
    waitForBackground(*page);
    ASSERT_EQ(scripted->requests.size(), 1);
    EXPECT_EQ(scripted->requests.first(), *page->primaryAttachment()->filePath()); // the stored copy
    // The page is drawn at 1024 by 768 and then reduced by the same factor on both sides: 1024
    // becomes 320 and 768 becomes 240.
    EXPECT_EQ(scripted->lastViewport, QSizeF(1024, 768));
    const QString folder = QFileInfo(*page->primaryAttachment()->filePath()).absolutePath();
    const QImage cover = LibraryCoverService::decodeCover(readFile(folder + "/cover.webp"));
    EXPECT_EQ(QSizeF(cover.size()) / cover.devicePixelRatio(), QSizeF(320, 240));

    scripted->answer = false;
    const std::optional<LibraryItem> failed = service->importHTML(put("other.html", "<title>Other</title>"));
    ASSERT_TRUE(failed);
    // A page that cannot be drawn still completes its background work; it merely ends up without a
    // cover.
    waitForBackground(*failed);
    EXPECT_FALSE(QFile::exists(QFileInfo(*failed->primaryAttachment()->filePath()).absolutePath() + "/cover.webp"));
}

TEST_F(ImportServiceTest, AMissingPageResumesItsCallerOnceAndNeverInline)
{
    LibraryCoverService covers(320);
    auto snapshotter = std::make_unique<ScriptedSnapshotter>();
    ScriptedSnapshotter *scripted = snapshotter.get();
    covers.setHTMLSnapshotter(std::move(snapshotter));
    QObject context;
    int resumed = 0;
    // Starts with a value, so the later check shows that the callback really delivered nothing.
    std::optional<QByteArray> result = QByteArray("unset");
    covers.generateHTMLCover(inbox() + "/missing.html", &context, [&](std::optional<QByteArray> cover) {
        ++resumed;
        result = std::move(cover);
    });
    // No event has been handled since the call, so a count of 1 here would mean that the callback
    // ran inside it.
    EXPECT_EQ(resumed, 0); // not inside the call
    QTRY_COMPARE(resumed, 1);
    EXPECT_FALSE(result);
    // The file is found to be absent before the snapshotter is asked.
    EXPECT_TRUE(scripted->requests.isEmpty());
}

// --- Page metadata of HTML imports ----------------------------------------------------------

TEST_F(ImportServiceTest, HTMLImportsSaveTheirPagesMetaTagsBeforeIndexing)
{
    // Opened before the import, since the last check counts a chunk written by its background
    // work.
    openIndex();
    const QByteArray html = "<html><head><title>Rivers</title>"
                            "<meta property=\"og:site_name\" content=\"Field Notes\">"
                            "<meta name=\"author\" content=\"Ada Lune\">"
                            "<meta property=\"article:published_time\" content=\"2021-03-04T10:00:00Z\">"
                            "<meta name=\"description\" content=\"Quiet rivers of the north.\">"
                            "</head><body><p>Body words</p></body></html>";
    const std::optional<LibraryItem> page = service->importHTML(put("rivers.html", html), QUrl("https://notes.test/rivers"));
    ASSERT_TRUE(page);
    waitForBackground(*page);
    const QString csl = scalar("SELECT csl_json FROM citations WHERE item_id = ?", {CatalogDatabase::uuidText(page->id)})
                            ->toString();
    // The site name becomes the container title, and the published time is cut to its day with the
    // leading zeros gone: "2021-03-04T10:00:00Z" gives 2021, 3, 4.
    EXPECT_TRUE(csl.contains("\"webpage\"")) << csl.toStdString();
    EXPECT_TRUE(csl.contains("\"container-title\":\"Field Notes\"")) << csl.toStdString();
    EXPECT_TRUE(csl.contains("[[2021,3,4]]")) << csl.toStdString();
    EXPECT_TRUE(csl.contains("https://notes.test/rivers")) << csl.toStdString();
    // Saved before the index task read the abstract.
    const int abstracts = ftsDB->dbQueue().read([&](db::Database &db) {
        return int(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM chunks WHERE item_id = ? AND chunk_type = 'abstract'"),
                                  {CatalogDatabase::uuidText(page->id)})
                       .value_or(0)
                       .toLongLong());
    });
    EXPECT_EQ(abstracts, 1);
}

// --- PDF to Markdown through an outside program ---------------------------------------------

struct ConverterCase
{
    const char *name;
    // The body of a shell script; the "#!/bin/sh" line is added when it is written.
    std::optional<QByteArray> script; // none: the program is not installed
    std::optional<QByteArray> contentMd; // none: no content.md
    // Shows which text was indexed: "section" for the converted Markdown, "page" for the PDF's own
    // pages.
    QString chunkType;
};

class ImportConverterTest : public ImportServiceTest, public ::testing::WithParamInterface<ConverterCase>
{
};

TEST_P(ImportConverterTest, PDFsAreConvertedWhenTheProgramIsThereElseTheirPagesAreIndexed)
{
    const ConverterCase &c = GetParam();
    QString program;
    if (c.script) {
        program = home.path() + QStringLiteral("/bin/pdf-oxide");
        QDir().mkpath(home.path() + QStringLiteral("/bin"));
        writeFile(program, "#!/bin/sh\n" + *c.script);
        // The owner must be allowed to execute the script, or it could not be started.
        QFile(program).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QStringList asked;
    // The path is captured by value because the resolver runs on another thread. The list is
    // captured by reference and has to outlive that work, which the wait below ensures.
    service->resolveTool = [program, &asked](const QString &name) -> std::optional<QString> {
        asked << name; // off the main thread, but the test reads it after the wait
        return program.isEmpty() ? std::nullopt : std::optional<QString>(program);
    };
    openIndex();
    const std::optional<LibraryItem> item = service->importPDF(put("converted.pdf", pdfWithText("page words here")));
    ASSERT_TRUE(item);
    waitForBackground(*item);
    // The program is looked up once per import, whether or not it is installed.
    EXPECT_EQ(asked, QStringList{"pdf-oxide"});
    const QString folder = QFileInfo(*item->primaryAttachment()->filePath()).absolutePath();
    if (c.contentMd)
        EXPECT_EQ(readFile(folder + "/content.md"), *c.contentMd);
    else
        EXPECT_FALSE(QFile::exists(folder + "/content.md"));
    const QString type = ftsDB->dbQueue().read([&](db::Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT chunk_type FROM chunks WHERE item_id = ? LIMIT 1"),
                              {CatalogDatabase::uuidText(item->id)})
            .value_or(QVariant())
            .toString();
    });
    EXPECT_EQ(type, c.chunkType);
}

// The first script exits with 9 unless it is called with "markdown" and an existing file, so the
// case also fixes the command line. The others show when output is thrown away: a failing exit
// even after some text, no output, and bytes that are not UTF-8. In each of these no content.md is
// left and the pages are indexed instead.
INSTANTIATE_TEST_SUITE_P(
    Programs, ImportConverterTest,
    ::testing::Values(
        ConverterCase{"Converts", "[ \"$1\" = markdown ] && [ -f \"$2\" ] || exit 9\nprintf '# Converted\\n\\nsection words\\n'\n",
                      "# Converted\n\nsection words\n", "section"},
        ConverterCase{"NotInstalled", std::nullopt, std::nullopt, "page"},
        ConverterCase{"FailingExit", "printf '# Partial\\n'\nexit 1\n", std::nullopt, "page"},
        ConverterCase{"NoOutput", "exit 0\n", std::nullopt, "page"},
        ConverterCase{"InvalidUtf8", "printf '\\377\\376 bad'\n", std::nullopt, "page"}),
    [](const auto &info) { return std::string(info.param.name); });

// One line break is output, unlike the empty result of the NoOutput case, and is kept as it came.
// The text handed to importHTML is treated differently: white space alone is not written there.
TEST_F(ImportServiceTest, AConversionOfOnlyALineBreakIsStillWritten)
{
    const QString folder = home.path() + QStringLiteral("/out");
    QDir().mkpath(folder);
    const QString program = home.path() + QStringLiteral("/newline");
    writeFile(program, "#!/bin/sh\nprintf '\\n'\n");
    QFile(program).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Called directly with a folder and a resolver, so no item or background work is involved and
    // the file can be read right after the call.
    ImportService::convertPDFToMarkdown(put("x.pdf", pdfWithText("x")), folder,
                                        [program](const QString &) { return std::optional<QString>(program); });
    EXPECT_EQ(readFile(folder + "/content.md"), "\n");
}

} // namespace import_service_test_suite
