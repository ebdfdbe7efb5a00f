#pragma once

// What an answer says about its tool calls: the one-line summary of a
// turn's calls, the phrase while one runs, one row per call, and the title
// and look of the bar that asks to approve a call. Tool names are matched
// whole and case-sensitively; all texts are fixed English.
// Pure functions; any thread.

#include "VeskAgent/ToolCategory.h"
#include "VeskAgent/ToolUseRecord.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// A path cut to its last two components behind ".../" when it has more;
// otherwise unchanged (leading or doubled slashes included).
[[nodiscard]] QString shortenedPath(const QString &path);

namespace toolgroup {

// Display grouping of tool calls; the order fixes the order of the summary.
enum class Category { searchDocument, readDocument, searchFiles, readFiles, writeFiles, editFiles, bash, vesk, other };

[[nodiscard]] Category category(const QString &toolName);
// "Searching documents..." and so on; "Working..." for unknown tools.
[[nodiscard]] QString runningText(const QString &toolName);
// The verb of a call's row: "Search", "Read", ...; the name itself for others.
[[nodiscard]] QString rowVerb(const QString &toolName);
// "Searched 2 pages", "Ran 1 command", ...
[[nodiscard]] QString summary(Category category, qsizetype count);

// Any record executing.
[[nodiscard]] bool isRunning(const QList<agent::ToolUseRecord> &records);
// Any record waiting for the user's approval.
[[nodiscard]] bool isAwaitingApproval(const QList<agent::ToolUseRecord> &records);
// The phrase of the last executing record; else "Waiting for approval"
// while one waits; "Working..." when none runs.
[[nodiscard]] QString currentRunningText(const QList<agent::ToolUseRecord> &records);
// The phrases of the categories of the calls that ran, in category order,
// then the denied calls, then "Stopped" when a call was cut short, joined
// by ", ". A call still waiting for approval is not counted.
[[nodiscard]] QString summaryText(const QList<agent::ToolUseRecord> &records);
// The verb, then the shortened "path", else the quoted "query" or
// "command" (cut after 40 characters with "..."), else the verb alone.
[[nodiscard]] QString detailText(const agent::ToolUseRecord &record);

// The status mark of a row.
struct StatusLook
{
    QString symbol; // empty: the small spinner of a running call
    QColor color;
    bool bold = false;
};
// live: the answer is still going; a call without a result in an answer
// that is over was stopped.
[[nodiscard]] StatusLook statusLook(const agent::ToolUseRecord &record, bool live = true);

} // namespace toolgroup

namespace toolconfirmation {

// "Read File", "Run Command", ...; the tool name itself for the rest.
[[nodiscard]] QString toolLabel(const QString &toolName);
[[nodiscard]] QString iconName(agent::ToolCategory category);
[[nodiscard]] QColor tint(agent::ToolCategory category);
// The second line: the shortened "path"; else, for a call with a "command"
// input, the command on one line (its line breaks shown as spaces); else
// every argument as "name: value", on one line; none without arguments.
struct DetailLine
{
    QString text;
    QString tooltip; // the whole value
    bool monospaced = false;
};
[[nodiscard]] std::optional<DetailLine> detailLine(const ai::ToolInput &input);

} // namespace toolconfirmation

} // namespace vesk
