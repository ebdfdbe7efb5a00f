// The passes as the regular expressions they once were, one replacement
// per match: the hand scans must give the same text for any input.
#pragma once

#include "documents/MarkdownFences.h"
#include "documents/MarkdownPreviewRenderer.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace vesk::preview_patterns {

using vesk::MarkdownPreviewRenderer;

// Binary search over half-open ranges that must be sorted by start and must not overlap.
// upper_bound finds the first range starting after the position, so the one before it is the
// single candidate. With (2,5) and (8,12), position 4 is inside and position 5 is not. The begin()
// test covers an empty list and a position before the first range, where std::prev would be
// invalid.
inline bool insideRanges(const QList<std::pair<int, int>> &ranges, int position)
{
    auto it = std::upper_bound(ranges.begin(), ranges.end(), position,
                               [](int p, const std::pair<int, int> &r) { return p < r.first; });
    return it != ranges.begin() && position < std::prev(it)->second;
}

// Merges the fenced ranges with the inline code spans in one forward walk, so the result comes out
// sorted as insideRanges needs it. "a `b` c" gives (2,5), backticks included.
inline QList<std::pair<int, int>> codeRanges(const QString &markdown)
{
    const QList<std::pair<int, int>> fences = markdownFencedRanges(markdown);
    QList<std::pair<int, int>> ranges;
    qsizetype fence = 0;
    qsizetype i = 0;
    const qsizetype n = markdown.size();
    while (i < n) {
        // Compared with >= because the two-character skip after a backslash can land past a
        // fence's first character.
        if (fence < fences.size() && i >= fences[fence].first) {
            ranges.append(fences[fence]);
            i = fences[fence].second;
            ++fence;
            continue;
        }
        // An escaped backtick opens no span. At the end of the text this steps one past n, which
        // just ends the loop.
        if (markdown[i] == u'\\') {
            i += 2;
            continue;
        }
        if (markdown[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype run = i;
        while (run < n && markdown[run] == u'`')
            ++run;
        const qsizetype length = run - i;
        // The closing run of the same length, within the paragraph and
        // before the next fence.
        const qsizetype limit = fence < fences.size() ? fences[fence].first : n;
        qsizetype j = run;
        qsizetype close = -1;
        while (j < limit) {
            // Two line feeds in a row end the paragraph, and a span cannot reach across them.
            if (markdown[j] == u'\n' && j + 1 < limit && markdown[j + 1] == u'\n')
                break;
            if (markdown[j] == u'`') {
                qsizetype k = j;
                while (k < limit && markdown[k] == u'`')
                    ++k;
                // A run of another length is content and is skipped whole: in "``a`b``" the single
                // backtick at 3 is passed over and the span is (0,7).
                if (k - j == length) {
                    close = k;
                    break;
                }
                j = k;
                continue;
            }
            ++j;
        }
        if (close < 0) {
            // An unclosed run is plain text. Skipping the whole run keeps its tail from being
            // tried as a shorter opener.
            i = run;
            continue;
        }
        ranges.append({int(i), int(close)});
        i = close;
    }
    return ranges;
}

// Turns "[[x]]" into a link labelled x, with the encoded x as the vesk-ref host. The lazy group
// ends at the nearest "]]", so "[[a]] [[b]]" gives two links.
inline QString convertWikiLinks(const QString &markdown)
{
    // "[[]]" opens no link, so it cannot swallow the text up to a later
    // "]]" either.
    static const QRegularExpression pattern(QStringLiteral("\\[\\[(?!\\]\\])(.+?)\\]\\]"));
    if (!markdown.contains(QStringLiteral("[[")))
        return markdown;
    const QList<std::pair<int, int>> code = codeRanges(markdown);
    QString out;
    out.reserve(markdown.size() + markdown.size() / 8);
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(markdown);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A match in code leaves copied where it is, so its text goes out unchanged with the next
        // piece.
        if (insideRanges(code, int(match.capturedStart())))
            continue;
        out += QStringView(markdown).mid(copied, match.capturedStart() - copied);
        const QString inner = match.captured(1);
        out += u'[' + inner + QStringLiteral("](vesk-ref://") + MarkdownPreviewRenderer::percentEncodeHost(inner) + u')';
        copied = match.capturedEnd();
    }
    out += QStringView(markdown).mid(copied);
    return out;
}

inline QString resolveRelativeImages(const QString &markdown, const QUrl &baseFolder)
{
    // The lookahead leaves http, https and file addresses alone; data: addresses are sorted out in
    // the loop.
    static const QRegularExpression pattern(QStringLiteral("!\\[([^\\]]*)\\]\\((?!https?://|file://)([^)]+)\\)"));
    static const QRegularExpression titled(QStringLiteral("^(\\S+)(\\s+(?:\"[^\"]*\"|'[^']*'))\\s*$"));
    if (!markdown.contains(QStringLiteral("![")))
        return markdown;
    QString base = baseFolder.toString(QUrl::FullyEncoded);
    // The path is appended directly, so without the slash it would run into the folder's name.
    if (!base.endsWith(u'/'))
        base += u'/';
    const QList<std::pair<int, int>> code = codeRanges(markdown);
    QString out;
    out.reserve(markdown.size() + markdown.size() / 4);
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(markdown);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString path = match.captured(2);
        if (insideRanges(code, int(match.capturedStart())) || path.startsWith(u"data:"))
            continue;
        // A title after the path stays a title.
        QString title;
        // Split before encoding, or the space and quotes of a title would be encoded into the
        // path: `a.png "T"` becomes a.png and ` "T"`. "my pic.png" has no quoted part, stays whole
        // and is encoded as my%20pic.png.
        if (const QRegularExpressionMatch t = titled.match(path); t.hasMatch()) {
            title = t.captured(2);
            path = t.captured(1);
        }
        out += QStringView(markdown).mid(copied, match.capturedStart() - copied);
        out += QStringLiteral("![") + match.captured(1) + QStringLiteral("](") + base +
               QString::fromLatin1(path.toUtf8().toPercentEncoding(QByteArrayLiteral("/!$&'()*+,;=:@~"))) + title + u')';
        copied = match.capturedEnd();
    }
    out += QStringView(markdown).mid(copied);
    return out;
}

// Wraps a tag at a line start, after whitespace or after ">". The first character must be a letter
// or lie in the listed ideograph range, so "#1" and "a#b" stay plain.
inline QString wrapTags(const QString &html)
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<=^|\\s|>)#[a-zA-Z\\x{4e00}-\\x{9fff}][a-zA-Z0-9\\x{4e00}-\\x{9fff}_/-]*"),
        QRegularExpression::MultilineOption);
    if (!html.contains(u'#'))
        return html;
    QString out;
    out.reserve(html.size() + html.size() / 8);
    qsizetype copied = 0;
    // The last "<" and ">" before the scan position, kept up as it moves.
    qsizetype scanned = 0;
    qsizetype lastOpen = -1;
    qsizetype lastClose = -1;
    QRegularExpressionMatchIterator it = pattern.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        // Matches arrive in rising order, so the scan never goes back and reads the text at most
        // once in total.
        for (; scanned < start; ++scanned) {
            if (html[scanned] == u'<')
                lastOpen = scanned;
            else if (html[scanned] == u'>')
                lastClose = scanned;
        }
        // In `<a title="x #foo">` the "<" at 0 has no ">" after it yet, so #foo is skipped; in
        // `<b>#foo` the ">" at 2 comes later than the "<" and the tag is wrapped.
        if (lastOpen >= 0 && lastClose < lastOpen)
            continue; // inside a tag, an attribute value for instance
        out += QStringView(html).mid(copied, start - copied);
        out += QStringLiteral("<span class=\"vesk-tag\">") + match.captured(0) + QStringLiteral("</span>");
        copied = match.capturedEnd();
    }
    out += QStringView(html).mid(copied);
    return out;
}

} // namespace vesk::preview_patterns
