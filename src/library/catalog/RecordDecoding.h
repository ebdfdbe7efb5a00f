#pragma once

// Strict readers of one column for the record types: a non-optional field
// whose column is missing or NULL, or a value that does not convert to the
// field's type, fails the whole row with DatabaseError (SQLITE_MISMATCH),
// naming the table and column (never the value, which may be user data).

#include "platform/db/Row.h"
#include "platform/db/RowReader.h"

#include <QString>

#include <optional>

namespace vesk::recordcoding {

[[nodiscard]] QString requiredText(const db::Row &row, const QString &table, const QString &column);
[[nodiscard]] std::optional<QString> optionalText(const db::Row &row, const QString &table, const QString &column);
[[nodiscard]] qint64 requiredInt(const db::Row &row, const QString &table, const QString &column);
[[nodiscard]] std::optional<qint64> optionalInt(const db::Row &row, const QString &table, const QString &column);
[[nodiscard]] double requiredReal(const db::Row &row, const QString &table, const QString &column);
[[nodiscard]] std::optional<double> optionalReal(const db::Row &row, const QString &table, const QString &column);
[[nodiscard]] bool requiredBool(const db::Row &row, const QString &table, const QString &column);

// The same rules over a statement's row read in place.
[[nodiscard]] QString requiredText(const db::NamedRow &row, const QString &table, const QString &column);
[[nodiscard]] std::optional<QString> optionalText(const db::NamedRow &row, const QString &table, const QString &column);
[[nodiscard]] qint64 requiredInt(const db::NamedRow &row, const QString &table, const QString &column);
[[nodiscard]] std::optional<qint64> optionalInt(const db::NamedRow &row, const QString &table, const QString &column);
[[nodiscard]] double requiredReal(const db::NamedRow &row, const QString &table, const QString &column);
[[nodiscard]] std::optional<double> optionalReal(const db::NamedRow &row, const QString &table, const QString &column);
[[nodiscard]] bool requiredBool(const db::NamedRow &row, const QString &table, const QString &column);

} // namespace vesk::recordcoding
