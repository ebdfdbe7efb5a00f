#include "VeskAgent/PathSandbox.h"

#include "VeskAgent/PathUtils.h"

#include <QFileInfo>

namespace vesk::agent {
namespace {

constexpr int MaxLinkHops = 40; // as the kernel's own limit on link chains

// path (absolute, standardised) with every symbolic link along it resolved.
// Components from the first one that does not exist on are kept as they
// are. Empty when the links loop.
QString resolveLinks(const QString &path, int &hops)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString next = current.endsWith(QLatin1Char('/')) ? current + parts[i]
                                                                : current + QLatin1Char('/') + parts[i];
        const QFileInfo info(next);
        if (info.isSymLink()) {
            if (++hops > MaxLinkHops)
                return {};
            if (info.exists()) {
                current = info.canonicalFilePath();
                if (current.isEmpty())
                    return {};
            } else {
                // A dangling link: follow its target by hand, so that a
                // write through it is judged by where it would land.
                const QString target = PathUtils::normalize(info.symLinkTarget());
                current = resolveLinks(target, hops);
                if (current.isEmpty())
                    return {};
            }
        } else if (info.exists()) {
            current = next;
        } else {
            // Nothing below a missing component exists; keep the rest.
            QString rest = parts.mid(i).join(QLatin1Char('/'));
            return current.endsWith(QLatin1Char('/')) ? current + rest : current + QLatin1Char('/') + rest;
        }
    }
    return current;
}

bool isInside(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

} // namespace

std::optional<QString> PathSandbox::validate(const QString &path, const QStringList &allowedFolders)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    const QString standardised = PathUtils::normalize(path);
    if (allowedFolders.isEmpty())
        return standardised;

    int hops = 0;
    const QString resolved = resolveLinks(standardised, hops);
    if (resolved.isEmpty())
        return std::nullopt;
    for (const QString &folder : allowedFolders) {
        if (folder.contains(QChar(u'\0')))
            continue;
        int folderHops = 0;
        const QString resolvedFolder = resolveLinks(PathUtils::normalize(folder), folderHops);
        if (!resolvedFolder.isEmpty() && isInside(resolved, resolvedFolder))
            return resolved;
    }
    return std::nullopt;
}

QString PathSandbox::resolve(const QString &path, const QString &workingDirectory)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return PathUtils::resolve(path, workingDirectory);
}

} // namespace vesk::agent
