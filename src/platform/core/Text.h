#pragma once

#include <QString>

namespace vesk::text {

// "Characters" as the user sees them: Unicode grapheme clusters (an emoji
// with modifiers, a letter with combining marks, a CR LF pair each count as
// one). Every count or cut of text that a user or a model can see goes
// through these, never through QString::size(), so a cut never splits a
// cluster or a surrogate pair.

// Number of grapheme clusters in text.
[[nodiscard]] qsizetype graphemeCount(const QString &text);

// The first count grapheme clusters of text (all of it when it has fewer;
// the empty text for count <= 0).
[[nodiscard]] QString leftGraphemes(const QString &text, qsizetype count);

// The UTF-16 offset at which the cluster with index count starts: the
// length of leftGraphemes(text, count).
[[nodiscard]] qsizetype graphemeOffset(const QString &text, qsizetype count);

} // namespace vesk::text
