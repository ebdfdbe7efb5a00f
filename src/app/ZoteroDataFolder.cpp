#include "app/ZoteroDataFolder.h"

#include <QFileInfo>

namespace vesk {

bool holdsZoteroDatabase(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(kZoteroDatabaseFileName)).isFile();
}

std::optional<QString> detectZoteroDataDirectory(const QString &homePath)
{
    const QString folder = QDir(homePath).filePath(QStringLiteral("Zotero"));
    if (!holdsZoteroDatabase(folder))
        return std::nullopt;
    return folder;
}

} // namespace vesk
