#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vesk::files {

void removeItemIgnoringErrors(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return;
    }
    // removeRecursively does not follow links inside the folder.
    QDir(path).removeRecursively();
}

} // namespace vesk::files
