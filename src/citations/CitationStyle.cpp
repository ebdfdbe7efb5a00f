/*
 * Turns citation styles into raw strings and menu names and back, and sends an item to the
 * formatter of its interchange style. Raw values and plain labels come from one table indexed by
 * the enum, and parsing compares against those same strings, so both directions agree. For APA,
 * MLA and Chicago, the reference processor supplies the text and, where it knows the style, the
 * name.
 */
#include "citations/CitationStyle.h"

#include "citations/InterchangeFormats.h"
#include "citations/ReferenceProcessor.h"

namespace vesk {

namespace {
struct StyleRow { const char *raw; const char *label; };
// The rows must follow the enum's order, one for each value, because they are read by int(style):
// ris is 4 and finds the fifth row.
constexpr StyleRow kStyles[] = {
    {"apa", "APA"}, {"mla", "MLA"}, {"chicago", "Chicago"},
    {"bibtex", "BibTeX"}, {"ris", "RIS"}, {"cslJson", "CSL JSON"},
};
} // namespace

const QList<CitationStyle> &allCitationStyles()
{
    // Parsing searches this list, so a new style must be added here as well as to the enum and the
    // table.
    static const QList<CitationStyle> all{CitationStyle::apa,    CitationStyle::mla, CitationStyle::chicago,
                                          CitationStyle::bibtex, CitationStyle::ris, CitationStyle::cslJson};
    return all;
}

QString toRawValue(CitationStyle style) { return QString::fromLatin1(kStyles[int(style)].raw); }
QString displayName(CitationStyle style)
{
    // A formatted style is named by the edition its packed style declares.
    if (const std::optional<ReferenceStyle> formatted = referenceStyle(style))
        return displayName(*formatted);
    // Reached when referenceStyle() gives nothing for the style.
    return QString::fromLatin1(kStyles[int(style)].label);
}

std::optional<CitationStyle> citationStyleFromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive: "ris" is found, while "RIS" gives no style.
    for (CitationStyle s : allCitationStyles())
        if (toRawValue(s) == raw)
            return s;
    return std::nullopt;
}

template <>
std::optional<CitationStyle> fromRawValue<CitationStyle>(const QString &raw)
{
    return citationStyleFromRawValue(raw);
}

template <>
QList<CitationStyle> allCases<CitationStyle>()
{
    return allCitationStyles();
}

bool isFormattedStyle(CitationStyle style)
{
    return style == CitationStyle::apa || style == CitationStyle::mla || style == CitationStyle::chicago;
}

std::optional<QString> formatCitation(const CSLItem &item, CitationStyle style, const std::optional<QString> &citeKey)
{
    switch (style) {
    case CitationStyle::apa:
    case CitationStyle::mla:
    case CitationStyle::chicago: return std::nullopt; // the reference processor's (formatReferences)
    case CitationStyle::bibtex: return formatBibTeX(item, citeKey);
    case CitationStyle::ris: return formatRIS(item);
    // The key comes from bibTeXKey() with the same item and citeKey. RIS above takes no key, so
    // citeKey has no effect there.
    case CitationStyle::cslJson: return formatCSLJSON(item, bibTeXKey(item, citeKey));
    }
    // Every enumerator returns above; this covers a value cast from outside the enum.
    return std::nullopt;
}

} // namespace vesk
