/*
 * Makes, changes and deletes marks in the open PDF while keeping three other things in step: the
 * catalog rows, the map from a mark's name to its row, and the list of models a view shows. An
 * edit waits if the document is saving, makes sure a sync has been started, writes the PDF, then
 * the row, and last refreshes the page's models. Listing and syncing read the whole file on a
 * worker and hand the result to the main thread. Pages edited meanwhile are noted and read again,
 * so a late result cannot undo an edit.
 */
#include "viewer/AnnotationViewModel.h"

#include "ui/VeskStyle.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "library/support/LogCategory.h"
#include "pdftools/RedactionRegion.h"
#include "pdftools/SecurityViewModel.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/annotations/AnnotationRows.h"
#include "viewer/annotations/AnnotationStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include <set>

namespace vesk {

namespace annotation_view_model_detail {

// Stands in for the height when there is no page to ask.
constexpr double kDefaultPageHeight = 792.0;

void logPDFFailure(const char *operation, const std::exception &error)
{
    // Errors of our own type carry a message meant for users; others give their plain what() text.
    const auto *vesk = dynamic_cast<const VeskError *>(&error);
    logError(LogCategory::store, QLatin1String(operation) + QStringLiteral(" failed: ")
                                     + (vesk ? vesk->userMessage() : QString::fromUtf8(error.what())));
}

QColor colorWithAlpha(const QColor &color, double alpha)
{
    // An invalid colour becomes black, so a mark without a colour still gets a usable one. The
    // alpha is clamped: 1.4 is stored as 1.0.
    QColor c = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

double pageHeightOf(const pdf::PDFPage *page)
{
    return page ? page->bounds(pdf::PDFDisplayBox::mediaBox).height() : kDefaultPageHeight;
}

// Zero and negative sizes both fail, so an empty selection or a collapsed line makes no mark.
bool hasPositiveArea(const QRectF &r)
{
    return r.width() > 0 && r.height() > 0;
}

// The file's own working parts, not marks a reader made: links, form
// fields, the pop-up windows of notes, and media and print furniture. A
// manual's hundreds of links would bury its few marks.
bool isReadersMark(const pdf::PDFAnnotation &a)
{
    static const QStringList furniture = {
        QStringLiteral("Link"),        QStringLiteral("Widget"),   QStringLiteral("Popup"),
        QStringLiteral("Screen"),      QStringLiteral("Movie"),    QStringLiteral("PrinterMark"),
        QStringLiteral("TrapNet"),     QStringLiteral("Watermark"), QStringLiteral("3D"),
        QStringLiteral("RichMedia"),   QStringLiteral("Projection"),
    };
    // A mark without a type is kept, since nothing shows it to be furniture.
    return !a.type || !furniture.contains(*a.type);
}

} // namespace annotation_view_model_detail
using namespace annotation_view_model_detail;

AnnotationViewModel::AnnotationViewModel(DocumentViewModel *parent)
    : QObject(parent), m_parent(parent), m_strokeColor(style::defaultAnnotationColor())
{
    // Without a parent there is no document or database to reach: the accessors give null and the
    // edits do nothing.
    if (!parent)
        return;
    if (VeskloreDocument *document = parent->document()) {
        // A revert reads the file into a new PDF object: the rows follow it.
        connect(document, &VeskloreDocument::documentModelReplaced, this, [this] {
            // The old object's listing and sync are of marks that are gone.
            if (m_listed || m_listing)
                refreshAnnotationModels();
            if (m_synced || m_backgroundSync)
                syncWithDocumentInBackground(true);
        });
        // Closed while still edited: the edits are thrown away ("Don't
        // Save"), so the rows follow the file as it stays on disk.
        connect(document, &VeskloreDocument::closed, this, [this, document] {
            // After a save the document is no longer edited and the rows already agree with the
            // file, so only thrown-away edits cost another read.
            if (document->isDocumentEdited())
                reconcileWithFile();
        });
    }
}

AnnotationViewModel::~AnnotationViewModel()
{
    // The worker shares ownership of the flag, so it can still read it after this object is gone.
    // Setting it ends the page walk early.
    if (m_backgroundSync)
        m_backgroundSync->store(true);
}

DocumentViewModel *AnnotationViewModel::parentModel() const
{
    // Null once there is no parent; each caller tests for it.
    return static_cast<DocumentViewModel *>(m_parent.data());
}

// --- Settings -------------------------------------------------------------

void AnnotationViewModel::setCurrentTool(AnnotationTool tool)
{
    // An equal value emits nothing, so a view that writes the value back on changed() does not go
    // round in a loop.
    if (tool == m_currentTool)
        return;
    m_currentTool = tool;
    emit changed();
}

void AnnotationViewModel::setStrokeColor(const QColor &color)
{
    if (color == m_strokeColor)
        return;
    // Applies to marks made from now on; one that already exists is recoloured through
    // updateColor().
    m_strokeColor = color;
    emit changed();
}

void AnnotationViewModel::setLineWidth(double width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit changed();
}

void AnnotationViewModel::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit changed();
}

// --- Reached through the parent -------------------------------------------

std::shared_ptr<pdf::PDFDocument> AnnotationViewModel::pdfDocument() const
{
    DocumentViewModel *parent = parentModel();
    VeskloreDocument *document = parent ? parent->document() : nullptr;
    return document ? document->pdfDocument() : nullptr;
}

CatalogDatabase *AnnotationViewModel::database() const
{
    DocumentViewModel *parent = parentModel();
    return parent ? parent->database() : nullptr;
}

std::optional<QString> AnnotationViewModel::itemId() const
{
    DocumentViewModel *parent = parentModel();
    if (!parent)
        return std::nullopt;
    // Empty while the document is not tied to a library item; marks are then written to the PDF
    // alone, without rows.
    const std::optional<LibraryItem> item = parent->libraryItem();
    if (!item)
        return std::nullopt;
    return CatalogDatabase::uuidText(item->id);
}

std::optional<QString> AnnotationViewModel::attachmentId() const
{
    DocumentViewModel *parent = parentModel();
    return parent ? parent->attachmentId() : std::nullopt;
}

void AnnotationViewModel::markEdited()
{
    DocumentViewModel *parent = parentModel();
    if (VeskloreDocument *document = parent ? parent->document() : nullptr)
        document->setDocumentEdited(true);
}

void AnnotationViewModel::notePagesChanged(const QList<int> &pages)
{
    DocumentViewModel *parent = parentModel();
    if (VeskloreDocument *document = parent ? parent->document() : nullptr)
        document->notePagesChanged(pages);
}

// --- Links ----------------------------------------------------------------

void AnnotationViewModel::setAnnotationKey(const pdf::PDFAnnotation &annotation, const QString &rowId)
{
    // Links are kept by the mark's name, so a mark without one cannot be found again through the
    // map.
    if (!annotation.name)
        return;
    auto it = m_idMap.find(*annotation.name);
    if (it != m_idMap.end() && it->second == rowId)
        return;
    m_idMap[*annotation.name] = rowId;
    emit changed();
}

void AnnotationViewModel::removeAnnotationKey(const pdf::PDFAnnotation &annotation)
{
    // Erasing a name that is not there changes nothing and stays silent.
    if (annotation.name && m_idMap.erase(*annotation.name) > 0)
        emit changed();
}

std::optional<QString> AnnotationViewModel::rowIdFor(const pdf::PDFAnnotation &annotation) const
{
    if (!annotation.name)
        return std::nullopt;
    const auto it = m_idMap.find(*annotation.name);
    if (it != m_idMap.end())
        return it->second;
    // The map is rebuilt from the file by the sync still reading.
    return m_backgroundSync ? ownLinkedRow(annotation) : std::nullopt;
}

// Reads the link stored in the mark itself and checks it against the catalog. It counts only if
// the row exists, belongs to this attachment and is not deleted; otherwise the mark is treated as
// having no row.
std::optional<QString> AnnotationViewModel::ownLinkedRow(const pdf::PDFAnnotation &annotation) const
{
    const std::optional<QString> linked = linkedRowId(annotation);
    CatalogDatabase *db = database();
    const std::optional<QString> attachment = attachmentId();
    if (!linked || !db || !attachment)
        return std::nullopt;
    const std::optional<AnnotationRecord> row = AnnotationStore::fetchById(*linked, *db);
    // A copied file's mark names a row of another attachment: no link.
    if (!row || row->attachmentId != *attachment || row->deletedAt)
        return std::nullopt;
    return row->id;
}

void AnnotationViewModel::noteEditedPage(int pageIndex)
{
    // The sync's worker may have read this page before the edit.
    if (m_backgroundSync)
        m_syncEditedPages.insert(pageIndex);
}

// Callers hold annotations by value, perhaps from before another edit. This looks the mark up
// again, so a change starts from what the PDF holds now; an empty result means the mark or its
// page is gone.
std::optional<pdf::PDFAnnotation> AnnotationViewModel::currentAnnotation(const pdf::PDFAnnotation &annotation) const
{
    const auto pdf = pdfDocument();
    const auto page = pdf ? pdf->page(annotation.pageIndex) : nullptr;
    if (!page)
        return std::nullopt;
    const std::vector<pdf::PDFAnnotation> all = page->annotations();
    for (const pdf::PDFAnnotation &a : all)
        if (isSameAnnotation(a, annotation))
            return a;
    return std::nullopt;
}

// --- Making marks ---------------------------------------------------------

bool AnnotationViewModel::holdWhileSaving(std::function<void()> edit)
{
    DocumentViewModel *parent = parentModel();
    VeskloreDocument *document = parent ? parent->document() : nullptr;
    if (!document || !document->isSaving())
        return false;
    document->whenEditable(this, std::move(edit));
    return true;
}

void AnnotationViewModel::addHighlight(const pdf::PDFSelection &selection)
{
    if (holdWhileSaving([this, selection] { addHighlight(selection); }))
        return;
    addMarkup(selection, Markup::highlight);
}

void AnnotationViewModel::addUnderline(const pdf::PDFSelection &selection)
{
    if (holdWhileSaving([this, selection] { addUnderline(selection); }))
        return;
    addMarkup(selection, Markup::underline);
}

// Adds one annotation per page the selection touches. A page that fails is skipped and the others
// still get theirs; only pages that were written are marked, stored and refreshed.
void AnnotationViewModel::addMarkup(const pdf::PDFSelection &selection, Markup kind)
{
    const auto pdf = pdfDocument();
    if (!pdf)
        return;
    // Must come before the first mark is made: starting a sync empties the link map and would drop
    // a link just added.
    ensureSynced();
    // A highlight gets half the chosen opacity so the text stays readable through it: 0.8 gives an
    // alpha of 0.4, while an underline keeps 0.8.
    const QColor color = colorWithAlpha(m_strokeColor, kind == Markup::highlight ? m_opacity * 0.5 : m_opacity);
    const QString text = selection.string();
    const std::optional<QString> rowText = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    // Only highlights carry a quad per line; an underline is described by its bounds alone.
    const std::vector<pdf::PDFSelection> lines =
        kind == Markup::highlight ? selection.selectionsByLine() : std::vector<pdf::PDFSelection>{};
    bool added = false;
    QList<int> touched;
    for (const int pageIndex : selection.pages()) {
        const QRectF bounds = selection.bounds(pageIndex);
        if (!hasPositiveArea(bounds))
            continue;
        const auto page = pdf->page(pageIndex);
        if (!page)
            continue;
        pdf::PDFAnnotation a;
        a.type = kind == Markup::highlight ? QStringLiteral("Highlight") : QStringLiteral("Underline");
        a.bounds = bounds;
        a.color = color;
        // The lines come from the whole selection, so on each page those without area there are
        // passed over.
        for (const pdf::PDFSelection &line : lines) {
            const QRectF lb = line.bounds(pageIndex);
            if (!hasPositiveArea(lb))
                continue;
            // One group of four points per line, in the order left-top, right-top, left-bottom,
            // right-bottom. A rectangle at (72, 700), 200 wide and 12 high, gives (72, 700), (272,
            // 700), (72, 712) and (272, 712). The group must stay complete and in this order.
            a.quadPoints.emplace_back(lb.left(), lb.top());
            a.quadPoints.emplace_back(lb.right(), lb.top());
            a.quadPoints.emplace_back(lb.left(), lb.bottom());
            a.quadPoints.emplace_back(lb.right(), lb.bottom());
        }
        pdf::PDFAnnotation written;
        try {
            written = page->addAnnotation(a);
        } catch (const std::exception &error) {
            logPDFFailure(kind == Markup::highlight ? "AnnotationViewModel.addHighlight"
                                                    : "AnnotationViewModel.addUnderline",
                          error);
            continue;
        }
        // Later lookups find the mark through its page index, so it is set before the mark is
        // handed on.
        written.pageIndex = pageIndex;
        added = true;
        touched.append(pageIndex);
        noteEditedPage(pageIndex);
        (void)persistAnnotation(written, pageIndex, rowText, std::nullopt);
    }
    // Nothing made (an empty selection, a read-only file): nothing to save.
    if (added)
        markEdited();
    notePagesChanged(touched);
    // After the rows are written, since writing one may update the mark again to store its link.
    for (const int pageIndex : touched)
        refreshAnnotationModels(pageIndex);
}

// --- Changing marks -------------------------------------------------------

template<typename Change>
void AnnotationViewModel::updateAnnotation(const pdf::PDFAnnotation &annotation, Change change)
{
    if (holdWhileSaving([this, annotation, change] { updateAnnotation(annotation, change); }))
        return;
    ensureSynced();
    const std::optional<pdf::PDFAnnotation> current = currentAnnotation(annotation);
    const auto pdf = pdfDocument();
    const auto page = pdf ? pdf->page(annotation.pageIndex) : nullptr;
    if (!current || !page) {
        // Nothing of it is left to change.
        refreshAnnotationModels(annotation.pageIndex);
        return;
    }
    // Before the write, so a sync that is still reading will take this page again at its end.
    noteEditedPage(annotation.pageIndex);
    // The change is applied to the current mark and not to the caller's copy, which could carry
    // old values back into the PDF.
    pdf::PDFAnnotation changed = *current;
    change(changed);
    // A damaged file's partial quad group cannot be written back.
    changed.quadPoints = completeQuadGroups(changed.quadPoints);
    pdf::PDFAnnotation written;
    try {
        written = page->updateAnnotation(changed);
    } catch (const std::exception &error) {
        logPDFFailure("AnnotationViewModel.updateAnnotation", error);
        // The PDF refused the change, so row, edited state and selection all stay as they were.
        return;
    }
    written.pageIndex = annotation.pageIndex;
    // A mark from another program gets its /NM with its first change; its
    // link (if any) was made under no name.
    written = persistAnnotation(written, annotation.pageIndex, std::nullopt, rowIdFor(written));
    markEdited();
    notePagesChanged({annotation.pageIndex});
    // Uses the mark as persistAnnotation() returned it, which may by now carry the link to its
    // row.
    refreshSelected(written);
    refreshAnnotationModels(annotation.pageIndex);
}

void AnnotationViewModel::updateColor(const pdf::PDFAnnotation &annotation, const QColor &color)
{
    updateAnnotation(annotation, [color](pdf::PDFAnnotation &a) {
        // Opacity lives in the colour's alpha, so a new colour takes over the old alpha: a yellow
        // mark at 0.4 turned red stays at 0.4. A mark without a valid colour becomes opaque.
        const double alpha = a.color && a.color->isValid() ? a.color->alphaF() : 1.0;
        a.color = colorWithAlpha(color, alpha);
    });
}

void AnnotationViewModel::updateLineWidth(const pdf::PDFAnnotation &annotation, double width)
{
    // Refused before anything is touched; zero is allowed.
    if (!std::isfinite(width) || width < 0)
        return;
    updateAnnotation(annotation, [width](pdf::PDFAnnotation &a) {
        pdf::PDFBorder border;
        border.width = width;
        a.border = border;
    });
}

void AnnotationViewModel::updateOpacity(const pdf::PDFAnnotation &annotation, double opacity)
{
    // The clamp in colorWithAlpha() would let a NaN through, so it is stopped here.
    if (!std::isfinite(opacity))
        return;
    updateAnnotation(annotation, [opacity](pdf::PDFAnnotation &a) {
        // The given value becomes the alpha as it is, without the halving addMarkup() applies to
        // new highlights. A mark without a colour turns black.
        a.color = colorWithAlpha(a.color.value_or(QColor()), opacity);
    });
}

void AnnotationViewModel::updateContents(const pdf::PDFAnnotation &annotation, const QString &contents)
{
    updateAnnotation(annotation, [contents](pdf::PDFAnnotation &a) { a.contents = contents; });
}

// Removes the mark from the PDF first and only then its row, so a refused removal leaves both in
// place. The row is soft-deleted: it stays in the catalog with a deletion time.
void AnnotationViewModel::deleteAnnotation(const pdf::PDFAnnotation &annotation)
{
    if (holdWhileSaving([this, annotation] { deleteAnnotation(annotation); }))
        return;
    ensureSynced();
    const std::optional<pdf::PDFAnnotation> current = currentAnnotation(annotation);
    const auto pdf = pdfDocument();
    const auto page = pdf ? pdf->page(annotation.pageIndex) : nullptr;
    if (!current || !page)
        return;
    noteEditedPage(annotation.pageIndex);
    try {
        page->removeAnnotation(*current);
    } catch (const std::exception &error) {
        logPDFFailure("AnnotationViewModel.deleteAnnotation", error);
        return;
    }
    // The row must be looked up before the key is removed, because the lookup goes through that
    // same map.
    if (const std::optional<QString> rowId = rowIdFor(*current)) {
        if (CatalogDatabase *db = database())
            (void)AnnotationStore::softDelete(*rowId, *db);
        removeAnnotationKey(*current);
    }
    DocumentViewModel *parent = parentModel();
    // A redaction mark stands for its region: the region goes with it now,
    // not only when the regions are applied.
    if (parent && RedactionRegion::isMark(*current) && current->name) {
        // The mark's name holds the region's id. A name that is not a UUID parses to a null id and
        // removes nothing.
        const QUuid regionId = QUuid::fromString(*current->name);
        if (!regionId.isNull())
            parent->security()->removeRedactionRegion(regionId);
    }
    // The selection is a copy and would go on showing a mark that no longer exists.
    if (parent)
        parent->state()->setSelectedAnnotation(std::nullopt);
    markEdited();
    notePagesChanged({annotation.pageIndex});
    refreshAnnotationModels(annotation.pageIndex);
}

void AnnotationViewModel::refreshSelected(const pdf::PDFAnnotation &written)
{
    // The selection is a value: it follows the mark so the next change
    // starts from what the PDF holds.
    DocumentViewModel *parent = parentModel();
    if (!parent)
        return;
    const auto &selected = parent->state()->selectedAnnotation();
    // A mark may have gained its name in this very change, so comparing the marks may not be
    // enough; the object number on the same page then decides. Zero is no object number and must
    // not match another zero.
    if (selected && (isSameAnnotation(*selected, written)
                     || (selected->objectNumber != 0 && selected->objectNumber == written.objectNumber
                         && selected->pageIndex == written.pageIndex)))
        parent->state()->setSelectedAnnotation(written);
}

QList<AnnotationModel> AnnotationViewModel::pageModels(int pageIndex) const
{
    QList<AnnotationModel> models;
    const auto pdf = pdfDocument();
    const auto page = pdf ? pdf->page(pageIndex) : nullptr;
    if (!page)
        return models;
    for (const pdf::PDFAnnotation &a : page->annotations())
        if (isReadersMark(a))
            models.append(AnnotationModel::fromAnnotation(a, pageIndex, page.get()));
    return models;
}

// Lists the whole document on a worker. Until finishListing() runs, single-page refreshes are only
// noted as stale.
void AnnotationViewModel::refreshAnnotationModels()
{
    // Outdates any listing still under way: if listing 4 is reading when listing 5 starts, the
    // result of 4 is dropped on arrival.
    const quint64 generation = ++m_listGeneration;
    // Edits made before this point are already in the PDF the new worker reads.
    m_staleListPages.clear();
    const auto pdf = pdfDocument();
    if (!pdf) {
        m_listing = false;
        // An empty list counts as listed, so later page refreshes are not ignored.
        m_listed = true;
        m_models.clear();
        emit annotationModelsReset();
        emit changed();
        return;
    }
    m_listing = true;
    QPointer<AnnotationViewModel> self(this);
    // The worker holds the PDF by shared pointer, so a revert or close cannot free it during the
    // read. It does not use the view model itself; the weak pointer is only looked at on the main
    // thread.
    workerPool()->start([self, pdf, generation] {
        // The marks first, every page in one walk of the page tree (asking
        // for each page walks the tree to it: a long book's whole tree per
        // page); then the text under them, a page at a time, so the
        // document's lock is let go between pages.
        std::vector<std::pair<int, std::vector<pdf::PDFAnnotation>>> marked;
        try {
            pdf->visitPages([&marked](const pdf::PDFPage &page) {
                std::vector<pdf::PDFAnnotation> marks;
                for (pdf::PDFAnnotation &a : page.annotations())
                    if (isReadersMark(a))
                        marks.push_back(std::move(a));
                if (!marks.empty())
                    marked.emplace_back(page.index(), std::move(marks));
            });
        } catch (const std::exception &error) {
            // Goes on with the marks read so far. Returning here would leave m_listing set, and
            // page refreshes would go on waiting.
            logPDFFailure("AnnotationViewModel.refreshAnnotationModels", error);
        }
        QList<AnnotationModel> models;
        for (const auto &[index, marks] : marked) {
            const auto page = pdf->page(index);
            for (const pdf::PDFAnnotation &a : marks)
                models.append(AnnotationModel::fromAnnotation(a, index, page.get()));
        }
        // Posted to the application object and not to this one, which may be gone by the time the
        // worker is done.
        QMetaObject::invokeMethod(qApp, [self, generation, models = std::move(models)]() mutable {
            if (self)
                self->finishListing(generation, std::move(models));
        }, Qt::QueuedConnection);
    });
}

void AnnotationViewModel::finishListing(quint64 generation, QList<AnnotationModel> models)
{
    if (generation != m_listGeneration)
        return; // a later listing is on its way
    m_listing = false;
    m_listed = true;
    m_models = std::move(models);
    // Pages edited while the worker read: what the PDF holds now.
    const std::set<int> stale = std::exchange(m_staleListPages, {});
    for (const int pageIndex : stale)
        replacePageModels(pageIndex, false);
    emit annotationModelsReset();
    emit changed();
}

void AnnotationViewModel::refreshAnnotationModels(int pageIndex)
{
    if (m_listing) {
        m_staleListPages.insert(pageIndex);
        return;
    }
    // Nobody has asked for the list yet; the first full listing will read this page anyway.
    if (!m_listed)
        return;
    replacePageModels(pageIndex, true);
}

// Swaps one page's run of models without touching the others. With models on pages 0, 0, 2, 2, 5
// and a single fresh one for page 2, the run covers positions 2 to 3 and the result is 0, 0, 2, 5.
// For page 3, which has none, the run is empty and stands at position 4, where new models are
// inserted.
void AnnotationViewModel::replacePageModels(int pageIndex, bool notify)
{
    QList<AnnotationModel> fresh = pageModels(pageIndex);
    // The list is in page order: the page's run is replaced where it stands.
    const auto byPage = [](const AnnotationModel &m, int page) { return m.pageIndex < page; };
    const auto first = std::lower_bound(m_models.cbegin(), m_models.cend(), pageIndex, byPage);
    auto last = first;
    while (last != m_models.cend() && last->pageIndex == pageIndex)
        ++last;
    // No models before and none now: nothing changed, so no signal is sent.
    if (first == last && fresh.isEmpty())
        return;
    QList<AnnotationModel> models;
    models.reserve(m_models.size() - (last - first) + fresh.size());
    models.append(QList<AnnotationModel>(m_models.cbegin(), first));
    models.append(fresh);
    models.append(QList<AnnotationModel>(last, m_models.cend()));
    m_models = std::move(models);
    if (notify) {
        emit pageModelsChanged(pageIndex);
        emit changed();
    }
}

// --- Rows -----------------------------------------------------------------

pdf::PDFAnnotation AnnotationViewModel::persistAnnotation(const pdf::PDFAnnotation &annotation, int pageIndex,
                                                          const std::optional<QString> &text,
                                                          const std::optional<QString> &existingRowId)
{
    CatalogDatabase *db = database();
    if (!db || !parentModel())
        return annotation;
    const std::optional<QString> attachment = attachmentId();
    if (!attachment)
        return annotation;
    ensureSynced();
    const std::optional<QString> item = itemId();
    if (!item)
        return annotation;

    // Noted after ensureSynced(), because a sync started there clears the set of edited pages.
    noteEditedPage(pageIndex);
    // A known row is updated in place; otherwise a new id is made, which becomes the link between
    // mark and row.
    const QString rowId = existingRowId ? *existingRowId : CatalogDatabase::newIdText();
    const QString now = CatalogDatabase::nowText();
    const auto pdf = pdfDocument();
    const auto page = pdf ? pdf->page(pageIndex) : nullptr;
    std::optional<AnnotationRecord> existing;
    if (existingRowId)
        existing = AnnotationStore::fetchById(*existingRowId, *db);
    const std::optional<AnnotationRecord> record =
        makeAnnotationRecord(annotation, pageIndex, pageHeightOf(page.get()), {*item, *attachment}, text, existing,
                             rowId, AnnotationStore::generateKey(), now);
    if (!record) {
        logError(LogCategory::store, QStringLiteral("AnnotationViewModel.persistAnnotation failed: the "
                                                    "annotation's bounds are not numbers; no row written"));
        return annotation;
    }
    const bool written = AnnotationStore::upsert(*record, *db);

    pdf::PDFAnnotation result = annotation;
    // Only a stored row is linked, and only when the mark does not name it yet; an ordinary later
    // change thus writes the PDF once and not twice.
    if (written && page && linkedRowId(annotation) != rowId) {
        // The link goes into the file, so a reopen finds the same row.
        pdf::PDFAnnotation linked = annotation;
        linked.extraStrings[annotationRowIdKey] = rowId;
        linked.quadPoints = completeQuadGroups(linked.quadPoints);
        try {
            result = page->updateAnnotation(linked);
            result.pageIndex = pageIndex;
        } catch (const std::exception &error) {
            // The mark stays in the file without its link; the map entry below still ties it to
            // the row while the document is open.
            logPDFFailure("AnnotationViewModel.persistAnnotation", error);
        }
    }
    setAnnotationKey(result, rowId);
    return result;
}

// Called at the start of an edit. It does not wait for the sync: it only makes sure one has run or
// is running for the present PDF object, attachment and database.
void AnnotationViewModel::ensureSynced()
{
    // A sync still reading on its worker: the edit goes ahead, its mark's
    // link read from the mark (rowIdFor), its page read again at the end.
    if (m_backgroundSync)
        return;
    // Again when the PDF object changed (a revert) or the tab was linked to
    // its library item after a first use.
    const auto pdf = pdfDocument();
    // The PDF is remembered weakly, so this memory does not keep a replaced document alive.
    if (m_synced && m_syncedWith.lock() == pdf && m_syncedAttachment == attachmentId()
        && m_syncedDatabase == database())
        return;
    syncWithDocumentInBackground(true);
}

// Common start of both kinds of sync: stops one still running, records what this one is for and
// empties the links, which belong to the previous state. Synced is set here, before anything is
// read, so that ensureSynced() does not start a second one.
void AnnotationViewModel::beginSync(const std::shared_ptr<pdf::PDFDocument> &pdf)
{
    if (m_backgroundSync) {
        // The flag tells the old worker to stop; dropping our pointer makes a result already on
        // its way fail the identity check in startSyncWorker().
        m_backgroundSync->store(true);
        m_backgroundSync.reset();
    }
    m_syncEditedPages.clear();
    m_syncedWith = pdf;
    m_syncedAttachment = attachmentId();
    m_syncedDatabase = database();
    m_synced = true;
    if (!m_idMap.empty()) {
        m_idMap.clear();
        emit changed();
    }
}

// Reads and reconciles on the calling thread, so it returns with rows and links up to date; a long
// document blocks it for the whole walk.
void AnnotationViewModel::syncWithDocument()
{
    const auto pdf = pdfDocument();
    beginSync(pdf);
    if (!pdf || pdf->isLocked())
        return;
    reconcile(*pdf, true);
}

// With `now` the worker starts at once; otherwise the sync waits for firstPageShown() or the
// timer, whichever comes first, so that reading does not compete with showing the first page.
void AnnotationViewModel::syncWithDocumentInBackground(bool now)
{
    const auto pdf = pdfDocument();
    beginSync(pdf);
    if (!pdf || pdf->isLocked() || !database() || !attachmentId())
        return;
    // One object with two uses: its value asks the worker to stop, and its address tells this sync
    // from later ones.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_backgroundSync = stop;
    m_syncReading = false;
    if (now) {
        startSyncWorker();
        return;
    }
    // Without a view to say its page is shown, a moment later anyway.
    QPointer<AnnotationViewModel> self(this);
    QTimer::singleShot(syncWithoutViewMs, this, [self, stop] {
        // Does nothing if another sync has replaced this one or firstPageShown() has already
        // started it.
        if (self && self->m_backgroundSync == stop && !self->m_syncReading)
            self->startSyncWorker();
    });
}

void AnnotationViewModel::firstPageShown()
{
    // Only a sync that is still waiting is started, so calling this more than once is harmless.
    if (m_backgroundSync && !m_syncReading)
        startSyncWorker();
}

void AnnotationViewModel::startSyncWorker()
{
    const auto pdf = m_syncedWith.lock();
    const std::shared_ptr<std::atomic<bool>> stop = m_backgroundSync;
    // The PDF may have been replaced and freed while the sync was waiting.
    if (!pdf || !stop)
        return;
    m_syncReading = true;
    QPointer<AnnotationViewModel> self(this);
    workerPool()->start([self, pdf, stop] {
        std::vector<PageMarks> pages = readAllPageMarks(*pdf, stop.get());
        // A stopped read gives an empty list. Passed on, it would look like a file without marks,
        // and the live rows would be deleted.
        if (stop->load())
            return;
        QMetaObject::invokeMethod(qApp, [self, stop, pdf, pages = std::move(pages)]() mutable {
            // Checked again on the main thread, since the sync may have been cancelled while this
            // call was queued.
            if (!self || stop->load() || self->m_backgroundSync != stop)
                return;
            // Cleared before reconciling: the links are rebuilt below, and edits from now on no
            // longer need their pages noted.
            self->m_backgroundSync.reset();
            // The pages edited since the worker began, as they are now.
            const std::set<int> edited = std::exchange(self->m_syncEditedPages, {});
            for (PageMarks &page : pages) {
                // Only edited pages are read again here on the main thread; for the rest the
                // worker's reading still holds.
                if (!edited.count(page.index))
                    continue;
                if (const auto live = pdf->page(page.index))
                    page = readPageMarks(*live, page.index);
            }
            self->reconcileMarks(pages, true);
        }, Qt::QueuedConnection);
    });
}

// Brings the rows back to what the file on disk says, after edits to the open PDF were dropped.
void AnnotationViewModel::reconcileWithFile()
{
    DocumentViewModel *parent = parentModel();
    VeskloreDocument *document = parent ? parent->document() : nullptr;
    const std::optional<QString> path = document ? document->filePath() : std::nullopt;
    if (!path || !database() || !attachmentId() || !QFileInfo::exists(*path))
        return;
    std::shared_ptr<pdf::PDFDocument> file;
    try {
        // A second, read-only copy: the open PDF object still holds the dropped edits and cannot
        // be asked. If the file cannot be opened, the rows stay as they are.
        file = pdf::PDFDocument::open(*path, pdf::PDFOpenMode::readOnly);
    } catch (const std::exception &error) {
        logPDFFailure("AnnotationViewModel.reconcileWithFile", error);
        return;
    }
    if (!file || file->isLocked())
        return;
    // The link map belongs to the open PDF and not to this copy, so it is left alone.
    reconcile(*file, false);
}

AnnotationViewModel::PageMarks AnnotationViewModel::readPageMarks(const pdf::PDFPage &page, int index)
{
    PageMarks marks;
    marks.index = index;
    marks.read = true;
    marks.height = pageHeightOf(&page);
    for (pdf::PDFAnnotation a : page.annotations()) {
        // Keeps marks that name both a row and themselves; reconcileMarks() relies on both being
        // present. Marks from other programs, without a link, make no rows here.
        if (!linkedRowId(a) || !a.name || a.type == QStringLiteral("Widget"))
            continue;
        a.pageIndex = index;
        marks.linked.push_back(std::move(a));
    }
    return marks;
}

std::vector<AnnotationViewModel::PageMarks> AnnotationViewModel::readAllPageMarks(const pdf::PDFDocument &file,
                                                                                  const std::atomic<bool> *stop)
{
    // Thrown by the visitor to leave the walk early. It is no std::exception, so a stop is not
    // logged as a failure.
    struct Stopped
    {
    };
    // The list has one entry per page, read or not, so a page that failed can be told from one
    // without marks.
    const int count = file.pageCount();
    std::vector<PageMarks> pages(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        pages[size_t(i)].index = i; // unread until visited: a page the file cannot give
    // One walk of the page tree for every page, not one per page.
    try {
        file.visitPages([&](const pdf::PDFPage &page) {
            if (stop && stop->load())
                throw Stopped{};
            const int index = page.index();
            if (index >= 0 && index < count)
                pages[size_t(index)] = readPageMarks(page, index);
        });
    } catch (const Stopped &) {
        return {};
    } catch (const std::exception &error) {
        // Pages visited before the failure are kept; the rest stay unread, which keeps
        // reconcileMarks() from deleting rows.
        logPDFFailure("AnnotationViewModel.readAllPageMarks", error);
    }
    return pages;
}

void AnnotationViewModel::reconcile(const pdf::PDFDocument &file, bool rebuildLinks)
{
    if (!database() || !attachmentId())
        return;
    reconcileMarks(readAllPageMarks(file, nullptr), rebuildLinks);
}

// Makes the rows agree with the marks read from a file, which has the last word. It runs in two
// passes: each linked mark updates its row where they differ, then rows no mark names are
// soft-deleted. With `rebuildLinks` it also fills the map from names to rows.
void AnnotationViewModel::reconcileMarks(const std::vector<PageMarks> &pages, bool rebuildLinks)
{
    CatalogDatabase *db = database();
    const std::optional<QString> attachment = attachmentId();
    if (!db || !attachment)
        return;
    const std::optional<QString> item = itemId();

    std::map<QString, AnnotationRecord> rows;
    // Deleted rows are included, so a mark that names one is recognised instead of passing for a
    // mark with an unknown link.
    for (AnnotationRecord &r : AnnotationStore::fetchIncludingDeleted(*attachment, *db))
        rows.emplace(r.id, std::move(r));
    // Only rows of this source and position kind may be rewritten or deleted; others of the same
    // attachment are left alone.
    const auto ours = [](const AnnotationRecord &r) {
        return r.source == QLatin1String("vesklore") && r.positionKind == QLatin1String("pdf");
    };

    std::set<QString> held; // row ids the file's marks name
    bool complete = true;
    // In page order, so the first of two marks naming one row keeps it.
    std::vector<const PageMarks *> ordered;
    ordered.reserve(pages.size());
    for (const PageMarks &p : pages)
        ordered.push_back(&p);
    std::sort(ordered.begin(), ordered.end(), [](const PageMarks *a, const PageMarks *b) { return a->index < b->index; });
    for (const PageMarks *page : ordered) {
        if (!page->read) {
            complete = false;
            continue;
        }
        for (const pdf::PDFAnnotation &a : page->linked) {
            const std::optional<QString> rowId = linkedRowId(a);
            const auto it = rows.find(*rowId);
            // A row of another attachment (a copied file) or none at all: no link.
            if (it == rows.end() || !held.insert(*rowId).second)
                continue;
            AnnotationRecord &row = it->second;
            if (ours(row) && item) {
                const QString now = CatalogDatabase::nowText();
                const auto expected = makeAnnotationRecord(a, page->index, page->height, {*item, *attachment},
                                                           std::nullopt, row, row.id, row.key, now);
                // Written only when the content differs, so opening an unchanged file does not
                // touch its rows. The copy in memory follows only a successful write.
                if (expected && !sameRowContent(*expected, row) && AnnotationStore::upsert(*expected, *db))
                    row = *expected;
            }
            // Tested after the update above, so it goes by the row as it now stands.
            if (rebuildLinks && !row.deletedAt)
                m_idMap[*a.name] = row.id;
        }
    }
    // A page the file could not give hides its marks: better keep a stale
    // row than delete a live one.
    if (complete) {
        // With rows A, B and C of ours and marks naming A and C, B is soft-deleted. Rows already
        // deleted are skipped.
        for (const auto &[id, row] : rows)
            if (ours(row) && !row.deletedAt && !held.count(id))
                (void)AnnotationStore::softDelete(id, *db);
    }
    if (rebuildLinks)
        emit changed();
}

} // namespace vesk
