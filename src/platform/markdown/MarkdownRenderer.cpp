#include "platform/markdown/MarkdownRenderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QByteArray>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace vesk::markdown {

namespace {

// Tags on the nodes the math extension makes (their user data).
const char kInlineMath = 'i';
const char kDisplayMath = 'd';

// At a "$": the math span that starts here, or null (the parser then takes
// the "$" as text and tries again at the next one).
cmark_node *matchMath(cmark_syntax_extension *extension, cmark_parser *, cmark_node *, unsigned char character,
                      cmark_inline_parser *inlineParser)
{
    if (character != '$')
        return nullptr;
    const int start = cmark_inline_parser_get_offset(inlineParser);
    const auto at = [inlineParser](int pos) { return cmark_inline_parser_peek_at(inlineParser, pos); };
    int contentStart = 0;
    int contentEnd = -1;
    int matchEnd = 0;
    bool display = false;
    if (at(start + 1) == '$') {
        // Display: the nearest "$$" after at least one character.
        for (int i = start + 3; at(i) != 0; ++i) {
            if (at(i) == '$' && at(i + 1) == '$') {
                contentStart = start + 2;
                contentEnd = i;
                matchEnd = i + 2;
                display = true;
                break;
            }
        }
    } else {
        // Inline: greedy over backslash-dollar pairs; without a closing "$"
        // on the line, the last pair's "$" closes it (what backtracking
        // over the pair would find). A backtick ends the attempt, so a
        // code span later on the line keeps its dollars.
        int lastPairDollar = -1;
        int i = start + 1;
        for (;;) {
            const unsigned char c = at(i);
            if (c == '\\' && at(i + 1) == '$') {
                lastPairDollar = i + 1;
                i += 2;
            } else if (c == '$') {
                if (i > start + 1) {
                    contentStart = start + 1;
                    contentEnd = i;
                    matchEnd = i + 1;
                }
                break;
            } else if (c == '`') {
                // A code span starting inside wins: its dollars stay code.
                break;
            } else if (c == '\n' || c == 0) {
                if (lastPairDollar > start + 1) {
                    contentStart = start + 1;
                    contentEnd = lastPairDollar;
                    matchEnd = lastPairDollar + 1;
                }
                break;
            } else {
                ++i;
            }
        }
    }
    if (contentEnd < 0)
        return nullptr;
    QByteArray tex;
    tex.reserve(contentEnd - contentStart);
    for (int i = contentStart; i < contentEnd; ++i)
        tex.append(static_cast<char>(at(i)));
    cmark_node *node = cmark_node_new_with_mem(CMARK_NODE_HTML_INLINE, cmark_get_default_mem_allocator());
    cmark_node_set_literal(node, tex.constData());
    cmark_node_set_syntax_extension(node, extension);
    cmark_node_set_user_data(node, const_cast<char *>(display ? &kDisplayMath : &kInlineMath));
    cmark_inline_parser_set_offset(inlineParser, matchEnd);
    return node;
}

cmark_syntax_extension *mathExtension()
{
    static cmark_syntax_extension *extension = [] {
        cmark_syntax_extension *ext = cmark_syntax_extension_new("vesk-math");
        cmark_syntax_extension_set_match_inline_func(ext, matchMath);
        cmark_llist *chars = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
                                                reinterpret_cast<void *>(static_cast<uintptr_t>('$')));
        cmark_syntax_extension_set_special_inline_chars(ext, chars);
        return ext;
    }();
    return extension;
}

// "\(...\)" and "\[...\]" as the math spans they are: the core parser
// takes their backslashes for Markdown escapes (and "\," inside for a
// comma) before any extension sees them, so they are written as "$...$" and
// "$$...$$" first. Code (fenced and indented blocks, code spans) and escaped
// backslashes stay as they are; a span whose TeX holds what would end the
// dollar form early ("$" or "`" inline, "$$" in display) stays too. No line
// is added or removed, so the blocks start on the lines they did.
QString convertBracketMath(QStringView text)
{
    if (!text.contains(u"\\(") && !text.contains(u"\\["))
        return text.toString();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    bool previousBlank = true;
    bool previousIndentedCode = false;
    qsizetype paragraphEnd = -1;
    bool noDisplayClose = false;
    std::map<qsizetype, bool> unclosedRuns; // backtick run lengths
    while (i < n) {
        const auto endOfLine = [&](qsizetype from) {
            const qsizetype e = text.indexOf(u'\n', from);
            return e < 0 ? n : e;
        };
        qsizetype lineEnd = endOfLine(i);
        const QStringView line = text.sliced(i, lineEnd - i);
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        const QStringView rest = line.sliced(indent);
        const bool blank = rest.trimmed().isEmpty();
        // Fenced blocks: the opening run, then a closing run at least as long.
        if (indent <= 3 && rest.size() >= 3 && (rest[0] == u'`' || rest[0] == u'~')) {
            qsizetype run = 0;
            while (run < rest.size() && rest[run] == rest[0])
                ++run;
            if (fenceLength == 0 && run >= 3) {
                fenceChar = rest[0];
                fenceLength = run;
            } else if (fenceLength > 0 && rest[0] == fenceChar && run >= fenceLength && rest.sliced(run).trimmed().isEmpty()) {
                fenceLength = 0;
                out += line;
                i = lineEnd;
                if (i < n)
                    out += u'\n', ++i;
                previousBlank = false;
                continue;
            }
        }
        const bool indentedCode =
            fenceLength == 0 && !blank && (indent >= 4 || line.startsWith(u'\t')) && (previousBlank || previousIndentedCode);
        if (fenceLength > 0 || indentedCode || blank) {
            out += line;
            i = lineEnd;
            if (i < n)
                out += u'\n', ++i;
            previousBlank = blank;
            previousIndentedCode = indentedCode || (previousIndentedCode && blank);
            continue;
        }
        previousBlank = false;
        previousIndentedCode = false;
        // Prose: to the end of this line, or of a display span that goes on.
        // Searches stop at the paragraph's end, and one that found nothing
        // is not repeated there (so a hostile text stays linear).
        if (paragraphEnd < i) {
            const qsizetype b = text.indexOf(u"\n\n", i);
            paragraphEnd = b < 0 ? n : b;
            noDisplayClose = false;
            unclosedRuns.clear();
        }
        const QStringView paragraph = text.first(paragraphEnd);
        qsizetype noInlineCloseBefore = -1;
        while (i < lineEnd) {
            const QChar c = text[i];
            if (c == u'`') {
                qsizetype run = 0;
                while (i + run < n && text[i + run] == u'`')
                    ++run;
                // The same run closes the span, within its paragraph.
                qsizetype close = -1;
                if (!unclosedRuns.count(run)) {
                    const QString fence(run, u'`');
                    qsizetype from = i + run;
                    while ((close = paragraph.indexOf(fence, from)) >= 0) {
                        qsizetype after = close + run;
                        if (after < n && text[after] == u'`') {
                            while (after < n && text[after] == u'`')
                                ++after;
                            from = after;
                            continue;
                        }
                        break;
                    }
                    if (close < 0)
                        unclosedRuns[run] = true;
                }
                const qsizetype end = close < 0 ? i + run : close + run;
                out += text.sliced(i, end - i);
                i = end;
                if (i > lineEnd)
                    lineEnd = endOfLine(i);
                continue;
            }
            if (c != u'\\' || i + 1 >= n) {
                out += c;
                ++i;
                continue;
            }
            const QChar next = text[i + 1];
            const bool display = next == u'[';
            if ((next == u'(' && noInlineCloseBefore < lineEnd) || (display && !noDisplayClose)) {
                const QStringView closing = display ? QStringView(u"\\]") : QStringView(u"\\)");
                const qsizetype close = (display ? paragraph : text.first(lineEnd)).indexOf(closing, i + 2);
                if (close < 0) {
                    if (display)
                        noDisplayClose = true;
                    else
                        noInlineCloseBefore = lineEnd;
                } else if (close > i + 2) {
                    const QStringView tex = text.sliced(i + 2, close - i - 2);
                    const bool fits = display ? !tex.contains(u"$$") && !tex.endsWith(u'$')
                                              : !tex.contains(u'$') && !tex.contains(u'`');
                    if (fits) {
                        out += display ? QStringView(u"$$") : QStringView(u"$");
                        out += tex;
                        out += display ? QStringView(u"$$") : QStringView(u"$");
                        i = close + 2;
                        // A display span may end on a later line: carry on there.
                        if (i > lineEnd)
                            lineEnd = endOfLine(i);
                        continue;
                    }
                }
            }
            // An escape of its own ("\\", "\`", "\$"...) stays whole.
            out += c;
            out += next;
            i += 2;
        }
        if (i < n && text[i] == u'\n') {
            out += u'\n';
            ++i;
        }
    }
    return out;
}

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

struct ParserDeleter
{
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct NodeDeleter
{
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};

class Document
{
public:
    explicit Document(QStringView markdown)
    {
        cmark_gfm_core_extensions_ensure_registered();
        m_parser.reset(cmark_parser_new(CMARK_OPT_DEFAULT));
        for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
            if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(m_parser.get(), ext);
        }
        cmark_parser_attach_syntax_extension(m_parser.get(), mathExtension());
        const QByteArray utf8 = convertBracketMath(markdown).toUtf8();
        cmark_parser_feed(m_parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
        m_root.reset(cmark_parser_finish(m_parser.get()));
    }

    // Collects the math spans; when `sanitize`, also makes the tree safe to
    // render with raw HTML on: the source's own HTML becomes text, images
    // become their alt text, math becomes its span.
    QList<MathSpan> walk(bool sanitize)
    {
        QList<MathSpan> spans;
        std::vector<cmark_node *> nodes;
        cmark_iter *iter = cmark_iter_new(m_root.get());
        cmark_event_type event;
        while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            if (event == CMARK_EVENT_ENTER)
                nodes.push_back(cmark_iter_get_node(iter));
        }
        cmark_iter_free(iter);
        for (cmark_node *node : nodes) {
            const cmark_node_type type = cmark_node_get_type(node);
            if (type == CMARK_NODE_HTML_INLINE && cmark_node_get_syntax_extension(node) == mathExtension()) {
                const bool display = cmark_node_get_user_data(node) == &kDisplayMath;
                const QString tex = QString::fromUtf8(cmark_node_get_literal(node));
                spans.append({tex, display});
                if (sanitize) {
                    const QString html = QStringLiteral("<span class=\"vk-math%1\">%2</span>")
                                             .arg(display ? QStringLiteral(" vk-display") : QString(), escapeHtml(tex));
                    cmark_node_set_syntax_extension(node, nullptr);
                    cmark_node_set_user_data(node, nullptr);
                    cmark_node_set_literal(node, html.toUtf8().constData());
                }
            } else if (sanitize && type == CMARK_NODE_HTML_INLINE) {
                cmark_node *text = cmark_node_new(CMARK_NODE_TEXT);
                cmark_node_set_literal(text, cmark_node_get_literal(node));
                cmark_node_replace(node, text);
                cmark_node_free(node);
            } else if (sanitize && type == CMARK_NODE_HTML_BLOCK) {
                cmark_node *paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
                cmark_node *text = cmark_node_new(CMARK_NODE_TEXT);
                cmark_node_set_literal(text, cmark_node_get_literal(node));
                cmark_node_append_child(paragraph, text);
                cmark_node_replace(node, paragraph);
                cmark_node_free(node);
            } else if (sanitize && type == CMARK_NODE_IMAGE) {
                // The alt text stays, marked, where the image was.
                cmark_node *alt = cmark_node_new(CMARK_NODE_EMPH);
                while (cmark_node *child = cmark_node_first_child(node)) {
                    cmark_node_unlink(child);
                    cmark_node_append_child(alt, child);
                }
                cmark_node_replace(node, alt);
                cmark_node_free(node);
            }
        }
        return spans;
    }

    QString render(cmark_node *node) const
    {
        char *html = cmark_render_html(node, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(m_parser.get()));
        QString out = QString::fromUtf8(html);
        std::free(html);
        return out;
    }

    cmark_node *root() const { return m_root.get(); }

private:
    std::unique_ptr<cmark_parser, ParserDeleter> m_parser;
    std::unique_ptr<cmark_node, NodeDeleter> m_root;
};

} // namespace

const QStringList &BlockCache::render(const QString &markdown)
{
    const QStringView text(markdown);
    const bool cacheable = !text.contains(u"]:") && !text.contains(u'\r') && !text.contains(QChar(0xFEFF));
    qsizetype from = 0;
    qsizetype kept = 0;
    if (cacheable && m_guardLength > 0 && text.size() >= m_guardLength &&
        text.first(m_guardLength) == QStringView(m_text).first(m_guardLength)) {
        from = m_headLength;
        kept = m_keptBlocks;
    }
    m_blocks.resize(kept);
    m_guardLength = 0;

    const QStringView tail = text.sliced(from);
    Document document(tail);
    // Start lines before the walk: it replaces some blocks with new nodes.
    std::vector<int> lines;
    for (cmark_node *child = cmark_node_first_child(document.root()); child; child = cmark_node_next(child))
        lines.push_back(cmark_node_get_start_line(child));
    document.walk(true);
    for (cmark_node *child = cmark_node_first_child(document.root()); child; child = cmark_node_next(child))
        m_blocks.append(document.render(child));
    if (!cacheable || qsizetype(lines.size()) != m_blocks.size() - kept)
        return m_blocks;

    // The last block whose first line is whole in this text (stopping at
    // two blocks on one line, or lines out of order).
    int line = 1;
    int previous = 0;
    qsizetype lineStart = 0;
    for (std::size_t i = 0; i < lines.size() && lines[i] > previous; previous = lines[i++]) {
        qsizetype end = tail.indexOf(u'\n', lineStart);
        while (line < lines[i] && end >= 0) {
            lineStart = end + 1;
            end = tail.indexOf(u'\n', lineStart);
            ++line;
        }
        if (line < lines[i] || end < 0)
            break;
        m_headLength = from + lineStart;
        m_guardLength = from + end + 1;
        m_keptBlocks = kept + qsizetype(i);
    }
    if (m_guardLength > 0)
        m_text = markdown;
    return m_blocks;
}

QStringList renderBlocks(const QString &markdown)
{
    Document document(markdown);
    document.walk(true);
    QStringList blocks;
    for (cmark_node *child = cmark_node_first_child(document.root()); child; child = cmark_node_next(child))
        blocks.append(document.render(child));
    return blocks;
}

QString renderHtml(const QString &markdown)
{
    Document document(markdown);
    document.walk(true);
    return document.render(document.root());
}

QList<MathSpan> mathSpans(const QString &markdown)
{
    Document document(markdown);
    return document.walk(false);
}

} // namespace vesk::markdown
