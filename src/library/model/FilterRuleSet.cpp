/*
 * Turns smart-collection rules into JSON bytes and back, and hashes them. Three constant tables
 * pair enum values with their raw texts, and toRawValue, fromRawValue and allCases read the same
 * table, so writing and reading cannot drift apart. Decoding runs from fromJson() through
 * conditionFromJson() for each array element, and an empty optional at any step ends the whole
 * decoding. Encoding walks the same structure in reverse, without a failure path.
 */
#include "library/model/FilterRuleSet.h"

#include "library/model/ModelValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <iterator>

namespace vesk {

namespace {

// One table row. The text is a plain Latin-1 literal, so the tables can be constexpr and need no
// setup at start-up.
template <typename E>
struct RawRow
{
    E value;
    const char *raw;
};

constexpr RawRow<FilterRuleSet::MatchMode> kModes[] = {
    {FilterRuleSet::MatchMode::all, "all"},
    {FilterRuleSet::MatchMode::any, "any"},
};

// An enumerator without a row here would encode as empty text, which valueOf() then refuses, so a
// new FilterField needs its row in the same change. The same holds for the other two tables.
constexpr RawRow<FilterField> kFields[] = {
    {FilterField::contentType, "content_type"}, {FilterField::lastOpenedAt, "last_opened_at"},
    {FilterField::createdAt, "created_at"},     {FilterField::title, "title"},
    {FilterField::author, "author"},            {FilterField::property, "property"},
    {FilterField::source, "source"},
};

constexpr RawRow<FilterOperator> kOperators[] = {
    {FilterOperator::eq, "eq"},
    {FilterOperator::neq, "neq"},
    {FilterOperator::contains, "contains"},
    {FilterOperator::withinDays, "within_days"},
    {FilterOperator::hasOption, "has_option"},
};

// The array is taken by reference so that N is deduced and the loop covers the whole table without
// a separate count. A value without a row gives a null string.
template <typename E, size_t N>
QString rawOf(const RawRow<E> (&rows)[N], E value)
{
    for (const auto &row : rows) {
        if (row.value == value)
            return QString::fromLatin1(row.raw);
    }
    return QString();
}

// Exact, case-sensitive match: "within_days" gives withinDays, while "withinDays" gives nothing.
template <typename E, size_t N>
std::optional<E> valueOf(const RawRow<E> (&rows)[N], const QString &raw)
{
    for (const auto &row : rows) {
        if (raw == QLatin1String(row.raw))
            return row.value;
    }
    return std::nullopt;
}

// The cases come out in row order, so reordering a table reorders what allCases() returns.
template <typename E, size_t N>
QList<E> casesOf(const RawRow<E> (&rows)[N])
{
    QList<E> cases;
    for (const auto &row : rows)
        cases.append(row.value);
    return cases;
}

// A required member holding a known raw value.
template <typename E>
std::optional<E> requiredRaw(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing key reads as an undefined value, so absent, null and wrongly typed members all
    // leave here.
    if (!value.isString())
        return std::nullopt;
    return fromRawValue<E>(value.toString());
}

std::optional<FilterCondition> conditionFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    FilterCondition condition;

    const QJsonValue id = object.value(QStringLiteral("id"));
    // Only absent or null asks for a new id. An id that is present but not a string, or that
    // parseUuid() refuses, fails the condition instead of being replaced.
    if (id.isUndefined() || id.isNull()) {
        condition.id = QUuid::createUuid();
    } else {
        if (!id.isString())
            return std::nullopt;
        const auto parsed = model::parseUuid(id.toString());
        if (!parsed)
            return std::nullopt;
        condition.id = *parsed;
    }

    const auto field = requiredRaw<FilterField>(object, QStringLiteral("field"));
    const auto op = requiredRaw<FilterOperator>(object, QStringLiteral("op"));
    const QJsonValue value = object.value(QStringLiteral("value"));
    // The operand is not converted: "value":"7" passes and "value":7 fails. Whether it suits the
    // field and operator is not checked here either.
    if (!field || !op || !value.isString())
        return std::nullopt;
    condition.field = *field;
    condition.op = *op;
    condition.value = value.toString();

    const QJsonValue propertyId = object.value(QStringLiteral("propertyId"));
    // The text is kept as given, without the UUID parsing that "id" goes through, so its letter
    // case survives a round trip.
    if (!propertyId.isUndefined() && !propertyId.isNull()) {
        if (!propertyId.isString())
            return std::nullopt;
        condition.propertyId = propertyId.toString();
    }
    return condition;
}

} // namespace

QString toRawValue(FilterRuleSet::MatchMode mode) { return rawOf(kModes, mode); }
QString toRawValue(FilterField field) { return rawOf(kFields, field); }
QString toRawValue(FilterOperator op) { return rawOf(kOperators, op); }

template <>
std::optional<FilterRuleSet::MatchMode> fromRawValue<FilterRuleSet::MatchMode>(const QString &raw)
{
    return valueOf(kModes, raw);
}
template <>
std::optional<FilterField> fromRawValue<FilterField>(const QString &raw)
{
    return valueOf(kFields, raw);
}
template <>
std::optional<FilterOperator> fromRawValue<FilterOperator>(const QString &raw)
{
    return valueOf(kOperators, raw);
}
template <>
QList<FilterRuleSet::MatchMode> allCases<FilterRuleSet::MatchMode>()
{
    return casesOf(kModes);
}
template <>
QList<FilterField> allCases<FilterField>()
{
    return casesOf(kFields);
}
template <>
QList<FilterOperator> allCases<FilterOperator>()
{
    return casesOf(kOperators);
}

std::optional<FilterRuleSet> FilterRuleSet::fromJson(const QByteArray &utf8)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    // Valid JSON is not enough: a top-level array parses without error but is still refused.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const auto match = requiredRaw<MatchMode>(object, QStringLiteral("match"));
    const QJsonValue conditions = object.value(QStringLiteral("conditions"));
    // An empty array is accepted and gives a rule set without conditions.
    if (!match || !conditions.isArray())
        return std::nullopt;

    FilterRuleSet rules;
    rules.match = *match;
    const QJsonArray list = conditions.toArray();
    rules.conditions.reserve(list.size());
    for (const QJsonValue &element : list) {
        auto condition = conditionFromJson(element);
        // One bad element discards the conditions already decoded, so a caller never gets a
        // shortened rule set that would match different items.
        if (!condition)
            return std::nullopt;
        rules.conditions.append(std::move(*condition));
    }
    return rules;
}

QByteArray FilterRuleSet::toJson() const
{
    QJsonArray list;
    for (const FilterCondition &condition : conditions) {
        QJsonObject object{
            {QStringLiteral("id"), condition.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("field"), toRawValue(condition.field)},
            {QStringLiteral("op"), toRawValue(condition.op)},
            {QStringLiteral("value"), condition.value},
        };
        if (condition.propertyId)
            object.insert(QStringLiteral("propertyId"), *condition.propertyId);
        list.append(object);
    }
    const QJsonObject object{
        {QStringLiteral("match"), toRawValue(match)},
        {QStringLiteral("conditions"), list},
    };
    // QJsonObject keeps its keys sorted, so "conditions" is written before "match" whatever the
    // order of insertion above.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

size_t qHash(const FilterCondition &condition, size_t seed) noexcept
{
    // The presence of propertyId is hashed as a flag and its text only when there is one. All the
    // members that equality compares take part, so a new member that is hashed must also be
    // compared.
    seed = qHashMulti(seed, condition.id, int(condition.field), int(condition.op), condition.value,
                      condition.propertyId.has_value());
    if (condition.propertyId)
        seed = qHash(*condition.propertyId, seed);
    return seed;
}

size_t qHash(const FilterRuleSet &rules, size_t seed) noexcept
{
    seed = qHashMulti(seed, int(rules.match));
    // Each result seeds the next, so the hash depends on the order of the conditions, as equality
    // of the lists does.
    for (const FilterCondition &condition : rules.conditions)
        seed = qHash(condition, seed);
    return seed;
}

} // namespace vesk
