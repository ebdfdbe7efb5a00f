/*
 * Holds one JSON value as a variant and converts it to and from Qt's JSON types and JSON text. The
 * factories pick the alternative, kind() drives the conversions, and the typed accessors give
 * nothing when the kind differs. Numbers read through fromJson() become Int whenever they are
 * whole and fit 64 bits, which matters because equality and hash() both treat Int and Double as
 * different.
 */
#include "VeskAI/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <functional>

namespace vesk::ai {

namespace {

// 2^63 as a double: the first value past the signed 64-bit range.
constexpr double kTwo63 = 9223372036854775808.0;

// Tells whether a double converts to int64 without loss: 3.0 does, 3.5, NaN and infinity do not.
// The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does; casting a value
// outside the range would be undefined.
bool integralInRange(double d)
{
    return std::isfinite(d) && std::trunc(d) == d && d >= -kTwo63 && d < kTwo63;
}

// Searches nested arrays and objects too, since JSON has no notation for NaN or infinity and one
// such number anywhere makes the whole value unwritable.
bool allFinite(const JSONValue &v)
{
    switch (v.kind()) {
    case JSONValue::Kind::Double:
        return std::isfinite(*v.asDouble());
    case JSONValue::Kind::Array:
        for (const auto &e : *v.asArray())
            if (!allFinite(e))
                return false;
        return true;
    case JSONValue::Kind::Object:
        for (const auto &[k, e] : *v.asObject())
            if (!allFinite(e))
                return false;
        return true;
    default:
        return true;
    }
}

// Depends on the order of calls: mixing a then b generally differs from b then a. Array hashing
// relies on this; object hashing has to work around it.
void mix(std::size_t &seed, std::size_t h)
{
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

JSONValue JSONValue::string(QString value)
{
    JSONValue v;
    v.m_v = std::move(value);
    return v;
}

JSONValue JSONValue::integer(std::int64_t value)
{
    JSONValue v;
    v.m_v = value;
    return v;
}

// Keeps the value a Double even when it is whole, so number(2.0) is not equal to integer(2).
JSONValue JSONValue::number(double value)
{
    JSONValue v;
    v.m_v = value;
    return v;
}

JSONValue JSONValue::boolean(bool value)
{
    JSONValue v;
    v.m_v = value;
    return v;
}

JSONValue JSONValue::array(Array value)
{
    JSONValue v;
    v.m_v = std::move(value);
    return v;
}

JSONValue JSONValue::object(Object value)
{
    JSONValue v;
    v.m_v = std::move(value);
    return v;
}

JSONValue JSONValue::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return string(value.toString());
    case QJsonValue::Bool:
        return boolean(value.toBool());
    case QJsonValue::Double: {
        // Qt keeps integers that fit in 64 bits as integers internally;
        // toVariant() tells the two apart.
        const QVariant var = value.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return integer(var.toLongLong());
        const double d = value.toDouble();
        // Catches whole numbers that Qt holds as doubles: 5.0 becomes Int 5, while 1e300 is out of
        // range and stays Double.
        if (integralInRange(d))
            return integer(static_cast<std::int64_t>(d));
        return number(d);
    }
    case QJsonValue::Array: {
        Array out;
        const QJsonArray a = value.toArray();
        out.reserve(a.size());
        for (const auto &e : a)
            out.push_back(fromJson(e));
        return array(std::move(out));
    }
    case QJsonValue::Object: {
        Object out;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.emplace(it.key(), fromJson(it.value()));
        return object(std::move(out));
    }
    // A missing member reads as Undefined and ends up the same as an explicit null.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

std::optional<JSONValue> JSONValue::fromJsonText(const QByteArray &text)
{
    // Wrap so scalars at the top level parse too.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    // The size check rejects what the wrapping would otherwise let through: empty text becomes
    // "[]" with no element, and "1,2" becomes an array of two.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return fromJson(doc.array().at(0));
}

// Does not convert: a Double holding 3.0 gives nothing here, just as an Int gives nothing from
// asDouble().
std::optional<std::int64_t> JSONValue::asInt() const
{
    if (const auto *p = std::get_if<std::int64_t>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<double> JSONValue::asDouble() const
{
    if (const auto *p = std::get_if<double>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<bool> JSONValue::asBool() const
{
    if (const auto *p = std::get_if<bool>(&m_v))
        return *p;
    return std::nullopt;
}

QJsonValue JSONValue::toJson() const
{
    switch (kind()) {
    case Kind::String:
        return *asString();
    case Kind::Int:
        // Passed on as a 64-bit integer, not a double, so values above 2^53 stay exact.
        return QJsonValue(static_cast<qint64>(*asInt()));
    case Kind::Double:
        return *asDouble();
    case Kind::Bool:
        return *asBool();
    case Kind::Array: {
        QJsonArray a;
        for (const auto &e : *asArray())
            a.append(e.toJson());
        return a;
    }
    case Kind::Object: {
        QJsonObject o;
        for (const auto &[k, e] : *asObject())
            o.insert(k, e.toJson());
        return o;
    }
    case Kind::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// Text form for display or plain string use: a string comes back without quotes, arrays and
// objects as compact JSON, and null as nothing.
std::optional<QString> JSONValue::scalarString() const
{
    switch (kind()) {
    case Kind::String:
        return *asString();
    case Kind::Int:
        return QString::number(*asInt());
    case Kind::Double: {
        const double d = *asDouble();
        // Whole doubles print as plain digits, so 1e15 gives "1000000000000000" and not an
        // exponent form.
        if (integralInRange(d))
            return QString::number(static_cast<std::int64_t>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case Kind::Bool:
        return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Array:
    case Kind::Object:
        return jsonString();
    case Kind::Null:
        break;
    }
    return std::nullopt;
}

QString JSONValue::jsonString() const
{
    // An empty result means null or a non-finite number somewhere inside; an empty JSON string
    // gives two quote characters instead.
    if (isNull() || !allFinite(*this))
        return {};
    // A QJsonDocument takes only an array or object at the top, so the value is wrapped: the
    // number 7 is written as "[7]" and cut back to "7".
    QJsonArray wrapper;
    wrapper.append(toJson());
    QByteArray bytes = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    // Strip the wrapper's brackets.
    return QString::fromUtf8(bytes.mid(1, bytes.size() - 2));
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    // Different kinds are never equal. Doubles follow the usual rules: 0.0 equals -0.0, and NaN
    // does not equal itself.
    return a.m_v == b.m_v;
}

// Must agree with operator==: values that compare equal have to hash alike. The kind's index goes
// in first, so Int 1 and true start from different seeds.
std::size_t JSONValue::hash() const
{
    std::size_t seed = 0;
    mix(seed, m_v.index());
    switch (kind()) {
    case Kind::String:
        mix(seed, ::qHash(*asString()));
        break;
    case Kind::Int:
        mix(seed, std::hash<std::int64_t>{}(*asInt()));
        break;
    case Kind::Double: {
        double d = *asDouble();
        if (d == 0.0)
            d = 0.0; // -0.0 hashes like 0.0
        mix(seed, std::hash<double>{}(d));
        break;
    }
    case Kind::Bool:
        mix(seed, *asBool() ? 1 : 0);
        break;
    case Kind::Array:
        for (const auto &e : *asArray())
            mix(seed, e.hash());
        break;
    case Kind::Object: {
        // Order-independent: members are combined by sum.
        std::size_t members = 0;
        for (const auto &[k, e] : *asObject()) {
            // Key and value are mixed together before the sum, so swapping the values of two keys
            // still changes the hash.
            std::size_t h = ::qHash(k);
            mix(h, e.hash());
            members += h;
        }
        mix(seed, members);
        break;
    }
    case Kind::Null:
        break;
    }
    return seed;
}

size_t qHash(const JSONValue &value, size_t seed)
{
    return value.hash() ^ seed;
}

} // namespace vesk::ai
