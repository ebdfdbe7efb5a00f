/*
 * Turns Markdown into preview HTML and pulls out the heading outline. render() rewrites the source
 * text in passes (wiki links, relative images, maths), hands the result to cmark-gfm, and wraps
 * hashtags in the HTML that comes back. The three source passes leave code alone by asking
 * markdownCodeRanges() for its sorted positions, each on its own input, because an earlier pass
 * may have shifted them. parseMarkdownHeadings() parses the same converted text with the same
 * options, so that the outline and the preview agree on what a heading is. Nothing is kept between
 * calls except static patterns, tables and the one-time extension registration.
 */
#include "documents/MarkdownPreviewRenderer.h"

#include "documents/MarkdownFences.h"

#include <QRegularExpression>

#include <cctype>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <mutex>

namespace vesk {

namespace {

// The outline parses on a worker while the preview renders on the main
// thread; the library's own registration is not safe against that.
void ensureExtensionsRegistered()
{
    static std::once_flag registered;
    // A second thread arriving during the registration waits here until it is complete, so the
    // extension lookups that follow find a filled registry.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Needs ranges sorted by start and not overlapping, each with its end exclusive. The only
// candidate is the last range that starts at or before the position: with {4, 10} and {20, 25},
// position 9 is inside and 10 is not. An empty list gives false.
bool insideRanges(const QList<std::pair<int, int>> &ranges, int position)
{
    auto it = std::upper_bound(ranges.begin(), ranges.end(), position,
                               [](int p, const std::pair<int, int> &r) { return p < r.first; });
    return it != ranges.begin() && position < std::prev(it)->second;
}

// White space as the patterns' \s has it: ASCII only.
bool isAsciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Tests one UTF-16 unit, so ideographs written as surrogate pairs do not count.
bool isIdeograph(char16_t c) { return c >= 0x4e00 && c <= 0x9fff; }

// The first "ab" at or after `from`, or -1: a search for the rarer first
// character (indexOf of one character is vectorised, of two is not).
qsizetype indexOfPair(QStringView text, char16_t a, char16_t b, qsizetype from)
{
    // The last character cannot start a pair. Leaving it out of the search keeps text[i + 1] in
    // bounds, and for an empty text the limit is -1, so the loop never runs.
    const qsizetype last = text.size() - 1;
    while (from < last) {
        const qsizetype i = text.first(last).indexOf(QChar(a), from);
        if (i < 0)
            return -1;
        if (text[i + 1] == b)
            return i;
        // Steps by one, not two, because the character just looked at may itself start the pair.
        from = i + 1;
    }
    return -1;
}

// The characters QByteArray::toPercentEncoding leaves alone: the unreserved
// ones and `keep`.
struct PercentKeep
{
    bool ascii[128] = {};
    explicit PercentKeep(const char *keep)
    {
        for (int c = 0; c < 128; ++c)
            ascii[c] = isAsciiLetter(char16_t(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                       c == '~';
        // The table has 128 entries, so keep may hold ASCII characters only.
        for (; *keep; ++keep)
            ascii[uchar(*keep)] = true;
    }
};

// Appends `text`'s UTF-8 bytes percent-encoded as toPercentEncoding(keep)
// would, without the intermediate byte arrays.
void appendPercentEncoded(QString &out, QStringView text, const PercentKeep &keep)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    // Takes an unsigned byte so that the shift yields an index from 0 to 15: 0xE9 is written as
    // %E9.
    const auto byte = [&out](uchar b) {
        const char16_t escaped[3] = {u'%', hex[b >> 4], hex[b & 0xF]};
        out.append(QStringView(escaped, 3));
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype run = i;
        while (run < n && text[run].unicode() < 128 && keep.ascii[text[run].unicode()])
            ++run;
        // Kept characters go out as one piece; the piece is empty when the next character needs
        // escaping.
        out.append(text.mid(i, run - i));
        i = run;
        if (i >= n)
            break;
        if (text[i].unicode() < 128) {
            byte(uchar(text[i].unicode()));
            ++i;
            continue;
        }
        // Whole non-ASCII runs, so surrogate pairs convert as one.
        while (run < n && text[run].unicode() >= 128)
            ++run;
        // One character may give several escapes: U+00E9 is C3 A9 in UTF-8 and becomes %C3%A9.
        for (const char b : text.mid(i, run - i).toUtf8())
            byte(uchar(b));
        i = run;
    }
}

} // namespace

// Each range runs from the start of the opening fence line to the end of the closing one, without
// its line feed: an opening line at 2 and a closing line covering 8 to 11 give {2, 11}. The ranges
// come out in text order and do not overlap, which markdownCodeRanges() relies on.
QList<std::pair<int, int>> markdownFencedRanges(const QString &text)
{
    QList<std::pair<int, int>> ranges;
    std::optional<std::pair<int, QChar>> open;
    qsizetype start = 0;
    // The comparison includes the text's size so that an empty last line is visited too; the step
    // past its end then finishes the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        qsizetype indent = 0;
        while (indent < line.size() && indent < 4 && line[indent] == u' ')
            ++indent;
        // Four leading spaces make a line indented code in Markdown, so it can neither open nor
        // close a fence. Counting stops at four since more makes no difference.
        if (indent < 4) {
            if (const std::optional<FenceLine> fence = parseFenceLine(line.mid(indent))) {
                // While a block is open, a fence line with a different marker is content; only the
                // marker that opened the block closes it.
                if (!open) {
                    open = std::make_pair(int(start), fence->marker);
                } else if (fence->marker == open->second) {
                    ranges.append({open->first, int(end)});
                    open.reset();
                }
            }
        }
        start = end + 1;
    }
    // A block that is never closed runs to the end of the text.
    if (open)
        ranges.append({open->first, int(text.size())});
    return ranges;
}

// Merges the fenced blocks with the inline code spans, delimiters included, in one forward scan.
// The result is sorted and free of overlaps: insideRanges() searches it by halves and
// protectMath() walks it once, and both would go wrong on any other order.
QList<std::pair<int, int>> markdownCodeRanges(const QString &markdown)
{
    const QList<std::pair<int, int>> fences = markdownFencedRanges(markdown);
    QList<std::pair<int, int>> ranges;
    const QStringView text(markdown);
    const qsizetype n = text.size();
    // The next backslash and backtick at or after the scan position, found
    // with indexOf rather than a test of every character.
    qsizetype nextSlash = -1, nextTick = -1;
    // A cached position is searched for again only once the scan has passed it, and n stands for
    // no further occurrence, so the searches together stay linear in the text.
    const auto next = [&](qsizetype &cached, QChar c, qsizetype from) {
        if (cached != n && cached < from) {
            cached = text.indexOf(c, from);
            if (cached < 0)
                cached = n;
        }
        return cached;
    };
    qsizetype fence = 0;
    qsizetype i = 0;
    while (i < n) {
        if (fence < fences.size() && i >= fences[fence].first) {
            ranges.append(fences[fence]);
            i = fences[fence].second;
            ++fence;
            continue;
        }
        const qsizetype limit = fence < fences.size() ? fences[fence].first : n;
        const qsizetype special = std::min(next(nextSlash, u'\\', i), next(nextTick, u'`', i));
        // Nothing of interest comes before the next fence, so the scan jumps there, or to the end
        // of the text.
        if (special >= limit) {
            i = limit;
            continue;
        }
        i = special;
        if (text[i] == u'\\') {
            // Skips the escaped character as well, so a backtick after a backslash opens no span.
            i += 2;
            continue;
        }
        qsizetype run = i;
        while (run < n && text[run] == u'`')
            ++run;
        const qsizetype length = run - i;
        // The closing run of the same length, within the paragraph and
        // before the next fence.
        qsizetype j = run;
        qsizetype close = -1;
        while (j < limit) {
            if (text[j] == u'\n' && j + 1 < limit && text[j + 1] == u'\n')
                break;
            // Backslashes are not looked at in this search, because they escape nothing inside a
            // code span.
            if (text[j] == u'`') {
                qsizetype k = j;
                while (k < limit && text[k] == u'`')
                    ++k;
                // Only a run of equal length closes: after two backticks at 0, a single one at 3
                // is passed over and a pair at 5 closes, which gives {0, 7}.
                if (k - j == length) {
                    close = k;
                    break;
                }
                j = k;
                continue;
            }
            ++j;
        }
        // A run without a partner is plain text. The whole run is skipped, so that its tail is not
        // tried as a shorter opening.
        if (close < 0) {
            i = run;
            continue;
        }
        ranges.append({int(i), int(close)});
        i = close;
    }
    return ranges;
}

// The kept characters must stay the same as in convertWikiLinks(), or a name encoded here would no
// longer equal the address written into a link there. A slash is not among them and becomes %2F.
// The result is pure ASCII, so reading it as Latin-1 loses nothing.
QString MarkdownPreviewRenderer::percentEncodeHost(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!$&'()*+,;=:[]")));
}

QString MarkdownPreviewRenderer::escapeHTML(const QString &text)
{
    QString out = text;
    // The ampersand has to go first; replaced later, it would escape the ampersands of the
    // entities written for the angle brackets. Quotes stay as they are, so the result suits
    // element text, not attribute values.
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

QString MarkdownPreviewRenderer::convertWikiLinks(const QString &markdown)
{
    // A hand scan for "\[\[(?!\]\])(.+?)\]\]": "[[", not "]]" next (so
    // "[[]]" cannot swallow the text up to a later "]]"), then the first
    // "]]" at least one character on, with no line feed in between.
    const QStringView text(markdown);
    qsizetype from = indexOfPair(text, u'[', u'[', 0);
    if (from < 0)
        return markdown;
    static const PercentKeep keep("!$&'()*+,;=:[]");
    const QList<std::pair<int, int>> code = markdownCodeRanges(markdown);
    QString out;
    out.reserve(markdown.size() + markdown.size() / 8);
    // End of the source already written to out. The text between two links is copied only when the
    // next link is written, so skipped candidates need no handling of their own.
    qsizetype copied = 0;
    qsizetype lineEnd = -1; // of the line holding the candidate
    while ((from = indexOfPair(text, u'[', u'[', from)) >= 0) {
        const qsizetype start = from;
        if (text.mid(start + 2, 2) == u"]]") {
            from = start + 1;
            continue;
        }
        // Kept across candidates on the same line, so a line with many openings is searched for
        // its end once.
        if (lineEnd < start) {
            lineEnd = text.indexOf(u'\n', start);
            if (lineEnd < 0)
                lineEnd = text.size();
        }
        // Starting three on guarantees at least one character inside: for [[]x]] the link closes
        // at 4 and the name is ]x.
        const qsizetype close = indexOfPair(text.first(lineEnd), u']', u']', start + 3);
        if (close < 0) {
            // Nothing later on this line closes before its end either.
            from = lineEnd + 1;
            continue;
        }
        from = close + 2;
        if (insideRanges(code, int(start)))
            continue;
        const QStringView inner = text.mid(start + 2, close - start - 2);
        out.append(text.mid(copied, start - copied));
        out.append(u'[');
        out.append(inner);
        out.append(u"](vesk-ref://");
        appendPercentEncoded(out, inner, keep);
        out.append(u')');
        copied = from;
    }
    // Any replacement moves copied past the link, so zero means that nothing changed and the
    // original string can be returned.
    if (copied == 0)
        return markdown;
    out.append(text.mid(copied));
    return out;
}

// Puts the base folder in front of image paths: with base B/, ![x](a b.png) becomes
// ![x](B/a%20b.png). Web, file and data addresses and images in code stay as they are.
QString MarkdownPreviewRenderer::resolveRelativeImages(const QString &markdown, const QUrl &baseFolder)
{
    // A hand scan for "!\[([^\]]*)\]\((?!https?://|file://)([^)]+)\)":
    // "![", the text up to the first "]", "(" right after it, a path that is
    // no web or file address, up to the first ")" (neither stops at a line
    // break).
    static const QRegularExpression titled(QStringLiteral("^(\\S+)(\\s+(?:\"[^\"]*\"|'[^']*'))\\s*$"));
    static const PercentKeep keep("/!$&'()*+,;=:@~");
    const QStringView text(markdown);
    qsizetype from = indexOfPair(text, u'!', u'[', 0);
    if (from < 0)
        return markdown;
    QString base = baseFolder.toString(QUrl::FullyEncoded);
    // Without the slash the last folder name and the image path would run together.
    if (!base.endsWith(u'/'))
        base += u'/';
    const QList<std::pair<int, int>> code = markdownCodeRanges(markdown);
    QString out;
    out.reserve(markdown.size() + markdown.size() / 4);
    qsizetype copied = 0;
    // The first "]" and ")" at or after a position, found again only once
    // the scan has passed them, so a run of failed candidates stays linear.
    qsizetype nextBracket = -1, nextParen = -1;
    const auto nextOf = [&text](qsizetype &cached, QChar c, qsizetype at) {
        if (cached < at)
            cached = text.indexOf(c, at); // -1 ends the scan
        return cached;
    };
    while ((from = indexOfPair(text, u'!', u'[', from)) >= 0) {
        const qsizetype start = from;
        const qsizetype altEnd = nextOf(nextBracket, u']', start + 2);
        // With no further bracket no later image can be complete either, so the scan ends instead
        // of trying the rest; the same holds for the parenthesis below.
        if (altEnd < 0)
            break;
        const qsizetype pathStart = altEnd + 2;
        if (altEnd + 1 >= text.size() || text[altEnd + 1] != u'(') {
            from = start + 1;
            continue;
        }
        const QStringView rest = text.mid(pathStart);
        if (rest.startsWith(u"http://") || rest.startsWith(u"https://") || rest.startsWith(u"file://")) {
            from = start + 1;
            continue;
        }
        const qsizetype close = nextOf(nextParen, u')', pathStart);
        if (close < 0)
            break;
        if (close == pathStart) {
            from = start + 1;
            continue;
        }
        // Set before the checks that follow, so an image they turn down is passed over whole.
        from = close + 1;
        QStringView path = text.mid(pathStart, close - pathStart);
        if (insideRanges(code, int(start)) || path.startsWith(u"data:"))
            continue;
        // A title after the path stays a title; it needs white space.
        QStringView title;
        QRegularExpressionMatch t;
        // The title pattern needs white space, so paths without any skip the regular expression. A
        // title is split off only from a path that has no white space itself; otherwise the whole
        // text counts as the path.
        if (std::any_of(path.begin(), path.end(), [](QChar c) { return isAsciiSpace(c.unicode()); })) {
            t = titled.match(path);
            if (t.hasMatch()) {
                title = t.capturedView(2);
                path = t.capturedView(1);
            }
        }
        out.append(text.mid(copied, start - copied));
        out.append(u"![");
        out.append(text.mid(start + 2, altEnd - start - 2));
        out.append(u"](");
        out.append(base);
        appendPercentEncoded(out, path, keep);
        out.append(title);
        out.append(u')');
        copied = from;
    }
    if (copied == 0)
        return markdown;
    out.append(text.mid(copied));
    return out;
}

// Returns the escaped source whenever the library gives no parser, document or output, so the
// reader still sees the text.
QString MarkdownPreviewRenderer::renderHTML(const QString &markdown)
{
    ensureExtensionsRegistered();
    // Hard breaks turn each line end in a paragraph into a br tag, which restoreMathLineBreaks()
    // later takes out of formulas. CMARK_OPT_UNSAFE keeps raw HTML and file addresses in the
    // output; without it, images resolved against a local folder would lose their address.
    const int options = CMARK_OPT_HARDBREAKS | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
    cmark_parser *parser = cmark_parser_new(options);
    if (!parser)
        return escapeHTML(markdown);
    // Extensions must be attached before any text is fed, since they take part in the parsing. One
    // that is not found is skipped and its syntax stays plain text.
    for (const char *name : {"table", "strikethrough", "tasklist", "autolink"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    if (!document) {
        cmark_parser_free(parser);
        return escapeHTML(markdown);
    }
    // The extension list belongs to the parser, so the parser may be freed only after rendering.
    // The returned buffer is the caller's to free.
    char *rendered = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    QString html;
    // Noted separately because an empty document gives an empty but valid result, which must not
    // fall back to the escaped source.
    const bool ok = rendered != nullptr;
    if (rendered) {
        html = QString::fromUtf8(rendered);
        free(rendered);
    }
    cmark_node_free(document);
    cmark_parser_free(parser);
    if (!ok)
        return escapeHTML(markdown);
    return restoreMathLineBreaks(html);
}

QString MarkdownPreviewRenderer::restoreMathLineBreaks(const QString &html)
{
    // The lazy match ends at the nearest closing delimiter, so two formulas are two matches and
    // breaks in the prose between them survive; the option lets a formula span lines.
    static const QRegularExpression pattern(QStringLiteral("\\$\\$(.*?)\\$\\$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    if (!html.contains(QStringLiteral("$$")))
        return html;
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(html).mid(copied, match.capturedStart() - copied);
        QString span = match.captured(0);
        span.replace(QStringLiteral("<br />"), QStringLiteral("\n"));
        span.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
        out += span;
        copied = match.capturedEnd();
    }
    out += QStringView(html).mid(copied);
    return out;
}

QString MarkdownPreviewRenderer::wrapTags(const QString &html)
{
    // A hand scan for "(?<=^|\s|>)#[a-zA-Z\x{4e00}-\x{9fff}]" followed by
    // "[a-zA-Z0-9\x{4e00}-\x{9fff}_/-]*": a "#" at a line start, after
    // white space or after ">", then a letter or ideograph.
    const QStringView text(html);
    qsizetype from = text.indexOf(u'#');
    if (from < 0)
        return html;
    const qsizetype n = text.size();
    const char16_t *data = text.utf16();
    QString out;
    out.reserve(html.size() + html.size() / 8);
    qsizetype copied = 0;
    // The last "<" and ">" before the scan position, kept up as it moves.
    qsizetype scanned = 0;
    qsizetype lastOpen = -1;
    qsizetype lastClose = -1;
    for (; from >= 0 && from < n; from = text.indexOf(u'#', from)) {
        const qsizetype start = from;
        // The start of the text counts as a line start.
        const char16_t before = start > 0 ? data[start - 1] : u'\n';
        if (!(isAsciiSpace(before) || before == u'>') || start + 1 >= n ||
            !(isAsciiLetter(data[start + 1]) || isIdeograph(data[start + 1]))) {
            from = start + 1;
            continue;
        }
        qsizetype end = start + 2;
        while (end < n) {
            const char16_t c = data[end];
            if (!(isAsciiLetter(c) || (c >= u'0' && c <= u'9') || isIdeograph(c) || c == u'_' || c == u'/' ||
                  c == u'-'))
                break;
            ++end;
        }
        from = end;
        // Moves forward only, so each character is examined at most once however many tags there
        // are.
        for (; scanned < start; ++scanned) {
            if (data[scanned] == u'<')
                lastOpen = scanned;
            else if (data[scanned] == u'>')
                lastClose = scanned;
        }
        // An opening bracket with no closing one after it means the # lies within markup, where an
        // inserted span would break the element. Before the first bracket lastOpen is -1 and the
        // text counts as content.
        if (lastOpen >= 0 && lastClose < lastOpen)
            continue; // inside a tag, an attribute value for instance
        out.append(text.mid(copied, start - copied));
        out.append(u"<span class=\"vesk-tag\">");
        out.append(text.mid(start, end - start));
        out.append(u"</span>");
        copied = end;
    }
    if (copied == 0)
        return html;
    out.append(text.mid(copied));
    return out;
}

// Puts a backslash before the punctuation in formulas so that the parser gives it back literally
// instead of reading it as markup: $a_b$ becomes $a\_b$, and the parser drops the backslash again.
// Without this, underscores and asterisks in a formula could turn into emphasis.
QString MarkdownPreviewRenderer::protectMath(const QString &markdown)
{
    if (!markdown.contains(u'$') && !markdown.contains(QLatin1String("\\(")) && !markdown.contains(QLatin1String("\\[")))
        return markdown;
    const QList<std::pair<int, int>> code = markdownCodeRanges(markdown);
    const qsizetype n = markdown.size();
    // Markdown allows a backslash escape only before ASCII punctuation. The range test also keeps
    // the argument within what std::ispunct accepts.
    const auto isPunct = [](QChar c) { return c.unicode() < 128 && std::ispunct(int(c.unicode())); };
    QString out;
    out.reserve(n + n / 8);
    qsizetype i = 0;
    int range = 0;
    // The span's opening, closing and inside, as written.
    const auto copySpan = [&](qsizetype open, qsizetype innerStart, qsizetype innerEnd, qsizetype closeEnd) {
        // Delimiters written with a backslash keep it through the escape.
        for (qsizetype k = open; k < innerStart; ++k) {
            if (markdown[k] == u'\\')
                out += u'\\';
            out += markdown[k];
        }
        for (qsizetype k = innerStart; k < innerEnd; ++k) {
            if (isPunct(markdown[k]))
                out += u'\\';
            out += markdown[k];
        }
        for (qsizetype k = innerEnd; k < closeEnd; ++k) {
            if (markdown[k] == u'\\')
                out += u'\\';
            out += markdown[k];
        }
    };
    while (i < n) {
        // The index only moves forward along with i, which works because the code ranges are
        // sorted.
        while (range < code.size() && code[range].second <= i)
            ++range;
        if (range < code.size() && code[range].first <= i) {
            // Code is copied verbatim, since a backslash added there would show up in the preview.
            out += QStringView(markdown).mid(i, code[range].second - i);
            i = code[range].second;
            continue;
        }
        const qsizetype codeStart = range < code.size() ? code[range].first : n;
        const QChar c = markdown[i];
        if (c == u'\\' && i + 1 < n && markdown[i + 1] == u'$') {
            out += QStringView(markdown).mid(i, 2); // an escaped dollar is no delimiter
            i += 2;
            continue;
        }
        if (c == u'\\' && i + 1 < n && (markdown[i + 1] == u'(' || markdown[i + 1] == u'[')) {
            const QString close = markdown[i + 1] == u'(' ? QStringLiteral("\\)") : QStringLiteral("\\]");
            const qsizetype end = markdown.indexOf(close, i + 2);
            // A formula must close before the next code range. If it does not, the backslash falls
            // through to the plain copy at the end of the loop.
            if (end >= 0 && end + 2 <= codeStart) {
                copySpan(i, i + 2, end, end + 2);
                i = end + 2;
                continue;
            }
        }
        if (c == u'$' && i + 1 < n && markdown[i + 1] == u'$') {
            const qsizetype end = markdown.indexOf(QLatin1String("$$"), i + 2);
            // At least one character is needed between the delimiters, so four dollars in a row
            // are no formula.
            if (end > i + 2 && end + 2 <= codeStart) {
                copySpan(i, i + 2, end, end + 2);
                i = end + 2;
                continue;
            }
        }
        if (c == u'$' && i + 1 < n && !markdown[i + 1].isSpace() && markdown[i + 1] != u'$') {
            // Inline: on one line, no space inside either end, not "$5 and $6".
            qsizetype end = i + 1;
            while (end < n && markdown[end] != u'\n') {
                if (markdown[end] == u'\\') {
                    // Skips the escaped character, so \$ does not close the formula. This can step
                    // past the end of the text, which is why the bound is tested again after the
                    // loop.
                    end += 2;
                    continue;
                }
                if (markdown[end] == u'$')
                    break;
                ++end;
            }
            // Prices fail here: in $5 and $6 the second dollar follows a space, and in $5-$6 it is
            // followed by a digit.
            if (end < n && end <= codeStart && markdown[end] == u'$' && !markdown[end - 1].isSpace()
                && !(end + 1 < n && markdown[end + 1].isDigit())) {
                copySpan(i, i + 1, end, end + 1);
                i = end + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QString MarkdownPreviewRenderer::render(const QString &markdown, const std::optional<QUrl> &baseFolder)
{
    // The order matters. Maths is escaped after the link and image passes, so they never meet its
    // added backslashes, and tags are wrapped last because wrapTags() tells content from markup by
    // the angle brackets of the finished HTML.
    QString text = convertWikiLinks(markdown);
    if (baseFolder)
        text = resolveRelativeImages(text, *baseFolder);
    return wrapTags(renderHTML(protectMath(text)));
}

namespace {

// Parses as renderHTML does; the caller frees parser and document.
std::pair<cmark_parser *, cmark_node *> parseAsRendered(const QByteArray &utf8)
{
    ensureExtensionsRegistered();
    // Options and extensions must stay in step with renderHTML(), or the outline could list
    // headings the preview does not show.
    const int options = CMARK_OPT_HARDBREAKS | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
    cmark_parser *parser = cmark_parser_new(options);
    if (!parser)
        return {nullptr, nullptr};
    for (const char *name : {"table", "strikethrough", "tasklist", "autolink"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    // The document may be null while the parser is not, so the caller has to test and free each on
    // its own.
    return {parser, cmark_parser_finish(parser)};
}

// Joins the text and code found at any depth below the heading, so emphasis and links add their
// words without their markup. White space is then trimmed and collapsed to single spaces.
QString headingText(cmark_node *heading)
{
    QByteArray text;
    cmark_iter *iter = cmark_iter_new(heading);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        // Nodes with children are reported on entering and on leaving; acting on entry alone
        // handles each once.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            if (const char *literal = cmark_node_get_literal(node))
                text += literal;
            break;
        case CMARK_NODE_SOFTBREAK:
        // A heading underlined with = or - may span lines; the space keeps words on either side of
        // the break apart.
        case CMARK_NODE_LINEBREAK: text += ' '; break;
        default: break;
        }
    }
    cmark_iter_free(iter);
    return QString::fromUtf8(text).simplified();
}

} // namespace

// Gives the headings in document order, each with its level, plain text and first line, counted
// from 1. Those nested in quotes or lists are included, as the whole tree is walked. If parsing
// fails the list is empty.
QList<MarkdownHeading> parseMarkdownHeadings(const QString &text)
{
    // The preview renders the text with wiki links converted; their
    // conversion stays on the line it starts on.
    const QByteArray utf8 = MarkdownPreviewRenderer::convertWikiLinks(text).toUtf8();
    auto [parser, document] = parseAsRendered(utf8);
    QList<MarkdownHeading> headings;
    if (document) {
        cmark_iter *iter = cmark_iter_new(document);
        for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
             event = cmark_iter_next(iter)) {
            cmark_node *node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_HEADING)
                headings.append({cmark_node_get_heading_level(node), headingText(node), cmark_node_get_start_line(node)});
        }
        cmark_iter_free(iter);
        // The heading texts are already copied into strings of their own, so nothing in the result
        // refers to the freed nodes.
        cmark_node_free(document);
    }
    if (parser)
        cmark_parser_free(parser);
    return headings;
}

} // namespace vesk
