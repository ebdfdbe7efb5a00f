#pragma once

#include <QByteArray>
#include <QString>

namespace vesk {

// Readable text of a stored web page, for the index, the document tools and
// the chat's context. Parses leniently (libxml2's HTML parser in recovery
// mode); leaves out script, style, noscript, svg and math; puts a line break
// before and after every block element; trims each line of spaces and tabs;
// keeps at most one empty line in a row; trims the whole. When the bytes
// cannot be parsed at all they come back as UTF-8 text (empty when they are
// not valid UTF-8). Never fails; no shared state; any thread.
[[nodiscard]] QString plainTextFromHTML(const QByteArray &html);

} // namespace vesk
