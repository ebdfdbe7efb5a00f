#pragma once

// APA, MLA and Chicago references as one line of text, italic runs marked
// with single asterisks. Each style is a small fixed recipe over a handful of
// variables and the author list; no locale, no style file, no per-type rules.
// A variable counts when it is held (an empty text too); a name part counts
// when it is held and not empty. Pure functions; any thread.

#include "library/model/CSLItem.h"

#include <QList>
#include <QString>

namespace vesk {

[[nodiscard]] QString formatAPA(const CSLItem &item);
[[nodiscard]] QString formatMLA(const CSLItem &item);
[[nodiscard]] QString formatChicago(const CSLItem &item);

// Building blocks, public for the tests and the inspector.
[[nodiscard]] QString formatAPAName(const CSLName &name);
// Position 0 is inverted ("Roe, Ann"), later positions are in natural order.
// In both forms a name written in Han, Hiragana, Katakana or Hangul is its
// family name then its given name, with nothing between and no initial
// ("王小明").
[[nodiscard]] QString formatListName(const CSLName &name, qsizetype position);
[[nodiscard]] QString formatAPAAuthors(const QList<CSLName> &names);
[[nodiscard]] QString formatMLAAuthors(const QList<CSLName> &names);
[[nodiscard]] QString formatChicagoAuthors(const QList<CSLName> &names);

// Address the APA DOI link starts with.
inline constexpr const char *kDOIResolverBase = "https://doi.org/";

} // namespace vesk
