/*
 * Gives by-name and typed access to values already copied out of a statement. Name-based reads
 * resolve to an index, then to one bounds-checked lookup, and the typed readers pass the result to
 * the conversion helpers.
 */
#include "platform/db/Row.h"

#include "platform/db/ValueConversion.h"

#include <QMetaType>

namespace vesk::db {

Row::Row(QStringList columns, std::vector<QVariant> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
}

QVariant Row::value(int index) const
{
    // A name that isn't found arrives here as -1, so this check is also what turns a missing
    // column into null.
    if (index < 0 || index >= int(m_values.size()))
        return {};
    return m_values[size_t(index)];
}

QVariant Row::value(const QString &name) const
{
    // With duplicate column names, indexOf picks the first.
    return value(int(m_columns.indexOf(name)));
}

QString Row::text(const QString &name) const
{
    return conversion::toText(value(name));
}

std::optional<QString> Row::optText(const QString &name) const
{
    // An absent column and a stored NULL both give nullopt.
    if (isNull(name))
        return std::nullopt;
    return text(name);
}

qint64 Row::int64(const QString &name) const
{
    return conversion::toInt64(value(name));
}

std::optional<qint64> Row::optInt64(const QString &name) const
{
    if (isNull(name))
        return std::nullopt;
    return int64(name);
}

double Row::real(const QString &name) const
{
    return conversion::toReal(value(name));
}

std::optional<double> Row::optReal(const QString &name) const
{
    if (isNull(name))
        return std::nullopt;
    return real(name);
}

QByteArray Row::blob(const QString &name) const
{
    return conversion::toBlob(value(name));
}

} // namespace vesk::db
