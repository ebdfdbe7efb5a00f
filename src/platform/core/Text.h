#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <QStringList>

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

// The lines of a text cut at every newline character: LF, VT, FF, CR, NEL,
// LINE SEPARATOR and PARAGRAPH SEPARATOR. Each ends a line by itself, so CR
// LF gives an empty line between its two lines; a text without any gives
// one line (the empty text gives one empty line).
[[nodiscard]] QStringList splitLines(const QString &text);
// True for the seven newline characters splitLines cuts at.
[[nodiscard]] bool isNewlineCharacter(QChar c);

// Text from outside (a path a link names, a file name in an error) made safe
// to put into a sentence the user reads: every character that would break
// the line, reorder the text or hide itself is written out instead, so the
// sentence shows exactly which characters the text holds. Tab, line feed,
// carriage return and NUL become \t, \n, \r and \0; every other control
// (Cc), format character (Cf: the bidirectional embeddings, overrides and
// isolates, zero-width characters, soft hyphen, tag characters), line and
// paragraph separator and unpaired surrogate becomes <U+XXXX> (four or more
// capital hex digits). Everything else, backslashes included, is kept.
// Apply it to the outside parts of a sentence only, never to our own text.
[[nodiscard]] QString escapeControlCharacters(const QString &text);

// An optional sign and one or more ASCII digits, within 64 bits: no spaces,
// no other bases, nothing else. The agent tools and `vesk` read numbers so.
[[nodiscard]] std::optional<std::int64_t> parseDecimalInteger(const QString &text);

} // namespace vesk::text
