#include "viewer/SearchPassage.h"

#include "platform/core/Text.h"
#include "platform/pdf/PDFSelection.h"

#include <algorithm>

namespace vesk {

namespace {

QString withoutLineFeeds(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// UTF-16 units asked for on either side: enough for 40 clusters of up to
// 16 units each (letters with stacked marks, emoji sequences).
constexpr int reachUnits = SearchPassage::contextCharacters * 16;

} // namespace

QString SearchPassage::around(const QString &text, qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, text.size());
    length = std::clamp<qsizetype>(length, 0, text.size() - start);
    const QString before = text.left(start);
    const QString match = text.mid(start, length);
    const QString after = text.mid(start + length);

    const qsizetype beforeCount = text::graphemeCount(before);
    const bool cutBefore = beforeCount > contextCharacters;
    const QString kept = cutBefore ? before.mid(text::graphemeOffset(before, beforeCount - contextCharacters)) : before;
    const qsizetype afterEnd = text::graphemeOffset(after, contextCharacters);
    const bool cutAfter = afterEnd < after.size();

    QString passage;
    if (cutBefore)
        passage += ellipsis;
    passage += withoutLineFeeds(kept + match + after.left(afterEnd));
    if (cutAfter)
        passage += ellipsis;
    return passage;
}

QString SearchPassage::of(const pdf::PDFSelection &match)
{
    const QString matchText = match.string();
    const std::vector<pdf::PDFSelection::Range> ranges = match.ranges();
    if (ranges.empty() || matchText.isEmpty())
        return matchText;
    // The match widened within its first and last pages' text; the part
    // before the match is what the widening added at the start.
    pdf::PDFSelection widened = match;
    widened.extendAtStart(reachUnits);
    widened.extendAtEnd(reachUnits);
    const std::vector<pdf::PDFSelection::Range> wide = widened.ranges();
    if (wide.empty())
        return matchText;
    const int added = ranges.front().start - wide.front().start;
    const QString text = widened.string();
    QString passage = around(text, added, matchText.size());
    // Widening stopped short of the page's start or end only there; past
    // the reach the page goes on, which around() cannot see.
    const bool moreBefore = wide.front().start > 0 && added >= reachUnits && !passage.startsWith(ellipsis);
    const bool moreAfter = text.size() - added - matchText.size() >= reachUnits && !passage.endsWith(ellipsis);
    if (moreBefore)
        passage.prepend(ellipsis);
    if (moreAfter)
        passage.append(ellipsis);
    return passage;
}

} // namespace vesk
