#include "quiz/views/QuizMarkdownLabel.h"

#include "ui/VeskStyle.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace vesk {

namespace {

// A document that never loads anything: images, style sheets and the like
// named by a card text resolve to nothing.
class NoResourceDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

constexpr const char *markdownExtensions[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};

QString colorName(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace

QString quizMarkdownToHtml(const QString &markdown)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // Safe by default: raw HTML becomes a comment, javascript: and similar
    // link targets are emptied.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;
    cmark_parser *parser = cmark_parser_new(options);
    for (const char *name : markdownExtensions) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    QString html;
    if (document) {
        char *rendered = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
        if (rendered) {
            html = QString::fromUtf8(rendered);
            std::free(rendered);
        }
        cmark_node_free(document);
    }
    cmark_parser_free(parser);
    return html;
}

QString shownQuizMarkdown(const QString &markdown, qsizetype limit)
{
    if (markdown.size() <= limit)
        return markdown;
    qsizetype cut = markdown.lastIndexOf(u'\n', limit);
    if (cut < limit / 2)
        cut = limit;
    // Never between the halves of a surrogate pair.
    if (cut > 0 && markdown.at(cut - 1).isHighSurrogate())
        --cut;
    return markdown.left(cut) + QStringLiteral("\n\n…");
}

QuizMarkdownLabel::QuizMarkdownLabel(QWidget *parent)
    : QWidget(parent), m_document(std::make_unique<NoResourceDocument>())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_document->setDocumentMargin(0);
    m_document->setUndoRedoEnabled(false);
    rebuild();
}

QuizMarkdownLabel::~QuizMarkdownLabel() = default;

void QuizMarkdownLabel::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown && !m_document->isEmpty())
        return;
    m_markdown = markdown;
    rebuild();
}

void QuizMarkdownLabel::setPointSize(qreal size)
{
    if (qFuzzyCompare(size, m_pointSize))
        return;
    m_pointSize = size;
    rebuild();
}

void QuizMarkdownLabel::rebuild()
{
    QFont font = style::systemFont(m_pointSize);
    font.setPointSizeF(m_pointSize);
    m_document->setDefaultFont(font);
    const QColor text = palette().color(QPalette::WindowText);
    QColor codeFill = text;
    codeFill.setAlphaF(0.07);
    m_document->setDefaultStyleSheet(
        QStringLiteral("body { color: %1; } code { background-color: %2; } a { color: %3; }"
                       " p { margin-top: 0; margin-bottom: 8px; }")
            .arg(colorName(text), colorName(codeFill), colorName(style::accent())));
    m_document->setHtml(QStringLiteral("<body>") + quizMarkdownToHtml(shownQuizMarkdown(m_markdown, maxMarkdownLength))
                         + QStringLiteral("</body>"));
    // The last paragraph's bottom margin would pad every label.
    if (width() > 0)
        m_document->setTextWidth(width());
    updateGeometry();
    update();
}

int QuizMarkdownLabel::heightForWidth(int width) const
{
    m_document->setTextWidth(std::max(1, width));
    return int(std::ceil(m_document->size().height()));
}

QSize QuizMarkdownLabel::sizeHint() const
{
    const int w = std::max(200, width());
    return {w, heightForWidth(w)};
}

QSize QuizMarkdownLabel::minimumSizeHint() const { return {40, heightForWidth(std::max(40, width()))}; }

void QuizMarkdownLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_document->setTextWidth(width());
}

void QuizMarkdownLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
}

void QuizMarkdownLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_document->setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_document->documentLayout()->draw(&painter, context);
}

} // namespace vesk
