#pragma once

// MarkdownPreviewRenderer turns the Markdown of a note or a Markdown
// document into the HTML fragment its preview page shows, in four passes:
//   1. convertWikiLinks: [[x]] -> [x](vesk-ref://x), the destination
//      percent-encoded with the URL host characters;
//   2. resolveRelativeImages (only with a base folder): a relative image
//      path becomes an address inside the base folder;
//   3. renderHTML: cmark-gfm with hard breaks, footnotes and raw HTML, the
//      table, strikethrough, tasklist and autolink extensions in that order,
//      ending with restoreMathLineBreaks (no break tags inside "$$...$$");
//   4. wrapTags: #tag -> <span class="vesk-tag">#tag</span>, never inside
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
    bool operator==(const MarkdownHeading &) const = default;
};

// The headings of a Markdown text in text order: lines of 1 to 6 "#" and a
// space (leading spaces allowed), a closing run of "#" dropped, empty titles
// skipped, lines inside backtick fences skipped (any line starting with
// "```" switches the fence state). Every Unicode line break ends a line.
[[nodiscard]] QList<MarkdownHeading> parseMarkdownHeadings(const QString &text);

} // namespace vesk
