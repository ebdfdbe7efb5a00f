#pragma once

// The CSL-JSON object of one CSLItem: the catalogue's `csl_json` column, the
// element of the CSL-JSON export and the input of the cite-key builder.
//
// The writer writes what the item holds under the CSL names, plus the members
// it kept from the JSON it was read from. The reader is lenient in the ways
// other CSL tools write items: numbers where texts are usual ("volume": 12),
// date-parts given as strings or as one flat list, dates given as a string,
// "raw" and "literal" dates, literal-only names, a lone name object where a
// list belongs. Whatever it cannot place is kept verbatim in `otherMembers`
// and written back. Only a value that is not a JSON object fails.

#include "library/model/CSLItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace vesk {

enum class CSLJsonLayout {
    compact, // no insignificant white space (the catalogue column)
    pretty,  // indented (exports)
};

[[nodiscard]] QJsonObject toCSLJson(const CSLItem &item);
[[nodiscard]] QJsonObject toCSLJson(const CSLName &name);
[[nodiscard]] QJsonObject toCSLJson(const CSLDate &date);

// Keys are sorted (QJsonObject keeps them so); the bytes are UTF-8.
[[nodiscard]] QByteArray encodeCSLJson(const CSLItem &item, CSLJsonLayout layout);

// Nothing when the value is not an object.
[[nodiscard]] std::optional<CSLItem> cslItemFromJson(const QJsonValue &value);
// Nothing when the text is not JSON or not an object.
[[nodiscard]] std::optional<CSLItem> cslItemFromJsonText(const QByteArray &utf8);

[[nodiscard]] std::optional<CSLName> cslNameFromJson(const QJsonValue &value);
[[nodiscard]] std::optional<CSLDate> cslDateFromJson(const QJsonValue &value);

} // namespace vesk
