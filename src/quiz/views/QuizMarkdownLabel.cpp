/*
 * Turns a card's Markdown into styled rich text and paints it at the widget's width.
 * quizMarkdownToHtml() takes the shared renderer's HTML, blanks link targets outside its list,
 * then swaps each math span for characters and simple tags, or for its source when the TeX does
 * not parse. The widget feeds that HTML, cut to a length limit, to one QTextDocument in rebuild(),
 * which runs again when text, size, palette or font change. Measuring and painting share that
 * document, so its width is set again before drawing.
 */
#include "quiz/views/QuizMarkdownLabel.h"

#include "ui/VeskStyle.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHash>
#include <QRegularExpression>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <functional>
#include <cstdlib>

namespace vesk {

namespace {

// A document that never loads anything: images, style sheets and the like
// named by a card text resolve to nothing.
class NoResourceDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // The base class would try to read the named resource from a local file; an invalid variant
    // ends the lookup here.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

QString colorName(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString unescapedHtml(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // The ampersand comes last, so a text is unescaped once only: "&amp;lt;" ends as "&lt;", while
    // replacing it first would turn it into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// TeX as the rich-text document can draw it: the common commands as their
// characters, super- and subscripts raised and lowered, fractions as a/b,
// in an italic serif. What it does not know stays as written.
QString texRichText(const QString &tex, bool display)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("alpha"), QStringLiteral("α")}, {QStringLiteral("beta"), QStringLiteral("β")},
        {QStringLiteral("gamma"), QStringLiteral("γ")}, {QStringLiteral("delta"), QStringLiteral("δ")},
        {QStringLiteral("epsilon"), QStringLiteral("ε")}, {QStringLiteral("theta"), QStringLiteral("θ")},
        {QStringLiteral("lambda"), QStringLiteral("λ")}, {QStringLiteral("mu"), QStringLiteral("μ")},
        {QStringLiteral("pi"), QStringLiteral("π")}, {QStringLiteral("sigma"), QStringLiteral("σ")},
        {QStringLiteral("tau"), QStringLiteral("τ")}, {QStringLiteral("phi"), QStringLiteral("φ")},
        {QStringLiteral("omega"), QStringLiteral("ω")}, {QStringLiteral("Delta"), QStringLiteral("Δ")},
        {QStringLiteral("zeta"), QStringLiteral("ζ")}, {QStringLiteral("eta"), QStringLiteral("η")},
        {QStringLiteral("kappa"), QStringLiteral("κ")}, {QStringLiteral("nu"), QStringLiteral("ν")},
        {QStringLiteral("xi"), QStringLiteral("ξ")}, {QStringLiteral("rho"), QStringLiteral("ρ")},
        {QStringLiteral("chi"), QStringLiteral("χ")}, {QStringLiteral("psi"), QStringLiteral("ψ")},
        {QStringLiteral("Gamma"), QStringLiteral("Γ")}, {QStringLiteral("Theta"), QStringLiteral("Θ")},
        {QStringLiteral("Lambda"), QStringLiteral("Λ")}, {QStringLiteral("Pi"), QStringLiteral("Π")},
        {QStringLiteral("Phi"), QStringLiteral("Φ")}, {QStringLiteral("Psi"), QStringLiteral("Ψ")},
        {QStringLiteral("hbar"), QStringLiteral("ℏ")}, {QStringLiteral("cdots"), QStringLiteral("⋯")},
        {QStringLiteral("Sigma"), QStringLiteral("Σ")}, {QStringLiteral("Omega"), QStringLiteral("Ω")},
        {QStringLiteral("cdot"), QStringLiteral("·")}, {QStringLiteral("times"), QStringLiteral("×")},
        {QStringLiteral("le"), QStringLiteral("≤")}, {QStringLiteral("leq"), QStringLiteral("≤")},
        {QStringLiteral("ge"), QStringLiteral("≥")}, {QStringLiteral("geq"), QStringLiteral("≥")},
        {QStringLiteral("neq"), QStringLiteral("≠")}, {QStringLiteral("approx"), QStringLiteral("≈")},
        {QStringLiteral("infty"), QStringLiteral("∞")}, {QStringLiteral("to"), QStringLiteral("→")},
        {QStringLiteral("rightarrow"), QStringLiteral("→")}, {QStringLiteral("sum"), QStringLiteral("∑")},
        {QStringLiteral("prod"), QStringLiteral("∏")}, {QStringLiteral("int"), QStringLiteral("∫")},
        {QStringLiteral("partial"), QStringLiteral("∂")}, {QStringLiteral("nabla"), QStringLiteral("∇")},
        {QStringLiteral("in"), QStringLiteral("∈")}, {QStringLiteral("pm"), QStringLiteral("±")},
        {QStringLiteral("sqrt"), QStringLiteral("√")}, {QStringLiteral("ldots"), QStringLiteral("…")},
        {QStringLiteral("dots"), QStringLiteral("…")}, {QStringLiteral("log"), QStringLiteral("log")},
        {QStringLiteral("exp"), QStringLiteral("exp")}, {QStringLiteral("sin"), QStringLiteral("sin")},
        {QStringLiteral("cos"), QStringLiteral("cos")}, {QStringLiteral("max"), QStringLiteral("max")},
        {QStringLiteral("min"), QStringLiteral("min")},
    };
    // One group or one character from `i`, rendered; `i` moves past it.
    std::function<QString(qsizetype &)> atom;
    // Renders the characters from `i` up to `end`. A script mark takes just the next atom, so
    // "x^12" raises the 1 and leaves the 2 on the line, while "x^{12}" raises both.
    std::function<QString(qsizetype, qsizetype)> run = [&](qsizetype i, qsizetype end) {
        QString out;
        while (i < end) {
            const QChar c = tex[i];
            if (c == u'^' || c == u'_') {
                ++i;
                const QString inner = i < end ? atom(i) : QString();
                out += c == u'^' ? QStringLiteral("<sup>") + inner + QStringLiteral("</sup>")
                                 : QStringLiteral("<sub>") + inner + QStringLiteral("</sub>");
            } else {
                out += atom(i);
            }
        }
        return out;
    };
    // Index of the brace that closes the one at `open`. A backslash skips the character after it,
    // so "\}" closes nothing; without a closing brace the end of the text is returned, which ends
    // the caller's loop too.
    const auto groupEnd = [&](qsizetype open) {
        int depth = 0;
        for (qsizetype j = open; j < tex.size(); ++j) {
            if (tex[j] == u'\\') { ++j; continue; }
            if (tex[j] == u'{') ++depth;
            else if (tex[j] == u'}' && --depth == 0) return j;
        }
        return tex.size();
    };
    // Needs `i` inside the text. Each path moves `i` forward by at least one, which is what ends
    // the loop in run(). Groups call run() again, so nesting is followed by recursion.
    atom = [&](qsizetype &i) -> QString {
        const QChar c = tex[i];
        if (c == u'{') {
            const qsizetype close = groupEnd(i);
            const QString inner = run(i + 1, close);
            i = close + 1;
            return inner;
        }
        if (c == u'\\' && i + 1 < tex.size()) {
            qsizetype j = i + 1;
            if (!tex[j].isLetter()) {
                i = j + 1;
                const QChar e = tex[j];
                if (e == u',' || e == u';' || e == u':' || e == u' ')
                    return QStringLiteral("\u2009");
                return QString(e).toHtmlEscaped();
            }
            while (j < tex.size() && tex[j].isLetter())
                ++j;
            // For "\alpha^2" with `i` at 0, `j` stops at 6: the name is the 5 characters from 1,
            // and `i` moves on to the "^".
            const QString name = tex.sliced(i + 1, j - i - 1);
            i = j;
            if (name == QLatin1String("frac") || name == QLatin1String("dfrac")) {
                while (i < tex.size() && tex[i] == u' ') ++i;
                const QString top = i < tex.size() ? atom(i) : QString();
                while (i < tex.size() && tex[i] == u' ') ++i;
                const QString bottom = i < tex.size() ? atom(i) : QString();
                // The parentheses keep what the fraction bar grouped: "\frac{a+b}{c}" becomes
                // "(a+b)/(c)", where "a+b/c" would read as another value.
                return QStringLiteral("(") + top + QStringLiteral(")/(") + bottom + QStringLiteral(")");
            }
            if (name == QLatin1String("text") || name == QLatin1String("mathrm") || name == QLatin1String("operatorname")) {
                while (i < tex.size() && tex[i] == u' ') ++i;
                return i < tex.size() ? QStringLiteral("<span style=\"font-style:normal\">") + atom(i) + QStringLiteral("</span>") : QString();
            }
            // Only the sizing command vanishes; the delimiter after it is drawn by the next atom,
            // so "\left(" leaves "(".
            if (name == QLatin1String("left") || name == QLatin1String("right"))
                return {};
            if (const auto it = symbols.constFind(name); it != symbols.constEnd())
                return *it;
            return (QStringLiteral("\\") + name).toHtmlEscaped();
        }
        ++i;
        return QString(c).toHtmlEscaped();
    };
    const QString body = run(0, tex.size());
    const QString span = QStringLiteral("<span style=\"font-family:serif;font-style:italic\">") + body + QStringLiteral("</span>");
    return display ? QStringLiteral("<div align=\"center\">") + span + QStringLiteral("</div>") : span;
}

// Whether the TeX reads as math: its groups close, and every ^ and _ has
// something to raise or lower. What does not is shown as written.
bool texParses(const QString &tex)
{
    int depth = 0;
    for (qsizetype i = 0; i < tex.size(); ++i) {
        const QChar c = tex[i];
        // An escaped character is stepped over, so "\{" does not count as an open group; a
        // backslash at the very end escapes nothing and fails.
        if (c == u'\\') {
            if (i + 1 >= tex.size())
                return false;
            ++i;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            // A depth below zero means a group closed before it opened: "}{" ends at 0 and would
            // pass the last check alone.
            if (--depth < 0)
                return false;
        } else if (c == u'^' || c == u'_') {
            // A mark fails at the end of the text, before a closing brace or before another mark:
            // "x^", "{x_}" and "x^_2" are all shown as written.
            qsizetype j = i + 1;
            while (j < tex.size() && tex[j] == u' ')
                ++j;
            if (j >= tex.size() || tex[j] == u'}' || tex[j] == u'^' || tex[j] == u'_')
                return false;
        }
    }
    return depth == 0;
}

} // namespace

QString quizMarkdownToHtml(const QString &markdown)
{
    // The shared renderer finds the math before Markdown reads its
    // backslashes ("$a\\,b$" keeps "\\,"), shows raw HTML as text and
    // images as their alt text. Links to anything but the web, mail and
    // the application's own schemes lose their target.
    QString html = markdown::renderHtml(markdown);
    // The lookahead names the targets that stay; others, relative paths among them, match and are
    // emptied, while the link's text remains.
    static const QRegularExpression unsafeLink(QStringLiteral(R"(href="(?!https?:|mailto:|vesk:|vesk-ref:|#)[^"]*")"),
                                               QRegularExpression::CaseInsensitiveOption);
    html.replace(unsafeLink, QStringLiteral("href=\"\""));
    // Group 1 takes part only for display math and group 2 holds the TeX, still HTML-escaped. The
    // dot also matches line breaks, so a formula over several lines is found.
    static const QRegularExpression math(QStringLiteral(R"(<span class="vk-math( vk-display)?">(.*?)</span>)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString out;
    qsizetype from = 0;
    // The output is stitched from the untouched HTML between matches and a replacement for each
    // match; `from` marks the end of the last one. `html` must not change meanwhile, as the match
    // positions refer to it.
    for (auto it = math.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).sliced(from, m.capturedStart() - from);
        const QString tex = unescapedHtml(m.captured(2));
        const bool display = m.capturedLength(1) > 0;
        if (texParses(tex)) {
            out += texRichText(tex, display);
        } else {
            const QString fence = display ? QStringLiteral("$$") : QStringLiteral("$");
            out += (fence + tex + fence).toHtmlEscaped();
        }
        from = m.capturedEnd();
    }
    out += QStringView(html).sliced(from);
    return out;
}

QString quizMarkdownLine(const QString &markdown)
{
    // Kept for the life of the process under the whole text, and without a lock, which is why
    // callers stay on one thread.
    static QHash<QString, QString> known;
    if (const auto it = known.constFind(markdown); it != known.constEnd())
        return *it;
    // A preview is one line of a card: the first 800 characters are plenty.
    NoResourceDocument document;
    document.setHtml(quizMarkdownToHtml(markdown.left(800)));
    QString line = document.toPlainText().simplified();
    line.remove(QChar(0x2009)); // thin spaces of "\," read as none
    // At 4096 entries the whole cache is dropped before the insert, so it never grows past that
    // count; rows still shown are rendered once more.
    if (known.size() >= 4096)
        known.clear();
    known.insert(markdown, line);
    return line;
}

QString shownQuizMarkdown(const QString &markdown, qsizetype limit)
{
    if (markdown.size() <= limit)
        return markdown;
    // With a limit of 20000, a line break at 19500 cuts there. One at 3000 lies below half the
    // limit and would lose too much, so the cut falls at 20000, as it does when there is no line
    // break (-1). The ending comes on top, so the result can be up to 3 characters longer than the
    // limit.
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

// Font and style sheet go in before the HTML because a default style sheet applies only to HTML
// set after it. New colours or sizes therefore need the whole text set again, not just a repaint.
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
    QTextCursor last(m_document->lastBlock());
    QTextBlockFormat format = last.blockFormat();
    format.setBottomMargin(0);
    last.setBlockFormat(format);
    if (width() > 0)
        m_document->setTextWidth(width());
    updateGeometry();
    update();
}

// Lays the shared document out at the asked width, though the method is const, and leaves it
// there; paintEvent() sets the real width again. The floor of 1 keeps a negative width from
// turning wrapping off, and a height of 40.2 is rounded up to 41 so the last line is not clipped.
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
    // The colours are written into the document's formats, so a palette change reaches the text
    // only through a rebuild.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
}

void QuizMarkdownLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A size query since the last resize may have left the document at another width.
    m_document->setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The layout paints text that has no colour of its own with the Text role, so that role is
    // given the window text colour used in rebuild().
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_document->documentLayout()->draw(&painter, context);
}

} // namespace vesk
