#include "translation/views/TranslationMarkdownView.h"

#include "app/common/TextUtilities.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace vesk {

namespace {

constexpr const char *kExtensions[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};

struct ParserFree
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeFree
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

} // namespace

QString translationMarkdownHtml(const QString &markdown)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    // No CMARK_OPT_UNSAFE: raw HTML is dropped, javascript: targets emptied.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;
    std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(options));
    for (const char *name : kExtensions) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeFree> document(cmark_parser_finish(parser.get()));
    if (!document)
        return {};
    char *html = cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    if (!html)
        return {};
    const QString out = QString::fromUtf8(html);
    std::free(html);
    return out;
}

TranslationMarkdownView::TranslationMarkdownView(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    // Headings a step above the text, not the browser's poster sizes.
    document()->setDefaultStyleSheet(QStringLiteral("h1 { font-size: large; } h2 { font-size: medium; } "
                                                    "h3, h4 { font-size: medium; } p, li { margin-top: 2px; }"));
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        if (isOpenableLink(url))
            QDesktopServices::openUrl(url);
    });
}

bool TranslationMarkdownView::isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QVariant TranslationMarkdownView::loadResource(int, const QUrl &)
{
    return {};
}

void TranslationMarkdownView::setMarkdown(const QString &markdown, bool streaming)
{
    m_pending = markdown;
    m_pendingStreaming = streaming;
    m_dirty = true;
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        render();
    });
}

void TranslationMarkdownView::flush()
{
    render();
}

void TranslationMarkdownView::render()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const QString shown = m_pendingStreaming ? closingOpenMarkdown(m_pending) : m_pending;
    if (shown != m_rendered || m_renderCount == 0) {
        m_rendered = shown;
        setHtml(translationMarkdownHtml(shown));
        ++m_renderCount;
        updateGeometry();
    }
    emit rendered();
}

int TranslationMarkdownView::contentHeight() const
{
    return int(std::ceil(document()->size().height()));
}

void TranslationMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    updateGeometry();
}

} // namespace vesk
