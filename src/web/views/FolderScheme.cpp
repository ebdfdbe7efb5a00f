/*
 * Maps random host tokens to folders and in-memory pages, and answers the engine's requests for
 * them. A request is looked up by its host, first among the page roots, which may answer it with
 * page bytes or a bundled resource. Otherwise the address is resolved to a file in the token's
 * folder, and a page token gets that file only if it is an image. Both maps share one set of
 * tokens, so a page root with a folder has an entry in each.
 */
#include "web/views/FolderScheme.h"

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace vesk::web {

namespace {

// The added slash keeps /a/bc from passing as inside /a/b. The root itself does not count as
// inside, and a root of "/" already ends in its slash.
bool isInside(const QString &path, const QString &root)
{
    return path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

QString newToken()
{
    // 128 random bits as lower-case hex: hosts are compared lower-cased.
    QString token;
    // Each 32-bit number is padded to 8 digits, so 0x2a gives 0000002a and a token is always 32
    // characters long.
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return token;
}

} // namespace

void registerFolderScheme()
{
    QWebEngineUrlScheme scheme(kFolderScheme);
    // Host syntax gives addresses a host but no port or user information, so the token alone tells
    // one origin from another.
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
    // Later checks compare canonical paths by prefix. A root stored through a symbolic link would
    // match none of its own files.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QString token = newUniqueToken();
    m_roots.insert(token, canonical);
    return token;
}

QString FolderSchemeHandler::newUniqueToken() const
{
    QString token = newToken();
    // Checked against both maps, because a page token without a folder is found only in m_pages.
    while (m_roots.contains(token) || m_pages.contains(token))
        token = newToken();
    return token;
}

void FolderSchemeHandler::removeRoot(const QString &token)
{
    // The token may be in either map or both; removing an unknown one does nothing.
    m_roots.remove(token);
    m_pages.remove(token);
}

QString FolderSchemeHandler::addPageRoot(const QString &folder, const QString &pagePath,
                                         const QString &resourcePrefix, const QString &resourceFolder)
{
    PageRoot root;
    // Unlike addRoot, a missing or invalid folder is no failure: the token still serves its page
    // and resources, but no folder files.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        root.folder = QFileInfo(folder).canonicalFilePath();
    root.pagePath = pagePath;
    root.resourcePrefix = resourcePrefix;
    root.resourceFolder = resourceFolder;
    const QString token = newUniqueToken();
    if (!root.folder.isEmpty())
        m_roots.insert(token, root.folder);
    m_pages.insert(token, root);
    return token;
}

void FolderSchemeHandler::setPage(const QString &token, const QByteArray &html)
{
    // An unknown token is ignored. The new bytes are used from the next request for the page, so a
    // view already showing it must load it again.
    auto it = m_pages.find(token);
    if (it != m_pages.end())
        it->page = html;
}

QUrl FolderSchemeHandler::rootUrl(const QString &token)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kFolderScheme));
    url.setHost(token);
    url.setPath(QStringLiteral("/"));
    return url;
}

// Returns true once the job has been answered, even with a failure, so the caller must not touch
// it again. False leaves the job unanswered for the folder lookup.
bool FolderSchemeHandler::servePage(QWebEngineUrlRequestJob *job, const PageRoot &root, const QString &path)
{
    static const QMimeDatabase mimeTypes;
    if (path == root.pagePath) {
        // The reply reads from the device after this method returns, so the device is made a child
        // of the job and lives exactly as long.
        auto *buffer = new QBuffer(job);
        buffer->setData(root.page);
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html", buffer);
        return true;
    }
    if (!root.resourcePrefix.isEmpty() && path.startsWith(root.resourcePrefix)) {
        // With the prefix "/bundle/" and the folder ":/Bundle", "/bundle/css/a.css" leaves
        // "css/a.css" and opens ":/Bundle/css/a.css".
        const QString rest = path.mid(root.resourcePrefix.size());
        if (rest.split(u'/').contains(QStringLiteral(".."))) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return true;
        }
        auto *file = new QFile(root.resourceFolder + u'/' + rest, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return true;
        }
        job->reply(mimeTypes.mimeTypeForFile(file->fileName(), QMimeDatabase::MatchExtension).name().toUtf8(), file);
        return true;
    }
    return false;
}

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
    // The root has no trailing slash, so the rest keeps its leading one: /a/b/c.png under /a/b
    // becomes "/c.png".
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
    // Decoded before it is split, so "%2e%2e" is seen as ".." and an encoded slash separates
    // segments like a plain one.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QChar(0)))
        return std::nullopt;
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString &segment : segments)
        if (segment == QLatin1String(".."))
            return std::nullopt;
    // Empty segments are gone, so "/x//y.png" becomes "x/y.png". The bare "/" yields the root
    // itself, which the inside check then refuses.
    const QFileInfo info(*root + u'/' + segments.join(u'/'));
    // Resolved, so a link inside the folder that points out of it fails
    // the second check.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !isInside(canonical, *root) || !QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}

void FolderSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const auto page = m_pages.constFind(job->requestUrl().host().toLower());
    if (page != m_pages.cend() && servePage(job, *page, job->requestUrl().path(QUrl::FullyDecoded)))
        return;
    const std::optional<QString> path = resolve(job->requestUrl());
    if (!path) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QMimeDatabase mimeTypes;
    // Applies to page tokens only; a token from addRoot serves files of every type.
    if (page != m_pages.cend() && !mimeTypes.mimeTypeForFile(*path).name().startsWith(QLatin1String("image/"))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto *file = new QFile(*path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    job->reply(mimeTypes.mimeTypeForFile(*path).name().toUtf8(), file);
}

FolderSchemeHandler *folderSchemeHandler(QWebEngineProfile *profile)
{
    if (!profile)
        return nullptr;
    // One handler per profile, so all views on a profile share its tokens and a second call does
    // not install another.
    if (auto *existing = profile->findChild<FolderSchemeHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *handler = new FolderSchemeHandler(profile);
    profile->installUrlSchemeHandler(kFolderScheme, handler);
    return handler;
}

} // namespace vesk::web
