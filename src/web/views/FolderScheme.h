#pragma once

// Serves local folders to web views under a scheme of our own, in place of
// loading file: URLs (which the engine would let reach every file the page
// can name). Each view registers the folder it shows and gets a random host
// token: "vesk-folder://<token>/<path inside the folder>". Only regular
// files inside a registered folder are served: ".." is refused, symbolic
// links are resolved and the target checked against the folder again, and
// the MIME type comes from QMimeDatabase. Another token's host is another
// origin, so a page cannot read a second view's folder (CORS).
//
// registerFolderScheme() must run before the application object exists
// (prepareApplication() does it). The handler lives on the main thread;
// the engine calls requestStarted() there.

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

class QWebEngineProfile;

namespace vesk::web {

inline constexpr char kFolderScheme[] = "vesk-folder";

void registerFolderScheme();

class FolderSchemeHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Registers `folder` (made canonical; none when it is no folder) under a
    // new token and returns the token.
    [[nodiscard]] std::optional<QString> addRoot(const QString &folder);
    void removeRoot(const QString &token);

    // Pages served from memory. A token made by addPageRoot serves, in this
    // order: its page bytes at `pagePath`; files under `resourcePrefix`
    // from the Qt resource folder given (the page's own styles and
    // scripts); and, with a folder, only the image files of that folder
    // (checked as above), so a document beside the page can neither be read
    // nor run as a script. Returns the token.
    struct PageRoot
    {
        QString folder;         // canonical, or empty for none
        QString pagePath;       // "/x.html"
        QByteArray page;        // UTF-8 HTML
        QString resourcePrefix; // "/bundle/"
        QString resourceFolder; // ":/Bundle"
    };
    [[nodiscard]] QString addPageRoot(const QString &folder, const QString &pagePath, const QString &resourcePrefix,
                                      const QString &resourceFolder);
    void setPage(const QString &token, const QByteArray &html);
    // The root address of a token ("vesk-folder://<token>/").
    [[nodiscard]] static QUrl rootUrl(const QString &token);
    // The address of `filePath` (absolute, inside the token's folder); none
    // for an unknown token or a file outside the folder.
    [[nodiscard]] std::optional<QUrl> urlFor(const QString &token, const QString &filePath) const;
    // The file an address names, checked as described above; none when it
    // may not be served.
    [[nodiscard]] std::optional<QString> resolve(const QUrl &url) const;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString newUniqueToken() const;
    // The file or bytes a page root serves for `url`.
    [[nodiscard]] bool servePage(QWebEngineUrlRequestJob *job, const PageRoot &root, const QString &path);

    QHash<QString, QString> m_roots; // token -> canonical folder
    QHash<QString, PageRoot> m_pages;
};

// The profile's handler, installed on first use (the handler is the
// profile's child). Main thread.
[[nodiscard]] FolderSchemeHandler *folderSchemeHandler(QWebEngineProfile *profile);

} // namespace vesk::web
