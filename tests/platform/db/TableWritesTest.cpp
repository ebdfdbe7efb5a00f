// Table write counts: which tables a write reached, through every way
// SQLite changes rows, and the data version that tells another
// connection's commits.
#include "DbTestSupport.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <stdexcept>

using namespace vesk::db;
using vesk::db::test::TempDatabaseFile;

namespace {

// Runs one SQL statement per case through a queue that counts table writes, and compares the count
// of every table before and after, so an expected table must grow and the rest must stay equal.
// The fixture builds the same small schema in a new file for each case, so no case sees rows
// changed by another. Two plain tests follow: one keeps the default configuration and expects a
// count of 0, the other opens two queues on one file to tell a connection's own commits from
// foreign ones.
Configuration counting()
{
    Configuration configuration;
    configuration.countTableWrites = true;
    return configuration;
}

struct WriteCase
{
    const char *name;
    const char *sql;
    QStringList changed; // the tables whose count must grow; the others stay
    // When set, the write block throws after the SQL has run. The table still belongs in
    // `changed`, because the count tells what a write reached and not what it committed.
    bool rolledBack = false;
};

class TableWritesTest : public ::testing::TestWithParam<WriteCase>
{
protected:
    void SetUp() override
    {
        queue = std::make_unique<DatabaseQueue>(file.path(), counting());
        // Row 'a' has one child and one link while 'b' has neither, so deleting 'a' reaches three
        // tables and a statement on 'b' reaches parent alone. The cascade case needs foreign keys
        // enforced, which counting() does not set itself.
        queue->write([](Database &db) {
            db.execute(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY);"
                                      "CREATE TABLE child (id TEXT PRIMARY KEY,"
                                      "  parent_id TEXT REFERENCES parent(id) ON DELETE CASCADE);"
                                      "CREATE TABLE link (id TEXT PRIMARY KEY,"
                                      "  parent_id TEXT REFERENCES parent(id) ON DELETE SET NULL);"
                                      "CREATE TABLE plain (x INTEGER);"
                                      "CREATE TABLE keyed (k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;"
                                      "INSERT INTO parent VALUES ('a'), ('b');"
                                      "INSERT INTO child VALUES ('c1', 'a');"
                                      "INSERT INTO link VALUES ('l1', 'a');"
                                      "INSERT INTO plain VALUES (1), (2);"
                                      "INSERT INTO keyed VALUES ('k', 1);"));
        });
    }

    // Takes all the counts inside one read block, so they form one snapshot between two writes.
    QHash<QString, quint64> counts()
    {
        return queue->read([](Database &db) {
            QHash<QString, quint64> out;
            for (const QString &table : tables)
                out.insert(table, db.tableWrites(table));
            return out;
        });
    }

    // The check loops over this list, so a table added to the schema or to a case's `changed` is
    // only checked once it is named here too.
    static inline const QStringList tables{QStringLiteral("parent"), QStringLiteral("child"), QStringLiteral("link"),
                                           QStringLiteral("plain"), QStringLiteral("keyed")};
    TempDatabaseFile file;
    std::unique_ptr<DatabaseQueue> queue;
};

TEST_P(TableWritesTest, CountsExactlyTheTablesTheWriteReached)
{
    const WriteCase &c = GetParam();
    const auto before = counts();
    try {
        queue->write([&](Database &db) {
            db.execute(QString::fromLatin1(c.sql));
            if (c.rolledBack)
                throw std::runtime_error("undone");
        });
    } catch (const std::runtime_error &) {
    }
    const auto after = counts();
    // A reached table only has to grow, by whatever amount, since one statement may touch several
    // rows or replace one. An untouched table must match exactly.
    for (const QString &table : tables) {
        if (c.changed.contains(table))
            EXPECT_GT(after.value(table), before.value(table)) << table.toStdString();
        else
            EXPECT_EQ(after.value(table), before.value(table)) << table.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TableWritesTest,
    ::testing::Values(
        WriteCase{"insert", "INSERT INTO plain VALUES (3)", {QStringLiteral("plain")}},
        WriteCase{"update", "UPDATE parent SET id = id WHERE id = 'b'", {QStringLiteral("parent")}},
        WriteCase{"updateOfNoRow", "UPDATE plain SET x = 0 WHERE x = 99", {}},
        WriteCase{"deleteWithWhere", "DELETE FROM plain WHERE x = 1", {QStringLiteral("plain")}},
        // SQLite empties a whole table without visiting its rows unless
        // something watches them.
        WriteCase{"deleteWithoutWhere", "DELETE FROM plain", {QStringLiteral("plain")}},
        WriteCase{"cascades",
                  "DELETE FROM parent WHERE id = 'a'",
                  {QStringLiteral("parent"), QStringLiteral("child"), QStringLiteral("link")}},
        WriteCase{"replaceOnConflict", "INSERT OR REPLACE INTO parent VALUES ('b')", {QStringLiteral("parent")}},
        WriteCase{"withoutRowid", "UPDATE keyed SET v = 2", {QStringLiteral("keyed")}},
        WriteCase{"rolledBack", "INSERT INTO plain VALUES (4)", {QStringLiteral("plain")}, true},
        WriteCase{"readOnly", "SELECT * FROM parent", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The insert does happen, so the 0 comes from counting being off and not from an idle table.
TEST(TableWrites, OffByDefault)
{
    TempDatabaseFile file;
    DatabaseQueue queue(file.path());
    queue.write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    });
    EXPECT_EQ(queue.read([](Database &db) { return db.tableWrites(QStringLiteral("t")); }), 0u);
}

TEST(TableWrites, DataVersionMovesOnlyForAnotherConnectionsCommit)
{
    TempDatabaseFile file;
    DatabaseQueue mine(file.path(), counting());
    // This second queue on the same file has its own connection and leaves counting off.
    DatabaseQueue other(file.path());
    mine.write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (x INTEGER)")); });
    const auto version = [&] { return mine.read([](Database &db) { return db.dataVersion(); }); };

    // Read after the CREATE TABLE commit, so the baseline already includes the schema.
    const qint64 start = version();
    mine.write([](Database &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (1)")); });
    EXPECT_EQ(version(), start);
    other.write([](Database &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
    // Only inequality is checked: a data version says that something changed, not by how much or
    // in which direction.
    EXPECT_NE(version(), start);
    // The other connection's write is not counted here.
    EXPECT_EQ(mine.read([](Database &db) { return db.tableWrites(QStringLiteral("t")); }), 1u);
    EXPECT_NE(mine.read([](Database &db) { return db.serial(); }),
              other.read([](Database &db) { return db.serial(); }));
}

} // namespace
