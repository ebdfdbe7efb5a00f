/*
 * Stores the details of a failed SQLite call and joins them into one line of text, adding the
 * statement only when one was recorded.
 */
#include "platform/db/DatabaseError.h"

namespace vesk::db {

DatabaseError::DatabaseError(int code, int extendedCode, QString message, QString sql)
    : VeskError(std::move(message))
    , m_code(code)
    , m_extendedCode(extendedCode)
    , m_sql(std::move(sql))
{
}

QString DatabaseError::description() const
{
    QString text = QStringLiteral("SQLite error %1: %2").arg(m_code).arg(userMessage());
    if (!m_sql.isEmpty())
        text += QStringLiteral(" - while executing `%1`").arg(m_sql);
    return text;
}

} // namespace vesk::db
