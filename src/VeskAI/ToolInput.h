#pragma once

#include "VeskAI/JSONValue.h"

#include <QJsonObject>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace vesk::ai {

// The arguments of a tool call: argument name to value. Every tool reads its
// parameters through the readers below; a missing key or a wrong kind gives
// nothing, never an error.
struct ToolInput
{
    JSONValue::Object values;

    ToolInput() = default;
    explicit ToolInput(JSONValue::Object v) : values(std::move(v)) {}
    ToolInput(std::initializer_list<std::pair<const QString, JSONValue>> init) : values(init) {}

    // From JSON text. Text that does not parse, or whose top level is not an
    // object, gives empty arguments (the tool then finds none).
    [[nodiscard]] static ToolInput fromJsonText(const QByteArray &json);
    [[nodiscard]] static ToolInput fromJsonText(const QString &json) { return fromJsonText(json.toUtf8()); }
    // From a parsed object (the Gemini client's function-call arguments).
    [[nodiscard]] static ToolInput fromJsonObject(const QJsonObject &object);

    // The value's text form (JSONValue::scalarString); nothing for null.
    [[nodiscard]] std::optional<QString> operator[](const QString &key) const { return string(key); }
    [[nodiscard]] std::optional<QString> string(const QString &key) const;
    [[nodiscard]] std::optional<JSONValue> value(const QString &key) const;
    // An int unchanged; a double truncated toward zero (nothing when not
    // finite or out of range); a string of an optional sign and ASCII digits.
    [[nodiscard]] std::optional<std::int64_t> intValue(const QString &key) const;
    // A bool unchanged, or exactly "true"/"false"; nothing otherwise.
    [[nodiscard]] std::optional<bool> boolValue(const QString &key) const;
    [[nodiscard]] std::optional<JSONValue::Array> array(const QString &key) const;
    [[nodiscard]] std::optional<JSONValue::Object> object(const QString &key) const;

    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] bool isEmpty() const { return values.empty(); }
    // Compact JSON object text; "{}" when it cannot be written.
    [[nodiscard]] QString jsonString() const;
    [[nodiscard]] QJsonObject jsonObject() const;

    friend bool operator==(const ToolInput &, const ToolInput &) = default;
};

[[nodiscard]] size_t qHash(const ToolInput &input, size_t seed = 0);

// Parses an optional sign and one or more ASCII digits, within 64 bits.
[[nodiscard]] std::optional<std::int64_t> parseDecimalInteger(const QString &text);

} // namespace vesk::ai
