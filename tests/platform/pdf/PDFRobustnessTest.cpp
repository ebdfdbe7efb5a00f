// Bad input: truncated, corrupted, garbage and mutated files, broken fonts.
// Each must give a typed error or an empty result, never a crash or a hang.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFMemory.h"
#include "platform/pdf/PDFPageText.h"
#include "support/TempHome.h"

#include <QLoggingCategory>

#include <QRegularExpression>

#include <atomic>
#include <random>

namespace vesk::pdf::test {
namespace {

// Breaks PDF bytes in chosen and in random ways and checks that opening and reading them ends in a
// typed error or a bounded result. One intact document, rich in links, notes, outline and labels,
// is the source of most broken inputs, so damage can hit many kinds of object. Documents that open
// go through a common routine that calls the readers a caller would use. Further tests cover a
// locked file, a broken font and a tight memory limit. The last ones open damaged files from disk
// and measure how much work a read causes, by counting log messages or by cancelling a search.
TestPDF richDocument()
{
    TestPDF spec;
    TestPage first = textPage({QStringLiteral("First page of text"), QStringLiteral("with two lines")});
    first.links.push_back(TestLink{QRectF(72, 600, 100, 20), QStringLiteral("https://example.org"), {}, {}});
    first.links.push_back(TestLink{QRectF(72, 500, 100, 20), {}, 1, QPointF(10, 10)});
    TestAnnotation note;
    note.rect = QRectF(70, 700, 50, 20);
    // The corners go in the order upper left, upper right, lower left, lower right, with y
    // upwards. They span the same area as the note's rectangle.
    note.quadPoints = {{70, 720}, {120, 720}, {70, 700}, {120, 700}};
    note.color = QColor(Qt::yellow);
    note.contents = QStringLiteral("note");
    first.annotations.push_back(note);
    first.extraContent = "0 0 1 rg 100 100 50 50 re f\n";
    spec.pages.push_back(first);
    spec.pages.push_back(textPage({QStringLiteral("Second page")}));
    spec.outline = {TestOutlineItem{QStringLiteral("Start"), 0, QPointF(0, 792), true, {}},
                    TestOutlineItem{QStringLiteral("Next"), 1, QPointF(0, 792), true, {}}};
    spec.title = QStringLiteral("Rich");
    spec.pageLabels = {{0, QStringLiteral("r"), {}, 1}};
    return spec;
}

// Everything a caller might do with an opened document. Only PDFError may
// come out.
void exercise(const std::shared_ptr<PDFDocument> &doc)
{
    (void)doc->attributes();
    (void)doc->catalogInfo();
    (void)doc->outline();
    // Caps the work per document, since a damaged page tree may claim far more pages than are
    // worth reading here.
    const int pages = std::min(doc->pageCount(), 3);
    for (int i = 0; i < pages; ++i) {
        // A page may be null, as in a locked document, and is then skipped.
        auto page = doc->page(i);
        if (!page)
            continue;
        (void)page->string();
        (void)page->label();
        (void)page->annotations();
        (void)page->links();
        (void)page->selection(page->bounds(PDFDisplayBox::mediaBox));
        // Rendering may throw for one bad page without ending the walk over the others. The calls
        // outside this block have no such cover: a PDFError from them leaves the function and
        // reaches the caller.
        try {
            PDFRenderOptions options;
            options.scale = 0.25;
            (void)page->render(options);
        } catch (const PDFError &) {
        }
    }
    (void)doc->findString(QStringLiteral("page"));
}

// Opens and exercises; true when the bytes opened. Only cannotOpen may
// refuse them.
bool openAndExercise(const QByteArray &bytes)
{
    std::shared_ptr<PDFDocument> doc;
    try {
        doc = PDFDocument::fromData(bytes);
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::cannotOpen);
        return false;
    }
    // Runs outside the try block, so an error thrown while reading is not mistaken for a refusal
    // to open and fails the test.
    exercise(doc);
    return true;
}

const QString kFirstPageText = QStringLiteral("First page of text\nwith two lines");

// Each row says what it must give: refused with cannotOpen (no page
// count), or a document of so many pages whose first page reads as given
// (an empty text: the page opens but its content is unreadable).
struct BadInput
{
    const char *name;
    QByteArray (*make)();
    std::optional<int> pages;
    // No value means the text is not checked, while an empty string demands that the first page
    // exists and reads as empty.
    std::optional<QString> firstPageText;
};

class BadInputTest : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(BadInputTest, GivesTypedErrorOrEmptyResult)
{
    const BadInput &row = GetParam();
    std::shared_ptr<PDFDocument> doc;
    try {
        doc = PDFDocument::fromData(row.make());
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::cannotOpen);
        // Together with the assertion after the try block this checks both directions: a refusal
        // fails rows that give a page count, and an opened document fails rows that give none.
        EXPECT_FALSE(row.pages.has_value()) << "refused a file that must open";
        return;
    }
    ASSERT_TRUE(row.pages.has_value()) << "opened a file that must be refused, with " << doc->pageCount() << " pages";
    exercise(doc);
    EXPECT_EQ(doc->pageCount(), *row.pages);
    // Page indexes start at 0, so the count itself is the first index past the end and must give
    // null, not an error.
    EXPECT_EQ(doc->page(*row.pages), nullptr);
    if (*row.pages == 0) {
        // Nothing to read gives empty results, not errors.
        EXPECT_TRUE(doc->findString(QStringLiteral("page")).matches.empty());
        EXPECT_TRUE(doc->string().isEmpty());
        EXPECT_TRUE(doc->allPages().empty());
    }
    if (row.firstPageText) {
        const auto first = doc->page(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->string().toStdString(), row.firstPageText->toStdString());
    }
}

QByteArray intact()
{
    return buildPDF(richDocument());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(
        BadInput{"empty", [] { return QByteArray(); }, std::nullopt, std::nullopt},
        BadInput{"garbage", [] { return QByteArray("This is plainly not a PDF file at all.\n"); }, std::nullopt,
                 std::nullopt},
        BadInput{"headerOnly", [] { return QByteArray("%PDF-1.7\n"); }, std::nullopt, std::nullopt},
        BadInput{"intact", intact, 2, kFirstPageText},
        // Cut inside the last page's dictionary: repair stops there (mutool
        // refuses the file too).
        BadInput{"truncatedHalf", [] { QByteArray b = intact(); return b.left(b.size() / 2); }, std::nullopt,
                 std::nullopt},
        BadInput{"truncatedTail", [] { QByteArray b = intact(); return b.left(b.size() - 40); }, 2, kFirstPageText},
        BadInput{"xrefZeroed",
                 [] {
                     QByteArray b = intact();
                     // In an ordinary PDF the last "xref" is the end of the word "startxref", so
                     // the digits zeroed are those of the offset that follows it. The reader then
                     // has to find the objects without that pointer. When nothing is found the
                     // index is -1 and the loop does not run.
                     const qsizetype at = b.lastIndexOf("xref");
                     for (qsizetype i = at; i >= 0 && i < b.size(); ++i)
                         if (b[i] >= '0' && b[i] <= '9')
                             b[i] = '0';
                     return b;
                 },
                 2, kFirstPageText},
        BadInput{"pagesCountLies",
                 [] {
                     QByteArray b = intact();
                     // The replacement is six bytes longer, so whatever follows it also moves away
                     // from its recorded offset. The expected count is still 2, the pages that
                     // exist and not the number claimed.
                     b.replace("/Count 2", "/Count 9999999");
                     return b;
                 },
                 2, kFirstPageText},
        // As many kids as the count says, the last of them the tree's own
        // root: no page, and a cycle.
        BadInput{"lastKidIsThePageTree",
                 [] {
                     QByteArray b = intact();
                     // Latin-1 maps each byte to one character, so match positions in the text are
                     // also byte positions in the array. UTF-8 decoding would shift them at the
                     // first binary byte.
                     const QString text = QString::fromLatin1(b);
                     const QRegularExpressionMatch tree =
                         QRegularExpression(QStringLiteral("(\\d+) 0 obj\\s*<<[^>]*/Type\\s*/Pages")).match(text);
                     const QRegularExpressionMatch kids =
                         QRegularExpression(QStringLiteral("/Kids\\s*\\[\\s*\\d+ 0 R\\s+(\\d+ 0 R)")).match(text);
                     // If the file's layout stops matching the patterns, empty bytes are returned.
                     // They are refused, and the row fails because it expects one page, instead of
                     // passing on an unaltered file.
                     if (!tree.hasMatch() || !kids.hasMatch())
                         return QByteArray();
                     // Swaps the second kid for a reference to the root: with root 2, kids "3 0 R
                     // 4 0 R" would become "3 0 R 2 0 R". One real page is left.
                     return b.replace(kids.capturedStart(1), kids.capturedLength(1),
                                      tree.captured(1).toLatin1() + " 0 R");
                 },
                 1, kFirstPageText},
        BadInput{"garbageBeforeHeader", [] { return QByteArray("junk junk junk\n") + intact(); }, 2, kFirstPageText},
        BadInput{"garbageAfterEnd", [] { return intact() + QByteArray(4096, '\x7f'); }, 2, kFirstPageText},
        BadInput{"noXrefOrTrailer",
                 [] {
                     QByteArray b = intact();
                     // Adding 6, the length of "endobj", keeps the last object whole and drops
                     // what follows it, so the objects have to be found by scanning.
                     return b.left(b.lastIndexOf("endobj") + 6);
                 },
                 2, kFirstPageText},
        BadInput{"contentStreamGarbled",
                 [] {
                     QByteArray b = intact();
                     // The stray closing tokens come after the first line has been shown and
                     // before the second, and both lines must still be read.
                     b.replace("(First page of text) Tj", "(First page of text) Tj ]]>>");
                     return b;
                 },
                 2, kFirstPageText},
        BadInput{"firstPageContentMissing",
                 [] {
                     QByteArray b = intact();
                     const QRegularExpressionMatch m =
                         QRegularExpression(QStringLiteral("/Contents \\d+ 0 R")).match(QString::fromLatin1(b));
                     // Points the first page at an object number the small document does not
                     // define. The page must still open and count, with no text.
                     return b.replace(m.capturedStart(), m.capturedLength(), "/Contents 9999 0 R");
                 },
                 2, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFRobustnessTest, EncryptedWithoutPasswordStaysLockedAndEmpty)
{
    TestPDF spec = richDocument();
    spec.userPassword = QStringLiteral("pw");
    auto doc = openSpec(spec);
    EXPECT_TRUE(doc->isLocked());
    // Reading a locked document must be harmless. The checks below show how it looks: no outline
    // value at all, and null for the first page.
    exercise(doc);
    EXPECT_FALSE(doc->outline().has_value());
    EXPECT_EQ(doc->page(0), nullptr);
}

TEST(PDFRobustnessTest, BrokenFontStillRendersAndReads)
{
    TestPDF spec;
    TestPage page = textPage({QStringLiteral("Unreadable glyphs")});
    page.brokenFont = true;
    spec.pages.push_back(page);
    auto doc = openSpec(spec);
    exercise(doc);
    // Half scale of a 612 by 792 page. The size alone is checked, since the shapes drawn for a
    // broken font are not fixed by this test.
    EXPECT_EQ(doc->page(0)->renderAtDPI(36).size(), QSize(306, 396));
}

TEST(PDFRobustnessTest, MemoryLimitFailsCleanlyAndRecovers)
{
    // Built before the limit is lowered, so the shortage is met by the library and not by the
    // test's own preparation.
    const QByteArray bytes = buildPDF(richDocument());
    const std::size_t saved = pdfMemoryLimit();
    // Leaves 16 KiB above current use. The limit outlives the documents, so the old value is saved
    // above and put back before the final open.
    setPDFMemoryLimit(pdfMemoryInUse() + 16 * 1024);
    bool failedCleanly = false;
    try {
        auto doc = PDFDocument::fromData(bytes);
        exercise(doc);
        auto page = doc->page(0);
        // The shortage may also show as a missing page, empty text or a null image. The null test
        // comes first because the other two use the page.
        failedCleanly = !page || page->string().isEmpty() || page->renderAtDPI(300).isNull();
    } catch (const PDFError &e) {
        failedCleanly = e.code() == PDFErrorCode::outOfMemory || e.code() == PDFErrorCode::cannotOpen
                        || e.code() == PDFErrorCode::renderFailed;
    }
    setPDFMemoryLimit(saved);
    EXPECT_TRUE(failedCleanly);
    // Opening the same bytes again shows that the failed attempt left nothing behind that spoils
    // later work.
    auto doc = PDFDocument::fromData(bytes);
    EXPECT_EQ(doc->page(0)->string(), QStringLiteral("First page of text\nwith two lines"));
}

TEST(PDFRobustnessTest, MutatedFilesNeverCrash)
{
    const QByteArray original = buildPDF(richDocument());
    std::mt19937 rng(20240601u); // fixed seed: the same 400 files every run
    int opened = 0;
    for (int run = 0; run < 400; ++run) {
        QByteArray bytes = original;
        // One to eight edits per file, each applied to the result of the one before.
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const auto at = qsizetype(rng() % std::uint32_t(bytes.size()));
            switch (rng() % 4) {
            case 0: bytes[at] = char(rng() & 0xff); break;
            // The set holds 23 characters that carry structure in a PDF: digits, delimiters, white
            // space and letters of "R" and "obj". Such edits tend to yield files that still parse
            // in part, with wrong numbers or nesting.
            case 1: bytes[at] = "0123456789<>[]()/ \nRobj"[rng() % 23]; break;
            case 2: bytes.remove(at, qsizetype(1 + rng() % 16)); break;
            // Repeats up to 12 bytes from elsewhere in the file, fewer when the piece starts close
            // to the end.
            case 3: bytes.insert(at, bytes.mid(qsizetype(rng() % std::uint32_t(bytes.size())), 12)); break;
            }
            // The next edit takes a remainder by the size, so an array emptied by removals must be
            // refilled first.
            if (bytes.isEmpty())
                bytes = original;
        }
        // Adds the run number to failure messages. With the fixed seed that number identifies the
        // file.
        SCOPED_TRACE(run);
        if (openAndExercise(bytes))
            ++opened;
    }
    // The mutations reach both roads: repaired files that open and files
    // that are refused.
    EXPECT_GT(opened, 0);
    EXPECT_LT(opened, 400);
}

// ---- damaged files kept from the field -------------------------------------

QString damagedFile(const char *name)
{
    return vesk::test::sourceDir() + QStringLiteral("/tests/platform/pdf/fixtures/") + QLatin1String(name);
}

// Counts MuPDF's failed object loads while alive: MuPDF warns "cannot load
// object" for each (one more parse of a broken object stream), and the pdf
// log category passes its warnings on at debug level.
class FailedObjectLoads final
{
public:
    FailedObjectLoads()
    {
        // The counters are static and start afresh with each object, so two of these must not be
        // alive together. They are cleared before the handler goes in, so no message is lost or
        // counted twice.
        s_count = 0;
        s_lastWasLoad = false;
        QLoggingCategory::setFilterRules(QStringLiteral("org.vesklore.Vesklore.pdf.debug=true"));
        s_previous = qInstallMessageHandler(&FailedObjectLoads::handle);
    }
    ~FailedObjectLoads()
    {
        // Puts back the handler found at construction and clears the filter rules set there, so
        // later tests log as before.
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    FailedObjectLoads(const FailedObjectLoads &) = delete;
    FailedObjectLoads &operator=(const FailedObjectLoads &) = delete;

    [[nodiscard]] int count() const { return s_count; }

private:
    // Static because Qt takes a plain function pointer, which has no object to reach. Messages are
    // counted and not passed on, so nothing is logged while a counter is alive.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        static const QRegularExpression repeated(QStringLiteral("repeated (\\d+) times"));
        if (message.contains(QLatin1String("cannot load object"))) {
            // One load warning followed by a line saying "repeated 5 times" counts as 1 + 5 = 6.
            ++s_count;
            s_lastWasLoad = true;
        } else if (const QRegularExpressionMatch m = repeated.match(message); m.hasMatch()) {
            // MuPDF folds a run of equal warnings into one line.
            if (s_lastWasLoad)
                s_count += m.captured(1).toInt();
        } else if (!message.contains(QLatin1String("mupdf error"))) {
            // Another warning ends the run, so a later "repeated" line belongs to it and is not
            // counted. Error lines are excepted because they can stand between a load warning and
            // its repeat line.
            s_lastWasLoad = false;
        }
    }

    // Atomic because Qt calls the handler on whichever thread logs the message.
    static inline std::atomic<int> s_count{0};
    static inline std::atomic<bool> s_lastWasLoad{false};
    static inline QtMessageHandler s_previous = nullptr;
};

int countOutlineItems(const std::vector<PDFOutlineItem> &items, int &withDestination)
{
    // Counts entries at all depths by recursion. The destinations are added to the caller's
    // variable, which must start at zero.
    int count = 0;
    for (const PDFOutlineItem &item : items) {
        ++count;
        if (item.destination)
            ++withDestination;
        count += countOutlineItems(item.children, withDestination);
    }
    return count;
}

TEST(PDFDamagedFileTest, BrokenNameTreeIsReadOncePerDocument)
{
    // Every outline entry names a destination, and the object stream with
    // the leaves of the name tree is broken.
    auto doc = PDFDocument::open(damagedFile("damaged-outline.pdf"));
    EXPECT_EQ(doc->pageCount(), 58);
    std::optional<PDFOutline> outline;
    int failedLoads = 0;
    {
        const FailedObjectLoads loads;
        outline = doc->outline();
        // Read inside the block, while the counter is still alive. The block then ends it before
        // the second counter below is made.
        failedLoads = loads.count();
    }
    ASSERT_TRUE(outline.has_value());
    ASSERT_EQ(outline->children.size(), 11u);
    EXPECT_EQ(outline->children[0].label, QStringLiteral("Contents"));
    ASSERT_FALSE(outline->children[3].children.empty());
    EXPECT_EQ(outline->children[3].children[0].label, QStringLiteral("3.1 Setting Paper Sizes"));
    int withDestination = 0;
    EXPECT_EQ(countOutlineItems(outline->children, withDestination), 98);
    EXPECT_EQ(withDestination, 0) << "the named places are in the broken stream";
    // Fewer failed loads than entries: the tree is not walked again per
    // entry (that took tens of thousands of loads, seconds of parsing).
    EXPECT_GT(failedLoads, 0);
    EXPECT_LT(failedLoads, 98);

    const FailedObjectLoads again;
    // Must run after the new counter is in place, so that loads caused by this second read would
    // be seen.
    EXPECT_EQ(doc->outline(), outline);
    EXPECT_EQ(again.count(), 0) << "the second read walked the broken tree again";
}

TEST(PDFDamagedFileTest, FindOnASlowFileStopsAfterThePageInProgress)
{
    // Some pages of this file take MuPDF seconds to read; a find stopped
    // after the first page returns that page's matches and no more.
    auto doc = PDFDocument::open(damagedFile("damaged-text.pdf"));
    ASSERT_EQ(doc->pageCount(), 58);
    std::vector<std::pair<int, int>> reported;
    // Links the two callbacks: the progress report after the first page sets it, and the
    // cancellation check reads it before more pages are searched.
    bool stop = false;
    int delivered = 0;
    PDFFindOptions options;
    options.onProgress = [&](int searched, int count) {
        reported.emplace_back(searched, count);
        stop = true;
    };
    options.isCancelled = [&] { return stop; };
    options.onMatch = [&](const PDFSelection &) { ++delivered; };
    const PDFFindResult result = doc->findString(QStringLiteral("the"), options);
    EXPECT_TRUE(result.cancelled);
    // A single report, one page of 58, proves that no second page was finished.
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{1, 58}}));
    // Searching the first page directly gives the number to expect. The assertion that it is not
    // empty keeps the comparison from passing with zero on both sides.
    const auto onFirstPage = doc->page(0)->text()->find(QStringLiteral("the"), Qt::CaseInsensitive);
    ASSERT_FALSE(onFirstPage.empty());
    EXPECT_EQ(result.matches.size(), onFirstPage.size());
    for (const PDFSelection &match : result.matches)
        EXPECT_EQ(match.firstPage(), 0);
    // Matches handed out during the search and matches returned at its end must agree, even when
    // it was cancelled.
    EXPECT_EQ(delivered, int(result.matches.size()));
}

} // namespace
} // namespace vesk::pdf::test
