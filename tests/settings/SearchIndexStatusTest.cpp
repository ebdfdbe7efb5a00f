// The Library pane's counts and clear, run on workers over a real catalogue
// and index: the application's index when it has one, else a connection of
// the status's own.
#include "SettingsTestSupport.h"

#include "library/support/LogCategory.h"
#include "platform/db/FaultInjector.h"
#include "settings/AppVersionText.h"
#include "settings/SearchIndexStatus.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include "support/QtWaits.h"

namespace vesk::search_index_status_test {

using namespace settings_test;

class SearchIndexStatusTest : public LibraryFixture
{
protected:
    void TearDown() override { db::FaultInjector::clear(); }

    // Starts the poll and waits for its first cycle.
    SearchIndexCounts firstCycle(SearchIndexStatus &status)
    {
        QSignalSpy cycles(&status, &SearchIndexStatus::cycleFinished);
        status.start();
        // A read that is done before start() awaits it ends the cycle inside
        // start(): wait() would then wait for the next one.
        EXPECT_TRUE(!cycles.isEmpty() || cycles.wait(10000));
        status.stop();
        return status.counts();
    }
};

TEST_F(SearchIndexStatusTest, CountsIndexableItemsAndChunksOfTheApplicationsIndex)
{
    auto index = std::make_shared<FTSDatabase>(dataFolder());
    const QString indexed = addItem(QStringLiteral("pdf"));
    addChunks(*index, indexed, 3);
    addItem(QStringLiteral("html"));     // indexable, no chunks yet
    addItem(QStringLiteral("markdown"));
    addItem(QStringLiteral("link"));
    addItem(QStringLiteral("audio"));    // never indexed
    SearchIndexStatus status(&catalog->dbQueue(), [index] { return index; });
    EXPECT_EQ(firstCycle(status), (SearchIndexCounts{1, 3, 4}));
}

TEST_F(SearchIndexStatusTest, WithoutAnApplicationIndexItOpensItsOwn)
{
    {
        FTSDatabase index(dataFolder());
        addChunks(index, addItem(), 2);
    }
    SearchIndexStatus status(&catalog->dbQueue(), [] { return std::shared_ptr<FTSDatabase>(); });
    EXPECT_EQ(firstCycle(status), (SearchIndexCounts{1, 2, 1}));
}

// The poll keeps going every interval after each result, and stop() ends it.
TEST_F(SearchIndexStatusTest, PollRepeatsUntilStopped)
{
    auto index = std::make_shared<FTSDatabase>(dataFolder());
    SearchIndexStatus status(&catalog->dbQueue(), [index] { return index; });
    status.setPollInterval(std::chrono::milliseconds(5));
    status.start();
    QTRY_VERIFY_WITH_TIMEOUT(status.cyclesDone() >= 3, 10000);
    addChunks(*index, addItem(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(status.counts(), (SearchIndexCounts{1, 1, 1}), 10000);
    status.stop();
    EXPECT_FALSE(status.isPolling());
}

// Each failing read counts 0 for its part only, and the next cycle tries
// again.
TEST_F(SearchIndexStatusTest, AFailedReadCountsZeroForThatCycle)
{
    auto index = std::make_shared<FTSDatabase>(dataFolder());
    addChunks(*index, addItem(), 2);
    SearchIndexStatus status(&catalog->dbQueue(), [index] { return index; });

    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    EXPECT_EQ(firstCycle(status), (SearchIndexCounts{1, 2, 0})) << "the catalogue count failed";
    db::FaultInjector::failNthStatement(1, QStringLiteral("search.sqlite"));
    EXPECT_EQ(firstCycle(status), (SearchIndexCounts{0, 0, 1})) << "the index read failed";
    db::FaultInjector::clear();
    EXPECT_EQ(firstCycle(status), (SearchIndexCounts{1, 2, 1}));
}

// A file that is no database is replaced by an empty index when our own
// connection opens it; a missing one is created.
TEST_F(SearchIndexStatusTest, ACorruptOrMissingIndexFileCountsZero)
{
    addItem();
    QDir().mkpath(dataFolder());
    QFile garbage(dataFolder() + QStringLiteral("/search.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    SearchIndexStatus status(&catalog->dbQueue(), {});
    EXPECT_EQ(firstCycle(status), (SearchIndexCounts{0, 0, 1}));

    SearchIndexStatus elsewhere(&catalog->dbQueue(), {}, QDir::homePath() + QStringLiteral("/missing"));
    EXPECT_EQ(firstCycle(elsewhere), (SearchIndexCounts{0, 0, 1}));
}

TEST_F(SearchIndexStatusTest, ClearEmptiesTheIndexOrReportsWhyNot)
{
    auto index = std::make_shared<FTSDatabase>(dataFolder());
    addChunks(*index, addItem(), 4);
    SearchIndexStatus status(&catalog->dbQueue(), [index] { return index; });

    db::FaultInjector::failNthStatement(1, QStringLiteral("search.sqlite"));
    auto failing = status.clearIndex();
    const std::optional<QString> failure = QCoro::waitFor(failing);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("injected fault"))) << qPrintable(*failure);
    EXPECT_EQ(index->indexStats().totalChunkCount, 4) << "a failed clear changes nothing";

    auto clearing = status.clearIndex();
    EXPECT_EQ(QCoro::waitFor(clearing), std::nullopt);
    EXPECT_EQ(index->indexStats(), (FTSDatabase::IndexStats{0, 0}));
}

// The version line of the About row.
struct VersionCase
{
    const char *name;
    std::optional<QString> version;
    std::optional<QString> build;
    QString text;
};

class VersionTextTest : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionTextTest, JoinsVersionAndBuildWithDashesForMissingParts)
{
    EXPECT_EQ(versionText(GetParam().version, GetParam().build), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionTextTest,
    ::testing::Values(VersionCase{"both", QStringLiteral("2.1"), QStringLiteral("15"), QStringLiteral("2.1 (15)")},
                      VersionCase{"none", std::nullopt, std::nullopt, QStringLiteral("\u2014 (\u2014)")},
                      VersionCase{"emptyBuild", QStringLiteral("0.4.0"), QString(), QStringLiteral("0.4.0 (\u2014)")},
                      VersionCase{"noVersion", std::nullopt, QStringLiteral("3f2a9c1"),
                                  QStringLiteral("\u2014 (3f2a9c1)")}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return std::string(info.param.name); });

} // namespace vesk::search_index_status_test
