// Named migrations: order, once-only, partial runs, failures, deferred
// foreign-key checks, refusal of unknown identifiers and erase-and-rebuild.
#include "DbTestSupport.h"

#include "platform/db/DatabaseMigrator.h"
#include "platform/db/SchemaHelpers.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

using namespace vesk::db;
using vesk::db::test::countRows;
using vesk::db::test::TempDatabaseFile;

namespace {

// Registers small migrations on DatabaseMigrator values, runs them through a DatabaseQueue,
// usually on a temporary file, then reads back the applied identifiers, tables and rows. The base
// fixture owns that file and a run log which its logging migrations append to. One derived fixture
// adds a parent/child schema for foreign-key checks, the other a schema that is erased and
// rebuilt. To stand in for a restart, a test ends the scope of one queue and opens another on the
// same path, so what the second sees is what reached the file.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

Configuration catalogueConfiguration()
{
    Configuration c;
    c.foreignKeysEnabled = true;
    return c;
}

// GoogleTest builds a new fixture object for each test, so neither the file nor the run log
// carries over between tests.
class DatabaseMigratorTest : public ::testing::Test
{
protected:
    // Three migrations that log their runs, so order and repetition show.
    DatabaseMigrator loggingMigrator()
    {
        DatabaseMigrator m;
        for (const char *id : {"v1-a", "v2-b", "v3-c"}) {
            const QString name = QLatin1String(id);
            // The name is captured by value because the loop variable is gone when the migration
            // runs. The captured this means the migrator must not outlive the fixture.
            m.registerMigration(name, [this, name](Database &db) {
                runs << name;
                // The quotes are needed because of the hyphen in names such as v1-a, which SQLite
                // would otherwise parse as a minus. Without IF NOT EXISTS, a second run of the
                // same migration fails as well as being logged twice.
                db.execute(QStringLiteral("CREATE TABLE \"%1\" (x)").arg(name));
            });
        }
        return m;
    }

    TempDatabaseFile file;
    QStringList runs;
};

TEST_F(DatabaseMigratorTest, AppliesInRegistrationOrderOnceAcrossReopen)
{
    const DatabaseMigrator m = loggingMigrator();
    {
        DatabaseQueue q(file.path(), catalogueConfiguration());
        EXPECT_FALSE(m.hasCompletedMigrations(q));
        // A file that was never migrated has to give an empty list here, not an error.
        EXPECT_TRUE(m.appliedIdentifiers(q).isEmpty());
        m.migrate(q);
        EXPECT_EQ(runs, m.registeredIdentifiers());
        EXPECT_EQ(m.appliedIdentifiers(q), m.registeredIdentifiers());
        EXPECT_TRUE(m.hasCompletedMigrations(q));
        m.migrate(q);
    }
    // The first queue is destroyed by now, so the knowledge that three migrations are applied can
    // come only from the file.
    DatabaseQueue reopened(file.path(), catalogueConfiguration());
    m.migrate(reopened);
    EXPECT_EQ(runs, m.registeredIdentifiers()); // nothing ran twice
}

TEST_F(DatabaseMigratorTest, MigrateUpToStopsThereAndLaterResumes)
{
    const DatabaseMigrator m = loggingMigrator();
    DatabaseQueue q(file.path());
    // The target is inclusive: v1-a and v2-b run, v3-c stays pending.
    m.migrate(q, QStringLiteral("v2-b"));
    EXPECT_EQ(m.appliedIdentifiers(q), (QStringList{QStringLiteral("v1-a"), QStringLiteral("v2-b")}));
    EXPECT_FALSE(m.hasCompletedMigrations(q));
    m.migrate(q);
    EXPECT_EQ(runs, m.registeredIdentifiers());
    // An unregistered target throws even though nothing is left to apply, so a mistyped name is
    // not taken for a finished run.
    EXPECT_THROW(m.migrate(q, QStringLiteral("v9-missing")), DatabaseError);
}

// v1 succeeds, v2 fails on its last statement and v3 must not start. The expectations hold only if
// each migration commits separately, since v1 stays recorded.
TEST_F(DatabaseMigratorTest, FailingMigrationRollsBackAndStopsTheRun)
{
    bool failSecond = true;
    DatabaseMigrator m;
    m.registerMigration(QStringLiteral("v1"), [](Database &db) { db.execute(QStringLiteral("CREATE TABLE one (x)")); });
    // failSecond is captured by reference, so the test can later let the same migrator succeed
    // without registering anything again.
    m.registerMigration(QStringLiteral("v2"), [&](Database &db) {
        // Leaves both a new table and a new row in v1's table before failing, so the rollback is
        // checked for schema and for data.
        db.execute(QStringLiteral("CREATE TABLE two (x); INSERT INTO one VALUES (1)"));
        if (failSecond)
            db.execute(QStringLiteral("INSERT INTO missing VALUES (1)"));
    });
    m.registerMigration(QStringLiteral("v3"), [&](Database &db) {
        runs << QStringLiteral("v3");
        db.execute(QStringLiteral("CREATE TABLE three (x)"));
    });

    DatabaseQueue q(file.path(), catalogueConfiguration());
    EXPECT_THROW(m.migrate(q), DatabaseError);
    EXPECT_EQ(m.appliedIdentifiers(q), QStringList{QStringLiteral("v1")});
    q.read([](Database &db) {
        EXPECT_FALSE(db.tableExists(QStringLiteral("two")));
        EXPECT_FALSE(db.tableExists(QStringLiteral("three")));
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT count(*) FROM one"))->toLongLong(), 0);
    });
    EXPECT_TRUE(runs.isEmpty());
    // Enforcement is a setting of the connection, which a rollback does not restore, so the
    // failure path has to turn it back on itself.
    EXPECT_EQ(q.inDatabase([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA foreign_keys"))->toLongLong(); }), 1);

    // The next start tries again from the first unrecorded migration.
    failSecond = false;
    // v1 is skipped as recorded; running it again would fail on CREATE TABLE one. v2 and v3 run,
    // and v3 logs its first and only run.
    m.migrate(q);
    EXPECT_TRUE(m.hasCompletedMigrations(q));
    EXPECT_EQ(runs, QStringList{QStringLiteral("v3")});
}

// The refusal comes at registration, as a std::logic_error and not a DatabaseError, before any
// database is involved.
TEST_F(DatabaseMigratorTest, RegisteringAnIdentifierTwiceIsRefused)
{
    DatabaseMigrator m;
    m.registerMigration(QStringLiteral("v1"), [](Database &) {});
    EXPECT_THROW(m.registerMigration(QStringLiteral("v1"), [](Database &) {}), std::logic_error);
}

// Parent/child schema where v2 rebuilds the parent table the usual way
// (new table, copy, drop, rename). With enforcement on, the DROP would
// cascade into the children; deferred checks keep them.
class DeferredForeignKeys : public DatabaseMigratorTest
{
protected:
    void SetUp() override
    {
        base.registerMigration(QStringLiteral("v1"), [](Database &db) {
            db.execute(QStringLiteral(
                "CREATE TABLE parent (id TEXT PRIMARY KEY, name TEXT);"
                "CREATE TABLE child (id TEXT PRIMARY KEY, parent_id TEXT NOT NULL REFERENCES parent(id) ON DELETE CASCADE);"
                "INSERT INTO parent VALUES ('P', 'p');"
                "INSERT INTO child VALUES ('C1', 'P'), ('C2', 'P');"));
        });
    }

    // With enforcement on, SQLite's DROP TABLE first deletes the table's rows, and that delete is
    // what cascades. The final rename gives child's reference a parent table again, with row P
    // under its old key.
    static void rebuildParent(Database &db)
    {
        db.execute(QStringLiteral("CREATE TABLE parent_new (id TEXT PRIMARY KEY, name TEXT, extra TEXT);"
                                  "INSERT INTO parent_new (id, name) SELECT id, name FROM parent;"
                                  "DROP TABLE parent;"
                                  "ALTER TABLE parent_new RENAME TO parent;"));
    }

    // Holds only v1; a test copies it and registers its own v2 on the copy.
    DatabaseMigrator base;
};

TEST_F(DeferredForeignKeys, TemporaryViolationThatIsRepairedPasses)
{
    DatabaseMigrator m = base;
    m.registerMigration(QStringLiteral("v2"), rebuildParent);
    DatabaseQueue q(file.path(), catalogueConfiguration());
    m.migrate(q);
    EXPECT_EQ(countRows(q, QStringLiteral("child")), 2);
    // The columns id, name and extra make three, which proves that v2 really ran and the two
    // children did not survive merely because nothing happened.
    EXPECT_EQ(q.read([](Database &db) { return db.columnNames(QStringLiteral("parent")); }).size(), 3);

    // Enforcement is back on afterwards.
    EXPECT_THROW(q.write([](Database &db) { db.execute(QStringLiteral("INSERT INTO child VALUES ('C3', 'nobody')")); }),
                 DatabaseError);
    // Deleting P takes C1 and C2 with it, so the reference in child is bound to the renamed table.
    q.write([](Database &db) { db.execute(QStringLiteral("DELETE FROM parent")); });
    EXPECT_EQ(countRows(q, QStringLiteral("child")), 0); // cascade still works
}

TEST_F(DeferredForeignKeys, WithoutDeferralTheRebuildCascadesIntoChildren)
{
    // Shows what the deferral protects against.
    DatabaseMigrator m = base;
    m.deferForeignKeyChecks = false;
    m.registerMigration(QStringLiteral("v2"), rebuildParent);
    DatabaseQueue q(file.path(), catalogueConfiguration());
    m.migrate(q);
    // The migration reports no error: the two children are just gone, which only a count reveals.
    EXPECT_EQ(countRows(q, QStringLiteral("child")), 0);
}

TEST_F(DeferredForeignKeys, ViolationLeftAtTheEndFailsTheMigration)
{
    DatabaseMigrator m = base;
    m.registerMigration(QStringLiteral("v2"), [](Database &db) {
        // The orphan insert itself goes through while checks are deferred; the error comes from
        // the check at the end. The marker table shows whether that late failure still undoes the
        // whole migration.
        db.execute(QStringLiteral("CREATE TABLE marker (x); INSERT INTO child VALUES ('orphan', 'nobody')"));
    });
    DatabaseQueue q(file.path(), catalogueConfiguration());
    try {
        m.migrate(q);
        FAIL() << "a foreign key violation was committed";
    } catch (const DatabaseError &e) {
        // The primary code is the low byte of the extended one: SQLITE_CONSTRAINT_FOREIGNKEY is
        // 787, or 3 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        EXPECT_TRUE(e.userMessage().contains(QStringLiteral("child"))) << e.userMessage().toStdString();
    }
    EXPECT_EQ(m.appliedIdentifiers(q), QStringList{QStringLiteral("v1")});
    // Two, not three: the orphan is rolled back and v1's children remain.
    EXPECT_EQ(countRows(q, QStringLiteral("child")), 2);
    EXPECT_FALSE(q.read([](Database &db) { return db.tableExists(QStringLiteral("marker")); }));
    EXPECT_EQ(q.inDatabase([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA foreign_keys"))->toLongLong(); }), 1);
}

TEST_F(DatabaseMigratorTest, UnknownIdentifierIsRefusedAndTheFileLeftUnchanged)
{
    {
        DatabaseQueue q(file.path());
        loggingMigrator().migrate(q);
        q.write([](Database &db) { db.execute(QStringLiteral("INSERT INTO \"v3-c\" VALUES ('keep')")); });
    }
    // Taken after the writing queue is destroyed, so the hash covers a file that its connection
    // has finished with.
    const QByteArray before = fileHash(file.path());

    // Knows v1-a and v2-b but not v3-c. The bodies can be empty because both identifiers are
    // already recorded and so do not run.
    DatabaseMigrator older;
    older.registerMigration(QStringLiteral("v1-a"), [](Database &) {});
    older.registerMigration(QStringLiteral("v2-b"), [](Database &) {});
    DatabaseQueue q(file.path());
    try {
        older.migrate(q);
        FAIL() << "an older migrator accepted a newer database";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.userMessage(),
                  QStringLiteral("database was written by a newer version: unknown migration v3-c"));
    }
    EXPECT_EQ(countRows(q, QStringLiteral("\"v3-c\"")), 1);
    // Compared while the refused queue is still open. The refusal must therefore come before the
    // migrator writes anything, its own bookkeeping included.
    EXPECT_EQ(fileHash(file.path()), before);
}

// A derived database: WAL, foreign keys off, erased when its schema is foreign.
class EraseOnSchemaChange : public DatabaseMigratorTest
{
protected:
    static DatabaseMigrator chunksMigrator()
    {
        DatabaseMigrator m;
        // Turns the refusal of an unknown identifier into an erase followed by a full rerun, and
        // does the same for a schema that differs from what the migrations produce. This suits
        // only data that can be derived again.
        m.eraseDatabaseOnSchemaChange = true;
        m.registerMigration(QStringLiteral("v1-chunks"), [](Database &db) {
            db.execute(QStringLiteral("CREATE TABLE chunks (id INTEGER PRIMARY KEY AUTOINCREMENT, item_id TEXT NOT NULL, "
                                      "chunk_text TEXT NOT NULL);"
                                      "CREATE INDEX idx_chunks_item_id ON chunks(item_id)"));
            // An external-content FTS5 table keeps the index but not the text, which it reads from
            // chunks by rowid; hence contentRowid must name the integer key id.
            createFTS5ExternalContentTable(db, {.table = QStringLiteral("chunks_fts"),
                                                .contentTable = QStringLiteral("chunks"),
                                                .contentRowid = QStringLiteral("id"),
                                                .columns = {QStringLiteral("chunk_text")}});
            rebuildFTS5(db, QStringLiteral("chunks_fts"));
        });
        return m;
    }

    // Opens the file without migrating it, so a test decides when the migrator first sees its
    // contents.
    std::unique_ptr<DatabaseQueue> open()
    {
        return std::make_unique<DatabaseQueue>(file.path(), vesk::db::test::walConfiguration());
    }

    static void addChunk(DatabaseQueue &q)
    {
        q.write([](Database &db) {
            db.execute(QStringLiteral("INSERT INTO chunks (item_id, chunk_text) VALUES ('I', 'neural networks')"));
        });
    }

    static QString journalMode(DatabaseQueue &q)
    {
        return q.inDatabase([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA journal_mode"))->toString(); });
    }
};

TEST_F(EraseOnSchemaChange, MatchingSchemaKeepsTheRows)
{
    {
        auto q = open();
        chunksMigrator().migrate(*q);
        addChunk(*q);
    }
    auto q = open();
    chunksMigrator().migrate(*q);
    // The counterpart of the erase tests: one surviving row shows that the flag alone does not
    // cause an erase.
    EXPECT_EQ(countRows(*q, QStringLiteral("chunks")), 1);
}

TEST_F(EraseOnSchemaChange, UnknownIdentifierErasesAndRebuilds)
{
    {
        auto q = open();
        DatabaseMigrator newer = chunksMigrator();
        newer.registerMigration(QStringLiteral("v2-embeddings"), [](Database &db) {
            db.execute(QStringLiteral("CREATE TABLE embeddings (v BLOB)"));
        });
        newer.migrate(*q);
        addChunk(*q);
    }
    auto q = open();
    const DatabaseMigrator m = chunksMigrator();
    m.migrate(*q);
    EXPECT_EQ(m.appliedIdentifiers(*q), QStringList{QStringLiteral("v1-chunks")});
    EXPECT_EQ(countRows(*q, QStringLiteral("chunks")), 0);
    EXPECT_FALSE(q->read([](Database &db) { return db.tableExists(QStringLiteral("embeddings")); }));
    // WAL mode is recorded in the database file, so an erase has to keep it or set it again.
    EXPECT_EQ(journalMode(*q), QStringLiteral("wal"));
    // The rebuilt index works.
    addChunk(*q);
    // The prefix query neur* matches "neural" in the one chunk added after the rebuild. A count of
    // 0 would mean that new rows do not reach the index.
    EXPECT_EQ(countRows(*q, QStringLiteral("chunks_fts WHERE chunks_fts MATCH 'neur*'")), 1);
}

TEST_F(EraseOnSchemaChange, SchemaDriftErasesAndRebuilds)
{
    {
        auto q = open();
        chunksMigrator().migrate(*q);
        addChunk(*q);
        // Changes the table outside any migration. The recorded identifiers still match, so only a
        // comparison of the schema itself can notice.
        q->write([](Database &db) { db.execute(QStringLiteral("ALTER TABLE chunks ADD COLUMN stray TEXT")); });
    }
    auto q = open();
    chunksMigrator().migrate(*q);
    EXPECT_EQ(countRows(*q, QStringLiteral("chunks")), 0);
    EXPECT_FALSE(q->read([](Database &db) { return db.columnNames(QStringLiteral("chunks")); }).contains(QStringLiteral("stray")));

    // The same file compared with a fresh one now has the reference schema.
    DatabaseQueue fresh(QStringLiteral(":memory:"));
    chunksMigrator().migrate(fresh);
    EXPECT_EQ(q->inDatabase([](Database &db) { return db.schemaSignature(); }),
              fresh.inDatabase([](Database &db) { return db.schemaSignature(); }));
}

TEST_F(EraseOnSchemaChange, FileOfAnotherProgramIsErased)
{
    {
        DatabaseQueue other(file.path());
        // This file has a table but no recorded migrations, so there is no unknown identifier to
        // trip over; the leftover table alone has to trigger the erase.
        other.write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE foreign_data (x); INSERT INTO foreign_data VALUES (1)")); });
    }
    auto q = open();
    chunksMigrator().migrate(*q);
    EXPECT_FALSE(q->read([](Database &db) { return db.tableExists(QStringLiteral("foreign_data")); }));
    EXPECT_TRUE(q->read([](Database &db) { return db.tableExists(QStringLiteral("chunks")); }));
}

} // namespace
