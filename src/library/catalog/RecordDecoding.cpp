/*
 * Turns one database column into text, an integer, a real or a bool, or throws. Two parallel sets
 * of overloads do this: one for a fetched Row, which goes through QVariant, and one for a
 * NamedRow, which first looks up the column's index and reads matching storage classes directly.
 * Both end in the same three conversion functions and the same failure function, so a value
 * outside the direct reads converts or fails alike in either set. A change to a conversion rule
 * must keep the direct reads in step.
 */
#include "library/catalog/RecordDecoding.h"

#include "platform/db/DatabaseError.h"

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>

namespace vesk::recordcoding {

namespace {

// Being noreturn, it lets the switches below end a case with this call and no return value.
[[noreturn]] void fail(const QString &table, const QString &column, const char *what)
{
    throw db::DatabaseError(SQLITE_MISMATCH, SQLITE_MISMATCH,
                            QStringLiteral("could not decode %1.%2: %3").arg(table, column, QLatin1String(what)));
}

// The column's value; nothing when it is NULL, or missing from the row of an
// optional field. A non-optional field's column must be there.
std::optional<QVariant> present(const db::Row &row, const QString &table, const QString &column, bool required)
{
    if (!row.hasColumn(column)) {
        if (!required)
            return std::nullopt;
        fail(table, column, "no such column");
    }
    QVariant v = row.value(column);
    // NULL yields nothing even when `required` is set; that flag governs just the missing column,
    // so the required readers test for NULL themselves.
    if (v.isNull())
        return std::nullopt;
    return v;
}

// Numbers are accepted and written out as text, so a stored integer 42 reads as "42".
QString asText(const QVariant &v, const QString &table, const QString &column)
{
    switch (v.metaType().id()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::LongLong:
    case QMetaType::Double: return v.toString();
    case QMetaType::QByteArray: {
        // A blob that is valid UTF-8 reads as text, as SQLite would convert it.
        const QByteArray bytes = v.toByteArray();
        // Decoding replaces invalid bytes with U+FFFD, so encoding again gives different bytes: a
        // lone FF comes back as EF BF BD and the blob is refused.
        const QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() == bytes)
            return text;
        fail(table, column, "blob is not text");
    }
    default: fail(table, column, "not text");
    }
}

qint64 asInt(const QVariant &v, const QString &table, const QString &column)
{
    switch (v.metaType().id()) {
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // 3.0 reads as 3, while 3.5, NaN and infinity fail. The bound lies just under 2^63 (about
        // 9.223e18), because casting a double outside qint64's range is undefined.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9.2e18)
            return qint64(d);
        fail(table, column, "not an integer");
    }
    case QMetaType::QString: {
        bool ok = false;
        // Stricter than the REAL case: the text "12" gives 12, but "12.0" fails although a stored
        // 12.0 is accepted. Empty text fails too.
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
        fail(table, column, "not an integer");
    }
    default: fail(table, column, "not an integer");
    }
}

// An integer is widened to double, so beyond 2^53 it may be rounded. Text must parse as a whole:
// "1e3" gives 1000, "1,5" fails. Blobs are refused.
double asReal(const QVariant &v, const QString &table, const QString &column)
{
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok)
            return d;
        fail(table, column, "not a number");
    }
    default: fail(table, column, "not a number");
    }
}

} // namespace

QString requiredText(const db::Row &row, const QString &table, const QString &column)
{
    const auto v = present(row, table, column, true);
    if (!v)
        fail(table, column, "NULL in a non-optional column");
    return asText(*v, table, column);
}

// A missing column and NULL both give nullopt, so a caller cannot tell them apart; text that
// cannot be decoded still throws.
std::optional<QString> optionalText(const db::Row &row, const QString &table, const QString &column)
{
    const auto v = present(row, table, column, false);
    if (!v)
        return std::nullopt;
    return asText(*v, table, column);
}

qint64 requiredInt(const db::Row &row, const QString &table, const QString &column)
{
    const auto v = present(row, table, column, true);
    if (!v)
        fail(table, column, "NULL in a non-optional column");
    return asInt(*v, table, column);
}

// Optional covers absence only: a present value that is no integer, such as the text "abc", throws
// rather than becoming nullopt.
std::optional<qint64> optionalInt(const db::Row &row, const QString &table, const QString &column)
{
    const auto v = present(row, table, column, false);
    if (!v)
        return std::nullopt;
    return asInt(*v, table, column);
}

double requiredReal(const db::Row &row, const QString &table, const QString &column)
{
    const auto v = present(row, table, column, true);
    if (!v)
        fail(table, column, "NULL in a non-optional column");
    return asReal(*v, table, column);
}

std::optional<double> optionalReal(const db::Row &row, const QString &table, const QString &column)
{
    const auto v = present(row, table, column, false);
    if (!v)
        return std::nullopt;
    return asReal(*v, table, column);
}

// Any nonzero integer is true, so 2 is too, and so is the text "1"; the text "true" fails as not
// an integer.
bool requiredBool(const db::Row &row, const QString &table, const QString &column)
{
    return requiredInt(row, table, column) != 0;
}

// In place: one lookup per column; a value already of the field's storage
// class is read directly, any other goes through the same conversions as a
// Row's value.

namespace {

using Type = db::RowReader::Type;

// The column's index; -1 for an optional field's missing column. A
// non-optional field's column must be there.
int located(const db::NamedRow &row, const QString &table, const QString &column, bool required)
{
    // The optional readers pass -1 on unchecked, so RowReader::type() has to report null for that
    // index.
    const int index = row.indexOf(column);
    if (index < 0 && required)
        fail(table, column, "no such column");
    return index;
}

// Integers, reals and blobs take the slower path through a QVariant, which applies asText's rules,
// including the UTF-8 check.
std::optional<QString> textAt(const db::RowReader &row, int index, const QString &table, const QString &column)
{
    switch (row.type(index)) {
    case Type::null: return std::nullopt;
    case Type::text: return row.text(index);
    default: return asText(row.value(index), table, column);
    }
}

// Reals and texts go through asInt, so a stored 3.0 still reads as 3.
std::optional<qint64> intAt(const db::RowReader &row, int index, const QString &table, const QString &column)
{
    switch (row.type(index)) {
    case Type::null: return std::nullopt;
    case Type::integer: return row.int64(index);
    default: return asInt(row.value(index), table, column);
    }
}

// Integers share the direct read with reals, matching asReal, which accepts both.
std::optional<double> realAt(const db::RowReader &row, int index, const QString &table, const QString &column)
{
    switch (row.type(index)) {
    case Type::null: return std::nullopt;
    case Type::integer:
    case Type::real: return row.real(index);
    default: return asReal(row.value(index), table, column);
    }
}

// Gives NULL the same message as the Row overloads. The optional is taken by value so that its
// content can be moved out, which spares a copy of a text.
template <class T>
T requiredValue(std::optional<T> value, const QString &table, const QString &column)
{
    if (!value)
        fail(table, column, "NULL in a non-optional column");
    return std::move(*value);
}

} // namespace

QString requiredText(const db::NamedRow &row, const QString &table, const QString &column)
{
    // Located before the value is read, so a missing column is reported as such and not as NULL.
    const int index = located(row, table, column, true);
    return requiredValue(textAt(row.reader(), index, table, column), table, column);
}

std::optional<QString> optionalText(const db::NamedRow &row, const QString &table, const QString &column)
{
    return textAt(row.reader(), located(row, table, column, false), table, column);
}

qint64 requiredInt(const db::NamedRow &row, const QString &table, const QString &column)
{
    const int index = located(row, table, column, true);
    return requiredValue(intAt(row.reader(), index, table, column), table, column);
}

std::optional<qint64> optionalInt(const db::NamedRow &row, const QString &table, const QString &column)
{
    return intAt(row.reader(), located(row, table, column, false), table, column);
}

double requiredReal(const db::NamedRow &row, const QString &table, const QString &column)
{
    const int index = located(row, table, column, true);
    return requiredValue(realAt(row.reader(), index, table, column), table, column);
}

std::optional<double> optionalReal(const db::NamedRow &row, const QString &table, const QString &column)
{
    return realAt(row.reader(), located(row, table, column, false), table, column);
}

bool requiredBool(const db::NamedRow &row, const QString &table, const QString &column)
{
    return requiredInt(row, table, column) != 0;
}

} // namespace vesk::recordcoding
