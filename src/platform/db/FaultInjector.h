#pragma once

#include <QString>

namespace vesk::db {

// Test hook: makes the Nth SQL statement from now (counting from 1, every
// statement a connection runs, transaction control included; the ROLLBACK
// that cleans up after a failure is not counted and cannot fail) fail with
// SQLITE_IOERR and the message "injected fault". Optionally limited to
// connections whose file path ends with `pathSuffix`. Process-wide and
// thread-safe; costs one atomic load per statement when unarmed.
class FaultInjector final
{
public:
    static void failNthStatement(int n, const QString &pathSuffix = {});
    static void clear();
    // Whether an armed fault has fired since it was armed.
    [[nodiscard]] static bool fired();

    // Called by Database before each statement; true when this one must fail.
    [[nodiscard]] static bool shouldFail(const QString &databasePath);
};

} // namespace vesk::db
