#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace vesk::db {

// One fetched row: column names and values, materialised so it outlives the
// statement. Values are QVariant: null, qint64, double, QString or QByteArray.
class Row final
{
public:
    Row() = default;
    Row(QStringList columns, std::vector<QVariant> values);

    [[nodiscard]] int count() const { return int(m_values.size()); }
    [[nodiscard]] const QStringList &columns() const { return m_columns; }
    [[nodiscard]] bool hasColumn(const QString &name) const { return m_columns.contains(name); }

    // By index or by column name; a missing column reads as null.
    [[nodiscard]] QVariant value(int index) const;
    [[nodiscard]] QVariant value(const QString &name) const;
    [[nodiscard]] bool isNull(const QString &name) const { return value(name).isNull(); }

    // Typed readers. Null reads as the empty value / empty optional; a value of
    // another storage class is converted the way SQLite would.
    [[nodiscard]] QString text(const QString &name) const;
    [[nodiscard]] std::optional<QString> optText(const QString &name) const;
    [[nodiscard]] qint64 int64(const QString &name) const;
    [[nodiscard]] std::optional<qint64> optInt64(const QString &name) const;
    [[nodiscard]] double real(const QString &name) const;
    [[nodiscard]] std::optional<double> optReal(const QString &name) const;
    [[nodiscard]] bool flag(const QString &name) const { return int64(name) != 0; }
    [[nodiscard]] QByteArray blob(const QString &name) const;

private:
    QStringList m_columns;
    std::vector<QVariant> m_values;
};

} // namespace vesk::db
