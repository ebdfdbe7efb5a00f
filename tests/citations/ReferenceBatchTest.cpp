// Records saved together in one catalogue write, directly and through the
// queue that gathers the import's background saves: each record succeeds or
// fails on its own, and the batch costs one commit unless a failure ends
// the write.
#include "citations/ReferenceSaveQueue.h"
#include "citations/ReferenceService.h"

#include "CatalogFixture.h"
#include "ReferenceFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <chrono>
#include <mutex>

using namespace vesk;

namespace {

using vesk::test::person;

CSLItem paper(const QString &title)
{
    CSLItem item(QStringLiteral("article-journal"));
    item.setField(title, CSLFieldKey::title);
    item.setCreators(QList<CSLName>{person("Roe", "Ann")}, CSLCreatorRole::author);
    item.issued = CSLDate::fromParts(2022);
    return item;
}

// How a record in the middle of three goes wrong.
struct BatchCase
{
    const char *name;
    // Makes the save of `id` fail; may delete its item.
    void (*breakSave)(db::Database &db, const QString &id);
    int commits;   // catalogue commits the batch takes
    int rollbacks; // writes it began and lost
};

class ReferenceBatchTest : public vesk::test::CatalogFixture, public ::testing::WithParamInterface<BatchCase>
{
protected:
    void SetUp() override
    {
        CatalogFixture::SetUp();
        for (int i = 0; i < 3; ++i)
            ids << addItem(QStringLiteral("Untitled %1").arg(i));
        queue().inDatabase([this](db::Database &db) {
            sqlite3_commit_hook(
                db.handle(),
                [](void *count) {
                    ++*static_cast<int *>(count);
                    return 0;
                },
                &commits);
            sqlite3_rollback_hook(
                db.handle(), [](void *count) { ++*static_cast<int *>(count); }, &rollbacks);
        });
    }
    void TearDown() override
    {
        queue().inDatabase([](db::Database &db) {
            sqlite3_commit_hook(db.handle(), nullptr, nullptr);
            sqlite3_rollback_hook(db.handle(), nullptr, nullptr);
        });
    }

    std::vector<ReferenceService::Save> saves() const
    {
        std::vector<ReferenceService::Save> out;
        for (int i = 0; i < ids.size(); ++i)
            out.push_back(ReferenceService::Save{paper(QStringLiteral("Paper %1").arg(i)), ids[i], std::nullopt});
        return out;
    }

    // The first and last records are saved in full; the middle one left
    // nothing of its own.
    void expectOnlyTheMiddleFailed(const std::vector<std::optional<QString>> &outcomes)
    {
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_FALSE(outcomes[0]) << outcomes[0]->toStdString();
        ASSERT_TRUE(outcomes[1]);
        EXPECT_FALSE(outcomes[1]->isEmpty());
        EXPECT_FALSE(outcomes[2]) << outcomes[2]->toStdString();
        for (int i : {0, 2}) {
            ASSERT_TRUE(citationRow(ids[i])) << i;
            const db::Row item = itemRow(ids[i]);
            EXPECT_EQ(item.text(QStringLiteral("title")), QStringLiteral("Paper %1").arg(i));
            EXPECT_EQ(item.text(QStringLiteral("author")), QStringLiteral("Roe, A."));
            EXPECT_FALSE(item.isNull(QStringLiteral("cite_key")));
        }
        EXPECT_FALSE(citationRow(ids[1]));
        const db::Row middle = itemRow(ids[1]);
        if (middle.hasColumn(QStringLiteral("title"))) { // the item may be gone
            EXPECT_EQ(middle.text(QStringLiteral("title")), QStringLiteral("Untitled 1"));
            EXPECT_TRUE(middle.isNull(QStringLiteral("cite_key")));
        }
    }

    QStringList ids;
    int commits = 0;
    int rollbacks = 0;
};

} // namespace

TEST_P(ReferenceBatchTest, AFailingRecordLosesOnlyItsOwnSave)
{
    queue().write([&](db::Database &db) { GetParam().breakSave(db, ids[1]); });
    commits = rollbacks = 0;
    const std::vector<std::optional<QString>> outcomes = ReferenceService(queue()).saveMetadataBatch(saves());
    expectOnlyTheMiddleFailed(outcomes);
    EXPECT_EQ(commits, GetParam().commits);
    EXPECT_EQ(rollbacks, GetParam().rollbacks);
    EXPECT_FALSE(queue().inDatabase([](db::Database &db) { return db.isInTransaction(); }));
}

TEST_P(ReferenceBatchTest, TheQueueGivesEachSaveItsOwnOutcome)
{
    queue().write([&](db::Database &db) { GetParam().breakSave(db, ids[1]); });
    commits = rollbacks = 0;
    // A batch of three goes as soon as it is full, long before the gather
    // time is out.
    // The write names the items it saved, so their readers are told once.
    std::mutex heardMutex;
    QList<QStringList> heard;
    ReferenceSaveQueue saving(ReferenceService(queue()), std::chrono::hours(1), 3, [&](const QStringList &saved) {
        std::lock_guard lock(heardMutex);
        heard << saved;
    });
    std::vector<QFuture<std::optional<QString>>> futures;
    for (ReferenceService::Save &save : saves())
        futures.push_back(saving.save(save.item, save.itemId));
    std::vector<std::optional<QString>> outcomes;
    for (QFuture<std::optional<QString>> &future : futures) {
        future.waitForFinished();
        outcomes.push_back(future.result());
    }
    expectOnlyTheMiddleFailed(outcomes);
    EXPECT_EQ(commits, GetParam().commits);
    EXPECT_EQ(rollbacks, GetParam().rollbacks);
    std::lock_guard lock(heardMutex);
    EXPECT_EQ(heard, (QList<QStringList>{{ids[0], ids[2]}})) << "heard before any save's outcome";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReferenceBatchTest,
    ::testing::Values(
        // A statement refused: its step is rolled back, the write goes on.
        BatchCase{"RefusedStatement",
                  [](db::Database &db, const QString &id) {
                      db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON citations WHEN NEW.item_id = '")
                                 + id + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'record refused'); END"));
                  },
                  1, 0},
        // The item went before its record came (a foreign key).
        BatchCase{"ItemRemoved",
                  [](db::Database &db, const QString &id) {
                      db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {id});
                  },
                  1, 0},
        // A failure that ends the whole write: the others go again.
        BatchCase{"EndsTheWrite",
                  [](db::Database &db, const QString &id) {
                      db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON citations WHEN NEW.item_id = '")
                                 + id + QStringLiteral("' BEGIN SELECT RAISE(ROLLBACK, 'write ended'); END"));
                  },
                  1, 1}),
    [](const ::testing::TestParamInfo<BatchCase> &info) { return std::string(info.param.name); });

TEST(ReferenceSaveQueue, GoingAwaySavesWhatIsQueuedAtOnce)
{
    vesk::test::TempHome home;
    CatalogDatabase catalog;
    const QString id = CatalogDatabase::newIdText();
    catalog.dbQueue().write([&](db::Database &d) {
        d.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, created_at, updated_at) "
                                 "VALUES (?, 'local', ?, 'Untitled', ?, ?)"),
                  {id, CatalogDatabase::generateStorageKey(), CatalogDatabase::nowText(), CatalogDatabase::nowText()});
    });
    QFuture<std::optional<QString>> future;
    {
        // Were the gather time waited out, this would never end.
        ReferenceSaveQueue saving(ReferenceService(catalog.dbQueue()), std::chrono::hours(1));
        future = saving.save(paper(QStringLiteral("Kept")), id);
    }
    ASSERT_TRUE(future.isFinished());
    EXPECT_FALSE(future.result());
    EXPECT_EQ(catalog.dbQueue().read([&](db::Database &d) {
        return d.fetchScalar(QStringLiteral("SELECT title FROM items WHERE id = ?"), {id})->toString();
    }),
              QStringLiteral("Kept"));
}
