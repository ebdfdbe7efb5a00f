#pragma once

// NotePreviewView: rendered Markdown in a web view, for Markdown tabs and
// the note editor.
//
// The page is built in memory from the template ":/Preview.bundle/index.html"
// (its Content-Security-Policy lets only the bundle's scripts run) and
// served through the folder scheme under a token of this view alone: the
// page itself, the bundle under "/.vesk-preview/", and the image files of
// the base folder, nothing else. So previews never share a page, and a
// document cannot read other files or run scripts.
//
// The page is rebuilt only when its key (content hash, appearance, size,
// text font, code font, accent) or the base folder changes. Links:
// "vesk-ref://X" goes to the reference handler (percent-decoded), a "vesk:"
// citation link to the citation handler, an http(s) link click goes to the
// opener (the browser), a page script's navigation goes nowhere.
// scrollToHeading(N) scrolls to heading N when it exists.
// Main thread.

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QWebEngineView;

namespace vesk {

namespace web {
class VeskWebPage;
}

class NotePreviewView final : public QWidget
{
    Q_OBJECT
public:
    using ReferenceHandler = std::function<void(const QString &reference)>;
    using URLOpener = std::function<void(const QUrl &url)>;
    using CitationHandler = std::function<void(const QString &link)>;

    explicit NotePreviewView(QWidget *parent = nullptr);
    ~NotePreviewView() override;

    void setContent(const QString &markdown);
    [[nodiscard]] const QString &content() const { return m_content; }
    // The folder relative images resolve in; none serves no files.
    void setBaseFolder(const std::optional<QString> &folder);
    void setReferenceHandler(ReferenceHandler handler) { m_onReferenceClick = std::move(handler); }
    // Where http(s) link clicks go; the system browser by default.
    void setURLOpener(URLOpener opener) { m_openURL = std::move(opener); }
    // Where clicks on "vesk:" links go (the chat's citation links, as the
    // link's text); without a handler they go nowhere.
    void setCitationHandler(CitationHandler handler) { m_onCitationClick = std::move(handler); }
    // Scrolls to the heading (by its text or id), else finds and selects
    // the text; on a page still loading, once it has loaded.
    void revealPassage(const std::optional<QString> &heading, const std::optional<QString> &text);
    [[nodiscard]] bool isPageLoaded() const { return m_loaded; }

    [[nodiscard]] QWebEngineView *webView() const { return m_webView; }
    // The key of the page last built ("H-D-S-F-C-A").
    [[nodiscard]] const QString &pageKey() const { return m_lastKey; }
    [[nodiscard]] int pageBuildCount() const { return m_buildCount; }
    // The address the page is served at.
    [[nodiscard]] QUrl pageURL() const;

    // The pure parts, shown here so tests can hold them to their rules.
    struct Typography
    {
        QString fontFamily;
        double fontSize = 16.0;
        QString codeFontFamily;
        QString accentColorHex;
        bool renderMath = true; // KaTeX runs over the page
    };
    [[nodiscard]] static Typography typographyFromPreferences();
    [[nodiscard]] static QString pageKeyFor(const QString &content, bool dark, const Typography &typography);
    // The style text of the page; font names are cleaned so they stay
    // inside their quotes, the accent must be a hex colour.
    [[nodiscard]] static QString styleText(const Typography &typography);
    // The template with its three placeholders filled in one sweep, so the
    // document's own text is never taken for a placeholder; without a
    // template, the escaped Markdown in a bare page.
    [[nodiscard]] static QString buildPage(const std::optional<QString> &templateText, const QString &html,
                                           const QString &css, bool dark, const QString &markdownForFallback);
    [[nodiscard]] static QString scrollScript(int index);
    // Finds the text in the page (any letter case), selects and shows it.
    [[nodiscard]] static QString findScript(const QString &text);
    // Scrolls to the `index`-th rendered heading (0-based) when it exists.
    void scrollToHeading(int index);
    // The reference a "vesk-ref:" address names.
    [[nodiscard]] static QString referenceFromURL(const QUrl &url);

    static constexpr const char *pagePath = "/.vesk-preview.html";
    static constexpr const char *bundlePrefix = "/.vesk-preview/";

protected:
    void changeEvent(QEvent *event) override;

private:
    void update();
    void rebuild(const QString &key);
    [[nodiscard]] bool isDark() const;

    QWebEngineView *m_webView;
    web::VeskWebPage *m_page;
    QString m_content;
    std::optional<QString> m_baseFolder;
    QString m_token;
    bool m_tokenStale = true;
    QString m_lastKey;
    int m_buildCount = 0;
    ReferenceHandler m_onReferenceClick;
    URLOpener m_openURL;
    CitationHandler m_onCitationClick;
    bool m_loaded = false;
    std::optional<QString> m_pendingScript; // run when the page has loaded
};

} // namespace vesk
