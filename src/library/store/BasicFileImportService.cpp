#include "library/store/BasicFileImportService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vesk {

std::optional<LibraryItem> BasicFileImportService::importFile(const QString &filePath)
{
    const QString extension = QFileInfo(filePath).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return store(filePath, QStringLiteral("pdf"));
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return store(filePath, QStringLiteral("html"));
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
        return store(filePath, QStringLiteral("markdown"));
    return std::nullopt;
}

QCoro::Task<std::optional<LibraryItem>> BasicFileImportService::importAudio(QString filePath)
{
    co_return store(filePath, QStringLiteral("audio"));
}

std::optional<LibraryItem> BasicFileImportService::store(const QString &filePath, const QString &contentType)
{
    const QFileInfo info(filePath);
    const QString itemKey = CatalogDatabase::generateStorageKey();
    const QString attachmentKey = CatalogDatabase::generateStorageKey();
    const QString folder = CatalogDatabase::attachmentDirectory(itemKey, attachmentKey);
    if (!QDir().mkpath(folder) || !QFile::copy(info.absoluteFilePath(), folder + QLatin1Char('/') + info.fileName())) {
        logError(LogCategory::import, QStringLiteral("Failed to copy ") + info.fileName());
        QDir(CatalogDatabase::storageDirectory(itemKey)).removeRecursively();
        return std::nullopt;
    }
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
    auto inserted = m_store.insertItem(item, attachment);
    if (!inserted)
        QDir(CatalogDatabase::storageDirectory(itemKey)).removeRecursively();
    return inserted;
}

} // namespace vesk
