#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vesk::ai {

// One JSON value with its kind kept: an integer never turns into a double,
// and a boolean never into a number, on the way in or out. Tool arguments
// hold their values in this form.
class JSONValue final
{
public:
    // Case order matters: it is mixed into the hash.
    enum class Kind { String, Int, Double, Bool, Array, Object, Null };
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;

    JSONValue() = default; // null
    static JSONValue string(QString value);
    static JSONValue integer(std::int64_t value);
    static JSONValue number(double value);
    static JSONValue boolean(bool value);
    static JSONValue array(Array value);
    static JSONValue object(Object value);
    static JSONValue null() { return {}; }

    // From a parsed JSON value (QJsonDocument's output or values built in
    // code). A number is an integer when it was stored as one, or when it is
    // a finite double with no fraction that fits in 64 bits; booleans stay
    // booleans. Never fails: undefined becomes null.
    static JSONValue fromJson(const QJsonValue &value);

    // Decodes JSON text (any top-level value). Empty optional when the text
    // is not JSON.
    [[nodiscard]] static std::optional<JSONValue> fromJsonText(const QByteArray &text);

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_v.index()); }
    [[nodiscard]] bool isNull() const { return kind() == Kind::Null; }

    // Each gives the payload when the value is of that kind, else nothing.
    [[nodiscard]] const QString *asString() const { return std::get_if<QString>(&m_v); }
    [[nodiscard]] std::optional<std::int64_t> asInt() const;
    [[nodiscard]] std::optional<double> asDouble() const;
    [[nodiscard]] std::optional<bool> asBool() const;
    [[nodiscard]] const Array *asArray() const { return std::get_if<Array>(&m_v); }
    [[nodiscard]] const Object *asObject() const { return std::get_if<Object>(&m_v); }

    // Back to a QJsonValue for request bodies: integers as qint64, doubles as
    // doubles, null as QJsonValue::Null.
    [[nodiscard]] QJsonValue toJson() const;

    // The text form tools read: strings unchanged, numbers and booleans as
    // text (an integral double without fraction), arrays and objects as JSON
    // text, null as nothing.
    [[nodiscard]] std::optional<QString> scalarString() const;

    // Compact JSON text; empty for null, or when the value cannot be written
    // (a double that is not finite, anywhere inside).
    [[nodiscard]] QString jsonString() const;

    // Same kind and equal payload; an int 1 never equals a double 1.0.
    friend bool operator==(const JSONValue &a, const JSONValue &b);

    [[nodiscard]] std::size_t hash() const;

private:
    struct NullTag { friend bool operator==(NullTag, NullTag) { return true; } };
    std::variant<QString, std::int64_t, double, bool, Array, Object, NullTag> m_v{NullTag{}};
};

[[nodiscard]] size_t qHash(const JSONValue &value, size_t seed = 0);

} // namespace vesk::ai

template <>
struct std::hash<vesk::ai::JSONValue>
{
    std::size_t operator()(const vesk::ai::JSONValue &v) const noexcept { return v.hash(); }
};
