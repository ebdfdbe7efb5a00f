// Navigation and find of a PDF tab over real PDFs: the page history, the
// find on a worker (letter case, clearing, stepping, batches, a newer find
// overtaking an older one) and the status texts.
#include "ViewerTestSupport.h"

#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <functional>

namespace vesk {
namespace {

// Each test starts without a document. It calls open or fills the three members itself, in the
// order document, model, viewer.
class ViewerTest : public test::ViewerFixture
{
protected:
    // A document of `pages` pages, each "Page <n>" and the given lines.
    void open(int pages, const QStringList &lines = {})
    {
        // The file is written before it is read, and a second call in one test overwrites the same
        // path. Assigning m_document destroys the previous document, which leaves the old m_model
        // and m_viewer dangling until the next two lines fetch them again.
        m_document = test::readDocument(test::writeTextPDF(path("doc.pdf"), pages, lines));
        m_model = m_document->documentViewModel();
        m_viewer = m_model->viewer();
    }
    void find(const QString &query)
    {
        // The wait runs the event loop until the task ends, so code after a call to find sees the
        // final result, and changed handlers run while it waits.
        QCoro::Task<void> running = m_viewer->search(query);
        QCoro::waitFor(running);
    }
    [[nodiscard]] QStringList listed() const
    {
        // The strings are the text as it stands in the page, not the query: a find for "OMEGA"
        // lists "omega".
        QStringList out;
        for (const pdf::PDFSelection &match : m_viewer->searchResults())
            out << match.string();
        return out;
    }

    // Owns the view models below. Both are plain pointers obtained from this document and must not
    // be used after it is replaced.
    std::unique_ptr<VeskloreDocument> m_document;
    DocumentViewModel *m_model = nullptr;
    ViewerViewModel *m_viewer = nullptr;
};

// --- History ---------------------------------------------------------------------

TEST_F(ViewerTest, MovesToTheSameOrAMissingPageChangeNothing)
{
    // Four pages have the indices 0 to 3, so 4 is the first missing one above and -1 the first
    // below.
    open(4);
    m_viewer->goToPage(2);
    // Made after the first move, so the signal of that move is not counted.
    QSignalSpy changed(m_viewer, &ViewerViewModel::changed);
    m_viewer->goToPage(2);
    m_viewer->goToPage(-1);
    m_viewer->goToPage(4);
    EXPECT_EQ(m_viewer->currentPageIndex(), 2);
    // The history records the page that was left, here 0, and not the page reached.
    EXPECT_EQ(m_viewer->pageHistory(), QList<int>{0});
    EXPECT_EQ(changed.count(), 0);
    m_viewer->navigateBack();
    EXPECT_EQ(m_viewer->currentPageIndex(), 0);
    // The step back has used up the only entry, so this change of page leaves the next
    // navigateBack with nothing to return to.
    m_viewer->setCurrentPageIndex(3); // as a scroll does: no history
    m_viewer->navigateBack();
    EXPECT_EQ(m_viewer->currentPageIndex(), 3) << "an empty history leaves the page";
}

TEST_F(ViewerTest, FiftyOneMovesKeepTheFiftyMostRecentPagesLeft)
{
    open(60);
    // The moves leave pages 0 to 50, which is 51 entries. With room for 50 the oldest, 0, falls
    // out and 1 to 50 remain.
    for (int page = 1; page <= 51; ++page)
        m_viewer->goToPage(page);
    ASSERT_EQ(m_viewer->pageHistory().size(), 50);
    EXPECT_EQ(m_viewer->pageHistory().first(), 1) << "the first page left is gone";
    EXPECT_EQ(m_viewer->pageHistory().last(), 50);
    EXPECT_EQ(m_model->state()->currentPageIndex(), 51) << "the page lives in the view state";
    m_viewer->navigateBack();
    EXPECT_EQ(m_viewer->currentPageIndex(), 50);
    EXPECT_EQ(m_viewer->pageHistory().size(), 49) << "going back records nothing";
}

TEST_F(ViewerTest, AnEntryPastTheDocumentsEndIsDroppedWithoutAMove)
{
    open(10);
    // After the two moves the history is 0, 8 and the current page is 2.
    m_viewer->goToPage(8);
    m_viewer->goToPage(2);
    // Pages go from the highest index down, so each removal leaves the lower indices as they were.
    // Ten pages become five, 0 to 4, and entry 8 now points past the end while the current page 2
    // still exists.
    for (int page = 9; page >= 5; --page)
        m_document->pdfDocument()->removePage(page); // the document lost pages
    // This step uses up entry 8 and stays on page 2. The next one takes entry 0 and moves.
    m_viewer->navigateBack();
    EXPECT_EQ(m_viewer->currentPageIndex(), 2);
    EXPECT_EQ(m_viewer->pageHistory(), QList<int>{0});
    m_viewer->navigateBack();
    EXPECT_EQ(m_viewer->currentPageIndex(), 0);
}

TEST_F(ViewerTest, WithoutAParentTheForwardedValuesReadAsDefaults)
{
    // Page and zoom live in the parent's view state. With no parent the setters have nowhere to
    // store a value, so the 3.0 set below still reads as 1.0.
    ViewerViewModel orphan(nullptr);
    orphan.setZoomLevel(3.0);
    orphan.goToPage(0);
    EXPECT_EQ(orphan.currentPageIndex(), 0);
    EXPECT_EQ(orphan.zoomLevel(), 1.0);
    EXPECT_EQ(orphan.pdfDocument(), nullptr);
    // The task has to finish even without a document, or the wait below would not return.
    QCoro::Task<void> search = orphan.search(QStringLiteral("x"));
    QCoro::waitFor(search);
    EXPECT_TRUE(orphan.searchQuery().isEmpty()) << "no document: the find clears";
}

// --- Find ----------------------------------------------------------------------------

struct FindCase
{
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of letters
    // and digits.
    const char *name;
    QString earlier; // a find made first ("" for none)
    QString query;
    int matches;
    // The query as the view model reports it, with the spaces at both ends removed but its letter
    // case kept.
    QString shownQuery;
    // A page index counted from 0. Each case starts on page 3, so 3 means that the find moved
    // nothing.
    int pageAfter;
};

class FindTest : public ViewerTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindTest, TheFindListsTheQuerysMatchesAndMirrorsThemIntoTheViewState)
{
    const FindCase &c = GetParam();
    // Twelve pages; "Chapter" on each, "Appendix" on the last.
    pdf::test::TestPDF spec;
    // Index 11 is the twelfth page, which makes "Appendix" a single match far from the starting
    // page.
    for (int i = 0; i < 12; ++i)
        spec.pages.push_back(pdf::test::textPage(
            {QStringLiteral("Chapter heading"), i == 11 ? QStringLiteral("Appendix") : QStringLiteral("Body")}));
    pdf::test::writePDF(path("find.pdf"), spec);
    m_document = test::readDocument(path("find.pdf"));
    m_model = m_document->documentViewModel();
    m_viewer = m_model->viewer();
    // Starting away from page 0 tells a jump to the first match from no jump at all: "chapter"
    // ends on 0, "zebra" stays on 3.
    m_viewer->goToPage(3);
    if (!c.earlier.isEmpty())
        find(c.earlier);

    find(c.query);
    EXPECT_EQ(m_viewer->searchResults().size(), c.matches);
    EXPECT_EQ(m_viewer->searchQuery(), c.shownQuery);
    // The index is 0 both for a first match and for an empty list, so it does not tell whether
    // there is a match.
    EXPECT_EQ(m_viewer->currentSearchIndex(), 0);
    EXPECT_FALSE(m_viewer->isSearching());
    EXPECT_EQ(m_viewer->currentPageIndex(), c.pageAfter);
    EXPECT_EQ(m_model->state()->searchQuery(), c.shownQuery);
    EXPECT_EQ(m_model->state()->searchResults(), m_viewer->searchResults());
    EXPECT_EQ(m_model->state()->currentSearchIndex(), 0);
}

// The last case ends on page 0 and not 3 because the earlier find for "chapter" already moved
// there; clearing it does not move back.
INSTANTIATE_TEST_SUITE_P(
    Queries, FindTest,
    testing::Values(FindCase{"lowerCaseFindsCapitals", {}, QStringLiteral("chapter"), 12, QStringLiteral("chapter"), 0},
                    FindCase{"trimmed", {}, QStringLiteral("  APPENDIX\n"), 1, QStringLiteral("APPENDIX"), 11},
                    FindCase{"nothingFoundLeavesThePage", {}, QStringLiteral("zebra"), 0, QStringLiteral("zebra"), 3},
                    FindCase{"spacesClearAnEarlierFind", QStringLiteral("chapter"), QStringLiteral("   "), 0, {}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ViewerTest, StepsWrapAroundAndMoveThroughTheHistory)
{
    // One match on each page makes the match index equal to the page index, so both can be checked
    // with the same number.
    open(5, {QStringLiteral("needle")});
    find(QStringLiteral("needle"));
    ASSERT_EQ(m_viewer->searchResults().size(), 5);
    m_viewer->previousSearchResult();
    EXPECT_EQ(m_viewer->currentSearchIndex(), 4) << "before the first comes the last";
    EXPECT_EQ(m_viewer->currentPageIndex(), 4);
    EXPECT_EQ(m_model->state()->currentSearchIndex(), 4);
    m_viewer->nextSearchResult();
    EXPECT_EQ(m_viewer->currentSearchIndex(), 0) << "after the last comes the first";
    EXPECT_EQ(m_viewer->currentPageIndex(), 0);
    // The step from match 4 to match 0 left page 4, so that is the newest entry in the history.
    m_viewer->navigateBack();
    EXPECT_EQ(m_viewer->currentPageIndex(), 4) << "a step is a page move";

    open(3, {});
    find(QStringLiteral("Page 2"));
    ASSERT_EQ(m_viewer->searchResults().size(), 1);
    // The find moved to page 1, so the test leaves it first. With one match the step goes from
    // index 0 to index 0, and the page must be shown again although the index did not change.
    m_viewer->goToPage(0);
    m_viewer->nextSearchResult();
    EXPECT_EQ(m_viewer->currentSearchIndex(), 0);
    EXPECT_EQ(m_viewer->currentPageIndex(), 1) << "the one match's page is shown again";
}

TEST_F(ViewerTest, StatusTextsAndTheCurrentMatch)
{
    open(12, {QStringLiteral("marker")});
    EXPECT_EQ(m_viewer->searchStatusText(), QString());
    EXPECT_FALSE(m_viewer->currentSearchSelection());
    find(QStringLiteral("marker"));
    // The index counts from 0 and the text from 1, so index 2 reads as "3 of 12". With one marker
    // on each page this match lies on page index 2.
    m_viewer->setCurrentSearchIndex(2);
    EXPECT_EQ(m_viewer->searchStatusText(), QStringLiteral("3 of 12"));
    const std::optional<pdf::PDFSelection> current = m_viewer->currentSearchSelection();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->string(), QStringLiteral("marker"));
    EXPECT_EQ(current->firstPage(), 2);
    ASSERT_TRUE(current->color);
    // An exact comparison works here: QColor keeps alpha in 16 bits, and 0.4 of 65535 is exactly
    // 26214.
    EXPECT_EQ(current->color->alphaF(), 0.4f) << "the search highlight colour";
    m_viewer->clearSearch();
    EXPECT_EQ(m_viewer->searchStatusText(), QString());
    EXPECT_TRUE(m_model->state()->searchResults().isEmpty());
}

struct ZoomCase
{
    const char *name;
    double zoom;
    QString text;
};

class ZoomTextTest : public ViewerTest, public testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTextTest, TheZoomReadsAsATruncatedPercentage)
{
    open(1);
    m_viewer->setZoomLevel(GetParam().zoom);
    EXPECT_EQ(m_viewer->zoomPercentText(), GetParam().text);
}

// The digits after the whole percentage are cut off: 0.333 is 33.3 percent and reads "33%".
INSTANTIATE_TEST_SUITE_P(Zoom, ZoomTextTest,
                         testing::Values(ZoomCase{"third", 0.333, QStringLiteral("33%")},
                                         ZoomCase{"quarterStep", 1.25, QStringLiteral("125%")},
                                         ZoomCase{"smallest", 0.1, QStringLiteral("10%")},
                                         ZoomCase{"largest", 10.0, QStringLiteral("1000%")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ViewerTest, MatchesArriveInBatchesWhileTheFindRuns)
{
    // 40 pages of 30 matches: more than one batch before the end.
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("term");
    open(40, lines);
    QList<qsizetype> seenWhileSearching;
    // Runs at each change signalled while find waits. The list size is noted only while the search
    // is still running, so the final 1200 after its end does not count as a batch.
    QObject::connect(m_viewer, &ViewerViewModel::changed, m_viewer, [&] {
        if (m_viewer->isSearching())
            seenWhileSearching << m_viewer->searchResults().size();
    });
    find(QStringLiteral("term"));
    ASSERT_EQ(m_viewer->searchResults().size(), 1200);
    EXPECT_TRUE(std::any_of(seenWhileSearching.cbegin(), seenWhileSearching.cend(),
                            [](qsizetype n) { return n > 0 && n < 1200; }))
        << "some matches were listed before the find ended";
    // Neighbours are compared, and equal pages are allowed because the 30 matches of one page
    // follow each other.
    for (qsizetype i = 1; i < m_viewer->searchResults().size(); ++i)
        ASSERT_LE(m_viewer->searchResults().at(i - 1).firstPage(), m_viewer->searchResults().at(i).firstPage())
            << "in page order";
}

TEST_F(ViewerTest, ANewerFindOvertakesTheOlderAndItsLateMatchesAreDropped)
{
    // "alpha" on every page of a long document; "omega" on one page.
    pdf::test::TestPDF spec;
    // Two matches on each of 300 pages give the older find 600 to deliver, while the newer one has
    // a single match on page index 250.
    for (int i = 0; i < 300; ++i) {
        std::vector<QString> page{QStringLiteral("alpha one"), QStringLiteral("alpha two")};
        if (i == 250)
            page.push_back(QStringLiteral("omega"));
        spec.pages.push_back(pdf::test::textPage(page));
    }
    pdf::test::writePDF(path("long.pdf"), spec);
    m_document = test::readDocument(path("long.pdf"));
    m_model = m_document->documentViewModel();
    m_viewer = m_model->viewer();

    // Whatever is listed must belong to the query shown, at every change.
    int mismatches = 0;
    // Counts mismatches at each change, since a wrong list could be shown briefly and be gone by
    // the end. Letter case is ignored because the query is "OMEGA" and the text "omega".
    QObject::connect(m_viewer, &ViewerViewModel::changed, m_viewer, [&] {
        for (const pdf::PDFSelection &match : m_viewer->searchResults())
            if (match.string().compare(m_viewer->searchQuery(), Qt::CaseInsensitive) != 0)
                ++mismatches;
    });
    // A QCoro task starts running when it is called, so both finds are under way before the first
    // wait.
    QCoro::Task<void> older = m_viewer->search(QStringLiteral("alpha"));
    QCoro::Task<void> newer = m_viewer->search(QStringLiteral("OMEGA"));
    QCoro::waitFor(newer);
    // The older find is awaited too, so that its late matches have had their chance to arrive
    // before the checks below.
    QCoro::waitFor(older);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(listed(), QStringList{QStringLiteral("omega")});
    EXPECT_EQ(m_viewer->searchQuery(), QStringLiteral("OMEGA"));
    EXPECT_EQ(m_viewer->currentPageIndex(), 250);
    EXPECT_EQ(m_model->state()->searchResults().size(), 1);
    EXPECT_FALSE(m_viewer->isSearching());

    // Clearing while a find runs drops it as well.
    QCoro::Task<void> cleared = m_viewer->search(QStringLiteral("alpha"));
    // Called before the event loop runs again, so the find is still open. It is awaited afterwards
    // to show that its end brings nothing back.
    m_viewer->clearSearch();
    QCoro::waitFor(cleared);
    EXPECT_TRUE(m_viewer->searchResults().isEmpty());
    EXPECT_TRUE(m_viewer->searchQuery().isEmpty());
    EXPECT_FALSE(m_viewer->isSearching());
}

} // namespace
} // namespace vesk
