/*
 * Finds or creates one filler per library store and drives the coroutine that gives an item its
 * reference record. fill() registers a waiter under the item's id, and the first waiter starts
 * run(). That scans for a DOI on the worker pool, awaits the CrossRef lookup and drops to
 * storeFallback() when neither yields a record. m_running is the shared state: an id's presence
 * means a fill is under way, and its list holds those to be told. After each suspension run()
 * checks that the object still exists before it touches a member.
 */
#include "citations/autofill/ReferenceAutoFill.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "platform/db/DatabaseError.h"
#include "platform/net/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace vesk {

namespace reference_auto_fill {

// The library's own error types are tried before the general text, so what() is used just for
// exceptions that match none of the three casts.
QString failureText(const std::exception &e)
{
    if (const auto *crossRef = dynamic_cast<const CrossRefError *>(&e))
        return crossRef->description();
    if (const auto *db = dynamic_cast<const db::DatabaseError *>(&e))
        return db->description();
    if (const auto *vesk = dynamic_cast<const VeskError *>(&e))
        return vesk->userMessage();
    return QString::fromUtf8(e.what());
}

void logLookupFailure(AutoFillCaller caller, const QString &doi, const QString &failure)
{
    if (caller == AutoFillCaller::referenceTab)
        logError(LogCategory::import, QStringLiteral("CrossRef lookup failed: ") + failure);
    else
        logError(LogCategory::import,
                 QStringLiteral("Auto-extract on open failed for DOI ") + doi + QStringLiteral(": ") + failure);
}

void logFallbackFailure(AutoFillCaller caller, const QString &failure)
{
    if (caller == AutoFillCaller::referenceTab)
        logError(LogCategory::store, QStringLiteral("Failed to create empty reference metadata: ") + failure);
    else
        logError(LogCategory::import, QStringLiteral("Failed to create fallback reference metadata: ") + failure);
}

} // namespace reference_auto_fill

using namespace reference_auto_fill;

ReferenceAutoFill &ReferenceAutoFill::of(LibraryStore &store)
{
    // The constructor parents the object to the store, so the next call finds the one made here.
    if (auto *existing = store.findChild<ReferenceAutoFill *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ReferenceAutoFill(store);
}

ReferenceAutoFill::ReferenceAutoFill(LibraryStore &store)
    : QObject(&store), m_store(store), m_extract([](const QString &path) { return ImportService::extractDOI(path); })
{
    // With one thread, scans for different items queue up instead of running side by side.
    m_worker.setMaxThreadCount(1);
}

ReferenceAutoFill::~ReferenceAutoFill()
{
    // Blocks until a scan in progress has ended, so destroying the store can take as long as that
    // scan.
    m_worker.waitForDone();
}

QNetworkAccessManager *ReferenceAutoFill::network() const
{
    // m_network is a QPointer: a manager destroyed after setNetwork() reads as null, and the
    // thread's own one is used again.
    return m_network ? m_network.data() : net::HttpExchange::threadNetwork();
}

void ReferenceAutoFill::setDOIExtractor(std::function<std::optional<QString>(const QString &)> extract)
{
    m_extract = std::move(extract);
}

CSLItem ReferenceAutoFill::fallbackRecord(const QString &title, const QString &author)
{
    return ImportService::fallbackReferenceItem(title, author, std::nullopt);
}

void ReferenceAutoFill::fill(const LibraryItem &item, const ReferenceService &service, AutoFillCaller caller,
                             QObject *context, std::function<void(AutoFillOutcome)> done)
{
    // An item that already has a record ends here without `done` being called or finished()
    // emitted.
    if (item.referenceMetadata)
        return;
    // Must be read before the next line, whose operator[] inserts the id and would make every fill
    // look like a join.
    const bool join = m_running.contains(item.id);
    // The waiter goes in before run() starts: a QCoro task begins at once, so an item with nothing
    // to await can finish, and call `done`, inside this call.
    m_running[item.id].append(Waiter{context, context != nullptr, std::move(done)});
    if (join)
        return;
    // The task holds copies of everything it reads; the object outlives it
    // only as long as the store does, which the guard in run() checks.
    QCoro::connect(run(item, service, caller), this, [] {});
}

// The item and service are taken by value because they must outlive the caller's frame across each
// co_await; `primary` points into this copy.
QCoro::Task<void> ReferenceAutoFill::run(LibraryItem item, ReferenceService service, AutoFillCaller caller)
{
    const QPointer<ReferenceAutoFill> self(this);
    std::optional<AutoFillOutcome> outcome;

    const Attachment *primary = item.primaryAttachment();
    const bool mayHoldDOI = !primary || primary->contentType == ContentType::pdf;
    const std::optional<QString> path = item.primaryFilePath();
    if (mayHoldDOI && path && m_extract) {
        // The worker gets its own copy of the extractor, so setDOIExtractor() on the main thread
        // cannot change it in mid-scan.
        auto extract = m_extract;
        auto scan = QtConcurrent::run(&m_worker, [extract, file = *path] { return extract(file); });
        const std::optional<QString> doi = co_await scan;
        if (!self)
            co_return;
        if (doi) {
            QString failure;
            QNetworkAccessManager *manager = network();
            try {
                auto lookup = fetchCrossRefMetadata(*manager, *doi, m_settings);
                const CSLItem work = co_await lookup;
                if (!self)
                    co_return;
                outcome = service.saveMetadataIfMissing(work, item.id.toString(QUuid::WithoutBraces).toUpper())
                              ? AutoFillOutcome::crossRef
                              : AutoFillOutcome::alreadyFilled;
            } catch (const std::exception &e) {
                failure = failureText(e);
            }
            if (!self)
                co_return;
            // Reached without an outcome when the lookup or the write threw; a scan that found no
            // DOI is not logged.
            if (!outcome)
                logLookupFailure(caller, *doi, failure);
        }
    }
    if (!outcome)
        outcome = storeFallback(item, service, caller);
    if (*outcome == AutoFillOutcome::crossRef || *outcome == AutoFillOutcome::fallback)
        m_store.invalidateItem(item.id);

    // Taken out before the callbacks run, so a callback that asks for the same item again starts a
    // new fill instead of joining a finished one.
    const QList<Waiter> waiters = m_running.take(item.id);
    for (const Waiter &w : waiters)
        if (w.done && (!w.hadContext || w.context))
            w.done(*outcome);
    // A callback may have destroyed the store and this object with it, hence the check before
    // emitting.
    if (self)
        emit finished(item.id, *outcome);
}

// Turns a failed write into an outcome instead of an exception; dropping the item's caches is left
// to the two callers.
AutoFillOutcome ReferenceAutoFill::storeFallback(const LibraryItem &item, const ReferenceService &service,
                                                 AutoFillCaller caller)
{
    try {
        return service.saveMetadataIfMissing(fallbackRecord(item.title, item.author),
                                             item.id.toString(QUuid::WithoutBraces).toUpper())
                   ? AutoFillOutcome::fallback
                   : AutoFillOutcome::alreadyFilled;
    } catch (const std::exception &e) {
        logFallbackFailure(caller, failureText(e));
        return AutoFillOutcome::failed;
    }
}

// Runs outside m_running: it neither joins a fill in progress nor emits finished(), and the caller
// gets the outcome directly.
AutoFillOutcome ReferenceAutoFill::createEmptyMetadata(const LibraryItem &item, const ReferenceService &service)
{
    const AutoFillOutcome outcome = storeFallback(item, service, AutoFillCaller::referenceTab);
    if (outcome == AutoFillOutcome::fallback)
        m_store.invalidateItem(item.id);
    return outcome;
}

} // namespace vesk
