/*
 * Reads the quiz settings through a key lookup and replaces unusable values with defaults.
 * fromStored() starts from a default-constructed object and overwrites a field once the stored
 * value has both converted and passed its range test, so one bad entry leaves the other fields
 * alone. The converters above it return nothing for a value they cannot read. current() goes
 * through from(), which wraps the preferences object in a lookup.
 */
#include "quiz/QuizSettings.h"

#include "library/support/Preferences.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace vesk {

namespace {

// A stored number: a number, or a text holding one (the INI file keeps
// everything as text). Anything else counts as absent.
std::optional<double> storedNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Bool is not among the accepted types, so a stored true does not read as the number 1.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        // The C locale makes "0.9" read the same whatever the system's decimal separator is.
        const double d = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (ok)
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A stored integer; a number with a fraction is cut toward zero.
std::optional<qint64> storedInteger(const QVariant &value)
{
    // Integers skip the detour through double, which cannot hold each whole number beyond 2^53
    // exactly.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        // Text is tried as an integer first for the same reason. "20.7" fails here, goes on to
        // storedNumber() and ends up as 20.
        const qint64 i = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return i;
    }
    const std::optional<double> d = storedNumber(value);
    // The bound lies just inside the range of qint64; casting a larger double would be undefined.
    if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9.0e18)
        return std::nullopt;
    return qint64(std::trunc(*d));
}

std::optional<bool> storedBool(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("no"))
            return false;
    }
    // Remaining values count by number: "0" is false, "1" and 2.5 are true, and text that is no
    // number gives nothing.
    if (const std::optional<double> d = storedNumber(value))
        return *d != 0;
    return std::nullopt;
}

} // namespace

QuizSettings QuizSettings::fromStored(const Lookup &lookup)
{
    QuizSettings s;
    // Calling an empty std::function throws, so without a lookup the defaults are returned as they
    // are.
    if (!lookup)
        return s;

    const std::optional<double> retention = storedNumber(lookup(targetRetentionKey));
    // The finite test is needed because text such as "inf" converts successfully.
    if (retention && std::isfinite(*retention) && *retention > 0)
        s.targetRetention = *retention;

    const std::optional<qint64> maxInterval = storedInteger(lookup(maxIntervalKey));
    if (maxInterval && *maxInterval >= 1)
        s.maxInterval = *maxInterval;

    const std::optional<qint64> dailyNew = storedInteger(lookup(dailyNewLimitKey));
    if (dailyNew && *dailyNew >= 1)
        s.dailyNewLimit = *dailyNew;

    const std::optional<qint64> buttons = storedInteger(lookup(ratingButtonCountKey));
    // Whatever is not 4 after the cut toward zero, an absent value included, means two buttons.
    s.ratingButtonCount = buttons && *buttons == 4 ? 4 : 2;

    const std::optional<qint64> threshold = storedInteger(lookup(leechThresholdKey));
    if (threshold && *threshold >= 1)
        s.leechThreshold = *threshold;

    if (const std::optional<bool> autoSuspend = storedBool(lookup(autoSuspendLeechKey)))
        s.autoSuspendLeech = *autoSuspend;
    return s;
}

} // namespace vesk

namespace vesk {

QuizSettings QuizSettings::current()
{
    return from(Preferences::shared());
}

QuizSettings QuizSettings::from(const Preferences &preferences)
{
    return fromStored([&preferences](const QString &key) { return preferences.value(key); });
}

} // namespace vesk
