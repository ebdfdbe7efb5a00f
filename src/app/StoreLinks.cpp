/*
 * Connects the shell to the library store and the import service. The adapter builds both,
 * forwards calls to them and relays the store's changes as its own signals, while the importer's
 * copy reports feed the progress state. The import link borrows the adapter's importer, so imports
 * through either share one service and one progress display. It reduces most results to an id and
 * a title, and turns a failed web import into text.
 */
#include "app/StoreLinks.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/store/LibraryStore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vesk {

namespace {

std::optional<ImportedItem> toImported(const std::optional<LibraryItem> &item)
{
    if (!item)
        return std::nullopt;
    return ImportedItem{CatalogDatabase::uuidText(item->id), item->title};
}

} // namespace

// The importer holds on to the store and the reference service, so both must be declared before it
// in the class: members are built in that order and destroyed in reverse.
LibraryStoreAdapter::LibraryStoreAdapter(CatalogDatabase &database, std::shared_ptr<LibraryCoverService> covers,
                                         QObject *parent)
    : LibraryStoreLink(parent), m_store(std::make_unique<LibraryStore>(database)),
      m_references(std::make_unique<ReferenceService>(database.dbQueue())),
      m_importer(std::make_unique<ImportService>(*m_store, *m_references))
{
    m_importer->setCoverService(std::move(covers));
    // No read ahead of the window here: attaching to a read that had
    // already ended hung start-up now and then (Qt 6.4's continuation
    // lock); the first items() reads them.
    m_progress = new ImportProgressState(this);
    // The raw pointer is good for the importer's whole life: the progress object is a child of
    // this adapter, and children are deleted only after the adapter's members, the importer among
    // them, are gone.
    m_importer->onCopyProgress = [progress = m_progress](const QString &name, qint64 copied, qint64 total,
                                                         bool finished) {
        progress->copyReported(name, copied, total, finished);
    };
    connect(m_store.get(), &LibraryStore::listsChanged, this, [this] {
        emit revisionChanged();
        emit selectedCollectionChanged(); // a rename or a deletion
    });
    // Only a change of the selected collection is passed on from here; the store's other fields
    // are ignored.
    connect(m_store.get(), &LibraryStore::changed, this, [this](LibraryStore::Field field) {
        if (field == LibraryStore::Field::selectedCollectionId) {
            emit selectedCollectionChanged();
        }
    });
}

LibraryStoreAdapter::~LibraryStoreAdapter() = default;

ImportProgressState::ImportProgressState(QObject *parent) : QObject(parent)
{
    m_delay.setSingleShot(true);
    m_delay.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
    m_delay.setInterval(kShowDelay);
    connect(&m_delay, &QTimer::timeout, this, [this] {
        // The delay shows a copy only if it is still running and not on screen yet.
        if (!m_copying || m_shown)
            return;
        m_shown = true;
        emit changed();
    });
}

// Runs a small state machine. A copy that ends after 300 ms stops the timer and emits nothing. One
// of 2 s appears at 500 ms, emits changed() for each later report, and once more when it ends and
// is hidden.
void ImportProgressState::copyReported(const QString &fileName, qint64 copied, qint64 total, bool finished)
{
    if (finished) {
        m_copying = false;
        m_delay.stop();
        if (m_shown) {
            m_shown = false;
            emit changed();
        }
        return;
    }
    // A new file name counts as a new copy even if the last one reported no end, so the delay
    // starts over. Once shown, the display stays up and just takes the new name.
    const bool started = !m_copying || fileName != m_fileName;
    m_copying = true;
    m_fileName = fileName;
    // 30 of 120 bytes gives 0.25. An unknown or zero total gives 0 instead of dividing by it, and
    // a file that grew while being copied stops at 1.
    m_fraction = total > 0 ? std::clamp(double(copied) / double(total), 0.0, 1.0) : 0.0;
    if (started && !m_shown)
        m_delay.start();
    // Before the delay has passed, reports only store their values; the timer's own signal then
    // shows the latest ones.
    if (m_shown)
        emit changed();
}

void LibraryStoreAdapter::invalidateCaches() { m_store->invalidateCaches(); }
void LibraryStoreAdapter::setSelectedCollectionId(const QUuid &id) { m_store->setSelectedCollectionId(id); }
std::optional<QUuid> LibraryStoreAdapter::selectedCollectionId() const { return m_store->selectedCollectionId(); }

std::optional<CollectionLabel> LibraryStoreAdapter::selectedCollectionLabel()
{
    const auto collection = m_store->selectedCollection();
    if (!collection)
        return std::nullopt;
    return CollectionLabel{collection->name, collection->icon};
}

bool LibraryStoreAdapter::hasCollection(const QUuid &id) const
{
    for (const PDFCollection &collection : m_store->collections())
        if (collection.id == id)
            return true;
    return false;
}

void LibraryStoreAdapter::addItemToCollection(const QString &itemId, const QUuid &collectionId)
{
    // An id that matches no item is ignored without an error.
    if (const auto item = m_store->item(QUuid::fromString(itemId)))
        m_store->addItem(*item, collectionId);
}

void LibraryStoreAdapter::markOpened(const QUuid &itemId) { m_store->markOpened(itemId); }

QCoro::Task<int> LibraryStoreAdapter::importFolder(QString folderPath)
{
    co_return co_await m_store->importFolder(folderPath, *m_importer);
}

// The task starts running when it is called, not when it is awaited, so the cancel count is taken
// at the moment of the call.
QCoro::Task<int> LibraryStoreAdapter::importFolder(QString folderPath, FolderImportProgress progress)
{
    // The cancel count when this import began: a later cancel stops it.
    const quint64 began = m_folderCancels;
    QPointer<LibraryStoreAdapter> self(this);
    // The stop test checks the guarded pointer first, so an adapter that is gone stops the import
    // without its counter being read. For example, an import that began at count 2 stops once a
    // cancel makes it 3; one begun after that starts from 3 and runs on.
    QCoro::Task<int> importing = m_store->importFolder(folderPath, *m_importer, std::move(progress),
                                                       [self, began] { return !self || self->m_folderCancels != began; });
    co_return co_await importing;
}

QCoro::Task<FolderImportSummary> LibraryStoreAdapter::importFolderReporting(QString folderPath,
                                                                           FolderImportProgress progress)
{
    // Uses the same cancel count as importFolder(), so one cancel stops imports started through
    // either method.
    const quint64 began = m_folderCancels;
    QPointer<LibraryStoreAdapter> self(this);
    QCoro::Task<FolderImportSummary> importing =
        m_store->importFolderReporting(folderPath, *m_importer, std::move(progress),
                                       [self, began] { return !self || self->m_folderCancels != began; });
    co_return co_await importing;
}

// Returns at once; each running import stops when it next evaluates its stop test. Counting,
// unlike a flag, needs no reset before the next import.
void LibraryStoreAdapter::cancelFolderImports() { ++m_folderCancels; }

void LibraryStoreAdapter::setFtsIndexService(std::shared_ptr<FTSIndexService> service)
{
    m_store->setFtsIndexService(std::move(service));
}

// Sets the service on the importer; the adapter's method of the same name sets it on the store.
void PipelineImportLink::setFtsIndexService(std::shared_ptr<FTSIndexService> service)
{
    m_store.fileImporter().setFtsIndexService(std::move(service));
}

// The pointer is borrowed, and the caller gets no share in the service's life.
FTSIndexService *LibraryStoreAdapter::ftsIndexService() const { return m_store->ftsIndexService().get(); }

QCoro::Task<std::optional<ImportedItem>> PipelineImportLink::importLocalFile(QString path)
{
    // A folder or a missing file gives no item and never reaches the importer.
    if (!QFileInfo(path).isFile())
        co_return std::nullopt;
    QCoro::Task<std::optional<LibraryItem>> importing = m_store.fileImporter().importLocalFile(path);
    co_return toImported(co_await importing);
}

QCoro::Task<LocalFileImport> PipelineImportLink::importLocalFileReporting(QString path)
{
    // Recordings take their own asynchronous way, which reports no more
    // than the item.
    if (!QFileInfo(path).isFile() || FileImportService::audioExtensions().contains(QFileInfo(path).suffix().toLower())) {
        // A path that is not a file also comes this way and ends with no item, since
        // importLocalFile() tests it again. The result then says neither "already in library" nor
        // why it was refused.
        QCoro::Task<std::optional<ImportedItem>> importing = importLocalFile(path);
        co_return LocalFileImport{co_await importing, false, std::nullopt};
    }
    QCoro::Task<FileImportResult> importing = m_store.fileImporter().importFileAsync(path, std::nullopt);
    const FileImportResult result = co_await importing;
    co_return LocalFileImport{toImported(result.item), result.alreadyInLibrary, result.refusal};
}

// Climbs from the file to its item folder, then confirms the match in the storage and in the
// catalog. For storage/K1/attachments/A1/paper.pdf the item key is K1. Any step that fails gives
// none, and the callers then import the file as a new one.
std::optional<LibraryItem> PipelineImportLink::storedItemHolding(const QString &path) const
{
    // storage/<item key>/attachments/<attachment key>/<file>
    const QFileInfo file(path);
    const QDir attachment = file.absoluteDir();
    QDir attachments = attachment;
    if (!attachments.cdUp() || attachments.dirName() != QLatin1String("attachments"))
        return std::nullopt;
    QDir item = attachments;
    if (!item.cdUp())
        return std::nullopt;
    const QString itemKey = item.dirName();
    // The key is only a folder name taken from the path, and a folder elsewhere can have the same
    // layout. Comparing with the storage directory of that key rules those out.
    const std::optional<QString> storage = CatalogDatabase::checkedStorageDirectory(itemKey);
    if (!storage || QFileInfo(*storage).absoluteFilePath() != item.absolutePath())
        return std::nullopt;
    std::optional<LibraryItem> holder = m_store.store()->itemByStorageKey(itemKey);
    if (!holder)
        return std::nullopt;
    // Lying in the item's folder is not enough: the file must be one of its attachments, so a
    // stray file there is not taken for the item.
    for (const Attachment &held : holder->attachments)
        if (held.filePath() && QFileInfo(*held.filePath()).absoluteFilePath() == file.absoluteFilePath())
            return holder;
    return std::nullopt;
}

std::optional<LibraryItem> PipelineImportLink::importPDF(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // Looked up before importing, as the importer would otherwise be handed a file the library
    // already holds.
    if (auto stored = storedItemHolding(path))
        return stored;
    // Opened as a PDF whatever its name; a file that is not one is still
    // imported, titled after its name.
    return m_store.fileImporter().importPDF(path);
}

std::optional<LibraryItem> PipelineImportLink::importHTML(const QString &path, const std::optional<QUrl> &sourceURL)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (auto stored = storedItemHolding(path))
        return stored;
    return m_store.fileImporter().importHTML(path, sourceURL);
}

// The caller's failure pointer is written after the download has been awaited, so what it points
// to must live until the task ends. It may be null, and it is left untouched on success.
QCoro::Task<std::optional<ImportedItem>> PipelineImportLink::importURL(QUrl url, std::optional<ImportFailure> *failure)
{
    std::optional<QString> description;
    std::optional<LibraryItem> item;
    try {
        QCoro::Task<std::optional<LibraryItem>> importing = m_store.fileImporter().importURL(url);
        // An exception thrown inside the import comes out at this await, which is why the await
        // itself has to be within the try block.
        item = co_await importing;
    } catch (const VeskError &e) {
        description = e.userMessage();
    } catch (const std::exception &e) {
        description = QString::fromUtf8(e.what());
    }
    if (description) {
        if (failure)
            *failure = ImportFailure{*description};
        co_return std::nullopt;
    }
    // The importer can also end with no item and no exception; the caller then gets none with no
    // failure text, which tells this case from an error.
    co_return toImported(item);
}

} // namespace vesk
