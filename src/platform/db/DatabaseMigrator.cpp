/*
 * Brings a database up to date by running registered migrations and recording each one in the same
 * transaction. migrate() resolves its target first, then works inside a single inDatabase() call:
 * it reads the recorded identifiers, refuses or erases a database that does not match, and passes
 * each pending migration to applyOne(). Since applyOne() opens and commits its own transaction,
 * migrations finished before a failure stay applied and a later run continues after them.
 */
#include "platform/db/DatabaseMigrator.h"

#include <QSet>

#include <sqlite3.h>

#include <stdexcept>

namespace vesk::db {

namespace {

const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS vesk_migrations (identifier TEXT NOT NULL PRIMARY KEY)");

QStringList recordedIdentifiers(Database &db)
{
    QStringList ids;
    if (!db.tableExists(DatabaseMigrator::kTableName))
        return ids;
    // Rowid order is the order of application, which can differ from registration order.
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT identifier FROM vesk_migrations ORDER BY rowid")))
        ids << row.text(QStringLiteral("identifier"));
    return ids;
}

bool foreignKeysOn(Database &db)
{
    const auto v = db.fetchScalar(QStringLiteral("PRAGMA foreign_keys"));
    return v && v->toLongLong() != 0;
}

// The result code is ignored so that a failed rollback cannot replace the exception being handled.
// A failed COMMIT may have ended the transaction already, hence the check.
void rollbackQuietly(Database &db)
{
    if (db.isInTransaction())
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Puts the connection's foreign-key setting back however the migration ends.
class RestoreForeignKeys
{
public:
    RestoreForeignKeys(Database &db, bool on) : m_db(db), m_on(on) {}
    ~RestoreForeignKeys()
    {
        if (m_on)
            sqlite3_exec(m_db.handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    RestoreForeignKeys(const RestoreForeignKeys &) = delete;
    RestoreForeignKeys &operator=(const RestoreForeignKeys &) = delete;

private:
    Database &m_db;
    bool m_on;
};

void applyOne(Database &db, const QString &identifier, const DatabaseMigrator::Migration &migration, bool deferFK)
{
    // The pragma is a no-op inside a transaction, so it goes first.
    const bool restoreFK = deferFK && foreignKeysOn(db);
    if (restoreFK)
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    RestoreForeignKeys restore(db, restoreFK);

    // Takes the write lock before the migration runs. It stands outside the try because a failed
    // BEGIN leaves nothing to roll back.
    db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        db.execute(kCreateTable);
        migration(db);
        db.execute(QStringLiteral("INSERT INTO vesk_migrations (identifier) VALUES (?)"), {identifier});
        if (deferFK) {
            // The check covers the whole database, so rows already in violation before this
            // migration fail it too. One violation is enough to stop.
            if (auto violation = db.fetchOne(QStringLiteral("PRAGMA foreign_key_check"))) {
                throw DatabaseError(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY,
                                    QStringLiteral("migration %1 left a foreign key violation in table %2 "
                                                   "(row %3, referencing %4)")
                                        .arg(identifier, violation->text(QStringLiteral("table")),
                                             violation->text(QStringLiteral("rowid")),
                                             violation->text(QStringLiteral("parent"))));
            }
        }
        db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        rollbackQuietly(db);
        throw;
    }
}

// Empties the file in place: no schema, no rows, same connection.
void eraseDatabase(Database &db)
{
    db.clearStatementCache();
    sqlite3 *h = db.handle();
    int rc = sqlite3_db_config(h, SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr);
    if (rc == SQLITE_OK) {
        try {
            db.execute(QStringLiteral("VACUUM"));
        } catch (...) {
            // The reset flag stays set on the connection until cleared, so the failure path clears
            // it as well.
            sqlite3_db_config(h, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
            throw;
        }
        rc = sqlite3_db_config(h, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
    }
    // The low byte of an extended code is its primary code: 517 & 0xff gives 5.
    if (rc != SQLITE_OK)
        throw DatabaseError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errmsg(h)),
                            QStringLiteral("SQLITE_DBCONFIG_RESET_DATABASE"));
}

} // namespace

void DatabaseMigrator::registerMigration(const QString &identifier, Migration migration)
{
    for (const Entry &e : m_migrations) {
        if (e.identifier == identifier)
            throw std::logic_error("migration registered twice: " + identifier.toStdString());
    }
    m_migrations.push_back({identifier, std::move(migration)});
}

void DatabaseMigrator::migrate(DatabaseQueue &queue) const
{
    // Calling back() on an empty vector is undefined, so this returns before the database is
    // touched.
    if (m_migrations.empty())
        return;
    migrate(queue, m_migrations.back().identifier);
}

void DatabaseMigrator::migrate(DatabaseQueue &queue, const QString &upTo) const
{
    qsizetype last = -1;
    for (size_t i = 0; i < m_migrations.size(); ++i) {
        if (m_migrations[i].identifier == upTo)
            last = qsizetype(i);
    }
    // Thrown before the queue is locked. For the second of three migrations last is 1, and the
    // final loop covers indexes 0 and 1.
    if (last < 0)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("no migration named %1").arg(upTo));

    const QStringList registered = registeredIdentifiers();

    queue.inDatabase([&](Database &db) {
        QStringList recorded = recordedIdentifiers(db);
        QStringList unknown;
        for (const QString &id : recorded) {
            if (!registered.contains(id))
                unknown << id;
        }

        if (!eraseDatabaseOnSchemaChange && !unknown.isEmpty()) {
            throw DatabaseError(SQLITE_ERROR, SQLITE_ERROR,
                                QStringLiteral("database was written by a newer version: unknown migration %1")
                                    .arg(unknown.join(QStringLiteral(", "))));
        }

        if (eraseDatabaseOnSchemaChange) {
            bool erase = !unknown.isEmpty();
            if (!erase) {
                // What the recorded migrations give on an empty database.
                Configuration referenceConfig;
                referenceConfig.foreignKeysEnabled = queue.configuration().foreignKeysEnabled;
                DatabaseQueue reference(QStringLiteral(":memory:"), referenceConfig);
                reference.inDatabase([&](Database &ref) {
                    // Only recorded migrations are replayed: with a, b and c registered and a and
                    // b recorded, the reference gets a and b, so a pending c does not count as a
                    // schema change.
                    for (const Entry &e : m_migrations) {
                        if (recorded.contains(e.identifier))
                            applyOne(ref, e.identifier, e.migration, deferForeignKeyChecks);
                    }
                    erase = ref.schemaSignature() != db.schemaSignature();
                });
            }
            if (erase) {
                eraseDatabase(db);
                if (queue.configuration().prepareDatabase)
                    queue.configuration().prepareDatabase(db);
                // The erased file records nothing, so the loop below starts again from the first
                // migration and still stops at upTo.
                recorded.clear();
            }
        }

        for (qsizetype i = 0; i <= last; ++i) {
            const Entry &e = m_migrations[size_t(i)];
            // Membership decides, not position: with a and c recorded, a newly registered b
            // between them runs now, after c.
            if (!recorded.contains(e.identifier))
                applyOne(db, e.identifier, e.migration, deferForeignKeyChecks);
        }
    });
}

QStringList DatabaseMigrator::registeredIdentifiers() const
{
    QStringList ids;
    for (const Entry &e : m_migrations)
        ids << e.identifier;
    return ids;
}

QStringList DatabaseMigrator::appliedIdentifiers(DatabaseQueue &queue) const
{
    return queue.inDatabase([](Database &db) { return recordedIdentifiers(db); });
}

bool DatabaseMigrator::hasCompletedMigrations(DatabaseQueue &queue) const
{
    const QStringList applied = appliedIdentifiers(queue);
    // Recorded identifiers that are not registered are ignored, and with nothing registered the
    // result is true.
    for (const Entry &e : m_migrations) {
        if (!applied.contains(e.identifier))
            return false;
    }
    return true;
}

} // namespace vesk::db
