/*
 * Turns storage keys and file names into attachment paths, giving nullopt as soon as one of them
 * is not a single path component; the folder passed to attachmentFile() is used as given.
 */
#include "library/fulltext/AttachmentPaths.h"

#include "library/catalog/CatalogDatabase.h"

#include <QDir>

namespace vesk::fulltext {

namespace {

bool isPlainComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        // A NUL would end the path early once it reaches a system call as a C string.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> attachmentFolder(const QString &itemStorageKey, const QString &attachmentStorageKey)
{
    if (!isPlainComponent(itemStorageKey) || !isPlainComponent(attachmentStorageKey))
        return std::nullopt;
    return CatalogDatabase::attachmentDirectory(itemStorageKey, attachmentStorageKey);
}

std::optional<QString> attachmentFile(const QString &folder, const QString &fileName)
{
    if (!isPlainComponent(fileName))
        return std::nullopt;
    return folder + QLatin1Char('/') + fileName;
}

} // namespace vesk::fulltext
