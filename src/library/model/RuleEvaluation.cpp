/*
 * Decides whether a library item meets a set of filter rules. matchesRules() combines the
 * conditions by all or any; matchesCondition() picks the item's field and hands it to the matcher
 * for content types, dates, text or custom properties. An operator that a matcher does not support
 * makes the condition false rather than an error, so in all mode it rejects every item.
 */
#include "library/model/RuleEvaluation.h"

#include "library/model/LibraryItem.h"
#include "library/model/TextComparison.h"

#include <QtNumeric>

#include <limits>

namespace vesk {

namespace {

QString contentTypeText(ContentType type)
{
    return toRawValue(type);
}

// eq holds when at least one attachment has the type and neq when none has, so an item without
// attachments meets neq but not eq. contains looks at the primary attachment alone and takes pdf
// when there is none.
bool matchesContentType(const LibraryItem &item, FilterOperator op, const QString &value)
{
    switch (op) {
    case FilterOperator::eq:
        for (const Attachment &attachment : item.attachments) {
            if (contentTypeText(attachment.contentType) == value)
                return true;
        }
        return false;
    case FilterOperator::neq:
        for (const Attachment &attachment : item.attachments) {
            if (contentTypeText(attachment.contentType) == value)
                return false;
        }
        return true;
    case FilterOperator::contains: {
        const Attachment *primary = item.primaryAttachment();
        return localizedContains(contentTypeText(primary ? primary->contentType : ContentType::pdf), value);
    }
    case FilterOperator::withinDays:
    case FilterOperator::hasOption:
        break;
    }
    return false;
}

// The present moved back by `days` calendar days in local time (across a
// daylight-saving change the clock time stays); the present itself when no
// such date can be given. Built from the Julian day rather than with
// QDateTime::addDays, which wraps silently for counts beyond some hundred
// million days and would give a cutoff thousands of years off.
QDateTime withinDaysCutoff(const QDateTime &present, qint64 days)
{
    // A negative count lies ahead: -3 gives a cutoff three days after the present.
    qint64 targetDay = 0;
    if (qSubOverflow(present.date().toJulianDay(), days, &targetDay))
        return present;
    const QDate target = QDate::fromJulianDay(targetDay);
    if (!target.isValid())
        return present;
    const QDateTime cutoff(target, present.time(), Qt::LocalTime);
    if (cutoff.isValid() && cutoff.date() == target)
        return cutoff;
    // A clock time that the target day skips (a daylight-saving gap):
    // addDays moves it the way the calendar does.
    const QDateTime shifted = present.addDays(-days);
    if (shifted.isValid() && shifted.date() == target)
        return shifted;
    return present;
}

} // namespace

// Takes an optional sign and then ASCII digits only: "7", "+7" and "007" give 7 and "-7" gives -7,
// while "", "+", " 7" and "7.5" give nothing.
std::optional<qint64> parseDayCount(const QString &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value.at(i) == QLatin1Char('+') || value.at(i) == QLatin1Char('-'))) {
        negative = value.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == value.size())
        return std::nullopt;
    // Accumulate as a negative number so the most negative value fits too.
    qint64 n = 0;
    for (; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying whether n * 10 - digit would pass the minimum. With n at
        // -922337203685477580 the digit 8 still fits; for 9 the limit is -922337203685477579, as
        // division truncates towards zero, and the text is refused.
        if (n < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        n = n * 10 - digit;
    }
    if (negative)
        return n;
    // Only 9223372036854775808 without a minus sign ends here; as a positive number it is one too
    // large.
    if (n == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -n;
}

bool matchesTextCondition(const QString &text, FilterOperator op, const QString &value)
{
    switch (op) {
    case FilterOperator::eq:
        return caselessEquals(text, value);
    case FilterOperator::neq:
        return !caselessEquals(text, value);
    case FilterOperator::contains:
        return localizedContains(text, value);
    case FilterOperator::withinDays:
    case FilterOperator::hasOption:
        break;
    }
    return false;
}

bool matchesDateCondition(const QDateTime &date, FilterOperator op, const QString &value, const QDateTime &now)
{
    if (op != FilterOperator::withinDays)
        return false;
    const std::optional<qint64> days = parseDayCount(value);
    // The count is negated below; the one value whose negation does not fit
    // never holds.
    if (!days || *days == std::numeric_limits<qint64>::min())
        return false;
    // Local time, because the cutoff is counted in local calendar days.
    const QDateTime present = (now.isValid() ? now : QDateTime::currentDateTime()).toLocalTime();
    // The cutoff itself counts and there is no upper bound: with 7 days at 15:00 on the 10th,
    // 15:00 on the 3rd matches, and so does any later time, even one in the future.
    return date.isValid() && date >= withinDaysCutoff(present, *days);
}

bool matchesPropertyCondition(const LibraryItem &item, const FilterCondition &condition)
{
    if (!condition.propertyId)
        return false;
    const QString &propertyId = *condition.propertyId;
    for (const PropertyValue &value : item.propertyValues) {
        // Ids are compared as text, upper case and without braces, so a condition that spells its
        // id in lower case matches nothing.
        if (value.propertyId.toString(QUuid::WithoutBraces).toUpper() != propertyId)
            continue;
        switch (condition.op) {
        case FilterOperator::eq:
            if (caselessEquals(value.displayText(), condition.value))
                return true;
            // Leaves the switch, not the loop: an item may carry several values of one property,
            // and one that fits is enough.
            break;
        case FilterOperator::contains:
            if (localizedContains(value.displayText(), condition.value))
                return true;
            break;
        case FilterOperator::hasOption:
            // Unlike eq, this looks past the text value: when both are present, displayText()
            // gives the text and not the option's name.
            if (value.option && caselessEquals(value.option->name, condition.value))
                return true;
            break;
        case FilterOperator::neq:
        case FilterOperator::withinDays:
            return false;
        }
    }
    return false;
}

bool matchesCondition(const FilterCondition &condition, const LibraryItem &item, const QDateTime &now)
{
    switch (condition.field) {
    case FilterField::contentType:
        return matchesContentType(item, condition.op, condition.value);
    case FilterField::lastOpenedAt:
        return item.lastOpenedAt && matchesDateCondition(*item.lastOpenedAt, condition.op, condition.value, now);
    case FilterField::createdAt:
        return matchesDateCondition(item.dateAdded, condition.op, condition.value, now);
    case FilterField::title:
        return matchesTextCondition(item.title, condition.op, condition.value);
    case FilterField::author:
        return matchesTextCondition(item.author, condition.op, condition.value);
    case FilterField::source:
        // A missing source is compared as empty text, so neq can hold for an item without one.
        return matchesTextCondition(item.source.value_or(QString()), condition.op, condition.value);
    case FilterField::property:
        return matchesPropertyCondition(item, condition);
    }
    return false;
}

bool matchesRules(const LibraryItem &item, const FilterRuleSet &rules, const QDateTime &now)
{
    // Without conditions every item matches in either mode; the any loop alone would match none.
    if (rules.conditions.isEmpty())
        return true;
    switch (rules.match) {
    case FilterRuleSet::MatchMode::all:
        for (const FilterCondition &condition : rules.conditions) {
            if (!matchesCondition(condition, item, now))
                return false;
        }
        return true;
    case FilterRuleSet::MatchMode::any:
        for (const FilterCondition &condition : rules.conditions) {
            if (matchesCondition(condition, item, now))
                return true;
        }
        return false;
    }
    return false;
}

} // namespace vesk
