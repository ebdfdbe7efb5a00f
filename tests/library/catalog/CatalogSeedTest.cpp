// The built-in rows: exact contents on a new catalogue, and how the seed
// treats a user's changes on the next start.

#include "CatalogTestSupport.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/SystemIds.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using vesk::test::rowsAsText;

namespace {

// home is declared before catalog, so it exists when the catalogue is opened and is still there
// when the catalogue closes. Swapping the two members would break that.
class CatalogSeedTest : public ::testing::Test
{
protected:
    test::TempHome home;
    std::unique_ptr<CatalogDatabase> catalog = std::make_unique<CatalogDatabase>();

    void restart()
    {
        // The reset has to come first: make_unique runs before the assignment drops the old
        // object, so without it the new catalogue would open while the old one was still open on
        // the same data.
        catalog.reset();
        catalog = std::make_unique<CatalogDatabase>();
    }
    QStringList rows(const QString &sql)
    {
        return catalog->dbQueue().read([&](db::Database &db) { return rowsAsText(db, sql); });
    }
    void exec(const QString &sql)
    {
        catalog->dbQueue().write([&](db::Database &db) { db.execute(sql); });
    }
};

TEST_F(CatalogSeedTest, NewCatalogueHoldsExactlyTheBuiltInRows)
{
    // Ordered by rowid, so the list also pins the order in which the rows were inserted. The two
    // time columns are left out because their values depend on the run; they are checked at the
    // end of the test. Neither sort_order 4 nor the id ending in 7 is in use.
    EXPECT_EQ(rows("SELECT id, user_id, name, icon, sort_order, parent_id, is_smart, is_system, filter_rules, source, "
                   "source_key FROM collections ORDER BY rowid"),
              (QStringList{
                  "00000000-0000-0000-0000-00000000000E|local|Reading List|bookmark|-1|NULL|1|1|NULL|NULL|NULL",
                  R"(00000000-0000-0000-0000-000000000002|local|All Items|books.vertical|0|NULL|1|1|{"match":"all","conditions":[]}|NULL|NULL)",
                  R"(00000000-0000-0000-0000-000000000008|local|Recently Read|book|1|NULL|1|1|{"match":"all","conditions":[{"field":"last_opened_at","op":"within_days","value":"14"}]}|NULL|NULL)",
                  R"(00000000-0000-0000-0000-000000000005|local|PDFs|doc.fill|2|NULL|1|1|{"match":"all","conditions":[{"field":"content_type","op":"eq","value":"pdf"}]}|NULL|NULL)",
                  R"(00000000-0000-0000-0000-000000000006|local|Web|globe|3|NULL|1|1|{"match":"any","conditions":[{"field":"content_type","op":"eq","value":"html"},{"field":"content_type","op":"eq","value":"link"}]}|NULL|NULL)",
                  "00000000-0000-0000-0000-00000000000A|local|Duplicates|square.on.square|5|NULL|1|1|NULL|NULL|NULL",
                  "00000000-0000-0000-0000-00000000000D|local|Quiz Cards|rectangle.on.rectangle.angled|6|NULL|1|1|NULL|NULL|NULL",
                  "00000000-0000-0000-0000-00000000000F|local|Bin|trash|7|NULL|1|1|NULL|NULL|NULL",
              }));
    // SELECT * pins the columns as well: a column added, dropped or moved changes the joined text
    // and fails here.
    EXPECT_EQ(rows("SELECT * FROM properties ORDER BY position"),
              (QStringList{"00000000-0000-0000-0001-000000000001|Tags|multi_select|tag|0|1",
                           "00000000-0000-0000-0001-000000000002|Status|single_select|circle.dotted|1|1",
                           "00000000-0000-0000-0001-000000000003|Rating|number|star|2|1"}));
    // All three options belong to Status (the property id ending in 2), and their positions count
    // from 0.
    EXPECT_EQ(rows("SELECT * FROM property_options ORDER BY position"),
              (QStringList{"00000000-0000-0000-0002-000000000001|00000000-0000-0000-0001-000000000002|To Read|2EA8E5|0",
                           "00000000-0000-0000-0002-000000000002|00000000-0000-0000-0001-000000000002|Reading|FF8C19|1",
                           "00000000-0000-0000-0002-000000000003|00000000-0000-0000-0001-000000000002|Finished|5FB236|2"}));
    // All seeded rows share one well-formed time.
    const QStringList times = rows("SELECT DISTINCT created_at || '|' || updated_at FROM collections");
    // DISTINCT over the joined pair leaves one row only if all collections carry the same two
    // times. ASSERT stops here on an empty result, where first() would have nothing to return.
    ASSERT_EQ(times.size(), 1);
    const QStringList parts = times.first().split('|');
    EXPECT_EQ(parts[0], parts[1]);
    EXPECT_TRUE(CatalogDatabase::parseDate(parts[0]).has_value());
    // The constant has to render exactly as the stored text, upper-case A included, since the
    // queries compare ids as strings.
    EXPECT_EQ(CatalogDatabase::uuidText(systemids::duplicatesId), "00000000-0000-0000-0000-00000000000A");
}

TEST_F(CatalogSeedTest, UserChangesSurviveAndDeletedRowsComeBack)
{
    exec("INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at) "
         "VALUES ('I1', 'local', 'KEY00001', 't', 'x', 'x')");
    // V1 picks the Finished option, which is deleted below, so the test can see what becomes of a
    // value whose option goes away.
    exec("INSERT INTO item_property_values (id, item_id, property_id, option_id) VALUES "
         "('V1', 'I1', '00000000-0000-0000-0001-000000000002', '00000000-0000-0000-0002-000000000003')");
    exec("UPDATE collections SET name = 'To Study' WHERE id = '00000000-0000-0000-0000-00000000000E'");
    exec("UPDATE property_options SET color_hex = '000000' WHERE id = '00000000-0000-0000-0002-000000000001'");
    exec("DELETE FROM collections WHERE id = '00000000-0000-0000-0000-00000000000A'");
    exec("DELETE FROM property_options WHERE id = '00000000-0000-0000-0002-000000000003'");

    restart();

    // A seed that overwrote existing rows would bring back "Reading List" here, and 2EA8E5 in the
    // next check.
    EXPECT_EQ(rows("SELECT name FROM collections WHERE id = '00000000-0000-0000-0000-00000000000E'"),
              QStringList{"To Study"});
    EXPECT_EQ(rows("SELECT color_hex FROM property_options WHERE id = '00000000-0000-0000-0002-000000000001'"),
              QStringList{"000000"});
    EXPECT_EQ(rows("SELECT name, icon, sort_order, is_smart, is_system FROM collections "
                   "WHERE id = '00000000-0000-0000-0000-00000000000A'"),
              QStringList{"Duplicates|square.on.square|5|1|1"});
    EXPECT_EQ(rows("SELECT name, color_hex, position FROM property_options "
                   "WHERE id = '00000000-0000-0000-0002-000000000003'"),
              QStringList{"Finished|5FB236|2"});
    // The Finished option is back under its old id, but the value that pointed to it is not: the
    // seed restores built-in rows, not the user's choice.
    EXPECT_TRUE(rows("SELECT id FROM item_property_values").isEmpty());
    // No built-in row has this id, so a restart must not add one under it.
    EXPECT_TRUE(rows("SELECT id FROM collections WHERE id = '00000000-0000-0000-0000-000000000007'").isEmpty());
}

} // namespace
