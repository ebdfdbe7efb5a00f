#pragma once

#include "library/support/RawValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

struct CSLItem;

// The six output styles, in the order of every style menu.
enum class CitationStyle { apa, mla, chicago, bibtex, ris, cslJson };

[[nodiscard]] const QList<CitationStyle> &allCitationStyles();
[[nodiscard]] QString toRawValue(CitationStyle style);
[[nodiscard]] std::optional<CitationStyle> citationStyleFromRawValue(const QString &raw);
template <>
[[nodiscard]] std::optional<CitationStyle> fromRawValue<CitationStyle>(const QString &raw);
template <>
[[nodiscard]] QList<CitationStyle> allCases<CitationStyle>();
// APA, MLA and Chicago: the styles the reference processor formats (the
// others are interchange formats).
[[nodiscard]] bool isFormattedStyle(CitationStyle style);
// Menu label: the formatted styles by the edition their packed style
// declares ("APA 7th edition", "MLA 9th edition", "Chicago 17th edition
// (note)"), then "BibTeX", "RIS", "CSL JSON".
[[nodiscard]] QString displayName(CitationStyle style);

// One item in an interchange style (BibTeX, RIS, CSL JSON); the BibTeX
// style uses `citeKey` when it is set and not empty. Nothing for APA, MLA
// and Chicago: those come from the reference processor (formatReferences
// in ReferenceProcessor.h), never from a recipe here. Pure; never fails.
[[nodiscard]] std::optional<QString> formatCitation(const CSLItem &item, CitationStyle style,
                                                    const std::optional<QString> &citeKey = std::nullopt);

} // namespace vesk
