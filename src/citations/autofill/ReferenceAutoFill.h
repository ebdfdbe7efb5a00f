#pragma once

// Gives an item without reference metadata a record by itself: the DOI of
// its PDF looked up at CrossRef, or else a plain "document" record of its
// own title and author. The Reference tab, the document-side item panel
// and the library inspector's "Add" all come here.
//
// Design:
//   - One fill per item at a time. A fill asked for while one runs for the
//     same item joins it: no second scan, no second request, and the
//     joiner hears the first one's outcome.
//   - A record is written only while the item still has none, checked in
//     the same write (ReferenceService::saveMetadataIfMissing). Another
//     writer that got there first (the import's metadata task, the other
//     inspector) keeps its record; the fill then ends as alreadyFilled.
//   - Steps: an item whose primary attachment is not a PDF goes straight to
//     the fallback; otherwise extractDOI runs on a worker thread (at most
//     three pages), the DOI is looked up with the application's network
//     access manager and CrossRef settings, and the record stored; any
//     failure is logged in the caller's words and the fallback tried.
//   - The caller decides the log lines (each inspector keeps its own).
//
// Threading: main thread; the DOI scan runs on the object's worker pool and
// the lookup suspends, everything else (the writes included) runs on the
// main thread. One object per library store (of()), a child of the store.

#include "citations/CrossRefClient.h"
#include "library/model/LibraryItem.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class LibraryStore;
class ReferenceService;

// Whose words a fill logs its failures in.
enum class AutoFillCaller {
    referenceTab,  // "CrossRef lookup failed: ..." (import), "Failed to create empty reference metadata: ..." (store)
    documentPanel, // "Auto-extract on open failed for DOI <doi>: ...", "Failed to create fallback reference metadata: ..." (import)
};

enum class AutoFillOutcome {
    crossRef,      // the CrossRef record was stored
    fallback,      // the title-and-author record was stored
    alreadyFilled, // the item had a record by the time of the write; nothing written
    failed,        // even the fallback could not be stored (logged)
};

class ReferenceAutoFill final : public QObject
{
    Q_OBJECT
public:
    // The fill of `store`'s items, made on first use as a child of it.
    [[nodiscard]] static ReferenceAutoFill &of(LibraryStore &store);

    explicit ReferenceAutoFill(LibraryStore &store);
    ~ReferenceAutoFill() override;

    // Default: the main thread's own manager (HttpExchange::threadNetwork()).
    void setNetwork(QNetworkAccessManager *network) { m_network = network; }
    [[nodiscard]] QNetworkAccessManager *network() const;
    // Default: the public CrossRef service.
    void setCrossRefSettings(CrossRefSettings settings) { m_settings = std::move(settings); }
    [[nodiscard]] const CrossRefSettings &crossRefSettings() const { return m_settings; }
    // Default: ImportService::extractDOI. Called on a worker thread.
    void setDOIExtractor(std::function<std::optional<QString>(const QString &pdfPath)> extract);

    // Starts a fill for the item, or joins the one running for it. `done`
    // runs once on the main thread with the outcome, unless `context` is
    // gone by then. Nothing is started for an item that has a record.
    void fill(const LibraryItem &item, const ReferenceService &service, AutoFillCaller caller,
              QObject *context = nullptr, std::function<void(AutoFillOutcome)> done = {});
    [[nodiscard]] bool isFilling(const QUuid &itemId) const { return m_running.contains(itemId); }

    // The record an item gets when no CrossRef record is stored: type
    // "document", the title when not empty, the whole author text as one
    // family name when not empty. Pure.
    [[nodiscard]] static CSLItem fallbackRecord(const QString &title, const QString &author);
    // "Add" of the library inspector: stores fallbackRecord() while the
    // item has none; logs "Failed to create empty reference metadata: ..."
    // (store) on failure. Blocks on the catalogue. Main thread.
    AutoFillOutcome createEmptyMetadata(const LibraryItem &item, const ReferenceService &service);

signals:
    // Every fill's end, after its caches were invalidated.
    void finished(const QUuid &itemId, vesk::AutoFillOutcome outcome);

private:
    struct Waiter
    {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void(AutoFillOutcome)> done;
    };
    QCoro::Task<void> run(LibraryItem item, ReferenceService service, AutoFillCaller caller);
    AutoFillOutcome storeFallback(const LibraryItem &item, const ReferenceService &service, AutoFillCaller caller);

    LibraryStore &m_store;
    QPointer<QNetworkAccessManager> m_network;
    CrossRefSettings m_settings;
    std::function<std::optional<QString>(const QString &)> m_extract;
    QThreadPool m_worker;
    QHash<QUuid, QList<Waiter>> m_running;
};

} // namespace vesk
