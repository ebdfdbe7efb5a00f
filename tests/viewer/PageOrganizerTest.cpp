// The page organiser against a real catalogue in a temporary HOME and PDFs
// the tests write: turning, deleting and moving pages, with the rows of the
// document's annotations following their pages (page index, label, sort
// index; a deleted page's rows soft-deleted), the current page following
// the reader, and refused edits (a locked document, the only page, a move
// onto itself) changing nothing; and redaction regions following their
// marks through the organiser's edits, so an apply blacks out the marked page.
#include "ViewerTestSupport.h"
#include "library/store/StoreTestSupport.h"

#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "pdftools/SecurityViewModel.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/PageOrganizeViewModel.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/annotations/AnnotationModel.h"
#include "viewer/annotations/AnnotationStore.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vesk {
namespace page_organizer_test {

using test::AddedItem;

// Runs the organiser's edits on a four-page document in which each page's text starts with a word
// naming its first position, so the page order can be read back as text and matched to catalogue
// rows by the same word. SetUp builds the item, the PDF, the models and the highlights; places()
// and pageTexts() then read the state anew at each call, so a test can compare before and after an
// edit. The two parameterised fixtures reuse this set-up, one for moves and one for redaction
// regions. The region tests also have to wait, because regions catch up with an edit through
// worker jobs and events.
class PageOrganizerTest : public test::StoreFixture
{
protected:
    // A four-page library PDF with one highlight on each page, the word
    // "Mark<n>" of page n.
    void SetUp() override
    {
        // The base set-up has to come first: the catalogue and the store handed to the model
        // further down are the fixture's.
        test::StoreFixture::SetUp();
        m_item = addItem();
        QStringList lines;
        const QString file = m_dir.filePath(QStringLiteral("four.pdf"));
        pdf::test::TestPDF spec;
        for (int i = 0; i < 4; ++i)
            spec.pages.push_back(pdf::test::textPage({QStringLiteral("Mark%1 words").arg(i + 1)}));
        pdf::test::writePDF(file, spec);
        m_document = test::readDocument(file);
        m_model = m_document->documentViewModel();
        // The model gets its catalogue, store, storage key and attachment id before the
        // annotations sync and the highlights are added. The attachment id is the one places()
        // fetches by, so the rows must be written under it.
        m_model->setDatabase(catalog.get());
        m_model->setLibraryStore(&store());
        m_model->setItemStorageKey(m_item.storageKey);
        m_model->setAttachmentId(m_item.attachmentIds[0]);
        m_model->annotation()->syncWithDocument();
        for (int i = 0; i < 4; ++i) {
            // Characters 0 to 5 of "Mark3 words" are "Mark3", so the highlight's text becomes the
            // key under which places() files the row.
            const auto page = pdf().page(i);
            m_model->annotation()->addHighlight(page->selection(0, 5));
        }
        // Clears whatever the set-up did to the flag, so that a test which finds the document
        // edited can put it down to the organiser.
        m_document->setDocumentEdited(false);
        m_organizer = new PageOrganizeViewModel(m_model);
    }

    // Looks the PDF up through the document at each call instead of keeping a pointer; it needs a
    // document that has been read.
    pdf::PDFDocument &pdf() const { return *m_document->pdfDocument(); }
    // Page index, label and sort-index page of each live row, by the text
    // the row marks.
    struct RowPlace
    {
        // Zero-based, while the label counts from one and sortPage is the first five characters of
        // the sort index: the third page is {2, "3", "00002"}.
        int page;
        QString label;
        QString sortPage;
        bool operator==(const RowPlace &) const = default;
    };
    // Rows sharing a text would collapse into one entry, so a size check on the result counts
    // distinct marks. Each row's position must parse, since the result of fromJson is dereferenced
    // unchecked.
    std::map<QString, RowPlace> places()
    {
        std::map<QString, RowPlace> out;
        for (const AnnotationRecord &r : AnnotationStore::fetch(m_item.attachmentIds[0], *catalog))
            out[r.text.value_or(QString())] = RowPlace{PDFAnnotationPosition::fromJson(r.positionJson)->pageIndex,
                                                      r.pageLabel.value_or(QString()), r.sortIndex.left(5)};
        return out;
    }
    // Reads the words from the PDF's own pages, not from the organiser's models, so it shows the
    // order the document really has. "Mark3 words" gives "Mark3".
    QStringList pageTexts() const
    {
        QStringList out;
        for (int i = 0; i < pdf().pageCount(); ++i)
            out << pdf().page(i)->string().left(5);
        return out;
    }

    AddedItem m_item;
    // Declared before the document, so it is destroyed after it: the folder holding four.pdf
    // outlasts the document read from there.
    QTemporaryDir m_dir;
    std::unique_ptr<VeskloreDocument> m_document;
    // Borrowed from m_document, which must stay alive as long as this pointer is used.
    DocumentViewModel *m_model = nullptr;
    PageOrganizeViewModel *m_organizer = nullptr;
};

// A move is given in the page numbering from before the edit. `before` is the page that the
// dragged one lands in front of, and the page count, 4 here, stands for the end.
struct MoveCase
{
    const char *name;
    int from;
    int before;
    QStringList order;
    // Both are page indices. The reader stays with the page's content, not its number: in
    // LastBeforeFirst he is on "Mark2" at index 1 and ends at index 2.
    int currentBefore;
    int currentAfter;
};

// The fixture already derives from googletest's Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PageMoveTest : public PageOrganizerTest, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(PageMoveTest, TheDraggedPageLandsBeforeTheTargetAndItsRowsFollow)
{
    const MoveCase &c = GetParam();
    m_model->state()->setCurrentPageIndex(c.currentBefore);
    // Created after the set-up, so it counts this move alone. A single move has to announce itself
    // once, however many pages shift.
    QSignalSpy edited(m_model, &DocumentViewModel::pagesEdited);
    ASSERT_TRUE(m_organizer->movePage(c.from, c.before));
    EXPECT_EQ(pageTexts(), c.order);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_TRUE(m_document->isDocumentEdited());
    EXPECT_EQ(m_model->state()->currentPageIndex(), c.currentAfter);
    const auto rows = places();
    // Stops here if a row was lost or two rows merged. The count check in the loop likewise guards
    // the at() call, which throws for a missing key.
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const QString mark = c.order[i];
        ASSERT_TRUE(rows.count(mark)) << mark.toStdString();
        // The expected place follows from the position alone: at i = 2 the row must read {2, "3",
        // "00002"}, whichever page has landed there.
        EXPECT_EQ(rows.at(mark), (RowPlace{i, QString::number(i + 1), QString::asprintf("%05d", i)}))
            << mark.toStdString();
    }
}

// In FirstBeforeLast, taking page 0 out shifts the target from 3 to 2, so "Mark1" lands at index 2
// and the reader on it goes along. In ToTheEnd the reader is on "Mark4" at 3 and slips to 2,
// because a page in front of it left. The case names become test names, so they may hold letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Moves, PageMoveTest,
    ::testing::Values(MoveCase{"FirstBeforeLast", 0, 3, {"Mark2", "Mark3", "Mark1", "Mark4"}, 0, 2},
                      MoveCase{"LastBeforeFirst", 3, 0, {"Mark4", "Mark1", "Mark2", "Mark3"}, 1, 2},
                      MoveCase{"ToTheEnd", 1, 4, {"Mark1", "Mark3", "Mark4", "Mark2"}, 3, 2},
                      MoveCase{"OneBack", 2, 1, {"Mark1", "Mark3", "Mark2", "Mark4"}, 2, 1}),
    [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

TEST_F(PageOrganizerTest, ADropOntoItselfOrWhereItAlreadyIsChangesNothing)
{
    QSignalSpy edited(m_model, &DocumentViewModel::pagesEdited);
    const auto before = places();
    EXPECT_FALSE(m_organizer->movePage(2, 2));
    EXPECT_FALSE(m_organizer->movePage(2, 3)); // already just before page 3
    // Out of range on either side: pages run from 0 to 3 and targets from 0 to 4, so both page 5
    // and target 9 are refused.
    EXPECT_FALSE(m_organizer->movePage(5, 0));
    EXPECT_FALSE(m_organizer->movePage(0, 9));
    EXPECT_EQ(pageTexts(), (QStringList{"Mark1", "Mark2", "Mark3", "Mark4"}));
    EXPECT_EQ(places(), before);
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(PageOrganizerTest, DeletingAPageSoftDeletesItsRowsAndMovesTheRestUp)
{
    // A find's matches point at the old page order; they go.
    QCoro::Task<void> find = m_model->viewer()->search(QStringLiteral("words"));
    // Runs an event loop until the find has finished. The check for four matches, one a page,
    // shows that there was something for the deletion to clear.
    QCoro::waitFor(find);
    ASSERT_EQ(m_model->viewer()->searchResults().size(), 4);
    m_model->state()->setCurrentPageIndex(3);
    ASSERT_TRUE(m_organizer->deletePage(1));
    EXPECT_EQ(pageTexts(), (QStringList{"Mark1", "Mark3", "Mark4"}));
    // The reader was on "Mark4" at index 3; with page 1 gone the same page is at index 2.
    EXPECT_EQ(m_model->state()->currentPageIndex(), 2);
    EXPECT_TRUE(m_model->viewer()->searchResults().isEmpty());
    EXPECT_TRUE(m_document->isDocumentEdited());
    const auto rows = places();
    ASSERT_EQ(rows.size(), 3u);
    // "Mark3" was at index 2 and moved up by one, so its index, label and sort index all have to
    // be rewritten.
    EXPECT_EQ(rows.at("Mark3"), (RowPlace{1, "2", "00001"}));
    EXPECT_EQ(rows.at("Mark4"), (RowPlace{2, "3", "00002"}));
    // The deleted page's row must still be in the table with its deletion time set; a row removed
    // outright would leave the count below at 0.
    const auto all = AnnotationStore::fetchIncludingDeleted(m_item.attachmentIds[0], *catalog);
    int deleted = 0;
    for (const AnnotationRecord &r : all)
        if (r.deletedAt) {
            ++deleted;
            EXPECT_EQ(r.text, "Mark2");
        }
    EXPECT_EQ(deleted, 1);

    // Deleting the page shown keeps the reader on the page that takes its place.
    m_model->state()->setCurrentPageIndex(2);
    // Index 2 is the last of three pages, so no later page can move into its place and the reader
    // falls back to index 1.
    ASSERT_TRUE(m_organizer->deletePage(2));
    EXPECT_EQ(m_model->state()->currentPageIndex(), 1);
}

TEST_F(PageOrganizerTest, TheOnlyPageIsNeverDeleted)
{
    // Index 0 is deleted each time because the rest move up; "Mark4" is what remains.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_organizer->deletePage(0));
    QSignalSpy failed(m_organizer, &PageOrganizeViewModel::editFailed);
    EXPECT_FALSE(m_organizer->deletePage(0));
    // Has to hold before front() is read, which needs a non-empty list.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.front().front().toString(), PageOrganizeViewModel::lastPageMessage);
    EXPECT_EQ(pdf().pageCount(), 1);
    EXPECT_EQ(places().size(), 1u);
}

TEST_F(PageOrganizerTest, TurningAPageKeepsWithinAFullTurnAndLeavesTheRows)
{
    const auto before = places();
    // The turns add up and wrap into 0 to 270: 0 + 90 = 90, 90 - 180 = -90 which reads as 270, and
    // 270 + 90 = 360 which reads as 0.
    ASSERT_TRUE(m_organizer->rotatePage(2, 90));
    EXPECT_EQ(pdf().page(2)->rotation(), 90);
    ASSERT_TRUE(m_organizer->rotatePage(2, -180));
    EXPECT_EQ(pdf().page(2)->rotation(), 270);
    ASSERT_TRUE(m_organizer->rotatePage(2, 90));
    EXPECT_EQ(pdf().page(2)->rotation(), 0);
    // Refused for two different reasons: 45 is not a quarter turn, and page 4 is one past the
    // last.
    EXPECT_FALSE(m_organizer->rotatePage(2, 45));
    EXPECT_FALSE(m_organizer->rotatePage(4, 90));
    EXPECT_EQ(places(), before);
    EXPECT_TRUE(m_document->isDocumentEdited());
}

TEST_F(PageOrganizerTest, PageModelsFollowTheEdits)
{
    m_organizer->loadPages();
    ASSERT_EQ(m_organizer->pageModels().size(), 4);
    // The id identifies the page model across edits, since its index changes with the move.
    const QUuid moved = m_organizer->pageModels()[0].id;
    EXPECT_TRUE(m_organizer->pageModels()[0].hasAnnotations);
    EXPECT_EQ(m_organizer->pageModels()[0].size, QSizeF(612, 792));
    // The selection is held as page indices, so each edit has to renumber it. Moving page 0 before
    // page 3 puts it at index 2 and leaves page 3 where it is: {0, 3} becomes {2, 3}. Deleting
    // page 3 then leaves {2}.
    m_organizer->setSelectedPages({0, 3});
    ASSERT_TRUE(m_organizer->movePage(0, 3));
    // Index 2 is now the page moved a line earlier, so the turn must show on the model with the
    // remembered id.
    ASSERT_TRUE(m_organizer->rotatePage(2, 90));
    const QList<PageModel> &models = m_organizer->pageModels();
    ASSERT_EQ(models.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(models[i].pageIndex, i);
    EXPECT_EQ(models[2].id, moved);
    EXPECT_EQ(models[2].rotation, 90);
    EXPECT_EQ(m_organizer->selectedPages(), (QSet<int>{2, 3}));
    ASSERT_TRUE(m_organizer->deletePage(3));
    EXPECT_EQ(m_organizer->pageModels().size(), 3);
    EXPECT_EQ(m_organizer->selectedPages(), (QSet<int>{2}));
}

TEST_F(PageOrganizerTest, ALockedDocumentSaysSoAndNothingChanges)
{
    pdf::test::TestPDF spec;
    spec.pages = {pdf::test::textPage({QStringLiteral("One")}), pdf::test::textPage({QStringLiteral("Two")})};
    // With a user password set and none given on reading, the document opens locked, which the
    // assertion below confirms before the edits are tried.
    spec.userPassword = QStringLiteral("pw");
    spec.ownerPassword = QStringLiteral("owner");
    VeskloreDocument locked;
    locked.readFromData(pdf::test::buildPDF(spec));
    ASSERT_TRUE(locked.pdfDocument()->isLocked());
    auto *organizer = new PageOrganizeViewModel(locked.documentViewModel());
    QSignalSpy failed(organizer, &PageOrganizeViewModel::editFailed);
    EXPECT_FALSE(organizer->rotatePage(0, 90));
    EXPECT_FALSE(organizer->deletePage(0));
    EXPECT_FALSE(organizer->movePage(1, 0));
    // One message for each refused edit. The count comes first because the loop below would pass
    // on an empty list.
    ASSERT_EQ(failed.count(), 3);
    for (const QList<QVariant> &args : failed)
        EXPECT_EQ(args.front().toString(), pdf::PDFError::textFor(pdf::PDFErrorCode::locked));
    EXPECT_FALSE(locked.isDocumentEdited());

    // No document at all: nothing to do, nothing said.
    DocumentViewModel bare(ContentType::pdf);
    // Declared after the model it is given, so it is destroyed before it.
    PageOrganizeViewModel none(&bare);
    QSignalSpy quiet(&none, &PageOrganizeViewModel::editFailed);
    EXPECT_FALSE(none.deletePage(0));
    EXPECT_EQ(quiet.count(), 0);
}

// Regions marked on pages 2 and 4 ("Mark2", "Mark4"), then the organiser's
// edits, run back to back as a quick reader could.
struct PageEdit
{
    enum Kind { move, remove } kind;
    // Counted in the order the earlier edits of the same case have left, not in the original one.
    int index;
    int before = 0; // a move's target
};

struct RegionFollowCase
{
    const char *name;
    std::vector<PageEdit> edits;
    QStringList order; // the pages after the edits
    int mark2Page;     // -1: went with its page
    int mark4Page;
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it the struct would appear as raw bytes.
void PrintTo(const RegionFollowCase &c, std::ostream *os) { *os << c.name; }

class RegionFollowTest : public PageOrganizerTest, public ::testing::WithParamInterface<RegionFollowCase>
{
protected:
    // Builds a region round the word as found on the given page: matches on other pages are passed
    // over, and the box is the match's bounds less 2 at the top and at the bottom. If nothing
    // matched, the bounds would stay as default-constructed.
    RedactionRegion mark(const QString &word, int page)
    {
        RedactionRegion r;
        r.pageIndex = page;
        const pdf::PDFFindResult found = pdf().findString(word);
        for (const pdf::PDFSelection &s : found.matches)
            if (!s.pages().empty() && s.pages().front() == page)
                r.bounds = s.bounds(page).adjusted(0, 2, 0, -2);
        return r;
    }
    // Gives -1 for a region that is no longer listed, the same value the cases use for a region
    // that went with its page, so the two compare directly.
    int pageOf(const QUuid &id) const
    {
        for (const RedactionRegion &r : m_model->security()->redactionRegions())
            if (r.id == id)
                return r.pageIndex;
        return -1;
    }
    // Lets every read of the marks that is under way land.
    static void settle()
    {
        // The jobs are waited for first, so that their results are queued when the events are
        // processed. Handling a result may start another read, which a single round would leave
        // running.
        for (int i = 0; i < 3; ++i) {
            vesk::workerPool()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // Marks both regions, then makes the case's edits through the organiser.
    void markAndEdit()
    {
        // Fetched before settle(), so that a read begun by creating it is among those waited for.
        SecurityViewModel *security = m_model->security();
        settle(); // the start-up read of the marks
        m_mark2 = mark(QStringLiteral("Mark2"), 1);
        m_mark4 = mark(QStringLiteral("Mark4"), 3);
        // The members keep the regions' ids, by which pageOf() finds them again after the edits.
        ASSERT_TRUE(security->addRedactionRegion(m_mark2));
        ASSERT_TRUE(security->addRedactionRegion(m_mark4));
        // No settle() between the edits, so a later one can run while the regions are still
        // catching up with an earlier one.
        for (const PageEdit &e : GetParam().edits)
            ASSERT_TRUE(e.kind == PageEdit::move ? m_organizer->movePage(e.index, e.before)
                                                 : m_organizer->deletePage(e.index));
        ASSERT_EQ(pageTexts(), GetParam().order);
    }
    // After an apply: the words of the marked pages that kept their region
    // are gone, everything else stays.
    void expectBlackedOut()
    {
        const RegionFollowCase &c = GetParam();
        EXPECT_TRUE(m_model->security()->redactionRegions().isEmpty());
        for (int i = 0; i < pdf().pageCount(); ++i) {
            const QString text = pdf().page(i)->string();
            const QString word = c.order[i];
            // A page counts as marked if it carries a marked word and the case expects that word's
            // region there. In MarkedPageToTheFront these are page 0 with "Mark4" and page 2 with
            // "Mark2"; pages 1 and 3 must keep their words.
            const bool marked = (word == QLatin1String("Mark2") && c.mark2Page == i)
                                || (word == QLatin1String("Mark4") && c.mark4Page == i);
            EXPECT_EQ(text.contains(word), !marked) << "page " << i << ": " << text.toStdString();
            // The second word of the line lies outside the box, so losing it would mean that more
            // than the region was blacked out.
            EXPECT_TRUE(text.contains(QStringLiteral("words"))) << "page " << i << ": the rest stays";
        }
    }

    RedactionRegion m_mark2;
    RedactionRegion m_mark4;
};

TEST_P(RegionFollowTest, RegionsStayWithTheirMarksAndTheApplyBlacksOutThoseMarkedPages)
{
    const RegionFollowCase &c = GetParam();
    // The result of the wait that follows is dropped: on a timeout the checks after it fail and
    // report the page each region is on.
    markAndEdit();
    (void)QTest::qWaitFor([&] { return pageOf(m_mark2.id) == c.mark2Page && pageOf(m_mark4.id) == c.mark4Page; });
    settle(); // a late read must not undo an earlier one's result
    EXPECT_EQ(pageOf(m_mark2.id), c.mark2Page);
    EXPECT_EQ(pageOf(m_mark4.id), c.mark4Page);
    // Each comparison adds 1 for a region that should be left: with pages -1 and 2 that makes 0 +
    // 1 = 1.
    EXPECT_EQ(m_model->security()->redactionRegions().size(), (c.mark2Page >= 0) + (c.mark4Page >= 0));

    QCoro::waitFor(m_model->security()->applyRedactions());
    expectBlackedOut();
}

// Apply pressed while the regions' read of the marks is still under way:
// the apply must not go by the page indices from before the edits.
TEST_P(RegionFollowTest, AnApplyBeforeTheRegionsHaveFollowedStillBlacksOutTheMarkedPages)
{
    markAndEdit();
    QCoro::waitFor(m_model->security()->applyRedactions());
    // Lets any read still running land after the apply, so that a region it brought back would
    // show in the check for an empty list.
    settle();
    expectBlackedOut();
}

// In RemovedThenMoved, deleting page 1 leaves "Mark4" at index 2, and the move takes it from there
// to 0. BothMarkedPagesRemoved deletes page 3 first, so index 1 is still "Mark2"; the apply then
// has no region left and every word must stay. MovedThenMovedBack ends in the starting order, so
// the regions have to return to pages 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Redaction, RegionFollowTest,
    ::testing::Values(
        RegionFollowCase{"MarkedPageToTheFront", {{PageEdit::move, 3, 0}}, {"Mark4", "Mark1", "Mark2", "Mark3"}, 2, 0},
        RegionFollowCase{"MarkedPageToTheEnd", {{PageEdit::move, 1, 4}}, {"Mark1", "Mark3", "Mark4", "Mark2"}, 3, 2},
        RegionFollowCase{"OtherPageAcrossTheMarked", {{PageEdit::move, 0, 4}}, {"Mark2", "Mark3", "Mark4", "Mark1"},
                         0, 2},
        RegionFollowCase{"MarkedPageRemoved", {{PageEdit::remove, 1}}, {"Mark1", "Mark3", "Mark4"}, -1, 2},
        RegionFollowCase{"PageBeforeTheMarkedRemoved", {{PageEdit::remove, 0}}, {"Mark2", "Mark3", "Mark4"}, 0, 2},
        RegionFollowCase{"RemovedThenMoved",
                         {{PageEdit::remove, 1}, {PageEdit::move, 2, 0}},
                         {"Mark4", "Mark1", "Mark3"},
                         -1,
                         0},
        RegionFollowCase{"MovedThenMovedBack",
                         {{PageEdit::move, 3, 0}, {PageEdit::move, 0, 4}},
                         {"Mark1", "Mark2", "Mark3", "Mark4"},
                         1,
                         3},
        RegionFollowCase{"BothMarkedPagesRemoved",
                         {{PageEdit::remove, 3}, {PageEdit::remove, 1}},
                         {"Mark1", "Mark3"},
                         -1,
                         -1}),
    [](const ::testing::TestParamInfo<RegionFollowCase> &info) { return std::string(info.param.name); });

} // namespace page_organizer_test
} // namespace vesk
