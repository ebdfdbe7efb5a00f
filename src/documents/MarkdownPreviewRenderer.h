#pragma once

// MarkdownPreviewRenderer turns the Markdown of a note or a Markdown
// document into the HTML fragment its preview page shows, in four passes:
//   1. convertWikiLinks: [[x]] -> [x](vesk-ref://x), the destination
//      percent-encoded with the URL host characters;
//   2. resolveRelativeImages (only with a base folder): a relative image
//      path becomes an address inside the base folder;
//   3. protectMath: the inside of each math span ("$...$", "$$...$$",
//      "\(...\)", "\[...\]", outside code) has every ASCII punctuation
//      character backslash-escaped, so the Markdown pass hands KaTeX the
//      span exactly as written ("$a\,b$" keeps its thin space, "$a_1 b_2$"
//      gets no emphasis);
//   4. renderHTML: cmark-gfm with hard breaks, footnotes and raw HTML, the
//      table, strikethrough, tasklist and autolink extensions in that order,
//      ending with restoreMathLineBreaks (no break tags inside "$$...$$");
//   5. wrapTags: #tag -> <span class="vesk-tag">#tag</span>, never inside
//      an HTML tag.
// The first two passes leave code alone (fenced blocks and code spans:
// "[[ -n $x ]]" in a shell block stays as written), and the image pass
// leaves "data:" destinations and image titles as written. Each pass builds
// its output in one sweep over the text.
//
// Pure; any thread; never fails: a parser failure gives the source
// HTML-escaped.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

class MarkdownPreviewRenderer final
{
public:
    MarkdownPreviewRenderer() = delete;

    [[nodiscard]] static QString convertWikiLinks(const QString &markdown);
    [[nodiscard]] static QString resolveRelativeImages(const QString &markdown, const QUrl &baseFolder);
    [[nodiscard]] static QString renderHTML(const QString &markdown);
    [[nodiscard]] static QString restoreMathLineBreaks(const QString &html);
    [[nodiscard]] static QString protectMath(const QString &markdown);
    [[nodiscard]] static QString wrapTags(const QString &html);
    // The four passes in order; the image pass only with a base folder.
    [[nodiscard]] static QString render(const QString &markdown, const std::optional<QUrl> &baseFolder);

    // "&" -> "&amp;", then "<" and ">"; nothing else.
    [[nodiscard]] static QString escapeHTML(const QString &text);
    // The wiki link destination's encoding: ASCII letters, digits and
    // - . _ ~ ! $ & ' ( ) * + , ; = : [ ] stay, every other UTF-8 byte is
    // written as %XX.
    [[nodiscard]] static QString percentEncodeHost(const QString &text);
};

// Ranges [start, end) of a Markdown text's fenced blocks as CommonMark
// sees them at the line level (up to three spaces of indent; one left open
// runs to the end), in text order.
[[nodiscard]] QList<std::pair<int, int>> markdownFencedRanges(const QString &markdown);

// Ranges [start, end) of a Markdown text that are code: backtick or tilde
// fenced blocks (one left open runs to the end) and code spans outside
// them, in text order.
[[nodiscard]] QList<std::pair<int, int>> markdownCodeRanges(const QString &markdown);

struct MarkdownHeading
{
    int level = 1;
    QString title;
    int line = 1; // 1-based line of the text where the heading starts
    bool operator==(const MarkdownHeading &) const = default;
};

// The headings of a Markdown text in text order, as the preview renders
// them: parsed by the same parser with the same options (ATX and setext
// headings, also inside block quotes and list items; none in code blocks
// of either fence or in indented code). The title is the heading's text
// (code spans included, line breaks as spaces), trimmed; empty titles are
// kept, since the preview shows them too, so the N-th heading here is the
// N-th heading there. Safe on any thread.
[[nodiscard]] QList<MarkdownHeading> parseMarkdownHeadings(const QString &text);

} // namespace vesk
