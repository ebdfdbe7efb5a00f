#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vesk {

// One run of a word diff: a token kept, added or removed.
struct DiffRun
{
    enum class Kind { unchanged, added, removed };
    Kind kind = Kind::unchanged;
    QString text;
    bool operator==(const DiffRun &) const = default;
};

// Splits a text into maximal runs of whitespace and of non-whitespace
// (grapheme clusters, line breaks count as whitespace); joining the tokens
// gives the text back.
[[nodiscard]] QStringList diffTokens(const QString &text);

// Token-by-token diff in reading order; at a changed place removed tokens come
// before added ones. Past 250000 token pairs it gives two runs: the whole old
// text removed, then the whole new text added. Pure; any thread.
[[nodiscard]] QList<DiffRun> wordDiff(const QString &oldText, const QString &newText);

// Appends the markers that close a code fence, inline code, bold italic,
// bold, italic or strikethrough left open by Markdown still arriving.
[[nodiscard]] QString closingOpenMarkdown(const QString &text);

// The percentage a progress bar shows: 100 x fraction truncated toward zero,
// then "%" (0.425 gives "42%"). Empty for a value that is not finite.
[[nodiscard]] QString progressPercentText(double fraction);

} // namespace vesk
