/*
 * Looks for the database by file name, without opening it.
 */
#include "app/ZoteroDataFolder.h"

#include <QFileInfo>

namespace vesk {

bool holdsZoteroDatabase(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(kZoteroDatabaseFileName)).isFile();
}

} // namespace vesk
