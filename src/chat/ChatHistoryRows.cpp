/*
 * Turns a conversation's stored title, message count and date into the text a history row shows,
 * and picks the row's fill. The functions do not call one another and keep no state; the current
 * time and the locale are passed in by the caller. Fixed words go through one translation helper,
 * while numbers are written by the locale.
 */
#include "chat/ChatHistoryRows.h"

#include "chat/SkillMarkers.h"

#include <QCoreApplication>

#include <cstdlib>

namespace vesk {

namespace {

QString historyTr(const char *text, qint64 n = -1)
{
    return QCoreApplication::translate("ChatHistoryDrawer", text, nullptr, int(n));
}

} // namespace

QString historyRowTitle(const ConversationMeta &conversation)
{
    if (conversation.title.isEmpty())
        return historyTr("New Chat");
    // Rows written before titles were plain may hold the message as sent,
    // cut short, so a referenced-documents block may have lost its end.
    QString title = conversation.title;
    if (const qsizetype block = title.indexOf(QLatin1String("<referenced-documents>")); block >= 0)
        title.truncate(block);
    // An equal size means no block was cut off above. Such a title without a skill marker is
    // returned as stored; a shortened one, or one with a marker, still goes through
    // plainMessageTitle().
    if (!title.contains(QLatin1String("[[skill:")) && title.size() == conversation.title.size())
        return title;
    return plainMessageTitle(title);
}

std::optional<QString> historyCountBadge(qint64 messageCount, const QLocale &locale)
{
    if (messageCount < 1)
        return std::nullopt;
    return locale.toString(messageCount);
}

HistoryRowFill historyRowFill(bool isCurrent, bool isHovered)
{
    if (isCurrent)
        return HistoryRowFill::current;
    return isHovered ? HistoryRowFill::hover : HistoryRowFill::clear;
}

QString abbreviatedRelativeTime(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const qint64 delta = date.secsTo(now); // positive: in the past
    const bool future = delta < 0;
    const qint64 seconds = std::llabs(delta);

    // Calendar units by whole calendar steps, so "1 mo." means a month
    // boundary was crossed in full.
    const QDateTime earlier = future ? now : date;
    const QDateTime later = future ? date : now;
    auto wholeMonths = [&] {
        qint64 months = (qint64(later.date().year()) - earlier.date().year()) * 12
                        + (later.date().month() - earlier.date().month());
        // The difference of month numbers ignores the day and can be one too high. 31 January to 1
        // March gives 2, but two months after 31 January is 31 March, which is later, so 1
        // remains.
        if (months > 0 && earlier.addMonths(int(months)) > later)
            --months;
        return months;
    };
    qint64 value = 0;
    const char *unit = nullptr;
    // No month is shorter than 28 days, so shorter spans skip the calendar steps. 1 to 30 January
    // is 29 days but 0 whole months, and falls through to 29 / 7 = 4 weeks.
    const qint64 months = seconds >= 28 * 86400 ? wholeMonths() : 0;
    if (months >= 12) {
        value = months / 12;
        unit = "yr.";
    } else if (months >= 1) {
        value = months;
        unit = "mo.";
    } else if (seconds >= 7 * 86400) {
        value = seconds / (7 * 86400);
        unit = "wk.";
    } else if (seconds >= 86400) {
        value = seconds / 86400;
        unit = value == 1 ? "day" : "days";
    } else if (seconds >= 3600) {
        value = seconds / 3600;
        unit = "hr.";
    } else if (seconds >= 60) {
        value = seconds / 60;
        unit = "min.";
    } else {
        value = seconds;
        unit = "sec.";
    }
    const QString amount = locale.toString(value) + QLatin1Char(' ') + historyTr(unit);
    return future ? historyTr("in %1").arg(amount) : historyTr("%1 ago").arg(amount);
}

} // namespace vesk
