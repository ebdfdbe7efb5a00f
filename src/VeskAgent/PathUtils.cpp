#include "VeskAgent/PathUtils.h"

#include <QDir>
#include <QStringList>

namespace vesk::agent {
namespace {

// Standardises an absolute path. QDir::cleanPath keeps a leading ".." above
// the root ("/../x"); a file URL drops it, and so do we.
QString standardiseAbsolute(const QString &path)
{
    QStringList out;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part);
    }
    return QLatin1Char('/') + out.join(QLatin1Char('/'));
}

} // namespace

QString PathUtils::resolve(const QString &path, const QString &base)
{
    if (path.startsWith(QLatin1Char('/')))
        return standardiseAbsolute(path);
    return standardiseAbsolute(normalize(base) + QLatin1Char('/') + path);
}

QString PathUtils::normalize(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return standardiseAbsolute(path);
    return standardiseAbsolute(QDir::currentPath() + QLatin1Char('/') + path);
}

} // namespace vesk::agent
