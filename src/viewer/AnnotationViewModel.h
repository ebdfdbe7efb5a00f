#pragma once

// The annotation model of a PDF tab: the markup tool and the colours new
// marks get, highlights and underlines made from a text selection, edits and
// deletes, the summaries the annotation list shows, and the catalogue row
// of every mark made or changed here (AnnotationStore, row format in
// annotations/AnnotationRows.h).
//
// The PDF file is the source of the marks; rows are the library's record of
// them. Every change goes into the PDF through PDFPage's add, update and
// remove, marks the document edited (the document's saving writes the file),
// and reads the summaries of the edited page again: an edit costs its page,
// never the book. The whole-book listing (the list's first showing, a page
// move) is read on a worker and arrives as changed(); a page edited while it
// is read is read again when it lands. The link from a mark to its row is
// annotationIdMap (by the mark's /NM) in memory and, from the first row
// write on, the mark's own private entry in the file, so it survives a
// reopen.
//
// Keeping rows and file in step: syncWithDocumentInBackground() runs when a
// document is opened (the marks read on a worker after the first paint) and
// whenever the PDF object behind the tab changes (a revert, a save that
// reread the file). An edit before the read is done does not wait for it:
// the edited mark's link is taken from the mark itself (checked against its
// one row), and the pages edited meanwhile are read again when the worker's
// pages land. syncWithDocument() does the same at once, blocking;
// reconcileWithFile() when an edited
// document is closed without saving. Both soft-delete the rows of this
// attachment (source "vesklore", position kind "pdf" only) whose mark the
// file no longer holds, write again the linked rows that differ from their
// mark, and rebuild annotationIdMap from the marks that name a row of this
// attachment. They change rows only, never the PDF.
//
// Made by DocumentViewModel::annotation() with the tab model as parent,
// held weakly. Main thread only (but for the background sync's reading);
// catalogue and MuPDF calls block briefly. An edit made while the document
// is being saved waits for the save (VeskloreDocument::whenEditable).
// Nothing throws: a missing document, page or service makes an operation
// do less; PDF and store failures are logged.

#include "ui/ViewEnumerations.h"
#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFSelection.h"
#include "viewer/annotations/AnnotationModel.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <atomic>
#include <map>
#include <set>
#include <vector>
#include <memory>
#include <optional>

namespace vesk::pdf {
class PDFDocument;
class PDFPage;
}

namespace vesk {

class CatalogDatabase;
class DocumentViewModel;
struct AnnotationRecord;

class AnnotationViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit AnnotationViewModel(DocumentViewModel *parent);
    // Stops a background sync's worker at its next page.
    ~AnnotationViewModel() override;
    [[nodiscard]] DocumentViewModel *parentModel() const;

    // --- Tool settings (each setter notifies only on a change) ---------------
    [[nodiscard]] AnnotationTool currentTool() const { return m_currentTool; }
    void setCurrentTool(AnnotationTool tool);
    // The system red at first.
    [[nodiscard]] QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor &color);
    [[nodiscard]] std::optional<QColor> fillColor() const { return m_fillColor; }
    [[nodiscard]] double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // The document's marks in page order (links, form fields, pop-ups and
    // other working parts of the file left out); empty until the first
    // listing has landed.
    [[nodiscard]] const QList<AnnotationModel> &annotationModels() const { return m_models; }
    // Row id of each mark stored here, by the mark's /NM.
    [[nodiscard]] const std::map<QString, QString> &annotationIdMap() const { return m_idMap; }

    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> pdfDocument() const;
    [[nodiscard]] CatalogDatabase *database() const;
    // The library item's id (upper-case UUID text); none outside the library.
    [[nodiscard]] std::optional<QString> itemId() const;

    void setAnnotationKey(const pdf::PDFAnnotation &annotation, const QString &rowId);
    void removeAnnotationKey(const pdf::PDFAnnotation &annotation);
    [[nodiscard]] std::optional<QString> rowIdFor(const pdf::PDFAnnotation &annotation) const;

    // One highlight per page of the selection: stroke colour at opacity x 0.5,
    // one quad group per line; each page's mark gets its own row with the
    // whole selection's text.
    void addHighlight(const pdf::PDFSelection &selection);
    // The same as underlines at the full opacity, without quad points.
    void addUnderline(const pdf::PDFSelection &selection);
    // Removes the mark and soft-deletes its row (when linked); clears the
    // selected annotation.
    void deleteAnnotation(const pdf::PDFAnnotation &annotation);
    // Each changes one property of the mark as it is in the PDF now, writes
    // its row, marks the document edited and refreshes.
    void updateColor(const pdf::PDFAnnotation &annotation, const QColor &color); // keeps the alpha
    void updateLineWidth(const pdf::PDFAnnotation &annotation, double width);   // a new solid border
    void updateOpacity(const pdf::PDFAnnotation &annotation, double opacity);   // the colour's alpha
    void updateContents(const pdf::PDFAnnotation &annotation, const QString &contents);
    // Rebuilds the summaries of every page on a worker and returns at once;
    // changed() when the new list is in. Pages edited meanwhile are read
    // again then, on the main thread.
    void refreshAnnotationModels();
    // Reads the summaries of one page again (main thread, that page only)
    // and puts them in its place in the list. Before the first listing
    // nothing is listed, so nothing is read.
    void refreshAnnotationModels(int pageIndex);
    // A whole-book listing is being read.
    [[nodiscard]] bool isListing() const { return m_listing; }
    // Writes the mark's row (preconditions: catalogue, attachment id and
    // library item; otherwise nothing). A first row write also records the
    // row id in the mark's private entry, which changes the PDF: the caller
    // marks the document edited. Returns the mark as it is afterwards.
    pdf::PDFAnnotation persistAnnotation(const pdf::PDFAnnotation &annotation, int pageIndex,
                                         const std::optional<QString> &text,
                                         const std::optional<QString> &existingRowId);

    // The mark as the PDF holds it now (found by /NM, else object, else
    // place); none when its page or the mark is gone.
    [[nodiscard]] std::optional<pdf::PDFAnnotation> currentAnnotation(const pdf::PDFAnnotation &annotation) const;

    // Brings the rows in line with the PDF as loaded (which is the file) and
    // rebuilds annotationIdMap. Does nothing for a locked document. Blocks
    // on every page's marks.
    void syncWithDocument();
    // The same with the file's marks read on a worker, page by page from the
    // page in view, once the tab's first page is painted (firstPageShown),
    // or a moment later without a view (at once with `now`); the rows are
    // written on the main thread when the pages are read. An edit before
    // then goes ahead without waiting (see the head of this file). Returns
    // at once.
    void syncWithDocumentInBackground(bool now = false);
    // The tab's view has painted its first page whole: a waiting sync
    // starts reading (it would have held the first page's tiles back).
    void firstPageShown();
    static constexpr int syncWithoutViewMs = 400;
    [[nodiscard]] bool isSyncing() const { return bool(m_backgroundSync); }
    // The same against the file on disk, for edits that are being thrown
    // away. Does nothing when the file cannot be read.
    void reconcileWithFile();

signals:
    void changed();
    // The whole list of summaries was replaced (a listing landed); changed()
    // follows.
    void annotationModelsReset();
    // One page's run of summaries was replaced (an edit); changed() follows.
    void pageModelsChanged(int pageIndex);

private:
    enum class Markup { highlight, underline };
    void addMarkup(const pdf::PDFSelection &selection, Markup kind);
    template<typename Change> void updateAnnotation(const pdf::PDFAnnotation &annotation, Change change);
    void ensureSynced();
    void finishListing(quint64 generation, QList<AnnotationModel> models);
    // The page's run of summaries read again, in its place in the list.
    void replacePageModels(int pageIndex, bool notify);
    [[nodiscard]] QList<AnnotationModel> pageModels(int pageIndex) const;
    // The row a mark names in its own entry, when it is a live row of this
    // attachment: the link before the background sync has rebuilt the map.
    [[nodiscard]] std::optional<QString> ownLinkedRow(const pdf::PDFAnnotation &annotation) const;
    void noteEditedPage(int pageIndex);
    void reconcile(const pdf::PDFDocument &file, bool rebuildLinks);
    // A page's marks that name a row, as reconcile needs them; any thread.
    struct PageMarks
    {
        int index = 0;
        bool read = false; // the file could give the page
        double height = 0;
        std::vector<pdf::PDFAnnotation> linked;
    };
    [[nodiscard]] static PageMarks readPageMarks(const pdf::PDFPage &page, int index);
    [[nodiscard]] static std::vector<PageMarks> readAllPageMarks(const pdf::PDFDocument &file,
                                                                 const std::atomic<bool> *stop);
    void reconcileMarks(const std::vector<PageMarks> &pages, bool rebuildLinks);
    void beginSync(const std::shared_ptr<pdf::PDFDocument> &pdf);
    void markEdited();
    // While the document is being saved, keeps the edit for when the save
    // is done and returns true.
    bool holdWhileSaving(std::function<void()> edit);
    // The views draw these pages again.
    void notePagesChanged(const QList<int> &pages);
    void refreshSelected(const pdf::PDFAnnotation &written);
    [[nodiscard]] std::optional<QString> attachmentId() const;

    QPointer<QObject> m_parent;
    AnnotationTool m_currentTool = AnnotationTool::none;
    QColor m_strokeColor;
    std::optional<QColor> m_fillColor;
    double m_lineWidth = 1.5;
    double m_opacity = 1.0;
    QList<AnnotationModel> m_models;
    std::map<QString, QString> m_idMap;
    // The PDF object the rows were last brought in line with.
    std::weak_ptr<pdf::PDFDocument> m_syncedWith;
    std::optional<QString> m_syncedAttachment;
    CatalogDatabase *m_syncedDatabase = nullptr;
    bool m_synced = false;
    std::shared_ptr<std::atomic<bool>> m_backgroundSync; // the running worker's stop flag
    bool m_syncReading = false; // its worker has started
    std::set<int> m_syncEditedPages; // edited while the sync's worker reads
    void startSyncWorker();
    quint64 m_listGeneration = 0; // of the listing being read; a later one wins
    bool m_listing = false;
    bool m_listed = false;        // a whole-book listing has landed
    std::set<int> m_staleListPages; // edited while the listing is read
};

} // namespace vesk
