// The annotation store and the annotation model against a real catalogue in
// a temporary HOME and PDFs the tests write: rows for highlights,
// underlines, edits and deletes, links that survive a reopen, copies in
// another item, marks from other programs, thrown-away edits, and failing
// writes.
#include "ViewerTestSupport.h"
#include "library/store/StoreTestSupport.h"

#include "library/catalog/CatalogDatabase.h"
#include "platform/db/FaultInjector.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "pdftools/RedactionRegion.h"
#include "pdftools/SecurityViewModel.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/annotations/AnnotationRows.h"
#include "viewer/annotations/AnnotationStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>
#include "support/QtWaits.h"

#include <gtest/gtest.h>

namespace vesk {
namespace annotation_store_test {

using test::AddedItem;

// A page's text between the start of `from` and the end of `to`.
pdf::PDFSelection selectText(pdf::PDFDocument &pdf, int fromPage, const QString &from, int toPage, const QString &to)
{
    // Offsets count characters in each page's own text, and indexOf takes the first match, so the
    // words asked for should be unique on their page or the first of their kind.
    const QString first = pdf.page(fromPage)->string();
    const QString last = pdf.page(toPage)->string();
    const int start = int(first.indexOf(from));
    // The end offset is inclusive, hence the - 1. On a page whose text begins with "Alpha words
    // here", selecting up to "Alpha words" gives 0 + 11 - 1 = 10, the index of the final "s".
    const int end = int(last.indexOf(to) + to.size() - 1);
    EXPECT_GE(start, 0);
    EXPECT_GE(end, 0);
    return pdf.selection(fromPage, start, toPage, end);
}

// Builds a row through makeAnnotationRecord, as a real mark would get one, so a test only has to
// choose the id and the sort order. Two calls give rows that differ in key even when the item is
// the same.
AnnotationRecord sampleRecord(const AddedItem &item, const QString &id, const QString &sortIndex)
{
    pdf::PDFAnnotation a;
    a.type = QStringLiteral("Highlight");
    a.bounds = QRectF(72, 700, 100, 12);
    a.color = QColor(255, 0, 0);
    AnnotationRecord r = *makeAnnotationRecord(a, 0, 792, {item.id, item.attachmentIds[0]}, std::nullopt,
                                               std::nullopt, id, AnnotationStore::generateKey(),
                                               CatalogDatabase::nowText());
    // Replaces the sort index worked out from the mark's bounds. All sample marks share the same
    // page and rectangle, so their own indexes could not put them in a chosen order.
    r.sortIndex = sortIndex;
    return r;
}

class AnnotationStoreTest : public test::StoreFixture
{
protected:
    // The document owns both models; the two raw pointers are borrowed and die with it. Returning
    // a Tab by value is fine because moving the unique_ptr leaves the document where it is. Ending
    // the scope of a Tab destroys the document without calling close(), which some tests rely on.
    struct Tab
    {
        std::unique_ptr<VeskloreDocument> document;
        DocumentViewModel *model = nullptr;
        AnnotationViewModel *annotations = nullptr;
        [[nodiscard]] pdf::PDFDocument &pdf() const { return *document->pdfDocument(); }
    };

    // Opens a PDF as a library item's attachment (or outside the library
    // without `item`), as the application opens it.
    Tab open(const QString &path, const std::optional<AddedItem> &item)
    {
        Tab tab;
        tab.document = test::readDocument(path);
        tab.model = tab.document->documentViewModel();
        // The library links go in before the first sync, which needs the catalogue and the
        // attachment id to compare marks with rows. Without an item none of the four is set, and
        // edits then touch the PDF alone.
        if (item) {
            tab.model->setDatabase(catalog.get());
            tab.model->setLibraryStore(&store());
            tab.model->setItemStorageKey(item->storageKey);
            tab.model->setAttachmentId(item->attachmentIds[0]);
        }
        tab.annotations = tab.model->annotation();
        // This sync blocks, so when open() returns the rows already agree with the file. Tests
        // that want to see the state before a sync, or the background one, must build their Tab by
        // hand.
        tab.annotations->syncWithDocument();
        return tab;
    }

    // Each file needs its own name within a test, as they share one directory. Opening the
    // returned path a second time reads whatever was last saved there.
    QString writePDF(const QString &name, int pages = 1)
    {
        return test::writeTextPDF(m_dir.filePath(name), pages,
                                  {QStringLiteral("Alpha words here"), QStringLiteral("Beta words here"),
                                   QStringLiteral("Gamma words here")});
    }

    std::vector<AnnotationRecord> rows(const AddedItem &item)
    {
        return AnnotationStore::fetch(item.attachmentIds[0], *catalog);
    }
    // Soft-deleted rows count here too. A test that expects one row from this call also proves
    // that no row was deleted and replaced by a new one along the way.
    std::vector<AnnotationRecord> allRows(const AddedItem &item)
    {
        return AnnotationStore::fetchIncludingDeleted(item.attachmentIds[0], *catalog);
    }
    // Returns copies, so a vector taken before an edit keeps the old colour, contents and link.
    // Call it again after an edit to see the mark as it now is.
    static std::vector<pdf::PDFAnnotation> marks(const Tab &tab, int page = 0)
    {
        return tab.pdf().page(page)->annotations();
    }

    // The directory and the PDFs in it are removed when the fixture is destroyed. Each test gets a
    // fresh fixture, so file names can repeat between tests.
    QTemporaryDir m_dir;
};

// --- The store ---------------------------------------------------------------

TEST_F(AnnotationStoreTest, FetchOrdersBySortIndexAndSkipsDeletedRows)
{
    const AddedItem item = addItem();
    // The rows go in as B, A, C, so plain insertion order would fail the check below. Sort indexes
    // are zero-padded text: "00000|..." comes before "00001|..." when compared character by
    // character.
    ASSERT_TRUE(AnnotationStore::upsert(sampleRecord(item, "B", "00001|000050|000072"), *catalog));
    ASSERT_TRUE(AnnotationStore::upsert(sampleRecord(item, "A", "00000|000700|000010"), *catalog));
    ASSERT_TRUE(AnnotationStore::upsert(sampleRecord(item, "C", "00002|000000|000000"), *catalog));
    ASSERT_TRUE(AnnotationStore::softDelete("C", *catalog));

    const auto live = rows(item);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].id, "A");
    EXPECT_EQ(live[1].id, "B");
    // Looking up by id returns a soft-deleted row as well, unlike fetch, so the test can read its
    // deletion time.
    const auto deleted = AnnotationStore::fetchById("C", *catalog);
    ASSERT_TRUE(deleted && deleted->deletedAt);
    // A soft delete is a change like any other: it stamps the update time with the same value as
    // the deletion time.
    EXPECT_EQ(deleted->deletedAt, deleted->updatedAt);
    // Unknown ids: no row, and a delete that touches nothing still ran.
    EXPECT_TRUE(AnnotationStore::softDelete("nope", *catalog));
    EXPECT_FALSE(AnnotationStore::fetchById("nope", *catalog));
    // A row written again with no deletion time is live again.
    AnnotationRecord again = *deleted;
    // The record still has the id "C", so the upsert changes the existing row instead of adding
    // one. The live rows are then A, B and C.
    again.deletedAt.reset();
    ASSERT_TRUE(AnnotationStore::upsert(again, *catalog));
    EXPECT_EQ(rows(item).size(), 3u);
}

TEST_F(AnnotationStoreTest, FailingWritesAreLoggedAndLeaveNoRow)
{
    const AddedItem item = addItem();
    // The fault counts statements on the named database, so the item is added before it is armed.
    // A statement put between this line and the upsert would take the fault instead.
    db::FaultInjector::failNthStatement(2, QStringLiteral("library.sqlite"));
    EXPECT_FALSE(AnnotationStore::upsert(sampleRecord(item, "A", "00000|000000|000000"), *catalog));
    // Shows that the false came from the injected fault and not from some other refusal.
    EXPECT_TRUE(db::FaultInjector::fired());
    EXPECT_FALSE(AnnotationStore::fetchById("A", *catalog));
    EXPECT_EQ(log.linesStartingWith("error: AnnotationStore.upsert failed: ").size(), 1);
    // A row for an attachment the catalogue does not have breaks its
    // foreign key: refused whole.
    AnnotationRecord orphan = sampleRecord(item, "B", "00000|000000|000000");
    // A freshly made id matches no attachment, while the rest of the record stays valid. The
    // foreign key is then the one thing that can refuse the row.
    orphan.attachmentId = CatalogDatabase::newIdText();
    EXPECT_FALSE(AnnotationStore::upsert(orphan, *catalog));
    EXPECT_FALSE(AnnotationStore::fetchById("B", *catalog));
}

// --- Highlights and underlines -------------------------------------------

TEST_F(AnnotationStoreTest, AThreeLineHighlightHasOneQuadGroupPerLine)
{
    const AddedItem item = addItem();
    Tab tab = open(writePDF("three.pdf"), item);
    // Listed before the edit: the edit puts its page's summary in the list.
    tab.annotations->refreshAnnotationModels();
    QTRY_VERIFY(!tab.annotations->isListing());
    // Runs from the first word of the first line to the last word of the third, so the selection
    // splits into three lines.
    const pdf::PDFSelection selection = selectText(tab.pdf(), 0, "Alpha", 0, "Gamma words here");
    tab.annotations->addHighlight(selection);

    const auto onPage = marks(tab);
    ASSERT_EQ(onPage.size(), 1u);
    const pdf::PDFAnnotation &h = onPage[0];
    // Three lines with four corners each. The count is asserted before the loops because they
    // index up to point 2 * 4 + 3 = 11.
    ASSERT_EQ(h.quadPoints.size(), 12u);
    // Each line: (min x, min y), (max x, min y), (min x, max y), (max x, max y).
    const std::vector<pdf::PDFSelection> lines = selection.selectionsByLine();
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // QRectF::top() is the smaller y and bottom() the larger one, whichever way the page's y
        // axis runs. That is why top() stands for min y in the order given above.
        const QRectF b = lines[i].bounds(0);
        const QPointF expected[4] = {{b.left(), b.top()}, {b.right(), b.top()}, {b.left(), b.bottom()},
                                     {b.right(), b.bottom()}};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(h.quadPoints[i * 4 + k].x(), expected[k].x(), 0.01) << i << "," << k;
            EXPECT_NEAR(h.quadPoints[i * 4 + k].y(), expected[k].y(), 0.01) << i << "," << k;
        }
    }
    // Red at alpha 0.5, opacity 0.5 in the style; the row holds the 12 points.
    ASSERT_TRUE(h.color);
    EXPECT_NEAR(h.color->alphaF(), 0.5, 0.01);
    const auto stored = rows(item);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].type, "highlight");
    EXPECT_EQ(stored[0].text, selection.string());
    const QJsonObject position = QJsonDocument::fromJson(stored[0].positionJson.toUtf8()).object();
    const QJsonArray quads = position.value("quadPoints").toArray();
    ASSERT_EQ(quads.size(), 12);
    // The row must hold the same points in the same order as the mark, each as an [x, y] pair. A
    // reordering would still draw a similar shape but would fail here.
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(quads[k].toArray()[0].toDouble(), h.quadPoints[size_t(k)].x(), 0.01);
        EXPECT_NEAR(quads[k].toArray()[1].toDouble(), h.quadPoints[size_t(k)].y(), 0.01);
    }
    EXPECT_NEAR(QJsonDocument::fromJson(stored[0].styleJson->toUtf8()).object().value("opacity").toDouble(), 0.5,
                0.01);
    // The link is in the file's mark, so a reopen finds the row.
    EXPECT_EQ(linkedRowId(h), stored[0].id);
    // linkedRowId reads the id out of the mark itself, while rowIdFor asks the model. Both must
    // name the same row, or an edit now and an edit after a reopen would reach different ones.
    EXPECT_EQ(tab.annotations->rowIdFor(h), stored[0].id);
    EXPECT_TRUE(tab.document->isDocumentEdited());
    EXPECT_EQ(tab.annotations->annotationModels().size(), 1);
}

TEST_F(AnnotationStoreTest, ATwoPageSelectionGivesOneRowPerPageWithTheSameText)
{
    const AddedItem item = addItem();
    Tab tab = open(writePDF("five.pdf", 5), item);
    // Page indexes start at 0, so this runs from the fourth page into the fifth.
    const pdf::PDFSelection selection = selectText(tab.pdf(), 3, "Beta", 4, "Alpha words");
    tab.annotations->addHighlight(selection);

    // Rows come back in sort order, which puts the earlier page first. The table below depends on
    // that.
    const auto stored = rows(item);
    ASSERT_EQ(stored.size(), 2u);
    struct Row
    {
        const char *label;
        int page;
    };
    // The label is what a reader sees and counts from 1, while the stored position counts from 0:
    // label "4" goes with page index 3.
    const Row expected[] = {{"4", 3}, {"5", 4}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(stored[i].pageLabel, QString::fromLatin1(expected[i].label));
        // Both rows carry the text of the whole selection, not just the part on their own page.
        EXPECT_EQ(stored[i].text, selection.string());
        EXPECT_EQ(PDFAnnotationPosition::fromJson(stored[i].positionJson)->pageIndex, expected[i].page);
        EXPECT_EQ(marks(tab, expected[i].page).size(), 1u);
    }
    // The two rows come from one call, yet each needs a key of its own.
    EXPECT_NE(stored[0].key, stored[1].key);
}

TEST_F(AnnotationStoreTest, AnUnderlineHasFullOpacityAndBlankTextAddsNothing)
{
    const AddedItem item = addItem();
    Tab tab = open(writePDF("under.pdf"), item);
    tab.annotations->addUnderline(selectText(tab.pdf(), 0, "Beta", 0, "Beta words"));
    const auto onPage = marks(tab);
    ASSERT_EQ(onPage.size(), 1u);
    EXPECT_EQ(onPage[0].type, "Underline");
    EXPECT_NEAR(onPage[0].color->alphaF(), 1.0, 0.01);
    ASSERT_EQ(rows(item).size(), 1u);
    EXPECT_EQ(rows(item)[0].type, "underline");
    // A selection with nothing on its page makes no mark.
    tab.annotations->addHighlight(pdf::PDFSelection());
    // The one mark is still the underline added above; the empty selection added nothing beside
    // it.
    EXPECT_EQ(marks(tab).size(), 1u);
}

// The edited flag must follow a real change to the PDF and not the call itself. Otherwise an empty
// selection would leave the document asking to be saved with nothing new in it.
TEST_F(AnnotationStoreTest, ASelectionThatMakesNoMarkLeavesTheDocumentUnedited)
{
    const AddedItem item = addItem();
    Tab tab = open(writePDF("nothing.pdf"), item);
    tab.annotations->addHighlight(pdf::PDFSelection());
    tab.annotations->addUnderline(pdf::PDFSelection());
    EXPECT_TRUE(marks(tab).empty());
    EXPECT_FALSE(tab.document->isDocumentEdited());
    EXPECT_TRUE(rows(item).empty());
}

// --- Edits and deletes -------------------------------------------------------

TEST_F(AnnotationStoreTest, RecolouringKeepsTheRowAndDeletingSoftDeletesIt)
{
    const AddedItem item = addItem();
    Tab tab = open(writePDF("edit.pdf"), item);
    tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
    const AnnotationRecord before = rows(item).at(0);

    // The new colour is opaque, but the highlight must stay see-through: the row stores plain
    // "#0000FF", and the mark keeps its alpha of 0.5. Recolouring changes the hue and leaves the
    // opacity alone.
    tab.annotations->updateColor(marks(tab)[0], QColor(0, 0, 255));
    const auto after = rows(item);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, before.id);
    EXPECT_EQ(after[0].key, before.key);
    EXPECT_EQ(after[0].createdAt, before.createdAt);
    EXPECT_EQ(after[0].text, before.text); // the update gave no text
    EXPECT_EQ(after[0].color, "#0000FF");
    EXPECT_NEAR(marks(tab)[0].color->alphaF(), 0.5, 0.01);

    // The mark is selected first so that the delete has a selection to clear. A selection left
    // behind would refer to a mark that is no longer on the page.
    tab.model->state()->setSelectedAnnotation(marks(tab)[0]);
    tab.annotations->deleteAnnotation(marks(tab)[0]);
    EXPECT_TRUE(marks(tab).empty());
    EXPECT_TRUE(rows(item).empty());
    // The row is gone from the live list but still in the table with a deletion time, which is
    // what lets a revert bring it back under the same id.
    const auto gone = AnnotationStore::fetchById(before.id, *catalog);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->deletedAt);
    EXPECT_FALSE(tab.model->state()->selectedAnnotation());
    EXPECT_TRUE(tab.annotations->annotationIdMap().empty());
}

// A redaction lives in two places, as a region in the security model and as a mark on the page.
// Deleting the mark through the annotation model must remove the region too, or the area would
// still count as marked for redaction.
TEST_F(AnnotationStoreTest, DeletingARedactionMarkDropsItsRegionAtOnce)
{
    Tab tab = open(writePDF("redact.pdf"), std::nullopt);
    SecurityViewModel *security = tab.model->security();
    RedactionRegion kept;
    kept.bounds = QRectF(72, 600, 80, 20);
    RedactionRegion deleted;
    deleted.bounds = QRectF(72, 400, 80, 20);
    ASSERT_TRUE(security->addRedactionRegion(kept));
    ASSERT_TRUE(security->addRedactionRegion(deleted));
    // The mark is tied to its region by name: the region's id written without braces. Searching by
    // name avoids relying on the order in which the page lists its marks.
    std::optional<pdf::PDFAnnotation> mark;
    for (const pdf::PDFAnnotation &a : marks(tab))
        if (a.name == deleted.id.toString(QUuid::WithoutBraces))
            mark = a;
    ASSERT_TRUE(mark);

    tab.annotations->deleteAnnotation(*mark);
    ASSERT_EQ(security->redactionRegions().size(), 1);
    EXPECT_EQ(security->redactionRegions().front().id, kept.id);
    ASSERT_EQ(marks(tab).size(), 1u);
    EXPECT_EQ(marks(tab).front().name, kept.id.toString(QUuid::WithoutBraces));
}

TEST_F(AnnotationStoreTest, SaveReopenAndEditGivesOneRow)
{
    const AddedItem item = addItem();
    const QString path = writePDF("reopen.pdf");
    // Declared outside the block because the first tab is destroyed at its end. Nothing in memory
    // survives into the second opening, so the link has to come from the saved file.
    QString rowId;
    {
        Tab tab = open(path, item);
        tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
        rowId = rows(item).at(0).id;
        tab.document->save();
    }
    Tab again = open(path, item);
    const auto onPage = marks(again);
    ASSERT_EQ(onPage.size(), 1u);
    EXPECT_EQ(again.annotations->rowIdFor(onPage[0]), rowId);
    again.annotations->updateContents(onPage[0], QStringLiteral("a note"));
    // Counting deleted rows as well rules out an edit that drops the old row and writes a new one.
    const auto stored = allRows(item);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, rowId);
    EXPECT_EQ(stored[0].comment, "a note");
    again.annotations->deleteAnnotation(marks(again)[0]);
    EXPECT_TRUE(rows(item).empty());
}

TEST_F(AnnotationStoreTest, AModelMadeBeforeTheTabIsLinkedStillFindsTheRows)
{
    const AddedItem item = addItem();
    const QString path = writePDF("late.pdf");
    {
        Tab tab = open(path, item);
        tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
        tab.document->save();
    }
    // The annotation model is used before the library links arrive.
    std::unique_ptr<VeskloreDocument> document = test::readDocument(path);
    DocumentViewModel *model = document->documentViewModel();
    // The annotation model comes into being here with no catalogue behind it. It must not hold on
    // to that: once the links are set below, its next edit has to use them.
    AnnotationViewModel *annotations = model->annotation();
    annotations->refreshAnnotationModels();
    QTRY_VERIFY(!annotations->isListing());
    EXPECT_EQ(annotations->currentTool(), AnnotationTool::none);
    model->setDatabase(catalog.get());
    model->setLibraryStore(&store());
    model->setItemStorageKey(item.storageKey);
    model->setAttachmentId(item.attachmentIds[0]);
    // No sync is run after the links are set, so the edit itself must find the row through the
    // mark. A failed lookup would show as a second row in the counts below.
    annotations->updateColor(document->pdfDocument()->page(0)->annotations().at(0), QColor(0, 0, 255));
    ASSERT_EQ(allRows(item).size(), 1u);
    EXPECT_EQ(allRows(item)[0].color, "#0000FF");
}

TEST_F(AnnotationStoreTest, ACopyInAnotherItemWritesItsOwnRow)
{
    const AddedItem first = addItem();
    const AddedItem second = addItem();
    const QString path = writePDF("original.pdf");
    {
        Tab tab = open(path, first);
        tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Beta", 0, "Beta words"));
        tab.document->save();
    }
    const QString copy = m_dir.filePath("copy.pdf");
    ASSERT_TRUE(QFile::copy(path, copy));
    // Taken before the copy is edited, so that the whole record can be compared afterwards, update
    // time included.
    const AnnotationRecord original = rows(first).at(0);

    // The copied file still carries the first item's row id inside its mark. A row counts as
    // linked only if it also belongs to the tab's own attachment; otherwise an edit here would
    // change the first item's row.
    Tab tab = open(copy, second);
    const auto onPage = marks(tab);
    ASSERT_EQ(onPage.size(), 1u);
    EXPECT_FALSE(tab.annotations->rowIdFor(onPage[0])); // another attachment's row links nothing
    EXPECT_TRUE(rows(second).empty());
    tab.annotations->updateColor(onPage[0], QColor(0, 128, 0));
    ASSERT_EQ(rows(second).size(), 1u);
    EXPECT_NE(rows(second)[0].id, original.id);
    // The original item's row is untouched.
    EXPECT_EQ(AnnotationStore::fetchById(original.id, *catalog), original);
}

TEST_F(AnnotationStoreTest, AForeignUnderlinesFirstEditWritesARow)
{
    const AddedItem item = addItem();
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Some text")}));
    pdf::test::TestAnnotation underline;
    underline.subtype = QStringLiteral("Underline");
    underline.rect = QRectF(72, 716, 60, 14);
    underline.color = QColor(0, 0, 255);
    spec.pages[0].annotations.push_back(underline);
    const QString path = m_dir.filePath("foreign.pdf");
    pdf::test::writePDF(path, spec);

    Tab tab = open(path, item);
    // Opening a file does not bring in marks that have no row. A row appears only once such a mark
    // is edited.
    EXPECT_TRUE(rows(item).empty());
    tab.annotations->updateContents(marks(tab)[0], QStringLiteral("mine now"));
    auto stored = rows(item);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].type, "underline");
    EXPECT_EQ(stored[0].positionKind, "pdf");
    EXPECT_EQ(stored[0].comment, "mine now");
    // The edit sets a comment and gives no selected text, so the row's text stays unset.
    EXPECT_FALSE(stored[0].text);
    // From then on it is linked: the second edit updates the same row.
    tab.annotations->updateContents(marks(tab)[0], QStringLiteral("mine now!"));
    ASSERT_EQ(rows(item).size(), 1u);
    EXPECT_EQ(rows(item)[0].id, stored[0].id);
    EXPECT_EQ(rows(item)[0].comment, "mine now!");
}

// --- Thrown-away edits ----------------------------------------------------------

TEST_F(AnnotationStoreTest, ClosingWithoutSavingLeavesNoRowWithoutItsMark)
{
    const AddedItem item = addItem();
    const QString path = writePDF("discard.pdf");
    Tab tab = open(path, item);
    tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
    tab.document->save();
    const QString kept = rows(item).at(0).id;
    // The row is written as soon as the mark is made, while the file changes only on save. At this
    // point the catalogue is ahead of the file by one highlight.
    tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Gamma", 0, "Gamma words"));
    ASSERT_EQ(rows(item).size(), 2u);

    tab.document->close(); // "Don't Save": the document is still edited
    const auto live = rows(item);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].id, kept);
}

TEST_F(AnnotationStoreTest, OpeningBringsTheRowsInLineWithTheFile)
{
    const AddedItem item = addItem();
    const QString path = writePDF("crash.pdf");
    {
        // Marked but never saved: the tab went away without a close.
        Tab tab = open(path, item);
        tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
        ASSERT_EQ(rows(item).size(), 1u);
    }
    // Another import's row of the same attachment is never touched.
    AnnotationRecord imported = sampleRecord(item, "ZOTERO-ROW", "00000|000000|000000");
    // The sync may remove only rows that came from marks made here. This row has no mark in the
    // file either, so its source is the one thing that keeps it alive.
    imported.source = QStringLiteral("zotero");
    ASSERT_TRUE(AnnotationStore::upsert(imported, *catalog));

    Tab tab = open(path, item);
    const auto live = rows(item);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].id, "ZOTERO-ROW");
}

// Opening reads the file's marks on a worker after the first paint. The
// rows end as a blocking sync leaves them, and an edit made before the
// worker is done goes ahead at once and finds the mark's own row.
struct BackgroundSyncCase
{
    // Used as the test's name suffix, where GoogleTest accepts only letters, digits and
    // underscores, and each name must be unique in the suite.
    const char *name;
    int pageInView;
    bool editAtOnce;
};

class BackgroundSync : public AnnotationStoreTest, public ::testing::WithParamInterface<BackgroundSyncCase>
{
};

TEST_P(BackgroundSync, LeavesTheRowsAsTheFileSaysAndAnEarlyEditUsesTheMarksRow)
{
    const BackgroundSyncCase &c = GetParam();
    const AddedItem item = addItem();
    const QString path = writePDF("book.pdf", 5);
    QStringList saved;
    {
        Tab tab = open(path, item);
        tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
        tab.annotations->addHighlight(selectText(tab.pdf(), 4, "Gamma", 4, "Gamma words"));
        // Read before the third highlight is made, so the list holds just the two ids whose marks
        // reach the file.
        for (const AnnotationRecord &r : rows(item))
            saved << r.id;
        tab.document->save();
        // Marked after the save: a row whose mark the file never got.
        tab.annotations->addHighlight(selectText(tab.pdf(), 2, "Beta", 2, "Beta words"));
        ASSERT_EQ(rows(item).size(), 3u);
    }
    saved.sort();

    // Built by hand because open() runs the blocking sync, which would leave the background one
    // nothing to put right.
    Tab tab;
    tab.document = test::readDocument(path);
    tab.model = tab.document->documentViewModel();
    tab.model->setDatabase(catalog.get());
    tab.model->setLibraryStore(&store());
    tab.model->setItemStorageKey(item.storageKey);
    tab.model->setAttachmentId(item.attachmentIds[0]);
    // The page in view is set before the sync starts, so that the sync can see it. The end result
    // must be the same for every page chosen.
    tab.model->state()->setCurrentPageIndex(c.pageInView);
    tab.annotations = tab.model->annotation();
    tab.annotations->syncWithDocumentInBackground();
    EXPECT_TRUE(tab.annotations->isSyncing());
    if (c.editAtOnce) {
        // The edit does not wait for the worker: it finds the mark's row
        // from the mark itself.
        tab.annotations->updateContents(marks(tab, 4).at(0), QStringLiteral("checked"));
        EXPECT_TRUE(tab.annotations->isSyncing());
    }
    // qWaitFor keeps the event loop running while it waits, so the worker's result can be
    // delivered to this thread.
    ASSERT_TRUE(QTest::qWaitFor([&tab] { return !tab.annotations->isSyncing(); }));
    QStringList live;
    for (const AnnotationRecord &r : rows(item))
        live << r.id;
    live.sort();
    EXPECT_EQ(live, saved);
    // Two live rows plus the soft-deleted one for page index 2 make three. If the early edit had
    // failed to find its row and written another, there would be four.
    EXPECT_EQ(allRows(item).size(), 3u) << "no row was written twice";
    EXPECT_EQ(tab.annotations->rowIdFor(marks(tab, 0).at(0)).has_value(), true);
    EXPECT_EQ(tab.annotations->rowIdFor(marks(tab, 4).at(0)).has_value(), true);
}

// The file has marks on page indexes 0 and 4 only. The cases start on a marked page, on an
// unmarked one, and on the page whose mark was never saved; the last edits a mark on page index 4,
// away from the page in view.
INSTANTIATE_TEST_SUITE_P(Opens, BackgroundSync,
                         ::testing::Values(BackgroundSyncCase{"AtTheFirstPage", 0, false},
                                           BackgroundSyncCase{"InTheMiddleOfTheBook", 3, false},
                                           BackgroundSyncCase{"EditedAtOnce", 2, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AnnotationStoreTest, RevertingBringsTheRowsBack)
{
    const AddedItem item = addItem();
    const QString path = writePDF("revert.pdf");
    Tab tab = open(path, item);
    tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
    tab.document->save();
    const QString saved = rows(item).at(0).id;
    // The delete reaches the row at once but not the file, so the revert has a mark on disk whose
    // row is soft-deleted.
    tab.annotations->deleteAnnotation(marks(tab)[0]);
    EXPECT_TRUE(rows(item).empty());

    tab.document->revert(); // the file still holds the highlight
    // The file's marks are read again on a worker.
    QTRY_VERIFY(!tab.annotations->isSyncing());
    const auto live = rows(item);
    ASSERT_EQ(live.size(), 1u);
    // The same row must come back to life. A new row for the mark would lose the link to the old
    // id.
    EXPECT_EQ(live[0].id, saved);
    EXPECT_EQ(tab.annotations->rowIdFor(marks(tab)[0]), saved);
}

// --- Bad input -------------------------------------------------------------

TEST_F(AnnotationStoreTest, APrivateEntryNamingNoRowLinksNothing)
{
    const AddedItem item = addItem();
    const QString path = writePDF("dangling.pdf");
    {
        // Opened outside the library and added straight to the page, so no row is written and the
        // made-up id goes into the file as it stands.
        Tab tab = open(path, std::nullopt);
        pdf::PDFAnnotation a;
        a.type = QStringLiteral("Square");
        a.bounds = QRectF(100, 100, 50, 50);
        a.color = QColor(255, 0, 0);
        a.extraStrings[annotationRowIdKey] = QStringLiteral("NO-SUCH-ROW");
        (void)tab.pdf().page(0)->addAnnotation(a);
        tab.document->save();
    }
    Tab tab = open(path, item);
    EXPECT_TRUE(tab.annotations->annotationIdMap().empty());
    tab.annotations->updateLineWidth(marks(tab)[0], 2.0);
    const auto stored = rows(item);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].id, "NO-SUCH-ROW");
    EXPECT_EQ(stored[0].type, "square");
    // The first edit replaces the dead id in the mark with that of the new row, so later edits
    // find it.
    EXPECT_EQ(linkedRowId(marks(tab)[0]), stored[0].id);
}

TEST_F(AnnotationStoreTest, AFailingCatalogueWriteLeavesTheMarkAndNoRow)
{
    const AddedItem item = addItem();
    Tab tab = open(writePDF("fault.pdf"), item);
    const pdf::PDFSelection selection = selectText(tab.pdf(), 0, "Gamma", 0, "Gamma words");
    // The loop stops at the first logged upsert failure, so lines from before it must not count.
    log.clear();
    // A fault one statement later each time, until it is the row's write
    // that fails; whatever fails first (the item lookup), nothing is half
    // written and nothing crashes.
    int n = 1;
    for (; n < 40; ++n) {
        db::FaultInjector::failNthStatement(n, QStringLiteral("library.sqlite"));
        tab.annotations->addUnderline(selection);
        // Disarms a fault the call did not reach, so that it cannot hit a later statement such as
        // the count below.
        db::FaultInjector::clear();
        if (!log.linesStartingWith("error: AnnotationStore.upsert failed: ").isEmpty())
            break;
    }
    ASSERT_LT(n, 40);
    // Counts the whole table, deleted rows included, so a row written and then withdrawn would
    // show too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM annotations")), 0);
    // Every mark stays in the PDF, and none names a row that is not there.
    EXPECT_EQ(marks(tab).size(), size_t(n));
    for (const pdf::PDFAnnotation &a : marks(tab))
        EXPECT_FALSE(linkedRowId(a));
}

TEST_F(AnnotationStoreTest, DamagedMarksAreEditedWithoutACrash)
{
    const AddedItem item = addItem();
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Words")}));
    pdf::test::TestAnnotation partial; // six points: one group and a half
    partial.rect = QRectF(72, 716, 60, 14);
    partial.quadPoints = {{72, 730}, {132, 730}, {72, 716}, {132, 716}, {140, 730}, {150, 730}};
    partial.color = QColor(255, 255, 0);
    partial.contents = QString(1 << 20, QLatin1Char('x')); // 1 MB of contents
    spec.pages[0].annotations.push_back(partial);
    const QString path = m_dir.filePath("damaged.pdf");
    pdf::test::writePDF(path, spec);

    Tab tab = open(path, item);
    tab.annotations->refreshAnnotationModels();
    QTRY_VERIFY(!tab.annotations->isListing());
    ASSERT_EQ(tab.annotations->annotationModels().size(), 1);
    tab.annotations->updateColor(marks(tab)[0], QColor(255, 0, 0));
    const auto stored = rows(item);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].color, "#FF0000");
    EXPECT_EQ(stored[0].comment->size(), 1 << 20);
    // Editing keeps whole groups of four only: six points give one group, and the two left over
    // are dropped.
    EXPECT_EQ(marks(tab)[0].quadPoints.size(), 4u);
}

TEST_F(AnnotationStoreTest, ATabOutsideTheLibraryMarksWithoutRows)
{
    const AddedItem item = addItem();
    Tab tab = open(writePDF("loose.pdf"), std::nullopt);
    tab.annotations->addHighlight(selectText(tab.pdf(), 0, "Alpha", 0, "Alpha words"));
    ASSERT_EQ(marks(tab).size(), 1u);
    tab.annotations->updateColor(marks(tab)[0], QColor(0, 0, 255));
    tab.annotations->deleteAnnotation(marks(tab)[0]);
    EXPECT_TRUE(marks(tab).empty());
    // Zero even with soft-deleted rows counted, so the three edits never wrote a row at all.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM annotations")), 0);
    // Adding a mark and deleting it again does not cancel out: the document still counts as
    // edited.
    EXPECT_TRUE(tab.document->isDocumentEdited());
}

TEST_F(AnnotationStoreTest, FormFieldsAreLeftOutOfTheSummaries)
{
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("Form")}));
    pdf::test::TestAnnotation field;
    field.subtype = QStringLiteral("Widget");
    field.rect = QRectF(72, 600, 100, 20);
    field.title = QStringLiteral("name");
    spec.pages[0].annotations.push_back(field);
    const QString path = m_dir.filePath("form.pdf");
    pdf::test::writePDF(path, spec);
    Tab tab = open(path, std::nullopt);
    tab.annotations->refreshAnnotationModels();
    // The list is empty before the listing ends as well, so checking it without this wait would
    // prove nothing.
    QTRY_VERIFY(!tab.annotations->isListing());
    EXPECT_TRUE(tab.annotations->annotationModels().isEmpty());
}

} // namespace annotation_store_test
} // namespace vesk
