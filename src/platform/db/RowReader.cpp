/*
 * Reads the current row straight from a SQLite statement and remembers where named columns sit.
 * The typed readers go through type(), which bounds-checks the index and picks the accessor; a
 * value of another storage class goes through value() and the conversion helpers. ColumnLookup
 * keeps a cursor over names in the order they are asked for, so later rows can skip the name
 * search.
 */
#include "platform/db/RowReader.h"

#include "platform/db/ValueConversion.h"

#include <sqlite3.h>

namespace vesk::db {

RowReader::RowReader(sqlite3_stmt *statement)
    : m_statement(statement)
    , m_count(sqlite3_column_count(statement))
{
}

QString RowReader::columnName(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return QString::fromUtf8(sqlite3_column_name(m_statement, index));
}

int RowReader::indexOf(QStringView name) const
{
    for (int c = 0; c < m_count; ++c) {
        if (QString::fromUtf8(sqlite3_column_name(m_statement, c)) == name)
            return c;
    }
    return -1;
}

RowReader::Type RowReader::type(int index) const
{
    // Readers rely on this check to keep a bad index, such as -1, away from SQLite's column
    // functions.
    if (index < 0 || index >= m_count)
        return Type::null;
    // SQLite leaves the reported type undefined once an accessor has converted the value. The
    // readers call only the accessor matching this type, so a column can be read repeatedly.
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return Type::integer;
    case SQLITE_FLOAT:
        return Type::real;
    case SQLITE_TEXT:
        return Type::text;
    case SQLITE_BLOB:
        return Type::blob;
    default:
        return Type::null;
    }
}

// As Database::run reads each value into a Row.
QVariant RowReader::value(int index) const
{
    switch (type(index)) {
    case Type::integer:
        return QVariant(qint64(sqlite3_column_int64(m_statement, index)));
    case Type::real:
        return QVariant(sqlite3_column_double(m_statement, index));
    case Type::text: {
        // The text is fetched before its byte count, so the count describes the UTF-8 form.
        // Passing the length keeps embedded NUL characters.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, index)));
    }
    case Type::blob: {
        // SQLite returns a null pointer for a zero-length blob, hence the size test below.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, index));
        const int size = sqlite3_column_bytes(m_statement, index);
        // An empty blob stays a (non-null) blob.
        return QVariant(size > 0 ? QByteArray(data, size) : QByteArray(""));
    }
    case Type::null:
        break;
    }
    return {};
}

QString RowReader::text(int index) const
{
    if (type(index) == Type::text) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, index));
    }
    return conversion::toText(value(index));
}

std::optional<QString> RowReader::optText(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return text(index);
}

qint64 RowReader::int64(int index) const
{
    if (type(index) == Type::integer)
        return sqlite3_column_int64(m_statement, index);
    return conversion::toInt64(value(index));
}

std::optional<qint64> RowReader::optInt64(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return int64(index);
}

double RowReader::real(int index) const
{
    switch (type(index)) {
    case Type::integer:
        return double(sqlite3_column_int64(m_statement, index));
    case Type::real:
        return sqlite3_column_double(m_statement, index);
    default:
        return conversion::toReal(value(index));
    }
}

std::optional<double> RowReader::optReal(int index) const
{
    if (isNull(index))
        return std::nullopt;
    return real(index);
}

QByteArray RowReader::blob(int index) const
{
    return conversion::toBlob(value(index));
}

int ColumnLookup::indexOf(const RowReader &row, const QString &name)
{
    // Expected case: the name at the cursor matches, and the cursor moves on.
    if (m_next < m_places.size() && m_places[m_next].name == name)
        return m_places[m_next++].index;
    // A repeat of the last name, as in isNull() followed by text(), leaves the cursor alone.
    if (m_next > 0 && m_places[m_next - 1].name == name)
        return m_places[m_next - 1].index;
    for (std::size_t k = 0; k < m_places.size(); ++k) {
        if (m_places[k].name == name) {
            // The cursor resumes after the match, so names that follow it in the usual order hit
            // the first test again.
            m_next = k + 1;
            return m_places[k].index;
        }
    }
    // A result of -1 is stored too, so a missing column is searched for only once.
    const int index = row.indexOf(name);
    // Inserting at the cursor keeps request order. With a, c stored and a row asking a, b, c, b
    // goes in at 1, the cursor becomes 2, and c matches at once.
    m_places.insert(m_places.begin() + std::ptrdiff_t(m_next), Place{name, index});
    ++m_next;
    return index;
}

} // namespace vesk::db
