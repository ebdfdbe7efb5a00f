/*
 * Shows Markdown as HTML in a text browser that follows no link itself: clicks arrive through
 * anchorClicked, and the empty loadResource keeps images and style sheets out.
 */
#include "documents/views/NotePreviewStandIn.h"

#include "platform/markdown/MarkdownRenderer.h"

#include <QUrl>

namespace vesk {

NotePreviewStandIn::NotePreviewStandIn(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("notePreview"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setViewportMargins(12, 4, 12, 4);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.scheme() == QLatin1String("vesk-ref"))
            emit referenceClicked(url.path(QUrl::FullyDecoded));
    });
}

void NotePreviewStandIn::setContent(const QString &markdown)
{
    // Equal text is not rendered again, except while the document is still empty, as before the
    // first call.
    if (markdown == m_content && !document()->isEmpty())
        return;
    m_content = markdown;
    setHtml(markdown::renderHtml(markdown));
}

QVariant NotePreviewStandIn::loadResource(int, const QUrl &) { return {}; }

} // namespace vesk
