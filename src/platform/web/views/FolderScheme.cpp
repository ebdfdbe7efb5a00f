/*
 * Serves files from registered folders to web pages under a custom scheme, with a random token as
 * the host in place of the folder's path. addRoot() hands out the token, urlFor() turns a file
 * into a URL, and resolve() does the reverse for each request. Both directions compare canonical
 * paths, so symbolic links are followed before a file counts as inside its folder.
 */
#include "platform/web/views/FolderScheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vesk::web {

namespace {

// Both paths must be canonical. The added slash keeps /a/bc from counting as inside /a/b, and the
// root itself does not count as inside.
bool isInside(const QString &path, const QString &root)
{
    return path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

QString newToken()
{
    // 128 random bits as lower-case hex: hosts are compared lower-cased.
    QString token;
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return token;
}

} // namespace

// Qt WebEngine needs its custom schemes before it starts, so this must run before the application
// object is created.
void registerFolderScheme()
{
    QWebEngineUrlScheme scheme(kFolderScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so pages are secure contexts; CORS-enabled, so a page may
    // fetch its own folder but not another token's.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::optional<QString> FolderSchemeHandler::addRoot(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    QString token = newToken();
    // Inserting under a token already in use would replace that folder.
    while (m_roots.contains(token))
        token = newToken();
    m_roots.insert(token, canonical);
    return token;
}

void FolderSchemeHandler::removeRoot(const QString &token) { m_roots.remove(token); }

std::optional<QUrl> FolderSchemeHandler::urlFor(const QString &token, const QString &filePath) const
{
    const auto root = m_roots.constFind(token);
    if (root == m_roots.cend())
        return std::nullopt;
    const QString canonical = QFileInfo(filePath).canonicalFilePath();
    if (canonical.isEmpty() || !isInside(canonical, *root))
        return std::nullopt;
    QUrl url;
    url.setScheme(QString::fromLatin1(kFolderScheme));
    url.setHost(token);
    // The cut leaves the leading slash that a URL with a host needs: /a/docs/x/p.html under
    // /a/docs gives /x/p.html.
    url.setPath(canonical.mid(root->size()));
    return url;
}

std::optional<QString> FolderSchemeHandler::resolve(const QUrl &url) const
{
    if (url.scheme().compare(QLatin1String(kFolderScheme), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const auto root = m_roots.constFind(url.host().toLower());
    if (root == m_roots.cend())
        return std::nullopt;
    // Decoding comes before the split, so an encoded slash or dot is seen by the checks below in
    // its plain form.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QChar(0)))
        return std::nullopt;
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString &segment : segments)
        if (segment == QLatin1String(".."))
            return std::nullopt;
    const QFileInfo info(*root + u'/' + segments.join(u'/'));
    // Resolved, so a link inside the folder that points out of it fails
    // the second check.
    const QString canonical = info.canonicalFilePath();
    // The root itself fails the inside check and a subfolder fails isFile(), so a folder URL
    // resolves to nothing.
    if (canonical.isEmpty() || !isInside(canonical, *root) || !QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}

void FolderSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const std::optional<QString> path = resolve(job->requestUrl());
    if (!path) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The reply is read after this function returns, so the file belongs to the job and goes away
    // with it.
    auto *file = new QFile(*path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    static const QMimeDatabase mimeTypes;
    job->reply(mimeTypes.mimeTypeForFile(*path).name().toUtf8(), file);
}

FolderSchemeHandler *folderSchemeHandler(QWebEngineProfile *profile)
{
    if (!profile)
        return nullptr;
    // One handler per profile: later callers get the first one, and with it the same tokens. The
    // profile owns it as its parent.
    if (auto *existing = profile->findChild<FolderSchemeHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *handler = new FolderSchemeHandler(profile);
    profile->installUrlSchemeHandler(kFolderScheme, handler);
    return handler;
}

} // namespace vesk::web
