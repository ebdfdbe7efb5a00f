/*
 * Turns, deletes and moves pages of the open PDF and brings everything that refers to pages by
 * index into line. Each edit follows one path: editablePDF() decides whether the document can be
 * changed now, the PDF is edited, and finishEdit() receives a function from old page index to new,
 * with -1 for a page that is gone. That one function drives the stored annotation rows, the page
 * list and the selection. The PDF must be edited first, because the later steps read pages back at
 * their new indices.
 */
#include "viewer/PageOrganizeViewModel.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/annotations/AnnotationModel.h"
#include "viewer/annotations/AnnotationStore.h"

#include <algorithm>

namespace vesk {

PageOrganizeViewModel::PageOrganizeViewModel(DocumentViewModel *parent) : QObject(parent), m_parent(parent) {}

void PageOrganizeViewModel::setPageModels(const QList<PageModel> &models)
{
    if (models == m_pageModels)
        return;
    m_pageModels = models;
    emit changed();
}

void PageOrganizeViewModel::setSelectedPages(const QSet<int> &pages)
{
    if (pages == m_selectedPages)
        return;
    m_selectedPages = pages;
    emit changed();
}

void PageOrganizeViewModel::loadPages()
{
    // Without a document or a PDF the list is set to empty, which clears the pages of an earlier
    // document.
    VeskloreDocument *document = m_parent ? m_parent->document() : nullptr;
    const std::shared_ptr<pdf::PDFDocument> pdf = document ? document->pdfDocument() : nullptr;
    QList<PageModel> models;
    if (pdf) {
        for (int i = 0; i < pdf->pageCount(); ++i) {
            const std::shared_ptr<pdf::PDFPage> page = pdf->page(i);
            // A page that can't be had is skipped, so a row's place in the list may differ from
            // its pageIndex; use pageIndex to reach the page.
            if (!page)
                continue;
            PageModel m;
            // Each load makes new ids, whereas finishEdit() carries the existing ones over, so a
            // page keeps its id through an edit.
            m.id = QUuid::createUuid();
            m.pageIndex = i;
            m.rotation = page->rotation();
            m.label = page->label();
            m.size = page->bounds().size();
            m.hasAnnotations = !page->annotations().empty();
            models.append(m);
        }
    }
    setPageModels(models);
}

// Returns the PDF when it can be edited now. A missing document gives null silently; a locked,
// read-only or saving one also emits editFailed(). A non-null result proves that m_parent and its
// document exist, which the callers rely on when they use m_parent unchecked.
std::shared_ptr<pdf::PDFDocument> PageOrganizeViewModel::editablePDF()
{
    VeskloreDocument *document = m_parent ? m_parent->document() : nullptr;
    std::shared_ptr<pdf::PDFDocument> pdf = document ? document->pdfDocument() : nullptr;
    if (!pdf)
        return nullptr;
    if (pdf->isLocked()) {
        emit editFailed(pdf::PDFError::textFor(pdf::PDFErrorCode::locked));
        return nullptr;
    }
    if (pdf->isReadOnly()) {
        emit editFailed(pdf::PDFError::textFor(pdf::PDFErrorCode::readOnly));
        return nullptr;
    }
    // A save has the document: the edit would wait for the whole write.
    if (document->isSaving()) {
        emit editFailed(tr("The document is being saved. Try again in a moment."));
        return nullptr;
    }
    return pdf;
}

bool PageOrganizeViewModel::rotatePage(int index, int degrees)
{
    const std::shared_ptr<pdf::PDFDocument> pdf = editablePDF();
    if (!pdf || index < 0 || index >= pdf->pageCount() || degrees % 90 != 0)
        return false;
    try {
        const std::shared_ptr<pdf::PDFPage> page = pdf->page(index);
        if (!page)
            return false;
        // The turn is relative to the current rotation and is brought into 0 to 270. In C++ a
        // remainder keeps its sign: 0 turned by -90 gives -90, then 270 after adding 360; 270
        // turned by 90 gives 0.
        pdf->setPageRotation(index, ((page->rotation() + degrees) % 360 + 360) % 360);
    } catch (const pdf::PDFError &error) {
        emit editFailed(error.userMessage());
        return false;
    }
    // No page changes place, so the mapping is the identity and moveRows() writes no rows; the
    // page list still picks up the new rotation.
    finishEdit([](int i) { return i; }, m_parent->state()->currentPageIndex());
    return true;
}

bool PageOrganizeViewModel::deletePage(int index)
{
    const std::shared_ptr<pdf::PDFDocument> pdf = editablePDF();
    if (!pdf)
        return false;
    const int count = pdf->pageCount();
    if (index < 0 || index >= count)
        return false;
    if (count <= 1) {
        emit editFailed(lastPageMessage);
        return false;
    }
    try {
        pdf->removePage(index);
    } catch (const pdf::PDFError &error) {
        emit editFailed(error.userMessage());
        return false;
    }
    // With page 2 deleted, 1 stays 1, 2 becomes -1 and 3 becomes 2.
    const auto newIndexOf = [index](int i) { return i < index ? i : i == index ? -1 : i - 1; };
    const int current = m_parent->state()->currentPageIndex();
    // count is from before the removal, so count - 2 is the new last index. Deleting the current
    // page shows the one that slid into its place; deleting page 4 of pages 0 to 4 shows page 3.
    finishEdit(newIndexOf, current == index ? std::min(index, count - 2) : newIndexOf(current));
    return true;
}

bool PageOrganizeViewModel::movePage(int from, int before)
{
    const std::shared_ptr<pdf::PDFDocument> pdf = editablePDF();
    if (!pdf)
        return false;
    const int count = pdf->pageCount();
    // before names a gap between pages, not a page, so it may equal count, which means after the
    // last page.
    if (from < 0 || from >= count || before < 0 || before > count)
        return false;
    // Taking the page out closes its old place, so a gap further on shifts down by one. Page 1 put
    // before 4 ends at 3; page 3 put before 1 ends at 1. The gaps on either side of the page
    // itself give to == from, which returns false without a message.
    const int to = before > from ? before - 1 : before;
    if (to == from)
        return false;
    try {
        pdf->movePage(from, to);
    } catch (const pdf::PDFError &error) {
        emit editFailed(error.userMessage());
        return false;
    }
    // Only pages between the two places shift, towards the spot left open. Moving 1 to 3 sends 2
    // to 1 and 3 to 2; moving 3 to 1 sends 1 to 2 and 2 to 3.
    const auto newIndexOf = [from, to](int i) {
        if (i == from)
            return to;
        if (from < to && i > from && i <= to)
            return i - 1;
        if (to < from && i >= to && i < from)
            return i + 1;
        return i;
    };
    finishEdit(newIndexOf, newIndexOf(m_parent->state()->currentPageIndex()));
    return true;
}

// Runs once after each successful edit. newIndexOf takes indices from before the edit, while
// newCurrentPage is already in the new order.
void PageOrganizeViewModel::finishEdit(const std::function<int(int)> &newIndexOf, int newCurrentPage)
{
    DocumentViewModel *model = m_parent.data();
    // The rows are rewritten before the annotation list is refreshed further down, so the refresh
    // can read the new indices.
    moveRows(newIndexOf);
    // Matches of an earlier find point at the old page order.
    if (!model->viewer()->searchResults().isEmpty() || model->viewer()->isSearching())
        model->viewer()->clearSearch();
    model->state()->setSelectedAnnotation(std::nullopt);
    model->state()->setCurrentPageIndex(std::max(0, newCurrentPage));
    if (VeskloreDocument *document = model->document())
        document->setDocumentEdited(true);

    if (!m_pageModels.isEmpty()) {
        QList<PageModel> moved;
        const std::shared_ptr<pdf::PDFDocument> pdf = model->document()->pdfDocument();
        for (PageModel m : std::as_const(m_pageModels)) {
            const int to = newIndexOf(m.pageIndex);
            if (to < 0)
                continue;
            m.pageIndex = to;
            // Rotation and label are read again at the new index; id, size and hasAnnotations are
            // carried over with the copy.
            if (const auto page = pdf->page(to)) {
                m.rotation = page->rotation();
                m.label = page->label();
            }
            moved.append(m);
        }
        // Renumbering keeps the old list order. Moving page 0 of three to the end leaves indices
        // 2, 0, 1 until this sort.
        std::sort(moved.begin(), moved.end(), [](const PageModel &a, const PageModel &b) {
            return a.pageIndex < b.pageIndex;
        });
        // Built as a new set so that old and new indices never mix. After page 1 is deleted, a
        // selection of 1, 2 and 3 becomes 1 and 2.
        QSet<int> selected;
        for (int p : std::as_const(m_selectedPages))
            if (newIndexOf(p) >= 0)
                selected.insert(newIndexOf(p));
        setPageModels(moved);
        setSelectedPages(selected);
    }
    // The list's summaries carry page indices; an empty list is built
    // when the list appears.
    if (!model->annotation()->annotationModels().isEmpty())
        model->annotation()->refreshAnnotationModels();
    // Sent last, when the current page, page list and annotation list already match the new order.
    emit model->pagesEdited();
}

// Rewrites the stored PDF annotations for the new page order. It must run exactly once per edit,
// because the rows hold no sign of having been moved: after page 0 is deleted, a mark on page 3
// goes to 2, and a second run would send it to 1.
void PageOrganizeViewModel::moveRows(const std::function<int(int)> &newIndexOf)
{
    DocumentViewModel *model = m_parent.data();
    CatalogDatabase *db = model->database();
    const std::optional<QString> attachment = model->attachmentId();
    if (!db || !attachment)
        return;
    const std::shared_ptr<pdf::PDFDocument> pdf = model->document()->pdfDocument();
    for (AnnotationRecord row : AnnotationStore::fetch(*attachment, *db)) {
        if (row.positionKind != QLatin1String("pdf"))
            continue;
        std::optional<PDFAnnotationPosition> position = PDFAnnotationPosition::fromJson(row.positionJson);
        if (!position)
            continue;
        // A mark on a deleted page is soft-deleted with it, and a mark whose page kept its index
        // is left unwritten.
        const int to = newIndexOf(position->pageIndex);
        if (to < 0) {
            (void)AnnotationStore::softDelete(row.id, *db);
            continue;
        }
        if (to == position->pageIndex)
            continue;
        position->pageIndex = to;
        const std::optional<QString> json = position->toJson();
        // Checked before the row is touched, so a position that can't be written as JSON leaves
        // its row as it was.
        if (!json)
            continue;
        // The PDF is already in its new order, so the page is looked up by its new index. If it
        // can't be had, a fixed height stands in so that a sort index can still be made.
        const std::shared_ptr<pdf::PDFPage> page = pdf->page(to);
        const double pageHeight = page ? page->bounds().height() : 792.0;
        row.positionJson = *json;
        // The label is the page's place counted from one: index 3 gives "4".
        row.pageLabel = QString::number(to + 1);
        // The sort index is built from the page index, so it has to be made again along with the
        // position.
        row.sortIndex = AnnotationStore::makeSortIndex(
            to, QRectF(position->x, position->y, position->width, position->height), pageHeight);
        row.updatedAt = CatalogDatabase::nowText();
        (void)AnnotationStore::upsert(row, *db);
    }
}

} // namespace vesk
