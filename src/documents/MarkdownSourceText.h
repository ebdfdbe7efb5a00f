#pragma once

// Small pure helpers of the Markdown source editor: the reference link
// under a click, and the text's own line ending, which the editor keeps
// while its document turns every line break into a block break.
// Any thread.

#include <QString>
#include <QStringView>

#include <optional>

namespace vesk {

// The reference at `index` of a line: the text from the nearest "[[" at or
// before the index through the nearest "]]" at or after it, both on this
// line, with every "[[" and "]]" removed ("[[Page 5]]" gives "Page 5").
// None at or past the end of the line, or without both brackets.
[[nodiscard]] std::optional<QString> referenceLinkAt(QStringView line, qsizetype index);

// The line ending a text uses: its first "\r\n", "\r" or "\n"; "\n" for a
// text without one.
[[nodiscard]] QString detectLineEnding(QStringView text);

// The text of a document's raw form (block breaks as U+2029) with each
// block break written as `lineEnding`; every other character stays as it
// is (no-break spaces, U+2028 line separators).
[[nodiscard]] QString textFromRawDocumentText(QStringView raw, const QString &lineEnding);

// The text put into a document: "\r\n" and lone "\r" become "\n" so the
// document's blocks are the text's lines.
[[nodiscard]] QString documentTextFromSource(QStringView text);

} // namespace vesk
