#pragma once

// The short passage the find sidebar shows under a match: up to 40
// characters (grapheme clusters) of the page text on either side of the
// match, the match itself unmarked, "..." where the page text goes on, and
// every line feed turned into a space so a passage is one run of text.
//
// The passage is cut around the match itself, read from the text layer the
// match shares with its page, so it never takes the document's lock (a
// find may hold it on a worker) and a second match on a page shows its own
// surroundings. Pure functions; any thread.

#include <QString>

namespace vesk::pdf {
class PDFSelection;
}

namespace vesk {

struct SearchPassage final
{
    static constexpr int contextCharacters = 40;
    static inline const QString ellipsis = QStringLiteral("...");

    // The passage of the match at UTF-16 [start, start + length) of `text`;
    // a range outside the text gives the text's own part of it.
    [[nodiscard]] static QString around(const QString &text, qsizetype start, qsizetype length);
    // The passage of a find match; the match's text when it has no page
    // or no text.
    [[nodiscard]] static QString of(const pdf::PDFSelection &match);
};

} // namespace vesk
