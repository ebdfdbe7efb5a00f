#pragma once

// Custom properties: a definition (Tags, Status, Rating and the user's own),
// the choices of a select property, and one value carried by an item. All
// are plain values, equal and hashed member-wise over every field; built
// from catalogue rows by conversions that never fail.

#include "library/catalog/SystemIds.h"
#include "library/model/SharedOptional.h"
#include "library/support/RawValue.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk::db {
class Row;
}

namespace vesk {

struct PropertyRecord;
struct PropertyOptionRecord;

enum class PropertyType { multiSelect, singleSelect, number, text };

[[nodiscard]] QString toRawValue(PropertyType type);
template <>
[[nodiscard]] std::optional<PropertyType> fromRawValue<PropertyType>(const QString &raw);
template <>
[[nodiscard]] QList<PropertyType> allCases<PropertyType>();
// Stored type text outside the four raw values (other capitals included)
// reads as text.
[[nodiscard]] PropertyType propertyTypeOrDefault(const QString &raw);

struct PropertyOption
{
    QUuid id;
    QUuid propertyId;
    QString name;
    QString colorHex; // six hex digits, "2EA8E5"
    qint64 position = 0;

    // The options of Status.
    static inline const QUuid toReadId = systemids::toReadOptionId;
    static inline const QUuid readingId = systemids::readingOptionId;
    static inline const QUuid finishedId = systemids::finishedOptionId;

    // Ids that do not parse become fresh random UUIDs (such an option then
    // belongs to no property).
    [[nodiscard]] static PropertyOption fromRecord(const PropertyOptionRecord &record);

    friend bool operator==(const PropertyOption &, const PropertyOption &) = default;
};
[[nodiscard]] size_t qHash(const PropertyOption &option, size_t seed = 0) noexcept;

struct PropertyValue
{
    QUuid id;
    QUuid propertyId;
    QString propertyName;
    PropertyType propertyType = PropertyType::text;
    // Shared: every item tagged with an option holds the same one.
    SharedOptional<PropertyOption> option;
    std::optional<QString> textValue;

    // What a value reads as in comparisons: its text, else its option's
    // name, else the empty text.
    [[nodiscard]] QString displayText() const;

    // One row of the library's property-value statements, read by column
    // name: value_id, property_id, property_name, property_type, po_id,
    // option_name, option_color_hex, option_position, text_value. Whether
    // there is an option is decided by po_id alone; the option belongs to
    // the value's property. Never fails: bad ids become fresh random UUIDs,
    // an unknown type reads as text, a NULL as the empty value.
    [[nodiscard]] static PropertyValue fromRow(const db::Row &row);

    friend bool operator==(const PropertyValue &, const PropertyValue &) = default;
};
[[nodiscard]] size_t qHash(const PropertyValue &value, size_t seed = 0) noexcept;

struct PropertyDefinition
{
    QUuid id;
    QString name;
    PropertyType type = PropertyType::text;
    QString icon;
    qint64 position = 0;
    bool isSystem = false;
    QList<PropertyOption> options;

    static inline const QUuid tagsId = systemids::tagsPropertyId;
    static inline const QUuid statusId = systemids::statusPropertyId;
    static inline const QUuid ratingId = systemids::ratingPropertyId;

    // The property row with its options: those of `optionRows` whose
    // property id text equals the row's id text exactly, in their order.
    [[nodiscard]] static PropertyDefinition fromRecord(const PropertyRecord &record,
                                                       const QList<PropertyOptionRecord> &optionRows);

    friend bool operator==(const PropertyDefinition &, const PropertyDefinition &) = default;
};
[[nodiscard]] size_t qHash(const PropertyDefinition &definition, size_t seed = 0) noexcept;

} // namespace vesk
