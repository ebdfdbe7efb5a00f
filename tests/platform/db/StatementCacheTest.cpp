// The connection's prepared statements kept across calls: reset however a
// call ends, never shared by two calls at once, right after the schema
// changes, bounded, and all finalised when cleared.
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>

using namespace vesk::db;

namespace {

// The texts of the statements prepared on the connection, and how many of
// them are stepping (have not been reset).
struct HandleStatements
{
    QStringList texts;
    int stepping = 0;
};

HandleStatements statementsOf(Database &db)
{
    HandleStatements out;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s)) {
        out.texts << QString::fromUtf8(sqlite3_sql(s));
        if (sqlite3_stmt_busy(s))
            ++out.stepping;
    }
    return out;
}

class StatementCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        q.write([](Database &db) {
            db.execute(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT)"));
            for (const char *id : {"A", "B", "C"})
                db.execute(QStringLiteral("INSERT INTO notes (id, title) VALUES (?, ?)"), {QLatin1String(id), QLatin1String(id)});
        });
    }
    DatabaseQueue q{QStringLiteral(":memory:")};
};

const QString kSelectFrom = QStringLiteral("SELECT id FROM notes WHERE id >= ? ORDER BY id");

struct FaultCase
{
    const char *name;
    std::function<void(Database &)> failing; // throws, leaving kSelectFrom cached
};

class StatementCacheFault : public StatementCache, public ::testing::WithParamInterface<FaultCase>
{
};

// After any failing call the statement is back in the cache reset: the
// same text reads from the first row with its new arguments, and nothing
// steps, so the table it read can be dropped at once.
TEST_P(StatementCacheFault, LeavesTheStatementResetForItsNextUse)
{
    q.write([](Database &db) {
        EXPECT_ANY_THROW(GetParam().failing(db));
        EXPECT_EQ(statementsOf(db).stepping, 0);
        const auto rows = db.fetchAll(kSelectFrom, {QStringLiteral("B")});
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows.front().text(QStringLiteral("id")), QStringLiteral("B"));
        EXPECT_NO_THROW(db.execute(QStringLiteral("DROP TABLE notes")));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StatementCacheFault,
    ::testing::Values(
        FaultCase{"VisitThrowsMidIteration",
                  [](Database &db) {
                      db.forEachRow(kSelectFrom, {QStringLiteral("A")}, [](const RowReader &r) {
                          if (r.text(0) == QLatin1String("B"))
                              throw std::runtime_error("stop");
                      });
                  }},
        FaultCase{"FetchOneStopsAfterItsRow",
                  [](Database &db) {
                      EXPECT_TRUE(db.fetchOne(kSelectFrom, {QStringLiteral("A")}).has_value());
                      throw std::runtime_error("checked");
                  }},
        FaultCase{"TooFewArguments", [](Database &db) { (void)db.fetchAll(kSelectFrom, {}); }},
        FaultCase{"ConstraintFailsAfterACachedRead",
                  [](Database &db) {
                      (void)db.fetchAll(kSelectFrom, {QStringLiteral("A")});
                      db.execute(QStringLiteral("INSERT INTO notes (id, title) VALUES (?, ?)"), {QStringLiteral("A"), QStringLiteral("dup")});
                  }}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// The same text run inside a visit, with other arguments, gets its own
// statement: the outer one keeps its bindings and its place.
TEST_F(StatementCache, SameTextNestedKeepsTheOuterBindingsAndPlace)
{
    q.read([](Database &db) {
        QStringList outer, inner;
        db.forEachRow(kSelectFrom, {QStringLiteral("A")}, [&](const RowReader &r) {
            outer << r.text(0);
            db.forEachRow(kSelectFrom, {QStringLiteral("C")}, [&](const RowReader &again) { inner << again.text(0); });
            inner << QString::number(db.fetchAll(kSelectFrom, {QStringLiteral("B")}).size());
        });
        EXPECT_EQ(outer, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        EXPECT_EQ(inner.join(QLatin1Char(',')), QStringLiteral("C,2,C,2,C,2"));
        EXPECT_EQ(statementsOf(db).texts.count(kSelectFrom), 1) << "the nested ones are finalised";
    });
}

// A cached statement follows the schema: a column added shows, a dropped
// table is an error, and the table made again is read.
TEST_F(StatementCache, FollowsSchemaChangesBetweenUses)
{
    const QString all = QStringLiteral("SELECT * FROM notes WHERE id = ?");
    q.write([&](Database &db) {
        EXPECT_EQ(db.fetchOne(all, {QStringLiteral("A")})->count(), 2);
        db.forEachRow(all, {QStringLiteral("A")}, [](const RowReader &r) { EXPECT_EQ(r.count(), 2); });
        db.execute(QStringLiteral("ALTER TABLE notes ADD COLUMN pages INTEGER DEFAULT 7"));
        const auto widened = db.fetchOne(all, {QStringLiteral("A")});
        ASSERT_EQ(widened->count(), 3);
        EXPECT_EQ(widened->value(QStringLiteral("pages")).toLongLong(), 7);
        QStringList visited;
        db.forEachRow(all, {QStringLiteral("A")}, [&](const RowReader &r) {
            visited << r.columnName(2) + QLatin1Char('=') + r.text(r.indexOf(u"pages"));
        });
        EXPECT_EQ(visited, QStringList{QStringLiteral("pages=7")});

        db.execute(QStringLiteral("DROP TABLE notes"));
        try {
            (void)db.fetchOne(all, {QStringLiteral("A")});
            ADD_FAILURE() << "read a dropped table";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("no such table"))) << e.description().toStdString();
        }
        db.execute(QStringLiteral("CREATE TABLE notes (id TEXT, kind TEXT)"));
        db.execute(QStringLiteral("INSERT INTO notes VALUES ('A', 'fresh')"));
        const auto again = db.fetchOne(all, {QStringLiteral("A")});
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->text(QStringLiteral("kind")), QStringLiteral("fresh"));
    });
}

// A text of several statements is prepared a statement at a time, each
// after the one before ran, and not kept; a second statement after one
// that is kept is never silently dropped.
TEST_F(StatementCache, RunsScriptsInOrderAndRefusesASecondStatement)
{
    q.write([](Database &db) {
        const QString script = QStringLiteral("CREATE TABLE later (x); INSERT INTO later VALUES (1); /* end */");
        db.execute(script);
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT count(*) FROM later"))->toLongLong(), 1);
        const QStringList texts = statementsOf(db).texts;
        for (const QString &text : texts)
            EXPECT_FALSE(text.contains(QStringLiteral("later VALUES"))) << text.toStdString();

        EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO later VALUES (?); garbage"), {2}), DatabaseError);
        EXPECT_THROW((void)db.fetchAll(QStringLiteral("SELECT 1; SELECT 2")), DatabaseError);
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT count(*) FROM later; -- rows"))->toLongLong(), 1);
    });
}

// Past the bound the least recently used statement goes, finalised; a
// statement in steady use stays; clearing (also while one is stepping)
// leaves none on the connection.
TEST_F(StatementCache, StaysBoundedAndClearsToNone)
{
    const QString hot = QStringLiteral("SELECT title FROM notes WHERE id = ?");
    q.read([&](Database &db) {
        for (int i = 0; i < 3 * Database::kMaxCachedStatements; ++i) {
            (void)db.fetchScalar(QStringLiteral("SELECT %1").arg(i));
            (void)db.fetchScalar(hot, {QStringLiteral("A")});
        }
        const QStringList texts = statementsOf(db).texts;
        EXPECT_LE(texts.size(), Database::kMaxCachedStatements);
        EXPECT_TRUE(texts.contains(hot));
        EXPECT_FALSE(texts.contains(QStringLiteral("SELECT 0")));

        QStringList seen;
        db.forEachRow(kSelectFrom, {QStringLiteral("A")}, [&](const RowReader &r) {
            seen << r.text(0);
            db.clearStatementCache();
        });
        EXPECT_EQ(seen.size(), 3);
        db.clearStatementCache();
        EXPECT_EQ(statementsOf(db).texts, QStringList{});
    });
}

} // namespace
