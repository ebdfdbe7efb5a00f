// Another program's commit taken up through the library-change notice: the
// store finds what changed by a read on a snapshot connection (the
// catalogue's own connection never reads the whole list again), puts in
// place only what differs so the list equals a full read, and notices that
// come close together move the revision once.
#include "StoreTestSupport.h"
#include "support/QtWaits.h"

#include "library/model/PropertyDefinition.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <functional>

using namespace vesk;
using namespace vesk::test;

namespace {

// Whether the catalogue's own connection ran a statement, while installed.
class StatementWatch
{
public:
    // SQLite keeps the address of this object as the callback's context, so the watch must stay
    // where it was built until its destructor runs.
    StatementWatch(CatalogDatabase &catalog, QString sql) : m_catalog(catalog), m_sql(std::move(sql))
    {
        // A connection has one trace callback, so this replaces any set before. Statements run on
        // other connections are not seen.
        m_catalog.dbQueue().inDatabase(
            [this](db::Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &StatementWatch::trace, this); });
    }
    // Without this the connection would go on calling trace() with a pointer to a dead object.
    ~StatementWatch()
    {
        m_catalog.dbQueue().inDatabase([](db::Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    }
    // Stays true after the first match; nothing resets it.
    [[nodiscard]] bool ran() const { return m_ran; }

private:
    // The signature is the one sqlite3_trace_v2 asks for. For a statement event the third argument
    // is the prepared statement.
    static int trace(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<StatementWatch *>(context);
        // sqlite3_sql gives the text as prepared, without bound values, and the whole text must be
        // equal. The same SELECT with a WHERE added would not count.
        if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))) == self->m_sql)
            self->m_ran = true;
        return 0;
    }
    // Held by reference, so the catalogue must outlive the watch.
    CatalogDatabase &m_catalog;
    QString m_sql;
    // Atomic because the callback runs on whichever thread is using the connection, while the test
    // reads the flag from its own.
    std::atomic_bool m_ran = false;
};

struct OutsideCase
{
    // Becomes the end of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char *name;
    // What the other program commits, given the items' ids and the tag's.
    std::function<void(db::Database &, const QStringList &items, const QString &tag)> commit;
};

class OutsideChange : public StoreFixture, public ::testing::WithParamInterface<OutsideCase>
{
};

// Brings the list into memory, commits a change from a second connection, sends three notices and
// then compares the store's list with a full read made on that second connection.
TEST_P(OutsideChange, OnlyWhatChangedIsReadAgainAndTheListEqualsAFullRead)
{
    // Kept in the order added, so ids.at(7) is "Paper 7"; the cases below pick their items by
    // these positions.
    QStringList ids;
    for (int i = 0; i < 30; ++i)
        ids << addItem(NewItem{.title = QStringLiteral("Paper %1").arg(i)}).id;
    // The option exists before the list is read, so the tag case adds only the link between item
    // and tag.
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("ml"), 0);
    {
        // The spy is in place before the caches are dropped, so the notice waited for cannot slip
        // by unseen.
        QSignalSpy told(&store(), &LibraryStore::listsChanged);
        store().invalidateCaches();
        ASSERT_EQ(store().items().size(), 30);
        QTRY_VERIFY_WITH_TIMEOUT(told.count() >= 1, 10000); // the first read's notice is behind us
    }

    // Installed only after the first read above, so that whatever that read ran on this connection
    // does not count.
    StatementWatch fullItemRead(*catalog, QStringLiteral("SELECT * FROM attachments"));
    QList<LibraryItem> expected;
    {
        // Another connection, as the vesk tool's process is (the full read
        // to compare with is its own, too).
        db::DatabaseQueue tool(CatalogDatabase::databasePath());
        // The commit comes before the full read, so the expected list contains the change. Both
        // run on the tool's connection, which the watch does not trace.
        tool.write([&](db::Database &db) { GetParam().commit(db, ids, tag); });
        expected = tool.read([](db::Database &db) { return LibraryStore::fetchAllItems(db); });
    }
    // Both spies start after the first read and before the notices, so their counts belong to this
    // change.
    QSignalSpy revisions(&store(), &LibraryStore::changed);
    QSignalSpy lists(&store(), &LibraryStore::listsChanged);
    // Three notices in a row, as a tool run posts one each.
    for (int i = 0; i < 3; ++i)
        store().takeUpOutsideChange();
    QTRY_VERIFY_WITH_TIMEOUT(lists.count() >= 1, 10000);
    // The changed signal carries the field that moved, so only those for the revision are counted:
    // three notices, one move.
    const qsizetype moved = std::count_if(revisions.begin(), revisions.end(), [](const QList<QVariant> &args) {
        return args.at(0).value<LibraryStore::Field>() == LibraryStore::Field::revision;
    });
    EXPECT_EQ(moved, 1);
    // QList compares element by element, so the order must match as well as the content.
    EXPECT_EQ(store().items(), expected);
    const QList<LibraryItem> items = store().items();
    // Names the index where attachments differ. The smaller size bounds the loop because a failed
    // EXPECT above does not stop the test, and at() must stay in range.
    for (qsizetype i = 0; i < std::min(items.size(), expected.size()); ++i)
        EXPECT_EQ(items.at(i).attachments, expected.at(i).attachments) << i;
    EXPECT_FALSE(fullItemRead.ran()) << "the catalogue's own connection read the whole list again";
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("error:")).isEmpty()) << log.lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commits, OutsideChange,
    ::testing::Values(
        OutsideCase{"aTag",
                    [](db::Database &db, const QStringList &items, const QString &tag) {
                        // The statement writes to the link table only and names no column of
                        // items, so the change has to be found from there.
                        db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) "
                                                  "VALUES (?, ?, ?, ?)"),
                                   {CatalogDatabase::newIdText(), items.at(7),
                                    CatalogDatabase::uuidText(PropertyDefinition::tagsId), tag});
                    }},
        OutsideCase{"aTitle",
                    [](db::Database &db, const QStringList &items, const QString &) {
                        db.execute(QStringLiteral("UPDATE items SET title = 'Retitled' WHERE id = ?"), {items.at(3)});
                    }},
        OutsideCase{"anItemBinned",
                    [](db::Database &db, const QStringList &items, const QString &) {
                        // The row stays in the table with a deletion date. Whether it belongs in
                        // the list is settled by the full read, not by a number written here.
                        db.execute(QStringLiteral("UPDATE items SET deleted_at = '2026-02-01T00:00:00.000Z' WHERE id = ?"),
                                   {items.at(0)});
                    }},
        OutsideCase{"anItemDeletedAndOneAdded",
                    [](db::Database &db, const QStringList &items, const QString &) {
                        // One row goes and one comes, so the table still holds 30 items and a
                        // comparison of counts alone would see no change.
                        db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {items.at(29)});
                        // One id serves both inserts: it names the new item and ties the
                        // attachment to it.
                        const QString id = CatalogDatabase::newIdText();
                        db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, created_at, "
                                                  "updated_at) VALUES (?, 'local', 'OUTSIDE1', 'From the tool', "
                                                  "'2026-03-01T00:00:00.000Z', '2026-03-01T00:00:00.000Z')"),
                                   {id});
                        db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, "
                                                  "created_at, updated_at) VALUES (?, ?, 'OUTSIDEA1', 'tool.pdf', "
                                                  "'2026-03-01T00:00:00.000Z', '2026-03-01T00:00:00.000Z')"),
                                   {CatalogDatabase::newIdText(), id});
                    }},
        OutsideCase{"anAttachmentRenamed",
                    [](db::Database &db, const QStringList &items, const QString &) {
                        // Only the attachment's row is written, by way of its item_id; the
                        // statement leaves the item's title and dates alone.
                        db.execute(QStringLiteral("UPDATE attachments SET file_name = 'renamed.pdf' WHERE item_id = ?"),
                                   {items.at(12)});
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
