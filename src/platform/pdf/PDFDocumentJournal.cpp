// Taking a run of changes back. MuPDF's journal keeps, for every object a
// change touches, the object as it was; undoing puts those back in the
// cross-reference table and forgets the objects the changes made. That is
// exact (encryption, annotations, streams) and costs only what the changes
// touch, where a copy of the document's bytes costs its whole size.
//
// The journal is on only while a recording runs: with it on, MuPDF refuses
// any change made outside an operation, and the rest of the layer makes
// changes without one. The recording is one open operation, so every
// change of every thread meanwhile falls inside it.
//
// MuPDF's loaded pages and annotations hold the objects the changes made;
// after an undo they would read those, so every loaded page is dropped
// first and the live page objects load theirs again.

#include "platform/pdf/PDFDocument.h"

#include "platform/pdf/PDFDocumentCore.h"
#include "platform/pdf/PDFPage.h"

namespace vesk::pdf {

using detail::muTry;
using detail::MuFailure;

namespace {

// Ends the document's journal; its history goes with it.
void dropJournal(fz_context *ctx, pdf_document *pdf)
{
    const MuFailure f = muTry(ctx, [&] { pdf_drop_journal(ctx, pdf->journal); });
    (void)f;
    pdf->journal = nullptr;
}

} // namespace

void PDFDocument::beginRecordingChanges()
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    if (m_core->readOnly)
        throw PDFError(PDFErrorCode::readOnly);
    if (m_core->locked)
        throw PDFError(PDFErrorCode::locked);
    pdf_document *pdf = m_core->pdf;
    if (m_recordingChanges || pdf->journal)
        throw PDFError(PDFErrorCode::editFailed, QStringLiteral("changes are already being recorded"));
    const MuFailure f = muTry(ctx, [&] {
        pdf_enable_journal(ctx, pdf);
        pdf_begin_operation(ctx, pdf, "recorded changes");
    });
    if (f.failed()) {
        dropJournal(ctx, pdf);
        detail::throwIfFailed(f, PDFErrorCode::editFailed);
    }
    m_recordingChanges = true;
}

void PDFDocument::keepRecordedChanges()
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    if (!m_recordingChanges)
        return;
    m_recordingChanges = false;
    pdf_document *pdf = m_core->pdf;
    const MuFailure f = muTry(ctx, [&] { pdf_end_operation(ctx, pdf); });
    (void)f; // the changes are made; only their history goes
    dropJournal(ctx, pdf);
}

void PDFDocument::revertRecordedChanges()
{
    fz_context *ctx = m_core->context();
    std::lock_guard pagesLock(m_pagesMutex);
    std::lock_guard lock(m_core->mutex);
    if (!m_recordingChanges)
        return;
    m_recordingChanges = false;
    pdf_document *pdf = m_core->pdf;

    std::vector<std::shared_ptr<PDFPage>> live;
    for (const std::weak_ptr<PDFPage> &weak : m_pages)
        if (auto page = weak.lock()) {
            page->dropLoadedPage();
            live.push_back(std::move(page));
        }
    // A page still open elsewhere (its object dying on another thread)
    // must not be handed out again for its number.
    for (fz_page *p = m_core->doc->open; p; p = p->next)
        p->number = -1;

    int position = 0;
    int steps = 0;
    MuFailure f = muTry(ctx, [&] {
        pdf_end_operation(ctx, pdf);
        position = pdf_undoredo_state(ctx, pdf, &steps);
        // One step: the recording's. None: nothing changed.
        if (position == 1 && steps == 1)
            pdf_undo(ctx, pdf);
    });
    // Any other history means MuPDF dropped the journal meanwhile (it does
    // so when it repairs a damaged file): the changes cannot be taken back.
    const bool lost = !f.failed() && !(position == 1 && steps == 1) && !(position == 0 && steps == 0);
    dropJournal(ctx, pdf);
    m_core->fullSaveOnly = true;
    m_core->edited = true;
    m_core->refreshPageCount(ctx);
    std::vector<std::weak_ptr<PDFPage>> pages(std::size_t(m_core->pageCount));
    for (const std::shared_ptr<PDFPage> &page : live) {
        const int index = page->index() < m_core->pageCount ? page->index() : -1;
        page->resetAfterEdit(index);
        if (index >= 0)
            pages[std::size_t(index)] = page;
    }
    m_pages = std::move(pages);
    keepOnlyLivePages();
    detail::throwIfFailed(f, PDFErrorCode::editFailed);
    if (lost)
        throw PDFError(PDFErrorCode::editFailed, QStringLiteral("the changes cannot be taken back"));
}

} // namespace vesk::pdf
