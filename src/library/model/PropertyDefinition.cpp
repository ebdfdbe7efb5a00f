/*
 * Converts catalogue rows into property definitions, options and values, and maps property types
 * to and from their stored text. One table, kTypes, drives both directions of that mapping and the
 * list of all types, so the three cannot disagree. The row conversions replace bad ids and unknown
 * types instead of failing, and the hashes take in the same fields that equality compares.
 */
#include "library/model/PropertyDefinition.h"

#include "library/catalog/CatalogRecords.h"
#include "library/model/ModelValues.h"
#include "platform/db/Row.h"

namespace vesk {

namespace {

struct TypeRow
{
    PropertyType type;
    const char *raw;
};

// The order here is the order allCases() returns. A type added to the enum needs a row as well, or
// toRawValue() writes it as "text" and it reads back as text.
constexpr TypeRow kTypes[] = {
    {PropertyType::multiSelect, "multi_select"},
    {PropertyType::singleSelect, "single_select"},
    {PropertyType::number, "number"},
    {PropertyType::text, "text"},
};

} // namespace

QString toRawValue(PropertyType type)
{
    for (const TypeRow &row : kTypes) {
        if (row.type == type)
            return QString::fromLatin1(row.raw);
    }
    return QStringLiteral("text");
}

template <>
std::optional<PropertyType> fromRawValue<PropertyType>(const QString &raw)
{
    for (const TypeRow &row : kTypes) {
        if (raw == QLatin1String(row.raw))
            return row.type;
    }
    return std::nullopt;
}

template <>
QList<PropertyType> allCases<PropertyType>()
{
    QList<PropertyType> cases;
    for (const TypeRow &row : kTypes)
        cases.append(row.type);
    return cases;
}

PropertyType propertyTypeOrDefault(const QString &raw)
{
    return fromRawValue<PropertyType>(raw).value_or(PropertyType::text);
}

PropertyOption PropertyOption::fromRecord(const PropertyOptionRecord &record)
{
    return PropertyOption{
        .id = model::uuidOrRandom(record.id),
        .propertyId = model::uuidOrRandom(record.propertyId),
        .name = record.name,
        .colorHex = record.colorHex,
        .position = record.position,
    };
}

size_t qHash(const PropertyOption &option, size_t seed) noexcept
{
    return qHashMulti(seed, option.id, option.propertyId, option.name, option.colorHex, option.position);
}

QString PropertyValue::displayText() const
{
    // A text that is present but empty still wins over the option's name.
    if (textValue)
        return *textValue;
    if (option)
        return option->name;
    return QString();
}

PropertyValue PropertyValue::fromRow(const db::Row &row)
{
    PropertyValue value;
    value.id = model::uuidOrRandom(row.text(QStringLiteral("value_id")));
    value.propertyId = model::uuidOrRandom(row.text(QStringLiteral("property_id")));
    value.propertyName = row.text(QStringLiteral("property_name"));
    value.propertyType = propertyTypeOrDefault(row.text(QStringLiteral("property_type")));
    // The option takes value.propertyId as already converted: parsing a bad property_id a second
    // time would give another random UUID and part the option from its value.
    if (const auto optionId = row.optText(QStringLiteral("po_id"))) {
        value.option = PropertyOption{
            .id = model::uuidOrRandom(*optionId),
            .propertyId = value.propertyId,
            .name = row.text(QStringLiteral("option_name")),
            .colorHex = row.text(QStringLiteral("option_color_hex")),
            .position = row.int64(QStringLiteral("option_position")),
        };
    }
    value.textValue = row.optText(QStringLiteral("text_value"));
    return value;
}

size_t qHash(const PropertyValue &value, size_t seed) noexcept
{
    seed = qHashMulti(seed, value.id, value.propertyId, value.propertyName, int(value.propertyType));
    // Presence is hashed apart from content, so an absent text and an empty one, which compare
    // unequal, feed different input to the hash.
    seed = qHashMulti(seed, value.option.has_value(), value.textValue.has_value());
    if (value.option)
        seed = qHash(*value.option, seed);
    if (value.textValue)
        seed = qHash(*value.textValue, seed);
    return seed;
}

PropertyDefinition PropertyDefinition::fromRecord(const PropertyRecord &record,
                                                  const QList<PropertyOptionRecord> &optionRows)
{
    PropertyDefinition definition{
        .id = model::uuidOrRandom(record.id),
        .name = record.name,
        .type = propertyTypeOrDefault(record.type),
        .icon = record.icon,
        .position = record.position,
        .isSystem = record.isSystem,
        .options = {},
    };
    for (const PropertyOptionRecord &row : optionRows) {
        // Compares the stored texts, not the converted ids: a bad id would become a different
        // random UUID on each side and never match.
        if (row.propertyId == record.id)
            definition.options.append(PropertyOption::fromRecord(row));
    }
    return definition;
}

size_t qHash(const PropertyDefinition &definition, size_t seed) noexcept
{
    seed = qHashMulti(seed, definition.id, definition.name, int(definition.type), definition.icon,
                      definition.position, definition.isSystem);
    // Each option's hash seeds the next, so the order of the options counts, as it does in list
    // equality.
    for (const PropertyOption &option : definition.options)
        seed = qHash(option, seed);
    return seed;
}

} // namespace vesk
