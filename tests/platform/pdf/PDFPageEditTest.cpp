// Page edits (move, exchange, remove, insert, rotate) checked after a save
// and reopen; live page objects follow their pages.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFPageText.h"

#include <QTemporaryDir>

#include <algorithm>

namespace vesk::pdf::test {
namespace {

// Page n carries the text "Page number n", counted from 1, so a page still tells its original
// place after any edit. order() depends on this exact wording.
TestPDF numberedPages(int count)
{
    TestPDF spec;
    for (int i = 0; i < count; ++i)
        spec.pages.push_back(textPage({QStringLiteral("Page number %1").arg(i + 1)}));
    return spec;
}

// Which original page each page of the document shows, by its text.
std::vector<int> order(const PDFDocument &doc)
{
    std::vector<int> out;
    for (int i = 0; i < doc.pageCount(); ++i) {
        const QString text = doc.page(i)->string().trimmed();
        // The prefix is 12 characters long, so mid(12) leaves the number: "Page number 4" gives 4.
        // A page without the prefix, such as an inserted blank one, gives 0, which no original
        // page can have since they start at 1.
        out.push_back(text.startsWith(QStringLiteral("Page number ")) ? text.mid(12).toInt() : 0);
    }
    return out;
}

// The tests pass the path the document was opened from, so the write replaces that file. The
// result is a separate document, and what it shows comes from the file rather than from the state
// of doc.
std::shared_ptr<PDFDocument> saveAndReopen(PDFDocument &doc, const QString &path)
{
    doc.write(path);
    return PDFDocument::open(path);
}

// The edits take page indices counted from 0, while expected lists original page numbers counted
// from 1, with 0 for a blank page.
struct TreeCase
{
    const char *name;
    std::function<void(PDFDocument &)> edit;
    std::vector<int> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const TreeCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFPageTreeTest : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(PDFPageTreeTest, OrderAfterSaveAndReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.pdf"));
    writePDF(path, numberedPages(5));
    auto doc = PDFDocument::open(path);
    GetParam().edit(*doc);
    // Checked before the save as well, so a failure shows whether the edit itself or the writing
    // of it went wrong.
    EXPECT_EQ(order(*doc), GetParam().expected) << "in memory";
    auto reopened = saveAndReopen(*doc, path);
    EXPECT_EQ(order(*reopened), GetParam().expected) << "after reopen";
    if (hasMutool()) {
        // Starts at a failing value, so the check below passes only if runMutool reports an exit
        // code of 0.
        int code = -1;
        const QString pages = runMutool({QStringLiteral("show"), path, QStringLiteral("pages")}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(pages.count(QStringLiteral("page ")), int(GetParam().expected.size())) << pages.toStdString();
    }
}

// The target of movePage is the page's index once the move is done: movePage(0, 3) takes page 1
// out, leaving 2, 3, 4, 5, and puts it back at index 3, giving 2, 3, 4, 1, 5.
INSTANTIATE_TEST_SUITE_P(
    Edits, PDFPageTreeTest,
    ::testing::Values(
        TreeCase{"MoveForward", [](PDFDocument &d) { d.movePage(0, 3); }, {2, 3, 4, 1, 5}},
        TreeCase{"MoveBackward", [](PDFDocument &d) { d.movePage(4, 1); }, {1, 5, 2, 3, 4}},
        TreeCase{"MoveToEnd", [](PDFDocument &d) { d.movePage(1, 4); }, {1, 3, 4, 5, 2}},
        TreeCase{"Exchange", [](PDFDocument &d) { d.exchangePages(1, 3); }, {1, 4, 3, 2, 5}},
        TreeCase{"ExchangeNeighboursReversed", [](PDFDocument &d) { d.exchangePages(3, 2); }, {1, 2, 4, 3, 5}},
        TreeCase{"RemoveMiddle", [](PDFDocument &d) { d.removePage(2); }, {1, 2, 4, 5}},
        TreeCase{"RemoveFirstAndLast",
                 [](PDFDocument &d) {
                     d.removePage(0);
                     // Indices shift after the first removal: 2, 3, 4, 5 are left, so the last
                     // page is now at index 3, not 4.
                     d.removePage(3);
                 },
                 {2, 3, 4}},
        TreeCase{"DuplicatePageOfSameDocument", [](PDFDocument &d) { d.insertPage(*d.page(4), 0); }, {5, 1, 2, 3, 4, 5}},
        TreeCase{"BlankPageInserted", [](PDFDocument &d) { d.insertBlankPage(QSizeF(300, 400), 2); }, {1, 2, 0, 3, 4, 5}}),
    [](const auto &info) { return std::string(info.param.name); });

// Visited in runs, each with MuPDF's page map built and dropped after it:
// every page once and in order across the runs' seams, and after an edit
// the visit and the lookups see the pages as they are now, not as a map
// left over from the last visit had them.
TEST(PDFPageEditTest, VisitedPagesComeInOrderAndFollowAnEditAfterTheVisit)
{
    auto doc = PDFDocument::fromData(buildPDF(numberedPages(600)));
    // Reads the numbers as order() does, but through visitPages instead of page(i), so both ways
    // of reaching a page are held to the same expected list.
    auto visited = [&] {
        std::vector<int> out;
        doc->visitPages([&](const PDFPage &page) {
            const QString text = page.string().trimmed();
            out.push_back(text.startsWith(QStringLiteral("Page number ")) ? text.mid(12).toInt() : 0);
        });
        return out;
    };
    std::vector<int> expected(600);
    for (int i = 0; i < 600; ++i)
        expected[size_t(i)] = i + 1;
    EXPECT_EQ(visited(), expected);
    doc->removePage(0);
    // With page 1 gone there are 599 pages, so 598 is the last index. Page 600 moves to the front,
    // giving 600, 2, 3, up to 599; the erase and rotate below do the same to the expected list.
    doc->movePage(598, 0);
    expected.erase(expected.begin());
    std::rotate(expected.begin(), expected.end() - 1, expected.end());
    EXPECT_EQ(order(*doc), expected);
    EXPECT_EQ(visited(), expected);
}

TEST(PDFPageEditTest, LivePageObjectsFollowTheirPages)
{
    auto doc = openSpec(numberedPages(4));
    auto first = doc->page(0);
    auto third = doc->page(2);
    const QString thirdText = third->string();
    doc->movePage(0, 3);
    EXPECT_EQ(first->index(), 3);
    EXPECT_EQ(third->index(), 1);
    // Compares shared pointers: asking for a page that is still held returns the same object,
    // found at its new index.
    EXPECT_EQ(doc->page(3), first);
    EXPECT_EQ(third->string(), thirdText);
    EXPECT_EQ(third->text()->pageIndex(), 1) << "the text layer takes the new index";
    // The order is now 2, 3, 4, 1, so index 1 is the page that third stands for. Its object
    // outlives the page, with index -1, no text and a typed error on edits, while first moves down
    // from 3 to 2.
    doc->removePage(1);
    EXPECT_EQ(third->index(), -1);
    EXPECT_TRUE(third->string().isEmpty());
    EXPECT_EQ(errorCodeOf([&] { (void)third->addAnnotation(PDFAnnotation{}); }), PDFErrorCode::pageOutOfRange);
    EXPECT_EQ(first->index(), 2);
}

TEST(PDFPageEditTest, RotationSurvivesReopenAndChangesRendering)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rot.pdf"));
    writePDF(path, numberedPages(2));
    auto doc = PDFDocument::open(path);
    auto page = doc->page(1);
    // Rotations are brought into the range 0 to 270: -90 becomes 270, and 450 below becomes 90.
    doc->setPageRotation(1, -90);
    EXPECT_EQ(page->rotation(), 270);
    doc->setPageRotation(0, 450);
    auto reopened = saveAndReopen(*doc, path);
    EXPECT_EQ(reopened->page(0)->rotation(), 90);
    EXPECT_EQ(reopened->page(1)->rotation(), 270);
    const QImage image = reopened->page(0)->render({});
    // The quarter turn swaps the sides of the 612 by 792 point page, drawn at one pixel per point.
    EXPECT_EQ(image.width(), 792);
    EXPECT_EQ(image.height(), 612);
    EXPECT_EQ(errorCodeOf([&] { reopened->setPageRotation(0, 45); }), PDFErrorCode::invalidArgument);
}

TEST(PDFPageEditTest, PageCopiedFromAnotherDocumentKeepsItsAnnotations)
{
    TestPDF source = numberedPages(2);
    TestAnnotation note;
    note.subtype = QStringLiteral("Square");
    note.rect = QRectF(100, 100, 50, 50);
    note.color = QColor(255, 0, 0);
    note.contents = QStringLiteral("copied along");
    source.pages[1].annotations.push_back(note);
    source.pages[1].links.push_back(TestLink{QRectF(72, 500, 100, 20), QStringLiteral("https://example.org"), {}, {}});
    auto from = openSpec(source);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target.pdf"));
    writePDF(path, numberedPages(3));
    auto doc = PDFDocument::open(path);
    doc->insertPage(*from->page(1), 1);
    auto reopened = saveAndReopen(*doc, path);
    // The first 2 is the copy and the second is the target's own page 2, moved to index 2. Their
    // texts are equal, so the annotation checks below tell them apart.
    EXPECT_EQ(order(*reopened), (std::vector<int>{1, 2, 2, 3}));
    const auto annots = reopened->page(1)->annotations();
    // The link counts as an annotation here, next to the square. The assertion ends the test on a
    // mismatch.
    ASSERT_EQ(annots.size(), 2u);
    bool sawSquare = false;
    for (const PDFAnnotation &a : annots)
        if (a.type == QStringLiteral("Square")) {
            sawSquare = true;
            EXPECT_EQ(a.contents, QStringLiteral("copied along"));
        }
    EXPECT_TRUE(sawSquare);
    EXPECT_EQ(reopened->page(1)->links().size(), 1u);
    EXPECT_TRUE(reopened->page(2)->annotations().empty());
    EXPECT_EQ(from->pageCount(), 2) << "the source is unchanged";
}

TEST(PDFPageEditTest, OutOfRangeIndicesAreTypedErrors)
{
    auto doc = openSpec(numberedPages(2));
    EXPECT_EQ(errorCodeOf([&] { doc->movePage(0, 2); }), PDFErrorCode::pageOutOfRange);
    EXPECT_EQ(errorCodeOf([&] { doc->removePage(-1); }), PDFErrorCode::pageOutOfRange);
    EXPECT_EQ(errorCodeOf([&] { doc->exchangePages(0, 5); }), PDFErrorCode::pageOutOfRange);
    EXPECT_EQ(errorCodeOf([&] { doc->insertPage(*doc->page(0), 3); }), PDFErrorCode::pageOutOfRange);
    // The index is valid here; the zero width alone causes the error, hence the different code.
    EXPECT_EQ(errorCodeOf([&] { doc->insertBlankPage(QSizeF(0, 100), 0); }), PDFErrorCode::invalidArgument);
    // A rejected edit must leave the pages as they were.
    EXPECT_EQ(order(*doc), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace vesk::pdf::test
