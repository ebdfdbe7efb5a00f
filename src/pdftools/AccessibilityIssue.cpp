/*
 * Maps the severities and the structure types to their stored strings and back. Severities go
 * through a switch and a hand-written list, while the three tag functions share one table, so a
 * tag's spelling and its place in the list are set in a single row. Converting to text gives an
 * empty string for a value without an entry, and converting from text gives nullopt for an unknown
 * string.
 */
#include "pdftools/AccessibilityIssue.h"

namespace vesk {

QString toRawValue(AccessibilityIssue::Severity severity)
{
    using S = AccessibilityIssue::Severity;
    // With no default branch, compilers that check enum switches can point out an enumerator left
    // without a case.
    switch (severity) {
    case S::error: return QStringLiteral("error");
    case S::warning: return QStringLiteral("warning");
    case S::info: return QStringLiteral("info");
    }
    return {};
}

template<> std::optional<AccessibilityIssue::Severity> fromRawValue<AccessibilityIssue::Severity>(const QString &raw)
{
    // Searches through allCases and toRawValue, so a new severity must be added to both before its
    // text can be read back.
    for (AccessibilityIssue::Severity s : allCases<AccessibilityIssue::Severity>())
        if (toRawValue(s) == raw)
            return s;
    return std::nullopt;
}

template<> QList<AccessibilityIssue::Severity> allCases<AccessibilityIssue::Severity>()
{
    using S = AccessibilityIssue::Severity;
    return {S::error, S::warning, S::info};
}

namespace {

struct TagName
{
    PDFTagType type;
    const char *raw;
};

// The array takes its size from its rows, so an enumerator added without a row still compiles, but
// then has no text and is absent from allCases.
constexpr TagName kTagNames[] = {
    {PDFTagType::document, "Document"},     {PDFTagType::part, "Part"},
    {PDFTagType::section, "Sect"},          {PDFTagType::heading1, "H1"},
    {PDFTagType::heading2, "H2"},           {PDFTagType::heading3, "H3"},
    {PDFTagType::heading4, "H4"},           {PDFTagType::heading5, "H5"},
    {PDFTagType::heading6, "H6"},           {PDFTagType::paragraph, "P"},
    {PDFTagType::list, "L"},                {PDFTagType::listItem, "LI"},
    {PDFTagType::table, "Table"},           {PDFTagType::tableRow, "TR"},
    {PDFTagType::tableHeaderCell, "TH"},    {PDFTagType::tableDataCell, "TD"},
    {PDFTagType::figure, "Figure"},         {PDFTagType::formula, "Formula"},
    {PDFTagType::form, "Form"},             {PDFTagType::span, "Span"},
    {PDFTagType::link, "Link"},             {PDFTagType::note, "Note"},
    {PDFTagType::reference, "Reference"},   {PDFTagType::blockQuote, "BlockQuote"},
    {PDFTagType::caption, "Caption"},       {PDFTagType::artifact, "Artifact"},
};

} // namespace

QString toRawValue(PDFTagType type)
{
    for (const TagName &t : kTagNames)
        if (t.type == type)
            return QString::fromLatin1(t.raw);
    return {};
}

template<> std::optional<PDFTagType> fromRawValue<PDFTagType>(const QString &raw)
{
    // The match is exact and case-sensitive: "H1" gives heading1, "h1" gives nullopt.
    for (const TagName &t : kTagNames)
        if (raw == QLatin1String(t.raw))
            return t.type;
    return std::nullopt;
}

template<> QList<PDFTagType> allCases<PDFTagType>()
{
    QList<PDFTagType> all;
    for (const TagName &t : kTagNames)
        all << t.type;
    return all;
}

} // namespace vesk
