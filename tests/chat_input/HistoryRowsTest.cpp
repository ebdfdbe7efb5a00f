/*
 * Checks the helpers that turn chat history data into what a row shows: title, count badge,
 * background state and short relative time. Each check calls a function directly and compares its
 * result, with no widget involved. Locales are passed in where the text depends on them, and the
 * table of relative times also fixes the clock, so its results do not move with the day of the
 * run.
 */
#include "chat/ChatHistoryRows.h"

#include <gtest/gtest.h>

namespace vesk::chat_input_test {

TEST(HistoryRows, TitleBadgeAndFill)
{
    ConversationMeta meta;
    EXPECT_EQ(historyRowTitle(meta), QStringLiteral("New Chat"));
    meta.title = QStringLiteral("   ");
    EXPECT_EQ(historyRowTitle(meta), QStringLiteral("   ")) << "spaces are shown as they are";
    meta.title = QString(2000, QLatin1Char('x'));
    EXPECT_EQ(historyRowTitle(meta).size(), 2000);

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Zero and negative counts give no badge at all, not the text "0".
    EXPECT_FALSE(historyCountBadge(0, english));
    EXPECT_FALSE(historyCountBadge(-3, english));
    EXPECT_EQ(historyCountBadge(1, english), QStringLiteral("1"));
    EXPECT_EQ(historyCountBadge(12, english), QStringLiteral("12"));
    EXPECT_EQ(historyCountBadge(12345, english), QStringLiteral("12,345"));
    EXPECT_EQ(historyCountBadge(12, QLocale(QLocale::Arabic, QLocale::Egypt)), QStringLiteral("١٢"));

    // The first flag wins: a current row stays current under the pointer, and hover shows on other
    // rows.
    EXPECT_EQ(historyRowFill(true, true), HistoryRowFill::current);
    EXPECT_EQ(historyRowFill(true, false), HistoryRowFill::current);
    EXPECT_EQ(historyRowFill(false, true), HistoryRowFill::hover);
    EXPECT_EQ(historyRowFill(false, false), HistoryRowFill::clear);
}

struct RelativeCase
{
    const char *name;
    qint64 secondsAgo; // negative: in the future
    const char *expected;
};

class RelativeTimeTable : public ::testing::TestWithParam<RelativeCase>
{
};

TEST_P(RelativeTimeTable, AbbreviatedLargestUnit)
{
    // UTC has no daylight saving, so subtracting seconds never crosses a clock change.
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    const RelativeCase &c = GetParam();
    // A negative secondsAgo moves the time past now: -600 becomes now plus 600 s, "in 10 min.".
    EXPECT_EQ(abbreviatedRelativeTime(now.addSecs(-c.secondsAgo), now, QLocale(QLocale::English)),
              QString::fromUtf8(c.expected));
}

// Units are cut, not rounded: 359 s is "5 min.", and 800 days is "2 yr.".
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeTimeTable,
    ::testing::Values(RelativeCase{"Now", 0, "0 sec. ago"}, RelativeCase{"Seconds", 42, "42 sec. ago"},
                      RelativeCase{"FiveMinutes", 5 * 60 + 59, "5 min. ago"},
                      RelativeCase{"Hours", 3 * 3600 + 10, "3 hr. ago"}, RelativeCase{"OneDay", 86400 + 5, "1 day ago"},
                      RelativeCase{"Days", 6 * 86400, "6 days ago"}, RelativeCase{"Weeks", 15 * 86400, "2 wk. ago"},
                      RelativeCase{"Months", 65 * 86400, "2 mo. ago"}, RelativeCase{"Years", 800 * 86400, "2 yr. ago"},
                      RelativeCase{"FutureMinutes", -(10 * 60), "in 10 min."},
                      RelativeCase{"FutureYears", -(3 * 366 * 86400LL), "in 3 yr."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HistoryRows, InvalidDatesGiveNoText)
{
    EXPECT_TRUE(abbreviatedRelativeTime(QDateTime(), QDateTime::currentDateTime()).isEmpty());
}

} // namespace vesk::chat_input_test
