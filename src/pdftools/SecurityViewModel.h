#pragma once

// Document security and redaction of one PDF tab. The tab's model makes it
// on first use (as its QObject child) and keeps it; it holds the tab back
// weakly. The document class reads settings() on every save.
//
// Redaction regions: each added region puts its mark on its page (see
// RedactionRegion.h); removing a region removes its mark. The apply
// works on the page that holds a region's mark, also when pages were moved
// before the regions followed them, and drops a region whose mark is gone
// from every page. When the model is made, the regions are read back from
// the marks on a worker.
//
// Applying works in place on the open document: only the marked areas
// change. On a worker the document starts recording its changes, then every
// annotation whose rectangle meets an area is removed (its text or
// appearance would show what the box hides; the others stay), then the
// PDF layer removes what lies under each box and draws it. Progress is
// posted once per box. A failure takes the recorded changes back, so
// document (with its encryption) and regions stay as they were, and shows "Redaction failed: " and the reason
// in the tab's alert. Success empties the regions, sets progress to 1,
// marks the document edited and reports the changed pages
// (redactionsApplied), so what else holds the text can follow the save.
//
// Every setter stores an equal value silently and notifies otherwise.
// Main thread.

#include "pdftools/DocumentToolHost.h"
#include "pdftools/RedactionRegion.h"
#include "pdftools/SecuritySettings.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QObject>
#include <QPointer>

#include <memory>

namespace vesk {

namespace pdf {
class PDFDocument;
}

class SecurityViewModel : public QObject
{
    Q_OBJECT
public:
    explicit SecurityViewModel(DocumentToolHost *parent);

    // The tab; none once it has gone.
    [[nodiscard]] DocumentToolHost *parentModel() const { return m_parent.data(); }
    // The tab's PDF; none without a tab or a PDF.
    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> pdfDocument() const;

    // By default no passwords and everything allowed.
    [[nodiscard]] const SecuritySettings &settings() const { return m_settings; }
    void setSettings(const SecuritySettings &settings);

    [[nodiscard]] const QList<RedactionRegion> &redactionRegions() const { return m_regions; }
    void setRedactionRegions(const QList<RedactionRegion> &regions);
    [[nodiscard]] bool isApplyingRedactions() const { return m_isApplying; }
    void setIsApplyingRedactions(bool applying);
    [[nodiscard]] double redactionProgress() const { return m_progress; }
    void setRedactionProgress(double progress);

    // Adds the region and puts its mark on its page (a page past the end
    // gets none; the apply skips it). Refused (false, nothing changed) for
    // bounds that are not finite or have no area, without a PDF, and when
    // the mark cannot be written (a read-only or locked document).
    bool addRedactionRegion(const RedactionRegion &region);
    // Removes the region and its mark.
    void removeRedactionRegion(const QUuid &id);
    // Reads the regions back from the marks of every page on a worker;
    // regions already listed are kept. Never throws.
    [[nodiscard]] QCoro::Task<void> loadRegionsFromMarks();
    // The regions are read from the marks once after construction; while
    // held (a tab whose first page is not painted yet: the read competes
    // with that page for the document and the processors) that read waits
    // for the hold to end.
    void holdFirstRead(bool hold);
    // After pages were moved or deleted: each region takes the page its
    // mark is on now, and a region whose mark went with a deleted page goes
    // too. Regions without a mark (past the last page) and regions added
    // meanwhile stay. Never throws.
    [[nodiscard]] QCoro::Task<void> followPageEdits();

    // Applies the regions (see above). Returns at once with nothing changed
    // without a PDF or regions, or while an apply runs. Never throws.
    [[nodiscard]] QCoro::Task<void> applyRedactions();

signals:
    void settingsChanged();
    void redactionRegionsChanged();
    void isApplyingRedactionsChanged();
    void redactionProgressChanged();
    // After a successful apply: the pages that changed, ascending.
    void redactionsApplied(const QList<int> &pages);

private:
    QPointer<DocumentToolHost> m_parent;
    SecuritySettings m_settings;
    QList<RedactionRegion> m_regions;
    // The regions that have a mark on a page.
    QSet<QUuid> m_marked;
    bool m_isApplying = false;
    // Counts applies, so a read of the marks that an apply overtook is dropped.
    int m_applyGeneration = 0;
    // A read of the marks overlapped the running apply: read them again after it.
    bool m_readMarksAfterApply = false;
    // Pages were edited while an apply ran: follow the marks after it.
    bool m_followAfterApply = false;
    bool m_holdFirstRead = false;
    bool m_firstReadHeld = false; // the first read came while held
    double m_progress = 0;
};

} // namespace vesk
