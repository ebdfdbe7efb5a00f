#pragma once

// Named migrations, applied once each in registration order.
//
// Applied identifiers are recorded in the table "vesk_migrations"
// (identifier TEXT PRIMARY KEY). Each migration runs in one transaction
// together with the recording of its identifier; a failure rolls both back
// and stops the run (later migrations do not run).
//
// Foreign keys: with deferForeignKeyChecks, enforcement is switched off around
// each migration's transaction and `PRAGMA foreign_key_check` runs before the
// commit; any violation fails that migration. The connection's own setting is
// restored afterwards.
//
// Unknown identifiers (recorded by a newer version): with
// eraseDatabaseOnSchemaChange the database is erased and rebuilt from scratch;
// otherwise migrate() throws DatabaseError and changes nothing (never erases or
// downgrades). With eraseDatabaseOnSchemaChange the schema is also compared
// with the schema the applied migrations produce on an empty in-memory
// database, and erased and rebuilt when they differ. Erasing resets the file
// in place (the connection's prepareDatabase runs again afterwards); a file
// that cannot be opened at all is the caller's to remove
// (DatabaseQueue::removeDatabaseFiles).

#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vesk::db {

class DatabaseMigrator final
{
public:
    using Migration = std::function<void(Database &)>;

    static inline const QString kTableName = QStringLiteral("vesk_migrations");

    // Registering an identifier twice is a programming error (throws std::logic_error).
    void registerMigration(const QString &identifier, Migration migration);

    bool deferForeignKeyChecks = true;
    bool eraseDatabaseOnSchemaChange = false;

    // Blocking; throws DatabaseError. Applies every registered migration not
    // yet recorded, or those up to and including `upTo` (which must be
    // registered). Takes the queue's lock for the whole run.
    void migrate(DatabaseQueue &queue) const;
    void migrate(DatabaseQueue &queue, const QString &upTo) const;

    [[nodiscard]] QStringList registeredIdentifiers() const;
    [[nodiscard]] QStringList appliedIdentifiers(DatabaseQueue &queue) const;
    [[nodiscard]] bool hasCompletedMigrations(DatabaseQueue &queue) const;

private:
    struct Entry
    {
        QString identifier;
        Migration migration;
    };
    std::vector<Entry> m_migrations;
};

} // namespace vesk::db
