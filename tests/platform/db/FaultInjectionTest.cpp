// A failing statement at every step of a write or a migration run leaves the
// database exactly as it was before: nothing half-written remains.
#include "DbTestSupport.h"

#include "platform/db/DatabaseMigrator.h"
#include "platform/db/FaultInjector.h"
#include "platform/db/SchemaHelpers.h"

#include <sqlite3.h>

using namespace vesk::db;
using vesk::db::test::dumpDatabase;
using vesk::db::test::TempDatabaseFile;

namespace {

// The loops below end at the first step number the run never reaches; this bound only keeps them
// finite if that never comes.
constexpr int kMaxSteps = 200; // far above any statement count used here

class FaultInjection : public ::testing::Test
{
protected:
    // The injector is reached through static calls and outlives the fixture, so a fault still
    // armed when an ASSERT leaves a test early would otherwise hit a statement of the next one.
    void TearDown() override { FaultInjector::clear(); }

    // Checks both code and message, so that a genuine SQLite error caught by the same handler
    // fails the test and does not pass for the planned fault.
    static void expectInjected(const DatabaseError &e)
    {
        EXPECT_EQ(e.code(), SQLITE_IOERR);
        EXPECT_EQ(e.userMessage(), QStringLiteral("injected fault"));
    }
};

TEST_F(FaultInjection, FiresOnceOnTheNthStatementOfTheNamedFileOnly)
{
    TempDatabaseFile file(QStringLiteral("target.sqlite"));
    DatabaseQueue target(file.path());
    DatabaseQueue bystander(QStringLiteral(":memory:"));
    FaultInjector::failNthStatement(3, QStringLiteral("target.sqlite"));
    // Five statements on the other connection are more than the three the fault waits for, so it
    // would have fired here if they were counted.
    for (int i = 0; i < 5; ++i)
        bystander.inDatabase([](Database &db) { db.execute(QStringLiteral("SELECT 1")); });
    EXPECT_FALSE(FaultInjector::fired());
    // Statements are counted, not calls: this one execute uses up numbers 1 and 2, which makes
    // SELECT 3 the third.
    target.inDatabase([](Database &db) { db.execute(QStringLiteral("SELECT 1; SELECT 2")); });
    try {
        target.inDatabase([](Database &db) { db.execute(QStringLiteral("SELECT 3")); });
        FAIL() << "the third statement did not fail";
    } catch (const DatabaseError &e) {
        expectInjected(e);
        EXPECT_EQ(e.sql(), QStringLiteral("SELECT 3"));
    }
    EXPECT_TRUE(FaultInjector::fired());
    target.inDatabase([](Database &db) { db.execute(QStringLiteral("SELECT 4")); }); // disarmed
}

TEST_F(FaultInjection, ReadInPlaceFailsBeforeItsFirstRow)
{
    TempDatabaseFile file(QStringLiteral("reads.sqlite"));
    DatabaseQueue q(file.path());
    FaultInjector::failNthStatement(1, QStringLiteral("reads.sqlite"));
    int visited = 0;
    try {
        q.inDatabase([&](Database &db) {
            // The query would give two rows, so a count of 0 shows that the fault comes before the
            // callback sees any of them.
            db.forEachRow(QStringLiteral("SELECT 1 UNION ALL SELECT 2"), {}, [&](const RowReader &) { ++visited; });
        });
        FAIL() << "the read did not fail";
    } catch (const DatabaseError &e) {
        expectInjected(e);
        EXPECT_EQ(e.sql(), QStringLiteral("SELECT 1 UNION ALL SELECT 2"));
    }
    EXPECT_EQ(visited, 0);
}

TEST_F(FaultInjection, WriteFailingAtAnyStatementLeavesTheDatabaseAsBefore)
{
    TempDatabaseFile file(QStringLiteral("faults.sqlite"));
    DatabaseQueue q(file.path(), Configuration{});
    q.write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE accounts (id TEXT PRIMARY KEY, balance INTEGER NOT NULL);"
                                  "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, note TEXT);"
                                  "INSERT INTO accounts VALUES ('a', 100), ('b', 50);"));
    });
    // AUTOINCREMENT makes SQLite keep its counter in the ordinary table sqlite_sequence, so the
    // dump covers that too: an undone insert into audit must not leave a counter row behind.
    const QString before = q.read(dumpDatabase);

    // A transfer spread over every kind of statement the layer runs.
    auto transfer = [](Database &db) {
        db.execute(QStringLiteral("UPDATE accounts SET balance = balance - ? WHERE id = ?"), {30, QStringLiteral("a")});
        db.execute(QStringLiteral("UPDATE accounts SET balance = balance + 30 WHERE id = 'b';"
                                  "INSERT INTO audit (note) VALUES ('transfer');"));
        db.insert(QStringLiteral("accounts"), {{QStringLiteral("id"), QStringLiteral("c")}, {QStringLiteral("balance"), 0}});
        db.save(QStringLiteral("accounts"), {{QStringLiteral("id"), QStringLiteral("d")}, {QStringLiteral("balance"), 7}},
                QStringLiteral("id"));
        // Reads the uncommitted changes of its own transaction: 70 + 80 + 0 + 7 = 157, which goes
        // into audit as the next note.
        const qint64 total = db.fetchScalar(QStringLiteral("SELECT sum(balance) FROM accounts"))->toLongLong();
        db.execute(QStringLiteral("INSERT INTO audit (note) VALUES (?)"), {QString::number(total)});
        db.execute(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {QStringLiteral("c")});
    };

    int n = 1;
    // Each failed pass must roll back fully, as the next one starts from the same rows. The first
    // pass in which no fault fires commits the transfer and ends the loop.
    for (; n < kMaxSteps; ++n) {
        FaultInjector::failNthStatement(n, QStringLiteral("faults.sqlite"));
        try {
            q.write(transfer);
        } catch (const DatabaseError &e) {
            expectInjected(e);
        }
        // The result is read before clear() resets the injector. In the last pass the fault is
        // still armed, and without clear() the closing read on the same file would count towards
        // it.
        const bool fired = FaultInjector::fired();
        FaultInjector::clear();
        if (!fired)
            break;
        // The queue goes on being used, so an error must also end the transaction; one left open
        // would get in the way of the next write's BEGIN.
        EXPECT_FALSE(q.inDatabase([](Database &db) { return db.isInTransaction(); })) << "step " << n;
        ASSERT_EQ(q.read(dumpDatabase), before) << "half-written state after a fault at step " << n;
        // A second connection sees the same (nothing reached the file).
        DatabaseQueue other(file.path());
        ASSERT_EQ(other.read(dumpDatabase), before) << "step " << n;
    }
    EXPECT_GT(n, 9); // every statement, BEGIN and COMMIT included, was failed once
    // Exactly one transfer has been kept: a is 100 - 30 and b is 50 + 30, c was inserted and
    // deleted again. Had a failed pass leaked its first update, a would be 40.
    EXPECT_EQ(q.read([](Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT group_concat(id || '=' || balance, ',') FROM accounts"))->toString();
    }),
              QStringLiteral("a=70,b=80,d=7"));
}

// Three migrations that load a run differently: tables with a foreign key and an index, the
// rebuild of a table another one refers to, and a full-text index with its triggers.
DatabaseMigrator catalogueLikeMigrator()
{
    DatabaseMigrator m;
    m.registerMigration(QStringLiteral("v1-items"), [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE items (id TEXT PRIMARY KEY, title TEXT NOT NULL);"
                                  "CREATE TABLE attachments (id TEXT PRIMARY KEY, "
                                  "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE);"));
        createIndex(db, QStringLiteral("idx_attachments_item_id"), QStringLiteral("attachments"), {QStringLiteral("item_id")});
    });
    m.registerMigration(QStringLiteral("v2-rebuild-items"), [](Database &db) {
        // The rows are copied before the old table goes, and the rename comes last, so that the
        // reference in attachments finds a table called items again. Copied rows get '' as author
        // from the default.
        db.execute(QStringLiteral("CREATE TABLE items_new (id TEXT PRIMARY KEY, title TEXT NOT NULL, author TEXT NOT NULL DEFAULT '');"
                                  "INSERT INTO items_new (id, title) SELECT id, title FROM items;"
                                  "DROP TABLE items;"
                                  "ALTER TABLE items_new RENAME TO items;"));
    });
    m.registerMigration(QStringLiteral("v3-fts"), [](Database &db) {
        createFTS5ExternalContentTable(db, {.table = QStringLiteral("items_fts"),
                                            .contentTable = QStringLiteral("items"),
                                            .columns = {QStringLiteral("title"), QStringLiteral("author")}});
        // Creating the index does not read rows already in items; the rebuild does.
        rebuildFTS5(db, QStringLiteral("items_fts"));
    });
    return m;
}

TEST_F(FaultInjection, MigrationRunFailingAtAnyStatementLeavesOnlyWholeMigrations)
{
    const DatabaseMigrator m = catalogueLikeMigrator();
    const QStringList all = m.registeredIdentifiers();
    Configuration config;
    config.foreignKeysEnabled = true;

    // Reference schema after each prefix of the migrations.
    QStringList prefixSchemas{QString()};
    // The list starts with an empty entry for no migrations at all, so prefixSchemas[k] is the
    // schema after the first k, with k from 0 to 3.
    for (const QString &id : all) {
        DatabaseQueue ref(QStringLiteral(":memory:"), config);
        m.migrate(ref, id);
        prefixSchemas << ref.inDatabase([](Database &db) { return db.schemaSignature(); });
    }

    int n = 1;
    for (; n < kMaxSteps; ++n) {
        // A new file for each pass, as each one ends with a completed run that leaves nothing to
        // migrate.
        TempDatabaseFile file(QStringLiteral("migrate.sqlite"));
        {
            DatabaseQueue q(file.path(), config);
            // This write is over before the fault is armed, so its statements are not part of the
            // count.
            q.write([](Database &db) { (void)db; });
            // The enclosing block closes this queue before the file is opened again, so the checks
            // read what reached the file and not the state of the connection that failed.
            FaultInjector::failNthStatement(n, QStringLiteral("migrate.sqlite"));
            try {
                m.migrate(q);
            } catch (const DatabaseError &e) {
                expectInjected(e);
            }
        }
        const bool fired = FaultInjector::fired();
        FaultInjector::clear();

        DatabaseQueue reopened(file.path(), config);
        const QStringList applied = m.appliedIdentifiers(reopened);
        // What was applied must be an unbroken start of the registered order: v1 and v2 may stand
        // without v3, but v3 not without v2.
        ASSERT_EQ(applied, all.mid(0, applied.size())) << "step " << n;
        // Ties the record of applied migrations to the schema. A fault inside v2, for instance,
        // must leave one identifier and prefixSchemas[1], with no items_new table.
        ASSERT_EQ(reopened.inDatabase([](Database &db) { return db.schemaSignature(); }), prefixSchemas[applied.size()])
            << "a migration was half applied at step " << n;
        EXPECT_EQ(reopened.inDatabase([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA foreign_keys"))->toLongLong(); }),
                  1);
        // The next start completes the run.
        m.migrate(reopened);
        ASSERT_EQ(reopened.inDatabase([](Database &db) { return db.schemaSignature(); }), prefixSchemas.last());
        // The break comes after the checks here, so the pass without a fault is checked as well,
        // with all three migrations applied.
        if (!fired)
            break;
    }
    EXPECT_GT(n, 10);
}

TEST_F(FaultInjection, EraseAndRebuildFailingAtAnyStatementRecoversOnTheNextOpen)
{
    DatabaseMigrator older;
    older.registerMigration(QStringLiteral("v0-old"), [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE old_chunks (t TEXT); INSERT INTO old_chunks VALUES ('x')"));
    });
    DatabaseMigrator current;
    // With this set, a file holding v0-old, which this migrator does not know, is emptied and
    // built anew and not merely added to.
    current.eraseDatabaseOnSchemaChange = true;
    current.registerMigration(QStringLiteral("v1-chunks"), [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE chunks (id INTEGER PRIMARY KEY AUTOINCREMENT, chunk_text TEXT NOT NULL)"));
    });
    DatabaseQueue reference(QStringLiteral(":memory:"));
    current.migrate(reference);
    const QString expected = reference.inDatabase([](Database &db) { return db.schemaSignature(); });

    int n = 1;
    for (; n < kMaxSteps; ++n) {
        TempDatabaseFile file(QStringLiteral("derived.sqlite"));
        {
            DatabaseQueue q(file.path(), vesk::db::test::walConfiguration());
            // The old schema is in place before the fault is armed, so n counts from the start of
            // the erase and rebuild.
            older.migrate(q);
            FaultInjector::failNthStatement(n, QStringLiteral("derived.sqlite"));
            try {
                current.migrate(q);
            } catch (const DatabaseError &e) {
                expectInjected(e);
            }
        }
        const bool fired = FaultInjector::fired();
        FaultInjector::clear();
        DatabaseQueue reopened(file.path(), vesk::db::test::walConfiguration());
        // Nothing is asserted about the state directly after the fault; the rule is that the next
        // migrate reaches the same end from wherever the failed one stopped.
        current.migrate(reopened);
        ASSERT_EQ(reopened.inDatabase([](Database &db) { return db.schemaSignature(); }), expected) << "step " << n;
        // The old identifier must be gone too, not only the old table.
        ASSERT_EQ(current.appliedIdentifiers(reopened), QStringList{QStringLiteral("v1-chunks")}) << "step " << n;
        if (!fired)
            break;
    }
    EXPECT_GT(n, 3);
}

} // namespace
