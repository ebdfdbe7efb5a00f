/*
 * Renders a growing Markdown text by replacing only the changing end of the document. A text given
 * to setMarkdown() waits for a zero-length timer; render() then closes open markers while
 * streaming and passes the result on to rebuildTail(). That asks translationStablePrefixLength()
 * where the tail begins, removes the old tail and appends new pieces, turned to HTML by
 * translationMarkdownHtml() and pasted in by appendHtml(). m_stable and m_tailStart mark the same
 * cut, one in the Markdown and one in the document, so they must change together.
 */
#include "translation/views/TranslationMarkdownView.h"

#include "ui/TextUtilities.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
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

// A document that loads nothing an answer names, like the view itself.
class InertDocument final : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

bool isBlankLine(QStringView line)
{
    for (QChar c : line) {
        if (c != u' ' && c != u'\t' && c != u'\r')
            return false;
    }
    return true;
}

// Looks for a marker at the very start, so it is meant for lines without indent. "12. x" has
// digits = 2, then a dot and a space, and is an item; "3.14" is not, since a digit follows the
// dot.
bool isListItem(QStringView line)
{
    // The end of the line counts as a space, so a bare "-" is already an item.
    const auto spaceAt = [&](qsizetype i) { return i >= line.size() || line[i] == u' ' || line[i] == u'\t'; };
    if (line.isEmpty())
        return false;
    if (line[0] == u'-' || line[0] == u'*' || line[0] == u'+')
        return spaceAt(1);
    qsizetype digits = 0;
    while (digits < line.size() && digits < 10 && line[digits].isDigit())
        ++digits;
    return digits > 0 && digits < line.size() && (line[digits] == u'.' || line[digits] == u')') && spaceAt(digits + 1);
}

// The run of '`' or '~' a fence line starts with; 0 when it is none.
qsizetype fenceRun(QStringView rest, QChar &mark)
{
    if (rest.isEmpty() || (rest[0] != u'`' && rest[0] != u'~'))
        return 0;
    mark = rest[0];
    qsizetype n = 0;
    while (n < rest.size() && rest[n] == mark)
        ++n;
    return n >= 3 ? n : 0;
}

// "---", "* * *", "___": a rule (or a heading's underline).
bool isThematicBreak(QStringView rest)
{
    QChar mark;
    int count = 0;
    for (QChar c : rest) {
        if (c == u' ' || c == u'\t')
            continue;
        if (c != u'-' && c != u'*' && c != u'_')
            return false;
        if (count > 0 && c != mark)
            return false;
        mark = c;
        ++count;
    }
    return count >= 3;
}

bool isReferenceDefinition(QStringView rest)
{
    if (!rest.startsWith(u'['))
        return false;
    const qsizetype close = rest.indexOf(u']');
    // The label needs at least one character. In "[a]: x" close is 2 and rest[3] is the colon, so
    // it matches.
    return close > 1 && close + 1 < rest.size() && rest[close + 1] == u':';
}

} // namespace

// Walks the text once, line by line, and the last line that qualifies wins. For the lines "a",
// blank, "b", blank, "c" the cut moves to 3 at "b" and to 6 at "c". The result can fall as the
// text grows: a "b" that becomes "b | c" is no longer a cut, which rebuildTail() must handle.
qsizetype translationStablePrefixLength(const QString &markdown)
{
    qsizetype stable = 0;
    bool inFence = false;
    QChar fenceMark;
    qsizetype fenceLength = 0;
    bool previousBlank = false;
    // The last line before was code, a table, a rule, a quote or HTML: the
    // document's blocks meet those differently when pasted in parts.
    bool previousSpecial = false;
    bool sawHtml = false;
    for (qsizetype pos = 0; pos < markdown.size();) {
        qsizetype end = markdown.indexOf(u'\n', pos);
        if (end < 0)
            end = markdown.size();
        const QStringView line = QStringView(markdown).mid(pos, end - pos);
        qsizetype indent = 0;
        while (indent < line.size() && indent < 4 && line[indent] == u' ')
            ++indent;
        const QStringView rest = line.mid(indent);
        const bool blank = isBlankLine(line);
        QChar mark;
        if (inFence) {
            const qsizetype run = indent < 4 ? fenceRun(rest, mark) : 0;
            // A fence closes only with the same mark, at least the opening length and nothing
            // after it, so "```" inside a block opened with "````" is still code.
            if (run >= fenceLength && mark == fenceMark && isBlankLine(rest.mid(run)))
                inFence = false;
        } else if (!blank) {
            const bool special = indent == 4 || line[0] == u'\t' || rest.startsWith(u'<') || rest.startsWith(u'>')
                                 || line.contains(u'|') || isThematicBreak(rest);
            // Tested before this line's own state is stored, so previousSpecial still describes
            // the last line with text. Blank lines and lines inside a fence leave it alone: the
            // block right after a fence is no cut, but the one after that can be.
            if (previousBlank && !previousSpecial && !sawHtml && indent == 0 && !special && !isListItem(line))
                stable = pos;
            previousSpecial = special;
            if (indent < 4) {
                if (const qsizetype run = fenceRun(rest, mark)) {
                    inFence = true;
                    fenceMark = mark;
                    fenceLength = run;
                    previousSpecial = true;
                } else if (rest.startsWith(u'<')) {
                    // Some raw HTML blocks run on past blank lines.
                    sawHtml = true;
                } else if (isReferenceDefinition(rest)) {
                    // Cuts found earlier are given up too, which sends rebuildTail() down its full
                    // path.
                    return 0;
                }
            }
        }
        previousBlank = blank && !inFence;
        pos = end + 1;
    }
    return stable;
}

QString translationMarkdownHtml(const QString &markdown)
{
    static std::once_flag registered;
    // Must come before the lookup by name below.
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
    // The extension list belongs to the parser, so the parser must outlive this call. The returned
    // buffer is the caller's to free.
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
    // QTextBrowser would otherwise navigate to a clicked link itself. With this off it still emits
    // anchorClicked, which the slot below filters.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    // Each rebuild deletes and inserts text, and an undo history would keep all those edits.
    document()->setUndoRedoEnabled(false);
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
        // Cleared before render(), so a slot on rendered() that calls setMarkdown() can start a
        // new timer.
        m_scheduled = false;
        render();
    });
}

// A timer already started still fires, finds m_dirty false and does nothing.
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
    // The count lets the first render through even for an empty text, which equals the initial
    // m_rendered.
    if (shown != m_rendered || m_renderCount == 0) {
        m_rendered = shown;
        rebuildTail(shown);
        ++m_renderCount;
        updateGeometry();
    }
    emit rendered();
}

void TranslationMarkdownView::rebuildTail(const QString &shown)
{
    QTextDocument *doc = document();
    const qsizetype boundary = translationStablePrefixLength(shown);
    // The kept blocks are reused only if the new text still begins with them and the cut has not
    // moved back. A different answer, or a line that turned out to be a table row, fails this and
    // starts again from an empty document.
    if (!m_stable.isEmpty() && boundary >= m_stable.size() && shown.startsWith(m_stable)) {
        QTextCursor cursor(doc);
        // m_tailStart - 1 is the end of the last kept block. With "abc" kept, characterCount() is
        // 4 including the final separator, so the tail starts at 4, and deleting from 3 also takes
        // the separator between the two.
        cursor.setPosition(m_tailStart - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        doc->setHtml(QString());
        m_stable.clear();
        m_tailStart = 0;
    }
    // With 3 characters kept and a cut at 6, characters 3 to 5 join the kept part and the text
    // from 6 on is the tail.
    if (boundary > m_stable.size()) {
        appendHtml(translationMarkdownHtml(shown.mid(m_stable.size(), boundary - m_stable.size())), false);
        m_stable = shown.left(boundary);
        // Read before the tail is added, as this is the position its first block will get.
        m_tailStart = doc->characterCount();
    }
    appendHtml(translationMarkdownHtml(shown.mid(m_stable.size())), true);
}

// Appends rendered blocks as setHtml() of the whole would have made them:
// a fragment pasted into the last block takes that block's formats, so the
// first block gets its own back, and a leading list is not merged into the
// block before it.
void TranslationMarkdownView::appendHtml(QString html, bool last)
{
    if (!last) {
        // A trailing line break would become a space in the last block.
        while (html.endsWith(u'\n'))
            html.chop(1);
    }
    if (html.isEmpty())
        return;
    QTextDocument *doc = document();
    InertDocument part;
    part.setUndoRedoEnabled(false);
    part.setDefaultFont(doc->defaultFont());
    part.setDefaultStyleSheet(doc->defaultStyleSheet());
    part.setDocumentMargin(doc->documentMargin());
    // The default style sheet works while HTML is being read, so it has to be in place before this
    // call.
    part.setHtml(html);
    const bool first = doc->characterCount() <= 1;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    if (!first)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    const int start = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(&part));
    const QTextBlock ownLast = part.lastBlock();
    // A block format also carries the list its block belongs to, and that link holds only inside
    // its own document, so a last block in a list or table stays as pasted.
    if (!ownLast.textList() && !cursor.currentTable()) {
        cursor.setBlockFormat(ownLast.blockFormat());
        cursor.setBlockCharFormat(ownLast.charFormat());
    }
    const QTextBlock own = part.firstBlock();
    QTextCursor head(doc);
    head.setPosition(start);
    // A leading list can land in a new block after the empty one made above. Deleting the
    // separator before the empty block removes it; head then stands in the previous block, so
    // returning here keeps that block's formats.
    if (!first && own.textList() && head.block().length() == 1 && head.block().next().textList()) {
        head.deletePreviousChar();
        return;
    }
    if (!own.textList())
        head.setBlockFormat(own.blockFormat());
    head.setBlockCharFormat(own.charFormat());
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
