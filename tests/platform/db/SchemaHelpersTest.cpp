// TableBuilder and index SQL, and FTS5 external-content tables kept in step.
#include "platform/db/DatabaseQueue.h"
#include "platform/db/SchemaHelpers.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace vesk::db;

namespace {

TEST(TableBuilder, BuildsColumnsAndConstraintsInOrder)
{
    TableBuilder t(QStringLiteral("notes"));
    t.column(QStringLiteral("id"), QStringLiteral("TEXT")).primaryKey();
    // This reference is used again after two more columns are added, so the builder must keep its
    // columns where they are as it grows; storage that moves its elements would leave it dangling.
    auto &item = t.column(QStringLiteral("item_id"), QStringLiteral("TEXT"));
    t.column(QStringLiteral("title"), QStringLiteral("TEXT")).notNull().defaults(QStringLiteral("''"));
    t.column(QStringLiteral("seq"), QStringLiteral("INTEGER")).unique();
    item.notNull().references(QStringLiteral("items")); // earlier column still reachable
    t.constraint(QStringLiteral("UNIQUE (item_id, seq)"));
    EXPECT_EQ(t.sql(), QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, "
                                      "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
                                      "title TEXT NOT NULL DEFAULT '', seq INTEGER UNIQUE, UNIQUE (item_id, seq))"));

    TableBuilder chunks(QStringLiteral("chunks"));
    // The argument adds AUTOINCREMENT, which SQLite accepts only on an INTEGER PRIMARY KEY.
    chunks.column(QStringLiteral("id"), QStringLiteral("INTEGER")).primaryKey(true);
    // By default a reference points at id and cascades on delete, as for item_id above; here false
    // leaves the cascade out and the third argument names another column.
    chunks.column(QStringLiteral("owner"), QStringLiteral("TEXT")).references(QStringLiteral("people"), false, QStringLiteral("key"));
    EXPECT_EQ(chunks.sql(), QStringLiteral("CREATE TABLE chunks (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                           "owner TEXT REFERENCES people(key))"));
}

TEST(TableBuilder, CreatedTableEnforcesItsConstraints)
{
    // SQLite enforces foreign keys only on a connection that has them switched on. This queue gets
    // no Configuration, so the last two checks also depend on its default doing that.
    DatabaseQueue q(QStringLiteral(":memory:"));
    q.write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE items (id TEXT PRIMARY KEY)"));
        TableBuilder t(QStringLiteral("notes"));
        t.column(QStringLiteral("id"), QStringLiteral("TEXT")).primaryKey();
        t.column(QStringLiteral("item_id"), QStringLiteral("TEXT")).notNull().references(QStringLiteral("items"));
        t.column(QStringLiteral("title"), QStringLiteral("TEXT")).notNull().defaults(QStringLiteral("''"));
        t.create(db);
        createIndex(db, QStringLiteral("idx_notes_item_id"), QStringLiteral("notes"), {QStringLiteral("item_id")});
        // The parent row goes in first because the reference is checked as the note is inserted.
        // The title is left out so that its default is used.
        db.execute(QStringLiteral("INSERT INTO items VALUES ('I'); INSERT INTO notes (id, item_id) VALUES ('N', 'I')"));
    });
    q.read([](Database &db) {
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT title FROM notes"))->toString(), QString());
        EXPECT_TRUE(db.fetchScalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'idx_notes_item_id'")));
    });
    // No item is called nowhere, so the insert breaks the reference, and N remains the only note.
    EXPECT_THROW(q.write([](Database &db) { db.execute(QStringLiteral("INSERT INTO notes (id, item_id) VALUES ('M', 'nowhere')")); }),
                 DatabaseError);
    q.write([](Database &db) { db.execute(QStringLiteral("DELETE FROM items")); });
    EXPECT_EQ(q.read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM notes"))->toLongLong(); }), 0);
}

TEST(IndexSQL, MatchesTheIndexBuilderForm)
{
    // The two trailing flags add UNIQUE and IF NOT EXISTS, and leaving them out gives neither.
    // Columns keep the order given, which matters because SQLite searches an index from its
    // leftmost column.
    EXPECT_EQ(indexSQL(QStringLiteral("idx_items_cite_key"), QStringLiteral("items"), {QStringLiteral("cite_key")}, true, true),
              QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_items_cite_key ON items(cite_key)"));
    EXPECT_EQ(indexSQL(QStringLiteral("idx_a"), QStringLiteral("annotations"),
                       {QStringLiteral("attachment_id"), QStringLiteral("deleted_at"), QStringLiteral("sort_index")}),
              QStringLiteral("CREATE INDEX idx_a ON annotations(attachment_id, deleted_at, sort_index)"));
}

// Sets up an index over a table that already has a row. Row 1 goes in before the index and its
// triggers exist, so only the rebuild can make it searchable; later rows depend on the triggers
// alone.
class FTS5Helper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        q.write([](Database &db) {
            db.execute(QStringLiteral("CREATE TABLE docs (id INTEGER PRIMARY KEY, title TEXT, author TEXT);"
                                      "INSERT INTO docs VALUES (1, 'Existing paper', 'Lovelace')"));
            createFTS5ExternalContentTable(db, {.table = QStringLiteral("docs_fts"),
                                                .contentTable = QStringLiteral("docs"),
                                                .contentRowid = QStringLiteral("id"),
                                                .columns = {QStringLiteral("title"), QStringLiteral("author")}});
            rebuildFTS5(db, QStringLiteral("docs_fts"));
        });
    }

    // The query is bound as an argument and reaches FTS5 with its own syntax intact, such as
    // network* for a prefix or author: for one column. Sorting by rowid lets callers compare whole
    // lists.
    QList<qint64> match(const QString &query)
    {
        return q.read([&](Database &db) {
            QList<qint64> ids;
            for (const Row &r : db.fetchAll(QStringLiteral("SELECT rowid FROM docs_fts WHERE docs_fts MATCH ? ORDER BY rowid"), {query}))
                ids << r.int64(QStringLiteral("rowid"));
            return ids;
        });
    }

    // FTS5 checks the index against the content table; throws when out of step.
    void expectInStep()
    {
        // The 1 given for rank makes FTS5 compare the index with the content table; without it an
        // external-content index is only checked against itself. The command is written as an
        // INSERT but adds no row.
        EXPECT_NO_THROW(q.write([](Database &db) {
            db.execute(QStringLiteral("INSERT INTO docs_fts(docs_fts, rank) VALUES ('integrity-check', 1)"));
        }));
    }

    DatabaseQueue q{QStringLiteral(":memory:")};
};

TEST_F(FTS5Helper, RebuildIndexesRowsThatExistedBefore)
{
    // Matches although the title has a capital E, as the tokenizer folds case.
    EXPECT_EQ(match(QStringLiteral("existing")), QList<qint64>{1});
    EXPECT_EQ(match(QStringLiteral("author:lovelace")), QList<qint64>{1});
    expectInStep();
}

TEST_F(FTS5Helper, TriggersFollowInsertUpdateAndDelete)
{
    q.write([](Database &db) {
        db.execute(QStringLiteral("INSERT INTO docs VALUES (2, 'Neural networks', 'Hopfield')"));
        db.execute(QStringLiteral("INSERT INTO docs VALUES (3, 'Networks of trust', 'Ostrom')"));
    });
    // The prefix finds networks in both new titles, whatever its position or case; row 1 has no
    // such word.
    EXPECT_EQ(match(QStringLiteral("network*")), (QList<qint64>{2, 3}));
    expectInStep();

    // An external-content index holds no copy of the text, so the old title must be handed to it
    // to take the old words out. Row 2 must stop matching neural as well as start matching graph.
    q.write([](Database &db) { db.execute(QStringLiteral("UPDATE docs SET title = 'Graph theory' WHERE id = 2")); });
    EXPECT_EQ(match(QStringLiteral("neural")), QList<qint64>{});
    EXPECT_EQ(match(QStringLiteral("graph")), QList<qint64>{2});
    expectInStep();

    q.write([](Database &db) { db.execute(QStringLiteral("DELETE FROM docs WHERE id = 3")); });
    // Empty only if both changes were followed: row 2 lost the word through the update, row 3
    // through the delete.
    EXPECT_EQ(match(QStringLiteral("network*")), QList<qint64>{});
    EXPECT_EQ(match(QStringLiteral("ostrom")), QList<qint64>{});
    expectInStep();

    q.read([](Database &db) {
        // The triggers carry the name of the index table, which keeps those of two indexes in one
        // database apart.
        for (const char *trigger : {"docs_fts_ai", "docs_fts_ad", "docs_fts_au"})
            EXPECT_TRUE(db.fetchOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                                    {QLatin1String(trigger)}))
                << trigger;
    });
}

TEST_F(FTS5Helper, NamesThatAreNotPlainIdentifiersAreRefusedBeforeAnythingRuns)
{
    const QString before = q.inDatabase([](Database &db) { return db.schemaSignature(); });
    // True only for SQLITE_MISUSE. A call that goes through gives false, and so does a plain SQL
    // error from SQLite, so a pass means the helper itself turned the names down.
    auto refused = [&](FTS5ExternalContent fts) {
        try {
            q.write([&](Database &db) { createFTS5ExternalContentTable(db, fts); });
        } catch (const DatabaseError &e) {
            return e.code() == SQLITE_MISUSE;
        }
        return false;
    };
    // Each case below copies this one and changes a single field, so a refusal can be traced to
    // that field.
    const FTS5ExternalContent ok{.table = QStringLiteral("x_fts"),
                                 .contentTable = QStringLiteral("docs"),
                                 .contentRowid = QStringLiteral("id"),
                                 .columns = {QStringLiteral("title")}};
    FTS5ExternalContent badTable = ok;
    // Names cannot be bound as arguments and become part of the SQL text, where this one would
    // close the statement and begin another.
    badTable.table = QStringLiteral("x_fts(a); DROP TABLE docs; --");
    FTS5ExternalContent badContent = ok;
    badContent.contentTable = QStringLiteral("docs'");
    FTS5ExternalContent badTokenizer = ok;
    badTokenizer.tokenizer = QStringLiteral("unicode61') ; --");
    FTS5ExternalContent noColumns = ok;
    // An empty column list is refused in the same way as a bad name.
    noColumns.columns.clear();
    EXPECT_TRUE(refused(badTable));
    EXPECT_TRUE(refused(badContent));
    EXPECT_TRUE(refused(badTokenizer));
    EXPECT_TRUE(refused(noColumns));
    // The schema is the same as at the start, so no refused call left a table or trigger behind.
    EXPECT_EQ(q.inDatabase([](Database &db) { return db.schemaSignature(); }), before);
}

} // namespace
