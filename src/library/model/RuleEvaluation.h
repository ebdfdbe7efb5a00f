#pragma once

// What a smart collection's rules mean for one item. Pure functions of the
// item, the rules, the present moment, the user's calendar (local time) and
// locale; they read no store state, never fail and may run on any thread.
//
// Text tests use caselessEquals for "eq"/"neq" and localizedContains for
// "contains" (TextComparison.h). Content-type "eq"/"neq" look at every
// attachment, "contains" only at the primary one. A condition whose operator
// does not apply to its field simply does not hold.
//
// `now` is the present moment; left invalid (the default) each date test
// reads the clock itself. Tests pass a fixed one.

#include "library/model/FilterRuleSet.h"

#include <QDateTime>
#include <QString>

namespace vesk {

struct LibraryItem;

// No conditions: true in both modes. "all" stops at the first condition
// that fails, "any" at the first that holds.
[[nodiscard]] bool matchesRules(const LibraryItem &item, const FilterRuleSet &rules, const QDateTime &now = {});
[[nodiscard]] bool matchesCondition(const FilterCondition &condition, const LibraryItem &item,
                                    const QDateTime &now = {});
[[nodiscard]] bool matchesTextCondition(const QString &text, FilterOperator op, const QString &value);
// Only "within_days": `value` is an optional sign and ASCII digits within
// the signed 64-bit range (anything else never holds); true when the date is
// at or after the present moment moved back that many calendar days (the
// present moment itself when the calendar cannot give that date). A negative
// count puts the cutoff in the future.
[[nodiscard]] bool matchesDateCondition(const QDateTime &date, FilterOperator op, const QString &value,
                                        const QDateTime &now = {});
// The item's values of the property whose canonical capital UUID text is
// exactly `condition.propertyId`; "eq"/"contains" on their text (text
// value, else option name), "has_option" on their option's name.
[[nodiscard]] bool matchesPropertyCondition(const LibraryItem &item, const FilterCondition &condition);

// The day count of a "within_days" operand; nothing for any other text.
[[nodiscard]] std::optional<qint64> parseDayCount(const QString &value);

} // namespace vesk
