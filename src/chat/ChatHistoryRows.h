#pragma once

// What a row of the chat history drawer says and how it is filled, apart
// from the drawer: the title ("New Chat" for an empty one), the time of
// the last message relative to now in the abbreviated style ("5 min.
// ago"), and the message-count badge written as a localised integer.

#include "chat/ConversationService.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace vesk {

[[nodiscard]] QString historyRowTitle(const ConversationMeta &conversation);

// None for fewer than 1 message.
[[nodiscard]] std::optional<QString> historyCountBadge(qint64 messageCount, const QLocale &locale = QLocale());

enum class HistoryRowFill { clear, hover, current };
// The current conversation keeps its fill while hovered.
[[nodiscard]] HistoryRowFill historyRowFill(bool isCurrent, bool isHovered);

// `date` relative to `now` in the largest whole unit that fits (seconds,
// minutes, hours, days, weeks, months, years): "5 min. ago", "1 day ago",
// "in 3 hr." for a date still to come. Numbers in the locale's digits.
[[nodiscard]] QString abbreviatedRelativeTime(const QDateTime &date, const QDateTime &now,
                                              const QLocale &locale = QLocale());

} // namespace vesk
