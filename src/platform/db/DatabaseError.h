#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace vesk::db {

// A failed SQLite call: the result code, the extended code, SQLite's message
// and the statement that failed (without its bound values, which may hold
// user data). userMessage() is SQLite's message.
class DatabaseError final : public VeskError
{
public:
    DatabaseError(int code, int extendedCode, QString message, QString sql = {});

    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] int extendedCode() const { return m_extendedCode; }
    [[nodiscard]] QString sql() const { return m_sql; }
    // "SQLite error <code>: <message>" plus " - while executing `<sql>`" when known.
    [[nodiscard]] QString description() const;

private:
    int m_code;
    int m_extendedCode;
    QString m_sql;
};

} // namespace vesk::db
