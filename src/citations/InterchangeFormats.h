#pragma once

// One CSL item as a BibTeX entry, an RIS record or a CSL-JSON object, and the
// same three for a list of library items. Values are written as stored, with
// two exceptions that keep the output readable by other tools: a brace that
// has no partner in a BibTeX value is written as a brace command, and a line
// break inside an RIS value becomes a space (a value can never start a tag
// line of its own). Pure functions; never fail.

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
[[nodiscard]] QString risReferenceType(const QString &cslType);
// "von Family, Given", or "von Family, Suffix, Given" with a suffix (BibTeX's
// own order); a literal name in braces.
[[nodiscard]] QString formatBibTeXName(const CSLName &name);
// "Family, Given, Suffix" (the parts that are set); a literal name as it is.
[[nodiscard]] QString formatRISName(const CSLName &name);

// `citeKey` is used when set and not empty, less any white space, comma or
// brace (they would end the key early); otherwise the key is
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

// The BibTeX value form of a text: braces that pair stay; an unpaired or
// backslash-escaped brace becomes {\textbraceleft} / {\textbraceright}, and a
// final backslash {\textbackslash}, so every reader finds the value's end.
[[nodiscard]] QString balancedBibTeXValue(const QString &text);

// What the list exports read of a library item.
struct ExportEntry
{
    std::optional<CSLItem> cslItem; // the item's reference metadata
    std::optional<QString> citeKey;
    std::optional<QString> itemId; // the library item's id, the CSL-JSON id without a cite key
};

// Items without reference metadata are skipped. Every CSL-JSON item gets an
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
