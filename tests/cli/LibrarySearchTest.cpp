// The content hits of `vesk search`, read in process over a real catalogue
// and index: items in the Bin or gone from the catalogue never show, and the
// rest rank by their best chunk, whether the candidates are looked up one
// statement at a time or found by a scan of the items.
#include "cli/LibrarySearch.h"
#include "library/fulltext/FulltextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk::library_search_test {

struct ContentCase
{
    const char *name;
    int live;     // items in the library holding the term
    int binned;   // in the Bin, with chunks
    int vanished; // chunks whose item the catalogue no longer holds
};

class ContentHits : public test::FulltextFixture, public ::testing::WithParamInterface<ContentCase>
{
protected:
    static QString itemId(int kind, int i)
    {
        return QStringLiteral("00000000-0000-0000-%1-%2").arg(kind, 4, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
    }
    // One chunk per item: the term and i % 7 other words, so shorter chunks
    // rank first and equal ones fall back to the id.
    static FTSChunk chunkFor(const QString &id, int i)
    {
        QStringList words{QStringLiteral("needle")};
        for (int k = 0; k < i % 7; ++k)
            words << QStringLiteral("hay%1").arg(k);
        return FTSChunk{std::nullopt, id, QStringLiteral("page"), 0, 0, words.join(QLatin1Char(' ')), int(words.size()),
                        QStringLiteral("2026-01-01T00:00:00.000Z")};
    }
};

TEST_P(ContentHits, LeaveOutTheBinAndVanishedItemsAndRankByChunk)
{
    const ContentCase &c = GetParam();
    std::vector<FTSChunk> chunks;
    struct Expected
    {
        int rank;
        QString id;
    };
    std::vector<Expected> expected;
    catalog->dbQueue().write([&](db::Database &db) {
        for (int kind : {1, 2}) {
            const int n = kind == 1 ? c.live : c.binned;
            for (int i = 0; i < n; ++i) {
                const QString id = itemId(kind, i);
                db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at, "
                                          "deleted_at) VALUES (?, 'local', ?, ?, ?, ?, ?)"),
                           {id, QStringLiteral("K%1-%2").arg(kind).arg(i), QStringLiteral("Paper %1").arg(i),
                            QStringLiteral("2026-01-01T00:00:00.000Z"), QStringLiteral("2026-01-01T00:00:00.000Z"),
                            kind == 2 ? QVariant(QStringLiteral("2026-02-01T00:00:00.000Z")) : QVariant()});
                chunks.push_back(chunkFor(id, i));
                if (kind == 1)
                    expected.push_back({i % 7, id});
            }
        }
    });
    for (int i = 0; i < c.vanished; ++i)
        chunks.push_back(chunkFor(itemId(3, i), i));
    (void)fts->insertChunks(chunks);
    std::sort(expected.begin(), expected.end(),
              [](const Expected &a, const Expected &b) { return a.rank != b.rank ? a.rank < b.rank : a.id < b.id; });

    cli::LibrarySearch search(catalog->dbQueue(), CatalogDatabase::dataDirectory());
    ASSERT_TRUE(search.hasIndex());
    const cli::SearchAnswer answer = search.search(QStringLiteral("needle"));
    EXPECT_TRUE(answer.indexUsed);
    QStringList ids;
    for (const cli::SearchHit &hit : answer.hits) {
        EXPECT_EQ(hit.match, cli::SearchHit::Match::content) << qPrintable(hit.itemId);
        ids << hit.itemId;
    }
    QStringList wanted;
    for (const Expected &e : expected)
        wanted << e.id;
    EXPECT_EQ(ids, wanted);
}

// 500 candidates are looked up in one statement; more are found by a scan.
INSTANTIATE_TEST_SUITE_P(Table, ContentHits,
                         ::testing::Values(ContentCase{"NoneLeft", 0, 3, 2}, ContentCase{"FewCandidates", 20, 5, 4},
                                           ContentCase{"AtTheLookupLimit", 490, 6, 4},
                                           ContentCase{"ManyCandidates", 700, 60, 40}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace vesk::library_search_test
