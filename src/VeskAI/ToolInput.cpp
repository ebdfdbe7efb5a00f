/*
 * Holds the arguments of a tool call and reads them by name and kind. JSON text goes through
 * fromJsonText to fromJsonObject, which fills the values map; the readers look a key up there and
 * return copies, and jsonObject and jsonString turn the map back into JSON. No reader changes the
 * map, so they can be called in any order.
 */
#include "VeskAI/ToolInput.h"

#include "platform/core/Text.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace vesk::ai {

ToolInput ToolInput::fromJsonText(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Both tests are needed: [1] parses without an error but is not an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return fromJsonObject(doc.object());
}

ToolInput ToolInput::fromJsonObject(const QJsonObject &object)
{
    ToolInput input;
    for (auto it = object.begin(); it != object.end(); ++it)
        input.values.emplace(it.key(), JSONValue::fromJson(it.value()));
    return input;
}

std::optional<QString> ToolInput::string(const QString &key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it->second.scalarString();
}

std::optional<JSONValue> ToolInput::value(const QString &key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> parseDecimalInteger(const QString &text)
{
    // The parameter does not hide the namespace here, because lookup of a name before :: ignores
    // variables.
    return text::parseDecimalInteger(text);
}

std::optional<std::int64_t> ToolInput::intValue(const QString &key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    const JSONValue &v = it->second;
    // Integers are tried first, so a large one such as 9007199254740993 is not rounded through
    // double.
    if (auto i = v.asInt())
        return i;
    if (auto d = v.asDouble()) {
        const double t = std::trunc(*d);
        // The cast below is undefined outside the 64-bit range, so this test must come first.
        // -2^63 is a valid result, but the largest int64 has no exact double and 2^63 is already
        // too large, hence < below and >= above. For example -2.7 becomes -2, and 9.3e18 gives
        // nothing.
        if (!std::isfinite(t) || t < -9223372036854775808.0 || t >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(t);
    }
    if (const QString *s = v.asString())
        return parseDecimalInteger(*s);
    return std::nullopt;
}

std::optional<bool> ToolInput::boolValue(const QString &key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto b = it->second.asBool())
        return b;
    if (const QString *s = it->second.asString()) {
        // The match is case-sensitive: "True" and "1" give nothing, which a caller can tell apart
        // from false.
        if (*s == QLatin1String("true"))
            return true;
        if (*s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<JSONValue::Array> ToolInput::array(const QString &key) const
{
    const auto it = values.find(key);
    if (it == values.end() || !it->second.asArray())
        return std::nullopt;
    return *it->second.asArray();
}

std::optional<JSONValue::Object> ToolInput::object(const QString &key) const
{
    const auto it = values.find(key);
    if (it == values.end() || !it->second.asObject())
        return std::nullopt;
    return *it->second.asObject();
}

QStringList ToolInput::keys() const
{
    QStringList out;
    out.reserve(qsizetype(values.size()));
    for (const auto &[k, v] : values)
        out.append(k);
    return out;
}

QString ToolInput::jsonString() const
{
    const QString text = JSONValue::object(values).jsonString();
    return text.isEmpty() ? QStringLiteral("{}") : text;
}

QJsonObject ToolInput::jsonObject() const
{
    QJsonObject o;
    for (const auto &[k, v] : values)
        o.insert(k, v.toJson());
    return o;
}

size_t qHash(const ToolInput &input, size_t seed)
{
    // values is the only field operator== compares, so hashing it alone keeps hash and equality in
    // step.
    return JSONValue::object(input.values).hash() ^ seed;
}

} // namespace vesk::ai
