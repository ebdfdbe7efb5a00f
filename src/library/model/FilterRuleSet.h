#pragma once

// The rules of a smart collection, stored as JSON in `collections.
// filter_rules`:
//   {"match":"all"|"any","conditions":[{"id":..., "field":..., "op":...,
//    "value":"...", "propertyId":...}, ...]}
// "id" and "propertyId" may be absent or null (a condition without an id
// gets a fresh random one at every decoding, so two decodings of seeded
// rules are not equal); everything else is required, with a known raw value
// where one applies, and the operand is always a string. Other keys are
// ignored. Any fault fails the whole rule set. What the rules mean for an
// item is in RuleEvaluation.h.

#include "library/support/RawValue.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vesk {

enum class FilterField { contentType, lastOpenedAt, createdAt, title, author, property, source };
enum class FilterOperator { eq, neq, contains, withinDays, hasOption };

struct FilterCondition
{
    QUuid id;
    FilterField field = FilterField::title;
    FilterOperator op = FilterOperator::eq;
    // Always text; a number of days is its decimal text.
    QString value;
    // For property conditions: the property's canonical (capital) UUID text.
    std::optional<QString> propertyId;

    friend bool operator==(const FilterCondition &, const FilterCondition &) = default;
};
[[nodiscard]] size_t qHash(const FilterCondition &condition, size_t seed = 0) noexcept;

struct FilterRuleSet
{
    enum class MatchMode { all, any };

    MatchMode match = MatchMode::all;
    QList<FilterCondition> conditions;

    // Nothing when the bytes are not a rule set of the format above.
    [[nodiscard]] static std::optional<FilterRuleSet> fromJson(const QByteArray &utf8);
    // Compact UTF-8 JSON; "propertyId" only when present, "id" as capital
    // UUID text.
    [[nodiscard]] QByteArray toJson() const;

    friend bool operator==(const FilterRuleSet &, const FilterRuleSet &) = default;
};
[[nodiscard]] size_t qHash(const FilterRuleSet &rules, size_t seed = 0) noexcept;

[[nodiscard]] QString toRawValue(FilterRuleSet::MatchMode mode);
[[nodiscard]] QString toRawValue(FilterField field);
[[nodiscard]] QString toRawValue(FilterOperator op);
template <>
[[nodiscard]] std::optional<FilterRuleSet::MatchMode> fromRawValue<FilterRuleSet::MatchMode>(const QString &raw);
template <>
[[nodiscard]] std::optional<FilterField> fromRawValue<FilterField>(const QString &raw);
template <>
[[nodiscard]] std::optional<FilterOperator> fromRawValue<FilterOperator>(const QString &raw);
template <>
[[nodiscard]] QList<FilterRuleSet::MatchMode> allCases<FilterRuleSet::MatchMode>();
template <>
[[nodiscard]] QList<FilterField> allCases<FilterField>();
template <>
[[nodiscard]] QList<FilterOperator> allCases<FilterOperator>();

} // namespace vesk
