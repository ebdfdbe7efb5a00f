/*
 * Importing a file comes down to store(), which both public entry points call with a content type.
 * It copies the file into a staged folder, builds one item record and one attachment record, and
 * passes them to the library store with a callback. That callback moves the folder into place
 * after the commit, while insertItem() is still running. An unsupported suffix, a failed copy and
 * a failed insert all give the caller an empty result.
 */
#include "library/store/BasicFileImportService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vesk {

std::optional<LibraryItem> BasicFileImportService::importFile(const QString &filePath,
                                                              const std::optional<QUuid> &collectionId)
{
    // Only the part after the last dot counts: "Paper.v2.PDF" gives "pdf", and its title below
    // becomes "Paper.v2".
    const QString extension = QFileInfo(filePath).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return store(filePath, QStringLiteral("pdf"), collectionId);
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return store(filePath, QStringLiteral("html"), collectionId);
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
        return store(filePath, QStringLiteral("markdown"), collectionId);
    return std::nullopt;
}

// The parameters are taken by value so that the coroutine owns them. Nothing is awaited inside, so
// copy and insert run in one go; the suffix is not checked here.
QCoro::Task<std::optional<LibraryItem>> BasicFileImportService::importAudio(QString filePath,
                                                                            std::optional<QUuid> collectionId)
{
    co_return store(filePath, QStringLiteral("audio"), collectionId);
}

std::optional<LibraryItem> BasicFileImportService::store(const QString &filePath, const QString &contentType,
                                                         const std::optional<QUuid> &collectionId)
{
    const QFileInfo info(filePath);
    const QString itemKey = CatalogDatabase::generateStorageKey();
    const QString attachmentKey = CatalogDatabase::generateStorageKey();
    // Until its rows are committed the copy lives in a staging folder, so a
    // crash before the commit leaves nothing that looks like an item.
    const std::unique_ptr<StagedItemFolder> staged = StagedItemFolder::create(itemKey);
    const QString folder = staged ? staged->attachmentDirectory(attachmentKey) : QString();
    // `staged` is tested first, since `folder` is empty without it. QFile::copy does not
    // overwrite: an existing target counts as a failure.
    if (!staged || !QDir().mkpath(folder) || !QFile::copy(info.absoluteFilePath(), folder + QLatin1Char('/') + info.fileName())) {
        logError(LogCategory::import, QStringLiteral("Failed to copy ") + info.fileName());
        return std::nullopt; // the staged folder goes with `staged`
    }
    if (onStep)
        onStep(Step::staged, filePath);
    // One time is used for all four date fields, so a new item and its attachment carry equal
    // stamps.
    const QString now = CatalogDatabase::nowText();
    ItemRecord item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    item.storageKey = itemKey;
    item.title = info.completeBaseName();
    item.syncStatus = QStringLiteral("local");
    item.createdAt = now;
    item.updatedAt = now;
    item.processingStatus = QStringLiteral("none");
    AttachmentRecord attachment;
    attachment.id = CatalogDatabase::newIdText();
    attachment.itemId = item.id;
    attachment.storageKey = attachmentKey;
    attachment.fileName = info.fileName();
    attachment.contentType = contentType;
    attachment.linkMode = QStringLiteral("importedFile");
    attachment.fileSize = info.size();
    attachment.isPrimary = true;
    attachment.createdAt = now;
    attachment.updatedAt = now;
    bool committed = false;
    ItemInsertOptions options;
    options.collectionId = collectionId;
    // The callback captures locals by reference, so it must not be kept beyond this function.
    options.afterCommit = [&] {
        // Set before anything else, so that a failed move still counts as committed.
        committed = true;
        if (onStep)
            onStep(Step::committed, filePath);
        return staged->moveIntoPlace();
    };
    std::optional<LibraryItem> inserted = m_store.insertItem(item, attachment, options);
    // With no commit the staged copy is removed when `staged` goes out of scope. After a commit
    // that would leave any surviving rows without their file, so the folder is kept.
    if (!inserted && committed)
        staged->keepForNextStart(); // the rows may still exist
    return inserted;
}

} // namespace vesk
