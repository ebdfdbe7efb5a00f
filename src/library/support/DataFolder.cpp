/*
 * Joins home folder and name without checking that the folder exists.
 */
#include "library/support/DataFolder.h"

#include <QDir>

namespace vesk {

QString dataFolderPath()
{
    return QDir::homePath() + QStringLiteral("/Vesklore");
}

} // namespace vesk
