// The catalogue's schema as built by the migrations: tables, columns,
// indexes, constraints, cascades, the full-text tables, and the upgrade of
// a catalogue written by an earlier release (stopped at v9).

#include "CatalogTestSupport.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FaultInjector.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

using namespace vesk;
using vesk::test::rowsAsText;

namespace {

// Checks the schema that the migrations build and what an upgrade does to older data. The first
// fixture opens a finished catalogue and tests it from outside, through SQLite's own listings and
// through plain SQL that should be refused or should cascade. The upgrade fixture works in two
// steps: it builds a file migrated only to v9 and fills it, then a test opens CatalogDatabase on
// the same path, which runs the remaining migrations. Opening the catalogue first would leave no
// old state to upgrade.
const QString kNow = QStringLiteral("2025-03-07T09:05:03.000Z");

class CatalogSchemaTest : public ::testing::Test
{
protected:
    test::TempHome home;
    CatalogDatabase catalog;

    template <class F>
    auto write(F &&f)
    {
        return catalog.dbQueue().write(std::forward<F>(f));
    }
    // The result is dereferenced, so the statement must give a row; an aggregate such as count(*)
    // does so even over an empty table.
    qint64 count(const QString &sql, const QVariantList &args = {})
    {
        return catalog.dbQueue().read([&](db::Database &db) { return db.fetchScalar(sql, args)->toLongLong(); });
    }
};

// Columns not named here take their defaults: author is '', sync_status 'local'. An empty QVariant
// is stored as NULL, which the uniqueness tests need. title is the last parameter but is bound
// third, because the list follows the SQL.
void insertItem(db::Database &db, const QString &id, const QString &key, const QVariant &citeKey = {},
                const QVariant &source = {}, const QVariant &sourceKey = {}, const QString &title = "A title")
{
    db.execute("INSERT INTO items (id, user_id, storage_key, title, cite_key, source, source_key, created_at, updated_at) "
               "VALUES (?, 'local', ?, ?, ?, ?, ?, ?, ?)",
               {id, key, title, citeKey, source, sourceKey, kNow, kNow});
}

// The text author:TEXT:1:'':0 stands for a NOT NULL column with default '' outside the primary
// key; nothing between two colons means no default. id shows 0 for notnull although it is the key,
// as SQLite reports NOT NULL only where it is declared. In collection_items the last numbers 1 and
// 2 give the place in the two-column key.
TEST_F(CatalogSchemaTest, TablesAndColumnsAreExactlyTheCatalogues)
{
    // name:type:notnull:default:pk for every column, in order.
    const QMap<QString, QString> expected = {
        {"items", "id:TEXT:0::1 user_id:TEXT:1::0 storage_key:TEXT:1::0 title:TEXT:1::0 author:TEXT:1:'':0 "
                  "last_opened_at:TEXT:0::0 last_position:DOUBLE:0::0 sync_status:TEXT:1:'local':0 cite_key:TEXT:0::0 "
                  "source:TEXT:0::0 source_key:TEXT:0::0 extra:TEXT:0::0 processing_status:TEXT:1:'none':0 "
                  "deleted_at:TEXT:0::0 created_at:TEXT:1::0 updated_at:TEXT:1::0"},
        {"attachments", "id:TEXT:0::1 item_id:TEXT:1::0 storage_key:TEXT:1::0 file_name:TEXT:1::0 "
                        "content_type:TEXT:1:'pdf':0 link_mode:TEXT:1:'importedFile':0 source_url:TEXT:0::0 "
                        "file_size:INTEGER:1:0:0 page_count:INTEGER:1:0:0 is_primary:INTEGER:1:1:0 "
                        "created_at:TEXT:1::0 updated_at:TEXT:1::0"},
        {"collections", "id:TEXT:0::1 user_id:TEXT:1::0 name:TEXT:1::0 icon:TEXT:1:'folder':0 "
                        "sort_order:INTEGER:1:0:0 parent_id:TEXT:0::0 is_smart:INTEGER:1:0:0 is_system:INTEGER:1:0:0 "
                        "filter_rules:TEXT:0::0 source:TEXT:0::0 source_key:TEXT:0::0 created_at:TEXT:1::0 "
                        "updated_at:TEXT:1::0"},
        {"collection_items", "item_id:TEXT:1::1 collection_id:TEXT:1::2 created_at:TEXT:1::0"},
        {"properties", "id:TEXT:0::1 name:TEXT:1::0 type:TEXT:1::0 icon:TEXT:1:'tag':0 position:INTEGER:1:0:0 "
                       "is_system:INTEGER:1:0:0"},
        {"property_options", "id:TEXT:0::1 property_id:TEXT:1::0 name:TEXT:1::0 color_hex:TEXT:1:'999999':0 "
                             "position:INTEGER:1:0:0"},
        {"item_property_values", "id:TEXT:0::1 item_id:TEXT:1::0 property_id:TEXT:1::0 option_id:TEXT:0::0 "
                                 "text_value:TEXT:0::0"},
        {"conversations", "id:TEXT:0::1 user_id:TEXT:1::0 item_id:TEXT:0::0 title:TEXT:1::0 "
                          "message_count:INTEGER:1:0:0 created_at:TEXT:1::0 updated_at:TEXT:1::0"},
        {"notes", "id:TEXT:0::1 user_id:TEXT:1::0 item_id:TEXT:1::0 title:TEXT:1:'':0 is_pinned:INTEGER:1:0:0 "
                  "created_at:TEXT:1::0 updated_at:TEXT:1::0"},
        {"citations", "item_id:TEXT:0::1 csl_json:TEXT:1::0 csl_type:TEXT:1:'document':0 doi:TEXT:0::0 "
                      "year:INTEGER:0::0 container_title:TEXT:0::0 abstract:TEXT:0::0 pmid:TEXT:0::0 arxiv_id:TEXT:0::0 "
                      "isbn:TEXT:0::0 issn:TEXT:0::0 created_at:TEXT:1::0 updated_at:TEXT:1::0"},
        {"annotations", "id:TEXT:0::1 user_id:TEXT:1::0 item_id:TEXT:1::0 attachment_id:TEXT:1::0 key:TEXT:1::0 "
                        "type:TEXT:1::0 author_name:TEXT:0::0 text:TEXT:0::0 comment:TEXT:0::0 "
                        "color:TEXT:1:'#ffd400':0 page_label:TEXT:0::0 sort_index:TEXT:1::0 position_kind:TEXT:1::0 "
                        "position_json:TEXT:1::0 style_json:TEXT:0::0 source:TEXT:1:'vesklore':0 source_key:TEXT:0::0 "
                        "is_external:INTEGER:1:0:0 created_at:TEXT:1::0 updated_at:TEXT:1::0 deleted_at:TEXT:0::0"},
        {"item_relations", "id:TEXT:0::1 source_item_id:TEXT:1::0 target_item_id:TEXT:1::0 "
                           "relation_type:TEXT:1::0 created_at:TEXT:1::0"},
        {"quiz_cards", "id:TEXT:0::1 item_id:TEXT:1::0 conversation_id:TEXT:0::0 group_id:TEXT:0::0 type:TEXT:1::0 "
                       "content_json:TEXT:1::0 state:TEXT:1:'new':0 due_at:TEXT:1::0 stability:DOUBLE:1:0:0 "
                       "difficulty:DOUBLE:1:0:0 elapsed_days:INTEGER:1:0:0 scheduled_days:INTEGER:1:0:0 "
                       "reps:INTEGER:1:0:0 lapses:INTEGER:1:0:0 last_review_at:TEXT:0::0 is_suspended:INTEGER:1:0:0 "
                       "annotation_id:TEXT:0::0 source_text:TEXT:0::0 page_context:TEXT:0::0 is_pending:INTEGER:1:0:0 "
                       "collection_id:TEXT:0::0 created_at:TEXT:1::0 updated_at:TEXT:1::0"},
        {"quiz_review_log", "id:TEXT:0::1 card_id:TEXT:1::0 rating:INTEGER:1::0 state:TEXT:1::0 "
                            "scheduled_days:INTEGER:1::0 elapsed_days:INTEGER:1::0 reviewed_at:TEXT:1::0"},
    };
    catalog.dbQueue().read([&](db::Database &db) {
        // The filter leaves out the full-text tables with the helper tables SQLite makes for them,
        // SQLite's own tables and the migration log. A new ordinary table fails the test until it
        // is listed above.
        const QStringList tables = rowsAsText(
            db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%fts%' "
                "AND name NOT LIKE 'sqlite_%' AND name <> 'vesk_migrations' ORDER BY name");
        // The lists are compared in order, so both sides have to sort alike. For these lower-case
        // names plain character order does it: collection_items precedes collections on both
        // sides, since _ comes before s.
        QStringList expectedTables = expected.keys();
        expectedTables.sort();
        EXPECT_EQ(tables, expectedTables);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QStringList columns;
            for (const db::Row &c : db.fetchAll(QStringLiteral("PRAGMA table_info(%1)").arg(it.key())))
                columns << QStringLiteral("%1:%2:%3:%4:%5")
                               .arg(c.text("name"), c.text("type"), c.text("notnull"), c.text("dflt_value"), c.text("pk"));
            EXPECT_EQ(columns.join(' '), it.value()) << qPrintable(it.key());
        }
        EXPECT_TRUE(db.tableExists("items_fts"));
        EXPECT_TRUE(db.tableExists("citations_fts"));
    });
}

// An entry reads name|table|unique|partial, so idx_items_source|items|1|1 is a unique index with a
// WHERE clause. The list is compared with a sorted one, so a new entry has to go in at its sorted
// place.
TEST_F(CatalogSchemaTest, IndexesAreTheThirtyTwoNamedOnes)
{
    const QStringList expected = {
        "idx_annotations_attachment_sort|annotations|0|0", "idx_annotations_item_updated|annotations|0|0",
        "idx_annotations_source|annotations|1|1", "idx_attachments_file_name|attachments|0|0",
        "idx_attachments_item_id|attachments|0|0", "idx_attachments_source_url|attachments|0|0",
        "idx_citations_arxiv_id|citations|0|1", "idx_citations_container_title|citations|0|0",
        "idx_citations_doi|citations|0|0", "idx_citations_isbn|citations|0|1", "idx_citations_issn|citations|0|1",
        "idx_citations_pmid|citations|0|1", "idx_citations_type|citations|0|0", "idx_citations_year|citations|0|0",
        "idx_collection_items_collection_id|collection_items|0|0", "idx_collections_source|collections|1|1",
        "idx_item_property_values_item|item_property_values|0|0",
        "idx_item_property_values_property|item_property_values|0|0", "idx_item_relations_target|item_relations|0|0",
        "idx_item_relations_unique|item_relations|1|0", "idx_items_cite_key|items|1|0", "idx_items_deleted_at|items|0|0",
        "idx_items_source|items|1|1", "idx_notes_item_id|notes|0|0",
        "idx_property_options_property_id|property_options|0|0", "idx_quiz_cards_annotation|quiz_cards|0|0",
        "idx_quiz_cards_collection|quiz_cards|0|0", "idx_quiz_cards_group_id|quiz_cards|0|0",
        "idx_quiz_cards_item_id|quiz_cards|0|0", "idx_quiz_cards_pending|quiz_cards|0|0",
        "idx_quiz_cards_state_due|quiz_cards|0|0", "idx_quiz_review_log_card_id|quiz_review_log|0|0",
    };
    ASSERT_EQ(QSet<QString>(expected.cbegin(), expected.cend()).size(), expected.size()) << "no index listed twice";
    const QStringList actual = catalog.dbQueue().read([](db::Database &db) {
        QStringList out;
        for (const db::Row &t : db.fetchAll("SELECT name FROM sqlite_master WHERE type = 'table'")) {
            for (const db::Row &i : db.fetchAll(QStringLiteral("PRAGMA index_list(%1)").arg(t.text("name")))) {
                if (i.text("origin") != QLatin1String("c"))
                    continue; // only CREATE INDEX, not constraint indexes
                out << QStringLiteral("%1|%2|%3|%4").arg(i.text("name"), t.text("name"), i.text("unique"), i.text("partial"));
            }
        }
        out.sort();
        return out;
    });
    EXPECT_EQ(actual, expected);
}

// I1 is in the bin but keeps its key, so I4 cannot take it. I2 and I3 both have NULL, which a
// unique index in SQLite treats as different values. The count of 3 shows that the refused insert
// left no row.
TEST_F(CatalogSchemaTest, CiteKeysAreUniqueAcrossTheBinButMayBeAbsent)
{
    write([](db::Database &db) {
        insertItem(db, "I1", "KEY00001", "smith2020");
        db.execute("UPDATE items SET deleted_at = ? WHERE id = 'I1'", {kNow});
        insertItem(db, "I2", "KEY00002");
        insertItem(db, "I3", "KEY00003");
    });
    EXPECT_THROW(write([](db::Database &db) { insertItem(db, "I4", "KEY00004", "smith2020"); }), db::DatabaseError);
    EXPECT_EQ(count("SELECT count(*) FROM items"), 3);
}

// I2 and I3 share the source with a NULL key and are both accepted; I4 repeats the full pair of I1
// and is refused. Its storage key is new, so that column cannot be the cause.
TEST_F(CatalogSchemaTest, SourcePairIsUniqueOnlyWhenBothAreSet)
{
    write([](db::Database &db) {
        insertItem(db, "I1", "KEY00001", {}, "zotero", "ABC");
        insertItem(db, "I2", "KEY00002", {}, "zotero", {});
        insertItem(db, "I3", "KEY00003", {}, "zotero", {});
    });
    EXPECT_THROW(write([](db::Database &db) { insertItem(db, "I4", "KEY00004", {}, "zotero", "ABC"); }),
                 db::DatabaseError);
}

// I1 gets a row in each of the tables checked at the end before it is deleted. The review log has
// no item column and goes by way of its card, so cascades must work over two levels.
TEST_F(CatalogSchemaTest, DeletingAnItemTakesEverythingHangingOnIt)
{
    write([](db::Database &db) {
        insertItem(db, "I1", "KEY00001");
        insertItem(db, "I2", "KEY00002");
        db.execute("INSERT INTO attachments (id, item_id, storage_key, file_name, created_at, updated_at) "
                   "VALUES ('A1', 'I1', 'ATT00001', 'a.pdf', ?, ?)", {kNow, kNow});
        db.execute("INSERT INTO collection_items VALUES ('I1', '00000000-0000-0000-0000-00000000000E', ?)", {kNow});
        db.execute("INSERT INTO item_property_values (id, item_id, property_id, option_id) VALUES "
                   "('V1', 'I1', '00000000-0000-0000-0001-000000000002', '00000000-0000-0000-0002-000000000001')");
        db.execute("INSERT INTO conversations (id, user_id, item_id, title, created_at, updated_at) "
                   "VALUES ('C1', 'local', 'I1', 'Chat', ?, ?)", {kNow, kNow});
        db.execute("INSERT INTO notes (id, user_id, item_id, created_at, updated_at) VALUES ('N1', 'local', 'I1', ?, ?)",
                   {kNow, kNow});
        db.execute("INSERT INTO citations (item_id, csl_json, created_at, updated_at) VALUES ('I1', '{}', ?, ?)",
                   {kNow, kNow});
        db.execute("INSERT INTO annotations (id, user_id, item_id, attachment_id, key, type, sort_index, position_kind, "
                   "position_json, created_at, updated_at) VALUES ('N1', 'local', 'I1', 'A1', 'ANN00001', 'highlight', "
                   "'0', 'pdf', '{}', ?, ?)", {kNow, kNow});
        // The relation starts at I2, which stays, and ends at I1, so it goes only if
        // target_item_id cascades. I2 must survive it, hence the one item left at the end.
        db.execute("INSERT INTO item_relations VALUES ('R1', 'I2', 'I1', 'related', ?)", {kNow});
        db.execute("INSERT INTO quiz_cards (id, item_id, type, content_json, due_at, created_at, updated_at) "
                   "VALUES ('Q1', 'I1', 'flashcard', '{}', ?, ?, ?)", {kNow, kNow, kNow});
        db.execute("INSERT INTO quiz_review_log VALUES ('L1', 'Q1', 3, 'review', 1, 0, ?)", {kNow});
        db.execute("DELETE FROM items WHERE id = 'I1'");
    });
    for (const char *table : {"attachments", "collection_items", "item_property_values", "conversations", "notes",
                              "citations", "annotations", "item_relations", "quiz_cards", "quiz_review_log"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), 0) << table;
    EXPECT_EQ(count("SELECT count(*) FROM items"), 1);
}

// The collections form a chain, P over C over G. The membership hangs on G and the card on C, so
// deleting P has to reach two levels down before it gets to the membership.
TEST_F(CatalogSchemaTest, DeletingACollectionTakesSubCollectionsMembershipsAndDeckCards)
{
    write([](db::Database &db) {
        insertItem(db, "I1", "KEY00001");
        for (auto [id, parent] : {std::pair{"P", QVariant()}, {"C", QVariant("P")}, {"G", QVariant("C")}})
            db.execute("INSERT INTO collections (id, user_id, name, parent_id, created_at, updated_at) "
                       "VALUES (?, 'local', ?, ?, ?, ?)", {id, id, parent, kNow, kNow});
        db.execute("INSERT INTO collection_items VALUES ('I1', 'G', ?)", {kNow});
        db.execute("INSERT INTO quiz_cards (id, item_id, type, content_json, due_at, collection_id, created_at, "
                   "updated_at) VALUES ('Q1', 'I1', 'cloze', '{}', ?, 'C', ?, ?)", {kNow, kNow, kNow});
        db.execute("DELETE FROM collections WHERE id = 'P'");
    });
    // A new catalogue has collections of its own, so the count is limited to the three made here.
    EXPECT_EQ(count("SELECT count(*) FROM collections WHERE id IN ('P', 'C', 'G')"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM collection_items"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM quiz_cards"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM items"), 1);
}

// V1 points to the option, and V2 holds a text with a NULL option, which the cascade cannot match.
// Checking for V2 by id shows that the right one of the two is left.
TEST_F(CatalogSchemaTest, DeletingAnOptionTakesTheValuesPointingToIt)
{
    write([](db::Database &db) {
        insertItem(db, "I1", "KEY00001");
        db.execute("INSERT INTO item_property_values (id, item_id, property_id, option_id) VALUES "
                   "('V1', 'I1', '00000000-0000-0000-0001-000000000002', '00000000-0000-0000-0002-000000000003')");
        db.execute("INSERT INTO item_property_values (id, item_id, property_id, text_value) VALUES "
                   "('V2', 'I1', '00000000-0000-0000-0001-000000000003', '4')");
        db.execute("DELETE FROM property_options WHERE id = '00000000-0000-0000-0002-000000000003'");
    });
    EXPECT_EQ(count("SELECT count(*) FROM item_property_values"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM item_property_values WHERE id = 'V2'"), 1);
}

TEST_F(CatalogSchemaTest, ItemTitlesFullTextIndexFollowsTheItems)
{
    // Joining by rowid is what ties an index entry to its item. If the two row numbers drifted
    // apart, a match would name the wrong item or none.
    const auto matches = [&](const QString &query) {
        return catalog.dbQueue().read([&](db::Database &db) {
            return rowsAsText(db, "SELECT items.id FROM items_fts JOIN items ON items.rowid = items_fts.rowid "
                                  "WHERE items_fts MATCH ? ORDER BY items.id", {query});
        });
    };
    write([](db::Database &db) {
        insertItem(db, "I1", "KEY00001", {}, {}, {}, "Photosynthesis in algae");
        insertItem(db, "I2", "KEY00002", {}, {}, {}, "Ocean currents");
    });
    EXPECT_EQ(matches("photosynth*"), QStringList{"I1"});
    // The write touches items alone, so the index has to follow by itself. The old title's words
    // must leave it as the new ones enter, which is why ocean is searched as well.
    write([](db::Database &db) { db.execute("UPDATE items SET title = 'Tidal photosynthesis' WHERE id = 'I2'"); });
    EXPECT_EQ(matches("photosynthesis"), (QStringList{"I1", "I2"}));
    EXPECT_TRUE(matches("ocean").isEmpty());
    write([](db::Database &db) { db.execute("DELETE FROM items WHERE id = 'I1'"); });
    EXPECT_EQ(matches("photosynthesis"), QStringList{"I2"});
}

// --- Upgrades

class CatalogUpgradeTest : public ::testing::Test
{
protected:
    // The catalogue is not a member here, unlike in the fixture above: a test opens one itself
    // once the earlier file is ready.
    test::TempHome home;

    // A catalogue as an earlier release left it: migrated up to v9 only.
    void buildEarlierCatalogue(const std::function<void(db::Database &)> &fill)
    {
        CatalogDatabase::createDataFolders();
        db::DatabaseQueue queue(CatalogDatabase::databasePath(), CatalogDatabase::databaseConfiguration());
        // Migrations up to v9 are recorded as applied and the later ones wait for CatalogDatabase.
        // This has to come before fill, which needs the tables. The queue ends with this function,
        // so the test does not hold it when it opens the catalogue.
        CatalogDatabase::makeMigrator().migrate(queue, "v9-full-text-search");
        queue.write(fill);
    }
};

TEST_F(CatalogUpgradeTest, EmbedAttachmentsBecomeLinksAndVideosCollectionGoes)
{
    buildEarlierCatalogue([](db::Database &db) {
        insertItem(db, "I1", "KEY00001");
        const QString old = "2020-01-01T00:00:00.000Z";
        // The id also makes the storage key, A1 giving SA1, so the keys stay distinct. The times
        // are set to 2020, far enough back for a changed updated_at to be seen.
        const auto attach = [&](const char *id, const char *type, const QVariant &url) {
            db.execute("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, source_url, "
                       "created_at, updated_at) VALUES (?, 'I1', ?, 'f', ?, ?, ?, ?)",
                       {id, QString("S%1").arg(id), type, url, old, old});
        };
        // The three embeds cover two video hosts and a missing address, and they become links
        // alike. A4 has a video address but the type pdf, so it shows that the type decides and
        // not the address.
        attach("A1", "embed", "https://www.youtube.com/watch?v=abc");
        attach("A2", "embed", "https://vimeo.com/123");
        attach("A3", "embed", QVariant());
        attach("A4", "pdf", "https://youtu.be/xyz");
        db.execute("INSERT INTO collections (id, user_id, name, icon, is_smart, is_system, filter_rules, created_at, "
                   "updated_at) VALUES ('00000000-0000-0000-0000-000000000007', 'local', 'Embeds', 'film', 1, 1, "
                   "'{}', ?, ?)", {old, old});
        db.execute("INSERT INTO collection_items VALUES ('I1', '00000000-0000-0000-0000-000000000007', ?)", {old});
        // A user's sub-collection of it, with a member and a deck card that was reviewed.
        db.execute("INSERT INTO collections (id, user_id, name, parent_id, created_at, updated_at) "
                   "VALUES ('SUB', 'local', 'Talks', '00000000-0000-0000-0000-000000000007', ?, ?)", {old, old});
        db.execute("INSERT INTO collection_items VALUES ('I1', 'SUB', ?)", {old});
        db.execute("INSERT INTO quiz_cards (id, item_id, type, content_json, due_at, collection_id, created_at, "
                   "updated_at) VALUES ('Q1', 'I1', 'cloze', '{}', ?, 'SUB', ?, ?)", {old, old, old});
        db.execute("INSERT INTO quiz_review_log VALUES ('L1', 'Q1', 3, 'review', 1, 0, ?)", {old});
        db.execute("INSERT INTO collections (id, user_id, name, icon, is_smart, is_system, filter_rules, created_at, "
                   "updated_at) VALUES ('00000000-0000-0000-0000-000000000006', 'local', 'Web', 'globe', 1, 1, "
                   "'{\"match\":\"all\",\"conditions\":[]}', ?, ?)", {old, old});
    });

    CatalogDatabase catalog;
    catalog.dbQueue().read([](db::Database &db) {
        EXPECT_EQ(rowsAsText(db, "SELECT id, content_type FROM attachments ORDER BY id"),
                  (QStringList{"A1|link", "A2|link", "A3|link", "A4|pdf"}));
        // ISO times of one width in UTC compare correctly as text. Three rows, A1 to A3, got a new
        // time; the untouched PDF keeps its own.
        EXPECT_EQ(db.fetchScalar("SELECT count(*) FROM attachments WHERE updated_at > '2020-01-01T00:00:00.000Z'")
                      ->toLongLong(),
                  3);
        EXPECT_FALSE(db.fetchOne("SELECT 1 FROM collections WHERE id = '00000000-0000-0000-0000-000000000007'"));
        // The user's sub-collection goes with its parent, and with it the membership, the card and
        // the card's review; the item stays.
        EXPECT_FALSE(db.fetchOne("SELECT 1 FROM collections WHERE id = 'SUB'"));
        EXPECT_EQ(db.fetchScalar("SELECT count(*) FROM collection_items")->toLongLong(), 0);
        EXPECT_EQ(db.fetchScalar("SELECT count(*) FROM quiz_cards")->toLongLong(), 0);
        EXPECT_EQ(db.fetchScalar("SELECT count(*) FROM quiz_review_log")->toLongLong(), 0);
        EXPECT_EQ(db.fetchScalar("SELECT count(*) FROM items")->toLongLong(), 1);
        EXPECT_EQ(db.fetchScalar("SELECT filter_rules FROM collections WHERE id = '00000000-0000-0000-0000-000000000006'")
                      ->toString(),
                  R"({"match":"any","conditions":[{"field":"content_type","op":"eq","value":"html"},{"field":"content_type","op":"eq","value":"link"}]})");
        // The rowid order is the order of recording, so this checks the sequence of migrations and
        // that none is left out.
        EXPECT_EQ(rowsAsText(db, "SELECT identifier FROM vesk_migrations ORDER BY rowid"),
                  CatalogDatabase::migrationIdentifiers());
    });
}

// Keys the rule made while a list of people was one name are made again,
// once; a typed key and a sound one stay.
TEST_F(CatalogUpgradeTest, RunTogetherCiteKeysAreMadeAgainAndTypedKeysStay)
{
    // Three people in one text. A key made from the first alone starts with the family name del
    // Rio, joined and in lower case: delrio.
    const QString team = "Lidia del Rio, Christian Gogolin, Marcus Huber";
    buildEarlierCatalogue([&](db::Database &db) {
        const auto item = [&](const char *id, const QString &author, const QString &title, const QString &citeKey) {
            insertItem(db, id, QString("KEY%1").arg(id), citeKey, {}, {}, title);
            db.execute("UPDATE items SET author = ? WHERE id = ?", {author, id});
        };
        // Made at import from the texts, no record since.
        item("I1", team, "A Template Demonstrating Quantum", "lidiariochristiangogolinmarcushuberTemplateDemonstratingQuantum");
        // The same form, with the fallback record that held everyone as one family name.
        item("I2", team, "Quantum Article", "lidiariochristiangogolinmarcushuberQuantumArticle");
        // The year is in the column and not in the JSON, and it reappears at the end of the new
        // key, delrioQuantumArticle2021.
        db.execute("INSERT INTO citations (item_id, csl_json, year, created_at, updated_at) VALUES ('I2', ?, 2021, ?, ?)",
                   {QString(R"({"type":"document","title":"Quantum Article","author":[{"family":"%1"}]})").arg(team),
                    kNow, kNow});
        // Typed by the user, though the author text is a list.
        item("I3", team, "A Template Demonstrating Quantum", "quantumTemplate");
        // Already sound: one person.
        item("I4", "Ada Lune", "Quiet Rivers", "luneQuietRivers");
        // The regenerated key of I1 is taken: the letter rule applies.
        item("I5", "Ben Roe", "Other", "delrioTemplateDemonstratingQuantum");
    });

    CatalogDatabase catalog;
    catalog.dbQueue().read([](db::Database &db) {
        // I1 becomes delrio plus TemplateDemonstratingQuantum, the title without its A; I5 holds
        // that key already, so the letter a is added. I2 gets 2021 from its citation, while I1 has
        // no citation and so no year. I3 has the same author and title as I1, but its key does not
        // begin with the names run together, and it is kept.
        EXPECT_EQ(rowsAsText(db, "SELECT id, cite_key FROM items ORDER BY id"),
                  (QStringList{"I1|delrioTemplateDemonstratingQuantuma", "I2|delrioQuantumArticle2021",
                               "I3|quantumTemplate", "I4|luneQuietRivers", "I5|delrioTemplateDemonstratingQuantum"}));
        EXPECT_TRUE(rowsAsText(db, "SELECT identifier FROM vesk_migrations").contains("v12-regenerate-run-together-cite-keys"));
    });
}

TEST_F(CatalogUpgradeTest, FaultAtAnyStatementLeavesNoHalfAppliedMigration)
{
    // A fault at each statement of the opening in turn: whatever was
    // committed is whole (a data change only with its recorded migration),
    // and the next start completes the upgrade.
    bool completed = false;
    // n is the statement that is to fail. The loop ends with the first round in which no fault
    // fired, which means n has passed the last statement; 200 is only a bound in case that never
    // happens.
    for (int n = 1; n < 200 && !completed; ++n) {
        // Each round needs a file at v9, or the work done in the round before would leave nothing
        // to interrupt.
        QFile::remove(CatalogDatabase::databasePath());
        buildEarlierCatalogue([](db::Database &db) {
            insertItem(db, "I1", "KEY00001");
            db.execute("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, created_at, "
                       "updated_at) VALUES ('A1', 'I1', 'SA1', 'f', 'embed', ?, ?)", {kNow, kNow});
        });
        // Armed after the earlier catalogue is built, so the setup statements do not use up the
        // count.
        db::FaultInjector::failNthStatement(n, "library.sqlite");
        bool threw = false;
        try {
            CatalogDatabase catalog;
        } catch (const db::DatabaseError &) {
            threw = true;
        }
        // The flag is read before clear, and clear comes before the checks, whose own statements
        // could otherwise be hit.
        const bool fired = db::FaultInjector::fired();
        db::FaultInjector::clear();
        completed = !fired;
        // A fault that is swallowed and a database error with no fault behind it both break this
        // equality.
        EXPECT_EQ(threw, fired) << "statement " << n;

        // A plain queue is used to look at the file, since CatalogDatabase would run the
        // outstanding migrations and hide the state being checked.
        db::DatabaseQueue queue(CatalogDatabase::databasePath(), CatalogDatabase::databaseConfiguration());
        queue.read([&](db::Database &db) {
            const QStringList applied = rowsAsText(db, "SELECT identifier FROM vesk_migrations");
            const QString type = db.fetchScalar("SELECT content_type FROM attachments")->toString();
            // With a fault inside v10 the type is still embed and v10 is not recorded, so both
            // sides are true; once v10 is committed, both are false. A data change without its
            // record, or the reverse, makes them differ.
            EXPECT_EQ(type == "embed", !applied.contains("v10-split-embed-content-type")) << "statement " << n;
            if (applied.contains("v11-remove-video-content-type")) {
                EXPECT_EQ(type, "link") << "statement " << n;
            }
        });
    }
    // Fails if 199 rounds were not enough to get past the last statement, as the later statements
    // would then be untested.
    EXPECT_TRUE(completed);
    CatalogDatabase catalog;
    EXPECT_EQ(catalog.dbQueue().read([](db::Database &db) {
        return db.fetchScalar("SELECT content_type FROM attachments")->toString();
    }), "link");
}

} // namespace
