#include "pdftools/SecurityViewModel.h"

#include "platform/core/Error.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <QCoro/QCoroFuture>

#include <QCoreApplication>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace vesk {

namespace {

struct ApplyOutcome
{
    bool ok = false;
    QString error;
    QList<int> pages;
    QSet<QUuid> dropped; // regions whose mark was deleted meanwhile
};

QString markName(const RedactionRegion &region) { return region.id.toString(QUuid::WithoutBraces); }

// The worker's part of an apply. `progress` gets the number of boxes drawn.
ApplyOutcome redactInPlace(pdf::PDFDocument &document, const QList<RedactionRegion> &regions,
                           const std::function<void(int)> &progress)
{
    ApplyOutcome outcome;
    if (document.isLocked())
        return {false, QStringLiteral("the document is locked"), {}, {}};
    if (document.isReadOnly())
        return {false, QStringLiteral("the document is read-only"), {}, {}};
    try {
        // Everything from here is recorded, so a failure part way takes it
        // back exactly, the document's encryption included.
        document.beginRecordingChanges();
    } catch (const VeskError &error) {
        return {false, error.userMessage(), {}, {}};
    }
    try {
        // A region is applied on the page that holds its mark. That is its
        // own page, unless pages were moved or removed since the regions
        // last followed their marks: then the mark is looked for on every page.
        struct MarkedPage
        {
            std::shared_ptr<pdf::PDFPage> page; // held until the apply, which then finds it loaded
            std::vector<pdf::PDFAnnotation> annotations;
            std::set<QString> marks;
            std::vector<const RedactionRegion *> kept;
        };
        std::map<int, MarkedPage> pages;
        const auto pageAt = [&](int index) -> MarkedPage * {
            if (const auto found = pages.find(index); found != pages.end())
                return &found->second;
            const std::shared_ptr<pdf::PDFPage> page = document.page(index);
            if (!page)
                return nullptr;
            MarkedPage &m = pages[index];
            m.page = page;
            m.annotations = page->annotations();
            for (const pdf::PDFAnnotation &a : m.annotations)
                if (RedactionRegion::isMark(a) && a.name)
                    m.marks.insert(*a.name);
            return &m;
        };
        const int pageCount = document.pageCount();
        std::vector<const RedactionRegion *> strays;
        for (const RedactionRegion &r : regions) {
            // A region past the last page was never marked, or its page
            // moved up when one before it was removed.
            MarkedPage *m = r.pageIndex < pageCount ? pageAt(r.pageIndex) : nullptr;
            if (m && m->marks.count(markName(r)))
                m->kept.push_back(&r);
            else
                strays.push_back(&r);
        }
        if (!strays.empty()) {
            std::map<QString, int> markPages;
            for (int index = 0; index < pageCount; ++index)
                if (MarkedPage *m = pageAt(index))
                    for (const QString &name : m->marks)
                        markPages.emplace(name, index);
            for (const RedactionRegion *r : strays) {
                const auto found = markPages.find(markName(*r));
                if (found != markPages.end())
                    pages[found->second].kept.push_back(r);
                else
                    outcome.dropped.insert(r->id);
            }
        }
        std::vector<pdf::PDFRedaction> areas;
        for (auto &[index, m] : pages) {
            if (m.kept.empty())
                continue;
            // The layer removes the applied regions' own marks; other
            // annotations over an area (stale marks included) go here.
            std::set<QString> applied;
            for (const RedactionRegion *r : m.kept)
                applied.insert(markName(*r));
            for (const pdf::PDFAnnotation &a : m.annotations) {
                if (RedactionRegion::isMark(a) && a.name && applied.count(*a.name))
                    continue;
                bool meets = false;
                for (const RedactionRegion *r : m.kept)
                    meets = meets || a.bounds.intersects(r->bounds);
                if (meets)
                    m.page->removeAnnotation(a);
            }
            for (const RedactionRegion *r : m.kept)
                areas.push_back({index, r->bounds, r->overlayColor, r->overlayText, markName(*r)});
            outcome.pages.push_back(index);
        }
        document.applyRedactions(areas, progress);
    } catch (const std::exception &error) {
        // Any failure (out of memory too) ends the recording: left open, it
        // would take every later change of the document into it.
        const auto *vesk = dynamic_cast<const VeskError *>(&error);
        QString reason = vesk ? vesk->userMessage() : QString::fromUtf8(error.what());
        try {
            document.revertRecordedChanges();
        } catch (const VeskError &lost) {
            reason += QStringLiteral("; the document could not be put back (") + lost.userMessage()
                      + QStringLiteral("): close it without saving");
        }
        return {false, reason, {}, {}};
    }
    document.keepRecordedChanges();
    outcome.ok = true;
    return outcome;
}

// The regions of every page's marks, read on a worker. A document without
// unsaved changes is read from a private copy of its file: loading every
// page of the tab's own document would hold its lock against the drawing
// of the pages on screen (the first page at open). Whether it has changes
// is asked on the worker too: the question takes the document's lock,
// which a worker drawing the first page holds.
QFuture<QList<RedactionRegion>> readMarks(std::shared_ptr<pdf::PDFDocument> document)
{
    return QtConcurrent::run(workerPool(), [document] {
        const QString file =
            !document->hasChanges() && !document->isEncrypted() ? document->filePath() : QString();
        QList<RedactionRegion> out;
        std::shared_ptr<pdf::PDFDocument> copy;
        if (!file.isEmpty()) {
            try {
                copy = pdf::PDFDocument::open(file, pdf::PDFOpenMode::readOnly);
            } catch (const VeskError &) {
                // Read from the tab's document instead.
            }
        }
        const pdf::PDFDocument &source = copy && copy->pageCount() == document->pageCount() ? *copy : *document;
        try {
            source.visitPages([&out](const pdf::PDFPage &page) {
                for (const pdf::PDFAnnotation &a : page.annotations())
                    if (auto region = RedactionRegion::fromMark(a))
                        out.append(*region);
            });
        } catch (const VeskError &) {
            // An unreadable page has no marks to read.
        }
        return out;
    });
}

} // namespace

SecurityViewModel::SecurityViewModel(DocumentToolHost *parent) : QObject(parent), m_parent(parent)
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_holdFirstRead)
                m_firstReadHeld = true;
            else
                (void)loadRegionsFromMarks();
        },
        Qt::QueuedConnection);
}

void SecurityViewModel::holdFirstRead(bool hold)
{
    m_holdFirstRead = hold;
    if (!hold && std::exchange(m_firstReadHeld, false))
        (void)loadRegionsFromMarks();
}

std::shared_ptr<pdf::PDFDocument> SecurityViewModel::pdfDocument() const
{
    return m_parent ? m_parent->toolPDFDocument() : nullptr;
}

void SecurityViewModel::setSettings(const SecuritySettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

void SecurityViewModel::setRedactionRegions(const QList<RedactionRegion> &regions)
{
    if (regions == m_regions)
        return;
    m_regions = regions;
    emit redactionRegionsChanged();
}

void SecurityViewModel::setIsApplyingRedactions(bool applying)
{
    if (applying == m_isApplying)
        return;
    m_isApplying = applying;
    emit isApplyingRedactionsChanged();
}

void SecurityViewModel::setRedactionProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit redactionProgressChanged();
}

bool SecurityViewModel::addRedactionRegion(const RedactionRegion &region)
{
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (!document || !region.isUsable())
        return false;
    for (const RedactionRegion &r : std::as_const(m_regions))
        if (r.id == region.id)
            return false;
    if (const std::shared_ptr<pdf::PDFPage> page = document->page(region.pageIndex)) {
        try {
            (void)page->addAnnotation(region.markAnnotation());
        } catch (const VeskError &) {
            return false;
        }
        m_marked.insert(region.id);
        if (m_parent)
            m_parent->markDocumentEdited();
    }
    QList<RedactionRegion> regions = m_regions;
    regions.append(region);
    setRedactionRegions(regions);
    return true;
}

void SecurityViewModel::removeRedactionRegion(const QUuid &id)
{
    QList<RedactionRegion> regions = m_regions;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        if (regions[i].id != id)
            continue;
        const RedactionRegion region = regions.takeAt(i);
        m_marked.remove(region.id);
        if (const std::shared_ptr<pdf::PDFDocument> document = pdfDocument())
            if (const std::shared_ptr<pdf::PDFPage> page = document->page(region.pageIndex))
                for (const pdf::PDFAnnotation &a : page->annotations())
                    if (RedactionRegion::isMark(a) && a.name == markName(region)) {
                        try {
                            page->removeAnnotation(a);
                        } catch (const VeskError &) {
                            // The region goes; its mark stays on a document that cannot change.
                        }
                    }
        setRedactionRegions(regions);
        return;
    }
}

QCoro::Task<void> SecurityViewModel::loadRegionsFromMarks()
{
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (!document)
        co_return;
    QPointer<SecurityViewModel> self(this);
    const int applyGeneration = m_applyGeneration;
    const bool applyRunning = m_isApplying;
    // A named future: a temporary inside co_await is destroyed twice by
    // some compilers.
    QFuture<QList<RedactionRegion>> reading = readMarks(document);
    const QList<RedactionRegion> found = co_await reading;
    if (!self)
        co_return;
    // Marks read while an apply ran may already be gone from the pages:
    // they must not come back as regions. They are read again once it ends.
    if (applyRunning || m_isApplying || applyGeneration != m_applyGeneration) {
        if (m_isApplying)
            m_readMarksAfterApply = true;
        else
            (void)loadRegionsFromMarks();
        co_return;
    }
    if (found.isEmpty())
        co_return;
    for (const RedactionRegion &r : found)
        m_marked.insert(r.id);
    QList<RedactionRegion> regions = m_regions;
    for (const RedactionRegion &r : found) {
        bool known = false;
        for (const RedactionRegion &k : std::as_const(regions))
            known = known || k.id == r.id;
        if (!known)
            regions.append(r);
    }
    setRedactionRegions(regions);
}

QCoro::Task<void> SecurityViewModel::followPageEdits()
{
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (!document)
        co_return;
    if (m_isApplying) {
        m_followAfterApply = true;
        co_return;
    }
    QPointer<SecurityViewModel> self(this);
    const int applyGeneration = m_applyGeneration;
    QSet<QUuid> before;
    for (const RedactionRegion &r : std::as_const(m_regions))
        before.insert(r.id);
    QFuture<QList<RedactionRegion>> reading = readMarks(document);
    const QList<RedactionRegion> found = co_await reading;
    if (!self)
        co_return;
    if (m_isApplying || applyGeneration != m_applyGeneration) {
        m_followAfterApply = true;
        if (!m_isApplying)
            (void)followPageEdits();
        co_return;
    }
    QList<RedactionRegion> regions;
    for (const RedactionRegion &r : std::as_const(m_regions)) {
        const auto moved = std::find_if(found.begin(), found.end(), [&](const auto &f) { return f.id == r.id; });
        if (moved != found.end())
            regions.append(*moved);
        else if (!before.contains(r.id) || !m_marked.contains(r.id))
            regions.append(r);
        else
            m_marked.remove(r.id); // its mark went with its page
    }
    for (const RedactionRegion &f : found) {
        m_marked.insert(f.id);
        if (std::none_of(regions.begin(), regions.end(), [&](const auto &r) { return r.id == f.id; }))
            regions.append(f);
    }
    setRedactionRegions(regions);
}

QCoro::Task<void> SecurityViewModel::applyRedactions()
{
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (!document || m_regions.isEmpty() || m_isApplying)
        co_return;
    const QList<RedactionRegion> regions = m_regions;
    ++m_applyGeneration;
    setIsApplyingRedactions(true);
    setRedactionProgress(0);
    QPointer<SecurityViewModel> self(this);
    const double total = double(regions.size());
    const auto progress = [self, total](int done) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, done, total] {
                if (self && self->m_isApplying)
                    self->setRedactionProgress(done / total);
            },
            Qt::QueuedConnection);
    };
    QFuture<ApplyOutcome> applying =
        QtConcurrent::run(workerPool(), [document, regions, progress] {
            return redactInPlace(*document, regions, progress);
        });
    const ApplyOutcome outcome = co_await applying;
    if (!self)
        co_return;
    // The worker may finish before the wait begins: the progress it posted
    // is delivered now, before the end, never after it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_readMarksAfterApply) {
        m_readMarksAfterApply = false;
        QMetaObject::invokeMethod(
            this, [this] { (void)loadRegionsFromMarks(); }, Qt::QueuedConnection);
    }
    if (m_followAfterApply) {
        m_followAfterApply = false;
        QMetaObject::invokeMethod(
            this, [this] { (void)followPageEdits(); }, Qt::QueuedConnection);
    }
    if (!outcome.ok) {
        setIsApplyingRedactions(false);
        if (m_parent)
            m_parent->showToolError(QStringLiteral("Redaction failed: ") + outcome.error);
        co_return;
    }
    // Regions added while the apply ran stay for the next one.
    QList<RedactionRegion> left;
    for (const RedactionRegion &r : std::as_const(m_regions)) {
        bool applied = false;
        for (const RedactionRegion &a : regions)
            applied = applied || a.id == r.id;
        if (!applied)
            left.append(r);
    }
    m_regions = left;
    emit redactionRegionsChanged();
    setIsApplyingRedactions(false);
    setRedactionProgress(1);
    if (m_parent) {
        m_parent->markDocumentEdited();
        m_parent->documentPagesChanged();
    }
    emit redactionsApplied(outcome.pages);
}

} // namespace vesk
