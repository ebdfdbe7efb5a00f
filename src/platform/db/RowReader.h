#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace vesk::db {

// The current row of a statement being stepped (Database::forEachRow), read
// in place by column index: nothing is copied but the values asked for, and
// no column name is looked up per row. Find each column's index once per
// statement with indexOf(). Only valid during the callback it is passed to.
//
// Reads as Row does: value() gives null, qint64, double, QString or
// QByteArray; the typed readers give the empty value for null and convert
// another storage class the way SQLite would. An index outside the result
// (such as indexOf()'s -1) reads as null.
class RowReader final
{
public:
    enum class Type { null, integer, real, text, blob };

    explicit RowReader(sqlite3_stmt *statement);

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] QString columnName(int index) const;
    // The index of the result column called `name`, or -1. A linear search.
    [[nodiscard]] int indexOf(QStringView name) const;

    [[nodiscard]] Type type(int index) const;
    [[nodiscard]] bool isNull(int index) const { return type(index) == Type::null; }
    [[nodiscard]] QVariant value(int index) const;

    [[nodiscard]] QString text(int index) const;
    [[nodiscard]] std::optional<QString> optText(int index) const;
    [[nodiscard]] qint64 int64(int index) const;
    [[nodiscard]] std::optional<qint64> optInt64(int index) const;
    [[nodiscard]] double real(int index) const;
    [[nodiscard]] std::optional<double> optReal(int index) const;
    [[nodiscard]] bool flag(int index) const { return int64(index) != 0; }
    [[nodiscard]] QByteArray blob(int index) const;

private:
    sqlite3_stmt *m_statement;
    int m_count;
};

// Column indexes by name for the rows of one statement, so code written
// against column names reads a RowReader without a name search per row:
// each name is found once, and a row that asks for the same names in the
// same order as the row before confirms each with one comparison (asking
// out of order, or again for the last name, still finds it). Belongs to one
// statement's result; never reuse it for another.
class ColumnLookup final
{
public:
    [[nodiscard]] int indexOf(const RowReader &row, const QString &name);
    void startRow() { m_next = 0; }

private:
    struct Place
    {
        QString name;
        int index;
    };
    std::vector<Place> m_places;
    std::size_t m_next = 0;
};

// One row of a RowReader read by column name, with Row's name-based
// readers: a name the result lacks reads as null.
class NamedRow final
{
public:
    // Starts a row of `lookup`'s statement.
    NamedRow(const RowReader &row, ColumnLookup &lookup)
        : m_row(row)
        , m_lookup(lookup)
    {
        m_lookup.startRow();
    }

    [[nodiscard]] const RowReader &reader() const { return m_row; }
    // The column's index in the result, or -1.
    [[nodiscard]] int indexOf(const QString &name) const { return m_lookup.indexOf(m_row, name); }
    [[nodiscard]] bool hasColumn(const QString &name) const { return indexOf(name) >= 0; }

    [[nodiscard]] QVariant value(const QString &name) const { return m_row.value(indexOf(name)); }
    [[nodiscard]] bool isNull(const QString &name) const { return m_row.isNull(indexOf(name)); }
    [[nodiscard]] QString text(const QString &name) const { return m_row.text(indexOf(name)); }
    [[nodiscard]] std::optional<QString> optText(const QString &name) const { return m_row.optText(indexOf(name)); }
    [[nodiscard]] qint64 int64(const QString &name) const { return m_row.int64(indexOf(name)); }
    [[nodiscard]] std::optional<qint64> optInt64(const QString &name) const { return m_row.optInt64(indexOf(name)); }
    [[nodiscard]] double real(const QString &name) const { return m_row.real(indexOf(name)); }
    [[nodiscard]] std::optional<double> optReal(const QString &name) const { return m_row.optReal(indexOf(name)); }
    [[nodiscard]] bool flag(const QString &name) const { return m_row.flag(indexOf(name)); }
    [[nodiscard]] QByteArray blob(const QString &name) const { return m_row.blob(indexOf(name)); }

private:
    const RowReader &m_row;
    ColumnLookup &m_lookup;
};

} // namespace vesk::db
