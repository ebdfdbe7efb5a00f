/*
 * Checks the learning log from both ends: what one tool appends to a file of JSON lines per day,
 * and what the other finds when it reads these files back. The logger gets its moment from a
 * function passed in, so a test can fix day and time. The file is named after the local day while
 * the timestamp inside is in UTC, which is why tests that log into a given day set the time zone
 * first. The search tests write files by hand to include lines that are broken or not JSON.
 */
#include "ChatToolsTestSupport.h"

#include "chat/tools/LearningLogTools.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonArray>
#include <QTemporaryDir>

#include <ctime>

namespace vesk::learning_log_test {

using namespace vesk::chattools_test;
using namespace vesk::chat;

// Sets TZ for the test and puts it back.
class TimeZone final
{
public:
    // Both members are read in the initialiser list, so the old value is kept before the body
    // overwrites it.
    explicit TimeZone(const char *zone) : m_saved(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so a changed TZ counts only after tzset().
        tzset();
    }
    ~TimeZone()
    {
        // An unset variable is not the same as an empty one, and the saved bytes are empty in both
        // cases, hence the separate flag.
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

// Each test owns a fresh folder, and the helpers make a new tool for each call, so a search sees
// just what lies on the disk.
class LearningLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    [[nodiscard]] AgentFiles files() const { return AgentFiles{folder.path()}; }
    // Spelled out instead of asked from AgentFiles, so the tests also pin down where the day files
    // lie and how they are named.
    [[nodiscard]] QString logFile(const QString &day) const
    {
        return folder.path() + QStringLiteral("/agent/memory/") + day + QStringLiteral(".jsonl");
    }
    // The moment is captured by copy, because the tool and the clock inside it outlive this call.
    [[nodiscard]] LogLearningTool loggerAt(const QDateTime &moment) const
    {
        return LogLearningTool(files(), [moment] { return moment; });
    }
    void writeLog(const QString &day, const QByteArray &lines) { writeBytes(logFile(day), lines); }
    // Gives the text alone, so a test that cares about isError has to run the tool itself.
    [[nodiscard]] QString search(const ai::ToolInput &input) const { return SearchLearningLogTool(files()).run(input).content; }

    QTemporaryDir folder;
};

// The subject is lowered and its blank becomes a hyphen. The misspelt type "insigth" is stored as
// it came instead of being refused.
TEST_F(LearningLogTest, SubjectsAreNormalisedAndTypesKept)
{
    const TimeZone utc("UTC");
    const QDateTime moment(QDate(2026, 3, 9), QTime(10, 5, 7), Qt::UTC);
    EXPECT_EQ(loggerAt(moment).run(toolArgs({{QStringLiteral("type"), QStringLiteral("insight")},
                                    {QStringLiteral("subject"), QStringLiteral("Machine Learning")},
                                    {QStringLiteral("entry"), QStringLiteral("saw it")}}))
                  .content,
              QStringLiteral("Logged [insight] #machine-learning to daily log."));
    (void)loggerAt(moment).run(toolArgs({{QStringLiteral("type"), QStringLiteral("insigth")},
                                {QStringLiteral("subject"), QStringLiteral("x")},
                                {QStringLiteral("entry"), QStringLiteral("two\nlines")},
                                {QStringLiteral("document"), QString()}}));
    // JSON writes a line feed inside a string as an escape, so the entry over two lines still
    // fills one line of the file and the split gives one piece per record.
    const QList<QByteArray> lines = readBytes(logFile(QStringLiteral("2026-03-09"))).split('\n');
    ASSERT_EQ(lines.size(), 3); // two records and the final line feed
    EXPECT_TRUE(lines[2].isEmpty());
    const auto first = LearningLogEntry::fromJson(QJsonDocument::fromJson(lines[0]).object());
    const auto second = LearningLogEntry::fromJson(QJsonDocument::fromJson(lines[1]).object());
    // Stops here if a record could not be read, since both optionals are dereferenced below.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (LearningLogEntry{QStringLiteral("2026-03-09T10:05:07Z"), QStringLiteral("insight"),
                                        QStringLiteral("machine-learning"), QStringLiteral("saw it"), std::nullopt}));
    EXPECT_EQ(second->type, QStringLiteral("insigth"));
    EXPECT_EQ(second->entry, QStringLiteral("two\nlines"));
    // An empty document is kept as an empty string, unlike the first record, where the missing
    // argument gives nullopt. The comparison holds only if the optional has a value.
    EXPECT_EQ(second->document, QString());
}

// The file name follows the local day, nine hours ahead of UTC, while the stored timestamp keeps
// the UTC date, so the two may differ by a day.
TEST_F(LearningLogTest, AnEventJustAfterLocalMidnightEastOfUtcGoesToTheNewDay)
{
    const TimeZone tokyo("Asia/Tokyo");
    const QDateTime moment(QDate(2026, 3, 9), QTime(15, 30), Qt::UTC); // 00:30 on the 10th in Tokyo
    (void)loggerAt(moment).run(toolArgs({{QStringLiteral("type"), QStringLiteral("question")},
                                {QStringLiteral("subject"), QStringLiteral("s")},
                                {QStringLiteral("entry"), QStringLiteral("e")}}));
    const QByteArray line = readBytes(logFile(QStringLiteral("2026-03-10")));
    EXPECT_TRUE(line.contains("\"timestamp\":\"2026-03-09T15:30:00Z\"")) << line.constData();
    EXPECT_FALSE(QFileInfo::exists(logFile(QStringLiteral("2026-03-09"))));
}

// The subject is checked before the folder is made, so a refused call leaves no trace on the disk.
// The refusal is a success result whose text begins with "Error:". An entry, by contrast, may hold
// line breaks.
TEST_F(LearningLogTest, OneLineFieldsRefuseLineBreaksAndWriteNothing)
{
    const auto output = loggerAt(QDateTime::currentDateTime())
                            .run(toolArgs({{QStringLiteral("type"), QStringLiteral("insight")},
                                  {QStringLiteral("subject"), QStringLiteral("a\nb")},
                                  {QStringLiteral("entry"), QStringLiteral("e")}}));
    EXPECT_EQ(output, agent::ToolOutput::success(QStringLiteral("Error: 'subject' must be a single line.")));
    EXPECT_FALSE(QFileInfo::exists(files().memoryLogDirectory()));
}

TEST_F(LearningLogTest, AnAppendAfterAnUnfinishedLineStartsOnItsOwnLine)
{
    // In a zone west of UTC, 02:00 UTC could still be the evening of the 8th, and the record would
    // land in another file.
    const TimeZone utc("UTC");
    // There is no closing brace and no line feed, as after a write that broke off. A record put
    // straight behind it would join that line and be unreadable with it, so the logger has to
    // begin a new line first, and the search has to pass the broken one over.
    writeLog(QStringLiteral("2026-03-09"), "{\"timestamp\":\"2026-03-09T01:00:00Z\",\"type\":\"insight\"");
    (void)loggerAt(QDateTime(QDate(2026, 3, 9), QTime(2, 0), Qt::UTC))
        .run(toolArgs({{QStringLiteral("type"), QStringLiteral("insight")},
              {QStringLiteral("subject"), QStringLiteral("s")},
              {QStringLiteral("entry"), QStringLiteral("kept")}}));
    EXPECT_EQ(search(toolArgs({{QStringLiteral("query"), QStringLiteral("kept")}})),
              QStringLiteral("Found 1 entries:\n[2026-03-09 02:00] [insight] #s kept"));
}

// Days come newest first, but the records of one day keep the order of the file, so 08:15 stands
// before 10:15.
TEST_F(LearningLogTest, SearchFiltersNewestDayFirst)
{
    writeLog(QStringLiteral("2026-03-08"),
             "{\"timestamp\":\"2026-03-08T09:00:00Z\",\"type\":\"insight\",\"subject\":\"machine-learning\",\"entry\":\"Old "
             "Gradient\"}\n");
    writeLog(QStringLiteral("2026-03-09"),
             "{\"timestamp\":\"2026-03-09T08:15:00Z\",\"type\":\"confusion\",\"subject\":\"machine-learning\",\"entry\":\"a "
             "gradient\",\"document\":\"Deep Learning\"}\n"
             "not json\n"
             "\n"
             "{\"timestamp\":\"2026-03-09T09:15:00Z\",\"type\":\"insight\",\"subject\":\"economics\",\"entry\":\"supply\"}\n"
             "{\"timestamp\":\"2026-03-09T10:15:00Z\",\"type\":\"insight\",\"subject\":\"machine-vision\",\"entry\":\"third\"}\n");
    // Holds the searched word but is not a day log, so it must add nothing to the two entries
    // found.
    writeBytes(folder.path() + QStringLiteral("/agent/memory/2026-03.md"), "# summary gradient\n");

    EXPECT_EQ(search(toolArgs({{QStringLiteral("query"), QStringLiteral("GRADIENT")}})),
              QStringLiteral("Found 2 entries:\n[2026-03-09 08:15] [confusion] #machine-learning a gradient — Deep Learning\n"
                             "[2026-03-08 09:00] [insight] #machine-learning Old Gradient"));
    // Part of a subject is enough. Three records have "machine" in theirs; the two of the 9th use
    // up the limit, so the one of the 8th is left out.
    EXPECT_EQ(search(toolArgs({{QStringLiteral("subject"), QStringLiteral("machine")}, {QStringLiteral("limit"), QStringLiteral("2")}})),
              QStringLiteral("Found 2 entries:\n[2026-03-09 08:15] [confusion] #machine-learning a gradient — Deep Learning\n"
                             "[2026-03-09 10:15] [insight] #machine-vision third"));
    // The type is compared exactly, unlike the query: "Insight" does not find the stored
    // "insight".
    EXPECT_EQ(search(toolArgs({{QStringLiteral("type_filter"), QStringLiteral("Insight")}})),
              QStringLiteral("No entries found (type=Insight)."));
    // Filters have to hold together: "econ" is part of a stored subject, but no entry has the
    // query. Both come back in lower case.
    EXPECT_EQ(search(toolArgs({{QStringLiteral("query"), QStringLiteral("Nope")}, {QStringLiteral("subject"), QStringLiteral("ECON")}})),
              QStringLiteral("No entries found (query=\"nope\", subject=econ)."));
    // A limit alone is not a filter, so the search is refused instead of listing everything.
    EXPECT_EQ(search(toolArgs({{QStringLiteral("limit"), QStringLiteral("3")}})),
              QStringLiteral("Error: provide at least one of 'query', 'subject', or 'type_filter'."));
}

TEST_F(LearningLogTest, SearchWithoutLogs)
{
    EXPECT_EQ(search(toolArgs({{QStringLiteral("query"), QStringLiteral("x")}})), QStringLiteral("No learning logs found yet."));
    // The folder now exists with a yearly file and no day log, and that is enough to change the
    // answer from no logs to no entries.
    writeBytes(folder.path() + QStringLiteral("/agent/memory/2026.md"), "# 2026\n");
    EXPECT_EQ(search(toolArgs({{QStringLiteral("query"), QStringLiteral("x")}})), QStringLiteral("No entries found (query=\"x\")."));
}

TEST_F(LearningLogTest, TextsAndSchemas)
{
    const LogLearningTool log(files());
    const SearchLearningLogTool find(files());
    EXPECT_EQ(log.category(), agent::ToolCategory::write);
    EXPECT_EQ(find.category(), agent::ToolCategory::readOnly);
    EXPECT_EQ(log.inputSchema().value(QStringLiteral("required")).toArray(),
              (QJsonArray{QStringLiteral("type"), QStringLiteral("subject"), QStringLiteral("entry")}));
    // Nothing is required by itself, because one of three filters will do; the tool checks that
    // when it runs.
    EXPECT_EQ(find.inputSchema().value(QStringLiteral("required")).toArray(), QJsonArray{});
    // toObject() gives an empty object for a missing key, so a changed schema ends as a size of 0
    // and a failed test instead of a crash.
    EXPECT_EQ(log.inputSchema()
                  .value(QStringLiteral("properties")).toObject()
                  .value(QStringLiteral("type")).toObject()
                  .value(QStringLiteral("enum")).toArray().size(),
              6);
    EXPECT_TRUE(log.description().startsWith(QStringLiteral("Log a learning event to today's daily log (JSONL).")));
}

} // namespace vesk::learning_log_test
