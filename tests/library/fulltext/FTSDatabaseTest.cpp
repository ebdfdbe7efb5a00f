// The index database: opening (schema, erase on schema change, damaged
// files, older index files), chunk storage, the MATCH text built from user
// queries and ranked search with snippets.

#include "library/fulltext/FTSDatabase.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FaultInjector.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace vesk;

namespace {

// The id stays unset until insertChunks() fills it in. One page value serves as start and end, and
// the token count is a fixed 3 whatever the text, so tests must not draw conclusions from it.
FTSChunk chunk(const QString &itemId, const QString &text, const QString &type = "section",
               std::optional<int> page = std::nullopt)
{
    FTSChunk c;
    c.itemId = itemId;
    c.chunkType = type;
    c.pageStart = page;
    c.pageEnd = page;
    c.chunkText = text;
    c.tokenCount = 3;
    c.createdAt = "2026-01-02T03:04:05.678Z";
    return c;
}

// An ASSERT needs a function returning void and leaves just this helper, so the calling test
// carries on after a failure. The data is flushed and the file closed when f goes out of scope,
// before the caller opens a database on it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets a new fixture and with it a new temporary home, which exists before the test body
// runs. A default-constructed FTSDatabase then opens its file inside that home, so two instances
// in one test share one index.
class FTSDatabaseTest : public ::testing::Test
{
protected:
    // The injector is reached through static functions and outlives a test. Clearing it here also
    // covers tests that end early on a failed ASSERT, so an armed fault cannot hit the next one.
    void TearDown() override { db::FaultInjector::clear(); }
    QString indexPath() const { return home.dataFolder() + "/search.sqlite"; }

    // Takes the vector by value so that tests can pass braced lists. The ids are therefore written
    // into the copy; a test that checks the ids on its own records must call insertChunks()
    // directly.
    std::vector<qint64> insert(FTSDatabase &fts, std::vector<FTSChunk> chunks)
    {
        return fts.insertChunks(chunks);
    }

    test::TempHome home;
};

// --- Opening -------------------------------------------------------------------

TEST_F(FTSDatabaseTest, OpensInTheDataFolderWithSchemaAndConnectionSettings)
{
    // QFile does not create parent folders, so the data folder has to be made first; mkpath() also
    // succeeds when it already exists. These leftovers must be in place before the constructor
    // runs, because opening the index is what removes them.
    for (const char *name : {"semantic.usearch", "semantic.sqlite", "semantic.sqlite-wal"}) {
        QDir().mkpath(home.dataFolder());
        writeBytes(home.dataFolder() + "/" + name, "old");
    }
    FTSDatabase fts;

    EXPECT_EQ(fts.path(), indexPath());
    // The list has one name more than was created: the "-shm" file was never there, so its absence
    // must not upset the removal of the others.
    for (const char *name : {"semantic.usearch", "semantic.sqlite", "semantic.sqlite-wal", "semantic.sqlite-shm"})
        EXPECT_FALSE(QFileInfo::exists(home.dataFolder() + "/" + name)) << name;

    fts.dbQueue().inDatabase([](db::Database &db) {
        EXPECT_EQ(db.fetchScalar("PRAGMA journal_mode")->toString(), "wal");
        EXPECT_EQ(db.fetchScalar("PRAGMA foreign_keys")->toInt(), 0);
        EXPECT_EQ(db.columnNames("chunks"), (QStringList{"id", "item_id", "chunk_type", "page_start", "page_end",
                                                         "chunk_text", "token_count", "created_at"}));
        EXPECT_TRUE(db.tableExists("chunks_fts"));
        EXPECT_TRUE(db.fetchScalar("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_chunks_item_id'"));
        const auto applied = db.fetchAll("SELECT identifier FROM vesk_migrations");
        // Inside the lambda a failed ASSERT returns from the lambda alone, which is enough to
        // protect the access to applied[0].
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].value(0).toString(), "v1-chunks");
    });
}

TEST_F(FTSDatabaseTest, ReopeningKeepsTheChunks)
{
    {
        // The inner block destroys the first instance, so the second one really opens an existing
        // file rather than sharing it with an open connection.
        FTSDatabase fts;
        insert(fts, {chunk("A", "kept across launches")});
    }
    FTSDatabase again;
    EXPECT_EQ(again.chunkCount("A"), 1);
    EXPECT_EQ(again.search("launches", 5).size(), 1u);
}

TEST_F(FTSDatabaseTest, TwoInstancesOnOneFileSeeEachOthersWrites)
{
    // The shared index and the settings page's own instance.
    FTSDatabase shared;
    FTSDatabase settings;
    insert(shared, {chunk("A", "written by the shared instance")});
    // The first number counts items, the second chunks.
    EXPECT_EQ(settings.indexStats(), (FTSDatabase::IndexStats{1, 1}));
    settings.clearAll();
    // Asked of the instance that did not do the clearing: it must see the change made through the
    // other connection and not answer from anything it remembers.
    EXPECT_TRUE(shared.search("shared", 5).empty());
    EXPECT_EQ(shared.indexStats(), (FTSDatabase::IndexStats{0, 0}));
}

TEST_F(FTSDatabaseTest, UnknownMigrationErasesTheIndex)
{
    {
        FTSDatabase fts;
        insert(fts, {chunk("A", "old text")});
        // The tables stay as they were and just the list of applied migrations gains an unknown
        // name, so this row alone must trigger the erase at the next opening.
        fts.dbQueue().inDatabase(
            [](db::Database &db) { db.execute("INSERT INTO vesk_migrations(identifier) VALUES ('v2-vectors')"); });
    }
    FTSDatabase fts;
    EXPECT_EQ(fts.indexStats(), (FTSDatabase::IndexStats{0, 0}));
    EXPECT_TRUE(fts.search("old", 5).empty());
    // Erasing must leave a working schema behind, so the new index is written to and searched as
    // well.
    insert(fts, {chunk("B", "new text")});
    EXPECT_EQ(fts.search("new", 5).size(), 1u);
}

TEST_F(FTSDatabaseTest, DifferentSchemaErasesTheIndex)
{
    {
        FTSDatabase fts;
        insert(fts, {chunk("A", "old text")});
        // The counterpart of the test above: the migration list is unchanged, but the schema holds
        // a table it should not have. The erase must take this table away too, not merely empty
        // the chunks.
        fts.dbQueue().inDatabase([](db::Database &db) { db.execute("CREATE TABLE stray (x INTEGER)"); });
    }
    FTSDatabase fts;
    EXPECT_EQ(fts.indexStats().totalChunkCount, 0);
    fts.dbQueue().inDatabase([](db::Database &db) { EXPECT_FALSE(db.tableExists("stray")); });
}

struct DamagedFile
{
    const char *name;
    // A plain function pointer, which captureless lambdas convert to. It receives the bytes of a
    // valid index and returns what is written in their place.
    QByteArray (*bytes)(const QByteArray &goodFile);
};

// Uses WithParamInterface because FTSDatabaseTest already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class FTSDamagedFileTest : public FTSDatabaseTest, public ::testing::WithParamInterface<DamagedFile>
{
};

TEST_P(FTSDamagedFileTest, IsReplacedByAnEmptyIndex)
{
    QByteArray good;
    {
        FTSDatabase fts;
        insert(fts, {chunk("A", "text")});
        // In WAL mode the inserted rows may still be in the "-wal" file. The checkpoint moves them
        // into the main file, so the bytes read below are a complete database.
        fts.dbQueue().inDatabase([](db::Database &db) { db.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
    }
    {
        QFile f(indexPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    // A leftover log or shared-memory file would belong to the old database and could mix its
    // pages into the damaged one, so both go before the bytes are replaced.
    QFile::remove(indexPath() + "-wal");
    QFile::remove(indexPath() + "-shm");
    writeBytes(indexPath(), GetParam().bytes(good));

    FTSDatabase fts;
    EXPECT_EQ(fts.indexStats(), (FTSDatabase::IndexStats{0, 0}));
    insert(fts, {chunk("B", "fresh words")});
    EXPECT_EQ(fts.search("fresh", 5).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    FTS, FTSDamagedFileTest,
    ::testing::Values(
        DamagedFile{"Garbage", [](const QByteArray &) { return QByteArray(8192, 'x'); }},
        DamagedFile{"BadHeader",
                    [](const QByteArray &good) {
                        QByteArray b = good;
                        // An SQLite file starts with a 16-byte signature. Overwriting just these
                        // bytes keeps the size and every page, so the file fails on its signature
                        // alone.
                        b.replace(0, 16, QByteArray(16, 'z'));
                        return b;
                    }},
        DamagedFile{"ScrambledPages",
                    [](const QByteArray &good) {
                        QByteArray b = good;
                        // Starts after the 100-byte database header, so the file still looks like
                        // SQLite at first sight and the damage lies in the page contents. From
                        // there on, every seventh byte is overwritten.
                        for (qsizetype i = 100; i < b.size(); i += 7)
                            b[i] = char(0xA5);
                        return b;
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Storage -------------------------------------------------------------------

TEST_F(FTSDatabaseTest, InsertSetsIdsFetchCountStatsDeleteAndClear)
{
    FTSDatabase fts;
    EXPECT_EQ(fts.indexStats(), (FTSDatabase::IndexStats{0, 0}));
    EXPECT_EQ(fts.chunkCount("nobody"), 0);
    EXPECT_TRUE(fts.fetchChunks({}).empty());

    std::vector<FTSChunk> chunks{chunk("A", "alpha one", "page", 0), chunk("A", "alpha two"), chunk("B", "beta")};
    // Called directly, not through the fixture's insert(), because the ids must show up in this
    // very vector.
    const std::vector<qint64> ids = fts.insertChunks(chunks);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(chunks[i].id, ids[i]);

    // Asked for in reverse order and then sorted by id, so the test does not depend on the order
    // in which fetchChunks() returns rows.
    auto fetched = fts.fetchChunks({ids[2], ids[0]});
    std::sort(fetched.begin(), fetched.end(), [](const auto &a, const auto &b) { return *a.id < *b.id; });
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[0], chunks[0]);
    EXPECT_EQ(fetched[1], chunks[2]);
    // Page 0 is a real page and must come back as 0, distinct from a chunk without a page.
    EXPECT_EQ(fetched[0].pageStart, 0);
    EXPECT_FALSE(fetched[1].pageStart);

    EXPECT_EQ(fts.chunkCount("A"), 2);
    EXPECT_EQ(fts.indexedItemIds(), (QSet<QString>{"A", "B"}));
    EXPECT_EQ(fts.indexStats(), (FTSDatabase::IndexStats{2, 3}));

    fts.deleteChunks("A");
    EXPECT_EQ(fts.chunkCount("A"), 0);
    // Deleting has to reach the full-text table as well as the chunk rows; the search for "beta"
    // then shows that the other item's entries were left alone.
    EXPECT_TRUE(fts.search("alpha", 10).empty());
    EXPECT_EQ(fts.search("beta", 10).size(), 1u);

    fts.clearAll();
    EXPECT_EQ(fts.indexStats(), (FTSDatabase::IndexStats{0, 0}));
    EXPECT_TRUE(fts.search("beta", 10).empty());
}

TEST_F(FTSDatabaseTest, FailedInsertStoresNothingAndLeavesRecordsWithoutIds)
{
    FTSDatabase fts;
    std::vector<FTSChunk> chunks{chunk("A", "one"), chunk("A", "two"), chunk("A", "three")};
    // BEGIN, then the first insert (with its trigger), then the second.
    db::FaultInjector::failNthStatement(3, "search.sqlite");
    // The third statement is the second insert, so one row has already been written inside the
    // transaction when the error comes. That row must be rolled back.
    EXPECT_THROW(fts.insertChunks(chunks), db::DatabaseError);
    // Without this check, a DatabaseError from some other cause would let the test pass.
    EXPECT_TRUE(db::FaultInjector::fired());
    // Holds for the first record too, although its insert succeeded: a record must not carry the
    // id of a row that was rolled back.
    for (const FTSChunk &c : chunks)
        EXPECT_FALSE(c.id);
    EXPECT_EQ(fts.indexStats().totalChunkCount, 0);
    EXPECT_TRUE(fts.search("one", 5).empty());
}

TEST_F(FTSDatabaseTest, LongIdListsStayWithinSQLiteVariableLimit)
{
    FTSDatabase fts;
    std::vector<FTSChunk> chunks;
    for (int i = 0; i < 40; ++i)
        chunks.push_back(chunk(QString("item-%1").arg(i), QString("shared word number%1").arg(i)));
    const std::vector<qint64> ids = fts.insertChunks(chunks);

    // 40,000 ids: beyond SQLite's 32,766 bound variables.
    std::vector<qint64> manyIds;
    QStringList manyItems;
    for (int i = 0; i < 40000; ++i) {
        // The first 40 ids are real; the rest run from 1,000,040 to 1,039,999 and match no row.
        // The item names likewise go far beyond the 40 stored, so exactly 40 results are expected
        // from both lists.
        manyIds.push_back(i < 40 ? ids[size_t(i)] : 1000000 + i);
        manyItems << QString("item-%1").arg(i);
    }
    EXPECT_EQ(fts.fetchChunks(manyIds).size(), 40u);
    EXPECT_EQ(fts.search("shared", 100, manyItems).size(), 40u);
    // Taking out "item-0" must cost exactly one hit. This shows that a long filter is really
    // applied, not dropped for being too long.
    manyItems.removeAt(0);
    EXPECT_EQ(fts.search("shared", 100, manyItems).size(), 39u);
}

// --- MATCH text ----------------------------------------------------------------

struct MatchCase
{
    const char *name;
    QString query;
    QString match;
};

// "w<from> w<from+1> …", `count` words.
QString numberedWords(int from, int count)
{
    QStringList words;
    for (int i = from; i < from + count; ++i)
        words << QString("w%1").arg(i);
    return words.join(' ');
}

// The MATCH text of numberedWords(from, count).
QString numberedTerms(int from, int count)
{
    QStringList terms;
    for (int i = from; i < from + count; ++i)
        terms << QString("\"w%1\"*").arg(i);
    return terms.join(" OR ");
}

class BuildMatchQueryTest : public ::testing::TestWithParam<MatchCase>
{
};

// Words are cut at whitespace and NUL, and punctuation is trimmed from their ends but kept inside.
// Each is then quoted, with inner quotes doubled, given a trailing * and joined with OR: say"hi
// becomes "say""hi"*. The quotes turn AND or NEAR into ordinary terms. A query with no word left
// gives an empty string.
TEST_P(BuildMatchQueryTest, QuotesEveryWordAsAPrefixTerm)
{
    EXPECT_EQ(FTSDatabase::buildMatchQuery(GetParam().query), GetParam().match);
}

// In the last case the 40 upper-case repeats fold onto w0 to w39 and are dropped, so 24 places
// remain and w40 to w63 fill them. Counting repeats towards the limit of 64 would end the list at
// w39.
INSTANTIATE_TEST_SUITE_P(
    FTS, BuildMatchQueryTest,
    ::testing::Values(
        MatchCase{"OnlySpacesAndPunctuation", " \n\t ,.!? -- \"\" ", ""},
        MatchCase{"TwoWordsWithPunctuation", "  neural,   networks!  ", "\"neural\"* OR \"networks\"*"},
        MatchCase{"InnerQuoteDoubled", "say\"hi", "\"say\"\"hi\"*"},
        MatchCase{"WrappingQuotesAreTrimmed", "\"exact\"", "\"exact\"*"},
        MatchCase{"InnerPunctuationStays", "U.S.A.", "\"U.S.A\"*"},
        MatchCase{"SymbolsAreNotPunctuation", "C++ #tag", "\"C++\"* OR \"#tag\"*"},
        MatchCase{"OperatorsBecomeWords", "a AND b NEAR(c d) NOT e^ col:x *",
                  "\"a\"* OR \"AND\"* OR \"b\"* OR \"NEAR(c\"* OR \"d\"* OR \"NOT\"* OR \"e^\"* OR \"col:x\"*"},
        MatchCase{"UnbalancedParentheses", "((deep) learning", "\"deep\"* OR \"learning\"*"},
        MatchCase{"Emoji", QString::fromUtf8("😀 rocket🚀"),
                  QString::fromUtf8("\"😀\"* OR \"rocket🚀\"*")},
        MatchCase{"CombiningMarks", QString::fromUtf8("cafe\u0301"), QString::fromUtf8("\"cafe\u0301\"*")},
        MatchCase{"SupplementaryPunctuationTrimmed", QString::fromUtf8("\U00010100word\U00010100"),
                  "\"word\"*"},
        MatchCase{"RightToLeft", QString::fromUtf8("שלום، عالم"), QString::fromUtf8("\"שלום\"* OR \"عالم\"*")},
        MatchCase{"NulSeparates", QString("ab") + QChar(0) + QString("cd"), "\"ab\"* OR \"cd\"*"},
        // A repeated word adds nothing to what matches but multiplies FTS5's
        // work; the first spelling is kept.
        MatchCase{"RepeatsAfterCaseFoldingAreDropped", "Networks networks, NETWORKS. neural (networks)",
                  "\"Networks\"* OR \"neural\"*"},
        // Folding, not lower-casing: a final sigma and a capital sigma fold alike.
        MatchCase{"FinalSigmaFoldsLikeSigma", QString::fromUtf8("σοφίας ΣΟΦΊΑΣ"), QString::fromUtf8("\"σοφίας\"*")},
        MatchCase{"AccentsAreNotFoldedAway", QString::fromUtf8("cafe café CAFÉ"), QString::fromUtf8("\"cafe\"* OR \"café\"*")},
        MatchCase{"SixtyThreeWordsUnchanged", numberedWords(0, 63), numberedTerms(0, 63)},
        MatchCase{"SixtyFourWordsUnchanged", numberedWords(0, 64), numberedTerms(0, 64)},
        MatchCase{"OnlyTheFirstSixtyFourDistinctWords", numberedWords(0, 5000), numberedTerms(0, 64)},
        MatchCase{"RepeatsDoNotCountTowardsTheLimit",
                  numberedWords(0, 40) + " " + numberedWords(0, 40).toUpper() + " " + numberedWords(40, 100),
                  numberedTerms(0, 64)}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Search --------------------------------------------------------------------

class FTSSearchTest : public FTSDatabaseTest
{
protected:
    // Insertion order matters: ids[0] to ids[3] belong to items A to D, and the tests below rely
    // on these positions.
    void SetUp() override
    {
        fts = std::make_unique<FTSDatabase>();
        ids = insert(*fts, {
                               chunk("A", "Neural networks learn representations. Networks of neurons."),
                               chunk("B", "A survey of networks in graph theory."),
                               chunk("C", "Cooking pasta with tomatoes and basil."),
                               chunk("D", QString::fromUtf8("Über Cafés in Zürich, café culture.")),
                           });
    }
    // Members of the derived fixture are destroyed before those of its base, so the database
    // closes before the temporary home goes away.
    std::unique_ptr<FTSDatabase> fts;
    std::vector<qint64> ids;
};

TEST_F(FTSSearchTest, BestMatchesFirstWithPositiveScoresAndPlainSnippets)
{
    // The terms are joined with OR, so B matches on "networks" alone, while A holds both words and
    // must rank first.
    const auto hits = fts->search("neural networks", 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].chunkId, ids[0]);
    EXPECT_EQ(hits[1].chunkId, ids[1]);
    // Higher is better here, the reverse of FTS5's own bm25(), where better matches get lower
    // values.
    EXPECT_GT(hits[0].score, hits[1].score);
    EXPECT_GT(hits[1].score, 0.0);
    EXPECT_EQ(hits[1].snippet, "A survey of networks in graph theory.");
}

TEST_F(FTSSearchTest, PrefixesMatchAndDiacriticsFold)
{
    EXPECT_EQ(fts->search("tomat", 10).size(), 1u);
    // The query's accents are not folded in the MATCH text; it is the index tokenizer that makes
    // "cafe" and "zurich" meet "Café" and "Zürich".
    const auto hits = fts->search("cafe zurich", 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].chunkId, ids[3]);
}

TEST_F(FTSSearchTest, LongChunksGetShortSnippetsWithEllipsis)
{
    // The needle is the 61st of 121 words, so a short snippet around it has to leave out text on
    // both sides.
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += QString("filler%1 ").arg(i);
    longText += "needle ";
    for (int i = 0; i < 60; ++i)
        longText += QString("tail%1 ").arg(i);
    insert(*fts, {chunk("E", longText)});
    const auto hits = fts->search("needle", 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits[0].snippet.contains("needle"));
    EXPECT_TRUE(hits[0].snippet.contains(QChar(0x2026)));
    EXPECT_LE(hits[0].snippet.split(' ', Qt::SkipEmptyParts).size(), 16);
}

TEST_F(FTSSearchTest, ItemFilterLimitAndEmptyFilter)
{
    EXPECT_EQ(fts->search("networks", 10, QStringList{"B", "C"}).size(), 1u);
    // An empty list means no filter, just like nullopt, and not "match no item".
    EXPECT_EQ(fts->search("networks", 10, QStringList{}).size(), 2u);
    EXPECT_EQ(fts->search("networks", 10, std::nullopt).size(), 2u);
    EXPECT_EQ(fts->search("networks", 1).size(), 1u);
}

TEST_F(FTSSearchTest, LimitBelowOneFindsNothingInsteadOfEverything)
{
    EXPECT_TRUE(fts->search("networks", 0).empty());
    // SQLite reads a negative LIMIT as no limit, so -5 passed straight through would return every
    // match.
    EXPECT_TRUE(fts->search("networks", -5).empty());
}

// Each query is searched as plain words, whatever operator characters it
// holds, and finds the chunks (by item) that hold those words.
struct HostileCase
{
    const char *name;
    QString query;
    const char *items; // the items whose chunks match, in letter order
};

class FTSHostileQueryTest : public FTSSearchTest, public ::testing::WithParamInterface<HostileCase>
{
protected:
    void SetUp() override
    {
        // The base set-up must run first: it creates the database and fills ids with A to D, so
        // that the chunk added here becomes the fifth entry, E.
        FTSSearchTest::SetUp();
        const auto more = insert(*fts, {chunk("E", QString::fromUtf8("Shalom שלום, marhaba مرحبا: the quoted byte of nul text."))});
        ids.insert(ids.end(), more.begin(), more.end());
    }

    // Turns hits into item letters by their position in ids: the third entry gives 'A' + 2 = 'C'.
    // An id that was not inserted shows as '?', and a chunk returned twice as a doubled letter.
    // Sorting removes the ranking, which is not under test here.
    std::string matchedItems(const std::vector<FTSDatabase::Hit> &hits) const
    {
        std::string out;
        for (const FTSDatabase::Hit &hit : hits) {
            const auto at = std::find(ids.begin(), ids.end(), hit.chunkId);
            out += at == ids.end() ? '?' : char('A' + (at - ids.begin()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(FTSHostileQueryTest, NeverRaisesASyntaxError)
{
    const std::string expected = GetParam().items;
    std::vector<FTSDatabase::Hit> hits;
    ASSERT_NO_THROW(hits = fts->search(GetParam().query, 10));
    EXPECT_EQ(matchedItems(hits), expected);
    // The same query runs again with an item filter, which must narrow the result to A if A
    // matched before and to nothing otherwise.
    ASSERT_NO_THROW(hits = fts->search(GetParam().query, 10, QStringList{"A"}));
    EXPECT_EQ(matchedItems(hits), expected.find('A') != std::string::npos ? "A" : "");
}

// One round of the text is 35 UTF-16 units, so 286 rounds reach 10,010 before the cut to 10,000.
// The rounds repeat the same few words, so after dropping repeats the query stays far below the
// 64-word limit.
QString tenThousandCharacters()
{
    QString q;
    while (q.size() < 10000)
        q += QString::fromUtf8("net* (\"AND\" ^x: NEAR/3 😀 e\u0301 שלום) ");
    return q.left(10000);
}

// The tokenizer keeps letters and digits only, so emoji, control and lone
// combining characters can match nothing.
INSTANTIATE_TEST_SUITE_P(
    FTS, FTSHostileQueryTest,
    ::testing::Values(HostileCase{"Quotes", "\"\"\" \"a \" b\"", "BCE"}, // a*: "A survey", "and"; b*: "basil", "byte"
                      HostileCase{"Operators", "AND OR NOT NEAR * ^ : + -", "C"}, // and*
                      HostileCase{"ColumnFilter", "chunk_text:networks {chunk_text}: networks", "AB"},
                      HostileCase{"Parentheses", "((( networks ) ) ( (", "AB"},
                      HostileCase{"NearGroup", "NEAR(neural networks, 2)", "AB"},
                      HostileCase{"Emoji", QString::fromUtf8("🚀🚀 👨‍👩‍👧‍👦"), ""},
                      HostileCase{"Combining", QString::fromUtf8("\u0301\u0301 a\u0308"), "BC"}, // a*, diacritic folded
                      HostileCase{"RightToLeft", QString::fromUtf8("\u202Eשלום\u202C مرحبا"), "E"},
                      HostileCase{"ControlCharacters", QString::fromUtf8("\x01\x02 \x7f"), ""},
                      HostileCase{"NulInsideAWord", QString("nul") + QChar(0) + QString("byte \"quoted") + QChar(0), "E"},
                      // net*, and*, שלום*
                      HostileCase{"TenThousandCharacters", tenThousandCharacters(), "ABCE"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FTSSearchTest, OperatorWordsAreSearchedAsWords)
{
    // "roll near the NEAR end" holds the word in both cases, yet it is one chunk and must count as
    // one hit.
    insert(*fts, {chunk("E", "rock AND roll near the NEAR end")});
    const auto hits = fts->search("AND", 10);
    ASSERT_EQ(hits.size(), 2u); // "and" in C and in E
    const auto near = fts->search("NEAR(", 10);
    ASSERT_EQ(near.size(), 1u);
    // Rows in a new index are numbered from 1, so the chunk inserted after the four from SetUp()
    // has id 5.
    EXPECT_EQ(near[0].chunkId, ids.size() + 1);
}

} // namespace
