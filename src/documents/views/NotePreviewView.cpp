/*
 * Renders Markdown into a full HTML page and shows it in a web engine view. Changes of content,
 * folder, palette or note-editor settings end in update(), which calls rebuild() only when the
 * page key differs or the folder's token is stale. rebuild() fills the bundled template, hands the
 * bytes to the profile's folder scheme handler under this view's token, and loads the page's URL
 * from there. Links come back through the navigation hook, which turns them into callbacks or a
 * browser launch. Scripts for a passage wait until the page has loaded.
 */
#include "documents/views/NotePreviewView.h"

#include "documents/views/WebPageScripts.h"

#include "ui/DocumentAction.h"
#include "documents/MarkdownPreviewRenderer.h"
#include "library/support/Preferences.h"
#include "web/views/FolderScheme.h"
#include "web/views/VeskWebPage.h"
#include "web/views/WebApplication.h"
#include "web/views/WebViews.h"
#include "platform/core/Files.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>

#include <utility>

namespace vesk {

namespace {

const QString kTemplate = QStringLiteral(":/Preview.bundle/index.html");

// Gives nullopt when the resource can't be read; buildPage then falls back to the escaped Markdown
// source.
std::optional<QString> readTemplate()
{
    return files::readUtf8File(kTemplate);
}

// A family name as it may stand between double quotes inside a <style>.
QString cleanFamily(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (c != u'"' && c != u'\\' && c != u'<' && c != u'>' && c != u';' && c != u'{' && c != u'}' && c.isPrint())
            out += c;
    return out;
}

// The dot is tested before cleaning: ".AppleSystemUIFont" becomes "-apple-system", while "Menlo"
// passes through cleanFamily unchanged.
QString cssFamily(const QString &name)
{
    // System interface fonts are named with a leading dot.
    if (name.startsWith(u'.'))
        return QStringLiteral("-apple-system");
    return cleanFamily(name);
}

int pixelSize(double size)
{
    // The range is checked before the cast, since converting NaN or a huge double to int is
    // undefined. So 15.9 gives 15, while 0.5 and NaN both give 16.
    if (!std::isfinite(size) || size < 1 || size > 1000)
        return 16;
    return int(std::trunc(size));
}

QString accentOf(const QString &hex)
{
    // The value goes into the style sheet unquoted, so only six or eight hex digits pass. "0CA69A"
    // gains its "#"; the short form "#abc" falls back to the default.
    static const QRegularExpression valid(QStringLiteral("^#?([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    const QString trimmed = hex.trimmed();
    if (!valid.match(trimmed).hasMatch())
        return QStringLiteral("#0CA69A");
    return trimmed.startsWith(u'#') ? trimmed : u'#' + trimmed;
}

} // namespace

// Read afresh on each call, so update() and rebuild() see the current settings without a cached
// copy here.
NotePreviewView::Typography NotePreviewView::typographyFromPreferences()
{
    const Preferences &prefs = Preferences::shared();
    Typography t;
    t.fontFamily = prefs.stringValue(QStringLiteral("noteEditorFontFamily"), QStringLiteral(".AppleSystemUIFont"));
    t.fontSize = prefs.doubleValue(QStringLiteral("noteEditorFontSize"), 16.0);
    t.codeFontFamily = prefs.stringValue(QStringLiteral("noteEditorCodeFontFamily"), QStringLiteral("Menlo"));
    t.accentColorHex = prefs.stringValue(QStringLiteral("noteEditorAccentColor"), QStringLiteral("#0CA69A"));
    t.renderMath = prefs.boolValue(QStringLiteral("noteEditorRenderMath"), true);
    return t;
}

// Covers what changes the page's look or text, but not the base folder, which m_tokenStale tracks
// instead. A setting that should cause a rebuild has to be part of this key.
QString NotePreviewView::pageKeyFor(const QString &content, bool dark, const Typography &t)
{
    QString size = QString::number(t.fontSize, 'g', 17);
    // Whole sizes get a decimal part, so 16 is written "16.0" and 15.5 stays "15.5"; infinities
    // and NaN are left as they are.
    if (!size.contains(u'.') && !size.contains(u'e') && std::isfinite(t.fontSize))
        size += QStringLiteral(".0");
    return QStringList{QString::number(qHash(content)), dark ? QStringLiteral("true") : QStringLiteral("false"), size,
                       t.fontFamily, t.codeFontFamily, t.accentColorHex}
               .join(u'-')
           + (t.renderMath ? QString() : QStringLiteral("-nomath"));
}

QString NotePreviewView::styleText(const Typography &t)
{
    const QString accent = accentOf(t.accentColorHex);
    const QString text = u'"' + cssFamily(t.fontFamily)
                         + QStringLiteral("\", -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", \"PingFang SC\", "
                                          "\"Hiragino Sans GB\", \"Microsoft YaHei\", Arial, sans-serif");
    const QString code = u'"' + cssFamily(t.codeFontFamily)
                         + QStringLiteral("\", ui-monospace, Menlo, Consolas, \"Courier New\", monospace");
    // The size sits on the html element, so lengths in rem scale with it. The code size is
    // relative: within 16px text, 0.9em comes to 14.4px.
    return QStringLiteral("\nhtml { font-size: ") + QString::number(pixelSize(t.fontSize))
           + QStringLiteral("px; }\n:root { --text-font: ") + text + QStringLiteral("; --code-text-font: ") + code
           + QStringLiteral("; --accent-color: ") + accent + QStringLiteral("; }\n.vesk-tag { color: ") + accent
           + QStringLiteral("; }\n.heti code, .heti pre code { font-family: ") + code
           + QStringLiteral("; font-size: 0.9em; }");
}

QString NotePreviewView::buildPage(const std::optional<QString> &templateText, const QString &html, const QString &css,
                                   bool dark, const QString &markdownForFallback)
{
    if (!templateText)
        return QStringLiteral("<html><body>") + MarkdownPreviewRenderer::escapeHTML(markdownForFallback)
               + QStringLiteral("</body></html>");
    // All placeholders are replaced in one pass over the template, and inserted text is never
    // scanned again. With successive replace() calls, a note that mentions DOWN_CSS would have the
    // style sheet pasted into its text.
    static const QRegularExpression placeholders(QStringLiteral("DOWN_HTML|DOWN_CSS|CUSTOM_CSS"));
    const QString &page = *templateText;
    QString out;
    out.reserve(page.size() + html.size() + css.size());
    qsizetype at = 0;
    for (auto it = placeholders.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the template text between the last match and this one. For "aDOWN_HTMLb" that is
        // "a"; `at` then becomes 10, and the tail "b" is added after the loop.
        out += QStringView(page).mid(at, m.capturedStart() - at);
        const QStringView word = m.capturedView();
        if (word == u"DOWN_HTML")
            out += html;
        else if (word == u"DOWN_CSS")
            out += css;
        else
            out += dark ? QStringLiteral("darkmode") : QStringLiteral("lightmode");
        at = m.capturedEnd();
    }
    out += QStringView(page).mid(at);
    return out;
}

// The index counts from zero over all heading levels in document order. The length test makes an
// index past the last heading do nothing.
QString NotePreviewView::scrollScript(int index)
{
    const QString n = QString::number(index);
    return QStringLiteral("(function() {\n    var headings = document.querySelectorAll('h1,h2,h3,h4,h5,h6');\n"
                          "    if (headings.length > ")
           + n + QStringLiteral(") {\n        headings[") + n
           + QStringLiteral("].scrollIntoView({ behavior: 'smooth', block: 'start' });\n    }\n})();");
}

QString NotePreviewView::findScript(const QString &text)
{
    // JSON quoting turns any text into a valid script string, with quotes, backslashes and
    // newlines escaped. QJsonDocument takes only an array or object at the top, hence the
    // one-element array whose brackets are cut off next.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2); // the array's one string, quoted and escaped
    // U+2028 and U+2029 end a line in older script engines: escaped too.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    // The old selection is cleared first so that the search starts at the top of the page and not
    // after an earlier hit. The match ends up a third of the way down: in a window 900 high, a
    // match at 1500 scrolls by 1200 and lands at 300.
    return QStringLiteral("(function () {\n  var target = ") + literal
           + QStringLiteral(";\n  var selection = window.getSelection();\n  if (selection) selection.removeAllRanges();\n"
                            "  if (window.find(target, false, false, true)) {\n"
                            "    var range = window.getSelection().getRangeAt(0);\n"
                            "    var box = range.getBoundingClientRect();\n"
                            "    window.scrollBy({ top: box.top - window.innerHeight / 3, behavior: 'smooth' });\n"
                            "  }\n})();");
}

// A heading wins over a text when both are given; with neither, a script already waiting stays in
// place.
void NotePreviewView::revealPassage(const std::optional<QString> &heading, const std::optional<QString> &text)
{
    std::optional<QString> script;
    if (heading)
        script = scrollToHeadingScript(*heading);
    else if (text)
        script = findScript(*text);
    if (!script)
        return;
    // Before the load finishes there is no finished document to search, so the script is kept for
    // loadFinished. A later request replaces the one waiting.
    if (m_loaded)
        m_page->runJavaScript(*script);
    else
        m_pendingScript = script;
}

QString NotePreviewView::referenceFromURL(const QUrl &url)
{
    // The host as written: the engine's own host parsing would refuse the
    // escapes the wiki links carry.
    QString rest = url.toString(QUrl::FullyEncoded);
    const qsizetype colon = rest.indexOf(u':');
    rest = rest.mid(colon + 1);
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(2);
    // Cut before decoding, so an escaped slash belongs to the name: "vesk-ref:A%2FB" gives "A/B",
    // while "vesk-ref:A/B" gives "A".
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        rest.truncate(end);
    const QByteArray decoded = QByteArray::fromPercentEncoding(rest.toUtf8());
    // Bytes that don't decode as UTF-8 leave the reference in its escaped form.
    return files::decodeUtf8(decoded).value_or(rest);
}

NotePreviewView::NotePreviewView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notePreview"));
    m_openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_webView = new QWebEngineView(web::webViewParent(this));
    // The page has to use the same profile whose folder scheme handler rebuild() fills, or the
    // page's URL would find no content.
    m_page = new web::VeskWebPage(web::webDocumentProfile(), m_webView);
    // The host's background shows through.
    m_page->setBackgroundColor(Qt::transparent);
    m_page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Returns false for everything but an empty URL and this view's own page, so a link never
    // replaces the preview. m_token is read at each call, so the test keeps up when rebuild()
    // takes a new token.
    m_page->setNavigationHook([this](const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        const QString scheme = url.scheme().toLower();
        if (url.isEmpty())
            return true;
        if (scheme == QLatin1String("vesk")) {
            // Only a clicked link reaches the callback; a script or redirect to the same URL is
            // dropped.
            if (m_onCitationClick && type == QWebEnginePage::NavigationTypeLinkClicked)
                m_onCitationClick(url.toString(QUrl::FullyEncoded));
            return false;
        }
        if (scheme == QLatin1String("vesk-ref")) {
            if (m_onReferenceClick && type == QWebEnginePage::NavigationTypeLinkClicked)
                m_onReferenceClick(referenceFromURL(url));
            return false;
        }
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            // Only the user's click reaches the browser, never a script.
            if (type == QWebEnginePage::NavigationTypeLinkClicked && isMainFrame && m_openURL)
                m_openURL(url);
            return false;
        }
        // The page itself (and its reloads); nothing else of this scheme
        // or any other.
        return url.scheme() == QLatin1String(web::kFolderScheme) && url.host().toLower() == m_token
               && url.path() == QLatin1String(pagePath);
    });
    m_webView->setPage(m_page);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loaded = false; });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // After a failed load the waiting script stays for the next load that succeeds. Once run
        // it is cleared, so later rebuilds don't scroll again.
        m_loaded = ok;
        if (ok && m_pendingScript)
            m_page->runJavaScript(*std::exchange(m_pendingScript, std::nullopt));
    });
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        // The prefix is only a coarse filter. "noteEditorMode" passes it too, but is not part of
        // the page key, so update() returns without a rebuild.
        if (key.startsWith(QLatin1String("noteEditor")))
            update();
    });
    // Comes last because it can load the page, which needs m_page and its navigation hook in
    // place.
    update();
}

// Runs against the page as it stands now and is not queued, unlike revealPassage.
void NotePreviewView::scrollToHeading(int index)
{
    if (index >= 0)
        m_page->runJavaScript(scrollScript(index));
}

// The handler is found through the profile and isn't owned here, so the root has to be taken out
// by hand, or it would stay registered after the view is gone.
NotePreviewView::~NotePreviewView()
{
    if (!m_token.isEmpty())
        if (auto *handler = web::folderSchemeHandler(web::webDocumentProfile()))
            handler->removeRoot(m_token);
}

void NotePreviewView::setContent(const QString &markdown)
{
    if (markdown == m_content)
        return;
    m_content = markdown;
    update();
}

void NotePreviewView::setBaseFolder(const std::optional<QString> &folder)
{
    if (folder == m_baseFolder)
        return;
    m_baseFolder = folder;
    // Set before update(), because the page key doesn't contain the folder and would look
    // unchanged.
    m_tokenStale = true;
    update();
}

QUrl NotePreviewView::pageURL() const
{
    QUrl url = web::FolderSchemeHandler::rootUrl(m_token);
    url.setPath(QLatin1String(pagePath));
    return url;
}

// Lightness runs from 0 to 255: a window colour of #1E1E1E gives 30 and counts as dark, #F0F0F0
// gives 240 and counts as light.
bool NotePreviewView::isDark() const { return palette().color(QPalette::Window).lightness() < 128; }

void NotePreviewView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
}

// Hides QWidget::update(): within this class the name means rebuilding the page if needed, not
// scheduling a repaint.
void NotePreviewView::update()
{
    const QString key = pageKeyFor(m_content, isDark(), typographyFromPreferences());
    if (key == m_lastKey && !m_tokenStale)
        return;
    m_lastKey = key;
    rebuild(key);
}

void NotePreviewView::rebuild(const QString &)
{
    web::FolderSchemeHandler *handler = web::folderSchemeHandler(web::webDocumentProfile());
    if (m_tokenStale) {
        // The old root is removed before its token is overwritten, since afterwards nothing here
        // could name it.
        if (!m_token.isEmpty())
            handler->removeRoot(m_token);
        // A token is made even without a folder, with an empty path, because the page itself is
        // served under it.
        m_token = handler->addPageRoot(m_baseFolder.value_or(QString()), QLatin1String(pagePath),
                                       QLatin1String(bundlePrefix), QStringLiteral(":/Preview.bundle"));
        m_tokenStale = false;
    }
    const Typography typography = typographyFromPreferences();
    std::optional<QString> templateText = readTemplate();
    // These edits are made on the template before the note's HTML goes in, so the same strings
    // inside a note are left alone.
    if (templateText) {
        // The bundle's assets are served under their own prefix.
        templateText->replace(QStringLiteral("href=\"css/"), QStringLiteral("href=\"") + QLatin1String(bundlePrefix) + QStringLiteral("css/"));
        templateText->replace(QStringLiteral("src=\"js/"), QStringLiteral("src=\"") + QLatin1String(bundlePrefix) + QStringLiteral("js/"));
        // The page script leaves math as written when the setting is off.
        if (!typography.renderMath)
            templateText->replace(QStringLiteral("<article class=\"heti\">"),
                                  QStringLiteral("<article class=\"heti\" data-math=\"off\">"));
    }
    QString html;
    if (templateText) {
        // Without a folder the renderer gets no base; with one, the base is the token's root URL
        // and not a file path.
        std::optional<QUrl> base;
        if (m_baseFolder)
            base = web::FolderSchemeHandler::rootUrl(m_token);
        html = MarkdownPreviewRenderer::render(m_content, base);
        // "vesk-ref://Page%205" has a host no URL parser takes; the path
        // form carries the same text to the link policy.
        html.replace(QStringLiteral("href=\"vesk-ref://"), QStringLiteral("href=\"vesk-ref:"));
    }
    const QString page = buildPage(templateText, html, styleText(typography), isDark(), m_content);
    // The handler must hold the new bytes before load() asks for them. The URL stays the same
    // until the token changes, so the content is what differs between builds.
    handler->setPage(m_token, page.toUtf8());
    ++m_buildCount;
    m_page->load(pageURL());
}

} // namespace vesk
