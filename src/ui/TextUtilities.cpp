/*
 * These are pure text helpers. The word diff splits both texts into tokens, fills a table of
 * longest common subsequence lengths and walks it backwards to produce runs. The Markdown closer
 * counts markers by parity and appends those left open, and the percentage helper formats a
 * fraction.
 */
#include "ui/TextUtilities.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {
namespace {

// The table grows with the product of the token counts, and whitespace runs count as tokens. Two
// texts of 500 tokens each just fit.
constexpr qsizetype kMaxTokenPairs = 250000;

bool clusterIsWhitespace(QStringView cluster)
{
    // A cluster counts by its first code point (a base character with marks).
    const char32_t cp = cluster.isEmpty() ? U'\0' : QStringView(cluster).toUcs4().value(0);
    return QChar::isSpace(cp);
}

} // namespace

QStringList diffTokens(const QString &text)
{
    QStringList tokens;
    if (text.isEmpty())
        return tokens;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype tokenStart = 0;
    qsizetype clusterStart = 0;
    bool first = true;
    bool tokenIsSpace = false;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const bool space = clusterIsWhitespace(QStringView(text).mid(clusterStart, next - clusterStart));
        if (first) {
            tokenIsSpace = space;
            first = false;
        } else if (space != tokenIsSpace) {
            // A token is stored only when the kind changes, so the last one is still pending after
            // the loop. "a  b" stores "a" and the two spaces here, and "b" after it.
            tokens.append(text.mid(tokenStart, clusterStart - tokenStart));
            tokenStart = clusterStart;
            tokenIsSpace = space;
        }
        clusterStart = next;
    }
    tokens.append(text.mid(tokenStart));
    return tokens;
}

QList<DiffRun> wordDiff(const QString &oldText, const QString &newText)
{
    const QStringList a = diffTokens(oldText);
    const QStringList b = diffTokens(newText);
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (n * m > kMaxTokenPairs)
        return {{DiffRun::Kind::removed, oldText}, {DiffRun::Kind::added, newText}};

    const qsizetype cols = m + 1;
    // Cell (i, j) holds the common length of the first i old and first j new tokens. Row 0 and
    // column 0 stay zero for the empty prefix, which the recurrence reads.
    std::vector<int> table(std::size_t((n + 1) * cols), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int & { return table[std::size_t(i * cols + j)]; };
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j)
            at(i, j) = a[i - 1] == b[j - 1] ? at(i - 1, j - 1) + 1 : std::max(at(i, j - 1), at(i - 1, j));

    QList<DiffRun> runs;
    qsizetype i = n;
    qsizetype j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && a[i - 1] == b[j - 1]) {
            runs.append({DiffRun::Kind::unchanged, a[i - 1]});
            --i;
            // Runs are collected from the end, so taking the added token on a tie puts it after
            // the removed one once reversed. "a b" against "a c" yields "a", the space, removed
            // "b", added "c".
            --j;
        } else if (j > 0 && (i == 0 || at(i, j - 1) >= at(i - 1, j))) {
            runs.append({DiffRun::Kind::added, b[j - 1]});
            --j;
        } else {
            runs.append({DiffRun::Kind::removed, a[i - 1]});
            --i;
        }
    }
    std::reverse(runs.begin(), runs.end());
    return runs;
}

QString closingOpenMarkdown(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Marker counts from the runs of each marker character, in one search
    // per character (a streamed answer is closed at every commit). Counts
    // are of non-overlapping markers from the left, so a run of n "`"
    // holds n / 3 fences; a run of n "*" holds n / 3 "***", then its last
    // n % 3 stars are one "**" or one "*".
    const QStringView view(text);
    const auto forEachRun = [view](char16_t marker, auto &&onRun) {
        for (qsizetype at = view.indexOf(QChar(marker)); at >= 0;) {
            qsizetype end = at + 1;
            while (end < view.size() && view[end] == QChar(marker))
                ++end;
            onRun(end - at);
            at = end < view.size() ? view.indexOf(QChar(marker), end) : -1;
        }
    };
    qsizetype fences = 0;
    qsizetype backticks = 0;
    forEachRun(u'`', [&](qsizetype n) {
        fences += n / 3;
        backticks += n;
    });
    const QString fence = QStringLiteral("```");
    QString result = text;
    // An open fence is settled first and alone: what follows it is code, where other markers are
    // literal. The closing fence needs its own line, hence the newline.
    if (fences % 2 == 1) {
        if (!result.endsWith(u'\n'))
            result.append(u'\n');
        result.append(fence);
        return result;
    }
    // Blanking the fences takes an even number of backticks.
    if (backticks % 2 == 1)
        return result + u'`';

    qsizetype boldItalic = 0;
    qsizetype bold = 0;
    qsizetype italic = 0;
    // "**bold** and *ital" has runs of 2, 2 and 1, so bold is even and only one "*" is appended. A
    // run of 5 counts once as "***" and once as "**".
    forEachRun(u'*', [&](qsizetype n) {
        boldItalic += n / 3;
        bold += n % 3 == 2;
        italic += n % 3 == 1;
    });
    if (boldItalic % 2 == 1)
        return result + QStringLiteral("***");
    if (bold % 2 == 1)
        result.append(QStringLiteral("**"));
    if (italic % 2 == 1)
        result.append(u'*');

    qsizetype strikes = 0;
    // A single "~" counts for nothing, and a run of three counts as one marker.
    forEachRun(u'~', [&](qsizetype n) { strikes += n / 2; });
    if (strikes % 2 == 1)
        result.append(QStringLiteral("~~"));
    return result;
}

QString progressPercentText(double fraction)
{
    const double hundred = fraction * 100.0;
    // The limit lies just below the largest long long, about 9.22e18, because converting a larger
    // double is undefined. Nothing is clamped to 0 to 100: 1.5 gives "150%".
    if (!std::isfinite(hundred) || std::fabs(hundred) > 9.0e18)
        return {};
    return QString::number(static_cast<long long>(std::trunc(hundred))) + u'%';
}

} // namespace vesk
