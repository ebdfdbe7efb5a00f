#pragma once

// One CSL item as a BibTeX entry, an RIS record or a CSL-JSON object, and the
// same three for a list of library items. BibTeX text is written so that
// LaTeX reads it as the text it is (bibTeXText); an RIS value has its line
// breaks made spaces (a value can never start a tag line of its own). Pure
// functions; never fail.

#include "library/model/CSLItem.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

namespace vesk {

[[nodiscard]] QString bibTeXEntryType(const QString &cslType);
// The entry type of this item: a thesis is "mastersthesis" when its genre
// names a master's (or bachelor's) degree in any of the common languages,
// else "phdthesis"; every other type as the table says.
[[nodiscard]] QString bibTeXEntryType(const CSLItem &item);
[[nodiscard]] QString risReferenceType(const QString &cslType);
// "von Family, Given", or "von Family, Suffix, Given" with a suffix (BibTeX's
// own order), the von part being the dropping and the non-dropping particle;
// a literal name in braces. Every part as bibTeXText.
[[nodiscard]] QString formatBibTeXName(const CSLName &name);
// "von Family, Given, Suffix" (the parts that are set); a literal name,
// or a family name without a given one, followed by a comma, which RIS
// readers take for a name that has no given part (so "World Health
// Organization" is not split into given and family).
[[nodiscard]] QString formatRISName(const CSLName &name);

// `citeKey` is used when set and not empty, less any character that would
// end the key early or break LaTeX's \cite (white space, , { } ( ) = " # %
// ~ \); otherwise the key is
// the first author's family name (lower-cased, spaces removed; "unknown"
// without one) followed by the year or "nd".
[[nodiscard]] QString formatBibTeX(const CSLItem &item, const std::optional<QString> &citeKey = std::nullopt);
// The key formatBibTeX writes for these arguments.
[[nodiscard]] QString bibTeXKey(const CSLItem &item, const std::optional<QString> &citeKey = std::nullopt);
[[nodiscard]] QString formatRIS(const CSLItem &item);
// Pretty-printed, keys sorted; "{}" if encoding fails. With an `id` that is
// set and not empty the object carries it as "id" (the CSL-JSON schema
// requires one; readers key their items by it).
[[nodiscard]] QString formatCSLJSON(const CSLItem &item, const std::optional<QString> &id = std::nullopt);

// A text as LaTeX reads it back: & % $ # _ with a backslash before them,
// ^ ~ \ { } as \textasciicircum{}, \textasciitilde{}, \textbackslash{},
// \textbraceleft{} and \textbraceright{} (so the value's braces always
// pair), line breaks and tabs as spaces, control characters left out.
// Everything else, Unicode included, as it is.
[[nodiscard]] QString bibTeXText(const QString &text);
// A URL or DOI as biblatex and url.sty read it, verbatim: only what would
// end the value early (braces, a backslash) is percent-encoded, and control
// characters are left out.
[[nodiscard]] QString bibTeXVerbatim(const QString &text);

// The first line of a BibTeX export: what the file's bytes are.
inline constexpr const char *kBibTeXEncodingLine = "% Encoding: UTF-8";

// What the list exports read of a library item.
struct ExportEntry
{
    std::optional<CSLItem> cslItem; // the item's reference metadata
    std::optional<QString> citeKey;
    std::optional<QString> itemId; // the library item's id, the CSL-JSON id without a cite key
};

// Items without reference metadata are skipped. The BibTeX export starts
// with kBibTeXEncodingLine and a blank line. Every CSL-JSON item gets an
// "id": its cite key, else its item id, else "item-" and its place; an id
// already given to an earlier item gets "-2", "-3"… so ids stay unique.
[[nodiscard]] QString exportBibTeX(const QList<ExportEntry> &entries);
[[nodiscard]] QString exportRIS(const QList<ExportEntry> &entries);
[[nodiscard]] QString exportCSLJSON(const QList<ExportEntry> &entries);

// The same over any list of library items (anything with `referenceMetadata`
// holding an optional value with `cslItem`, and an optional `citeKey`).
template <class Item>
concept ExportableLibraryItem = requires(const Item &i) {
    i.referenceMetadata.has_value();
    i.referenceMetadata->cslItem;
    i.citeKey;
};

template <class Range>
    requires ExportableLibraryItem<std::decay_t<decltype(*std::begin(std::declval<const Range &>()))>>
[[nodiscard]] QList<ExportEntry> exportEntries(const Range &items)
{
    QList<ExportEntry> out;
    for (const auto &item : items) {
        ExportEntry e;
        if (item.referenceMetadata)
            e.cslItem = item.referenceMetadata->cslItem;
        e.citeKey = item.citeKey;
        if constexpr (requires { item.id.toString(QUuid::WithoutBraces); })
            e.itemId = item.id.toString(QUuid::WithoutBraces).toUpper();
        out.append(std::move(e));
    }
    return out;
}

} // namespace vesk
