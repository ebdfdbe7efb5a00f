/*
 * Turns tool names, call records and call inputs into the short texts, symbols and colours shown
 * for them. The group functions look a name up in one table for its category, running phrase and
 * verb, and build the phrase for a whole list or the row for one record on top of that. The
 * confirmation functions have a title table of their own and work from the call's input and
 * category. Unknown names fall back to generic phrases or to the name itself, and nothing is kept
 * between calls but the constant tables.
 */
#include "chat/ToolActivityText.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "platform/core/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <map>

namespace vesk {

using agent::ToolUseRecord;
using agent::ToolUseStatus;

// Empty pieces are dropped before counting: "/a/b/c" becomes ".../b/c", while "/a/b" has only two
// and comes back with its leading slash.
QString shortenedPath(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() > 2)
        return QStringLiteral(".../") + pieces.sliced(pieces.size() - 2).join(QLatin1Char('/'));
    return path;
}

namespace toolgroup {

namespace {

// The texts point to string literals, so copies of an entry stay valid for the whole run.
struct NameEntry
{
    Category category;
    const char *running;
    const char *verb;
};

// Several names may share a category, as "read" and "read_file" do; summaryText() then counts
// their calls together.
std::optional<NameEntry> entryFor(const QString &name)
{
    static const std::map<QString, NameEntry> table{
        {QStringLiteral("search_document"), {Category::searchDocument, "Searching documents...", "Search"}},
        {QStringLiteral("read_document"), {Category::readDocument, "Reading document...", "Read"}},
        {QStringLiteral("search_files"), {Category::searchFiles, "Searching files...", "Search files"}},
        {QStringLiteral("read"), {Category::readFiles, "Reading files...", "Read"}},
        {QStringLiteral("read_file"), {Category::readFiles, "Reading files...", "Read"}},
        {QStringLiteral("write"), {Category::writeFiles, "Writing...", "Write"}},
        {QStringLiteral("write_file"), {Category::writeFiles, "Writing...", "Write"}},
        {QStringLiteral("edit"), {Category::editFiles, "Editing...", "Edit"}},
        {QStringLiteral("bash"), {Category::bash, "Running command...", "Bash"}},
        {QStringLiteral("vesk"), {Category::vesk, "Querying library...", "Vesk"}},
    };
    const auto it = table.find(name);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// Only a count of exactly 1 takes the singular, so 0 would read "Read 0 files". The pieces are
// taken as Latin-1, so they must not hold characters beyond it.
QString counted(qsizetype count, const char *before, const char *one, const char *many)
{
    return QLatin1String(before) + QString::number(count) + QLatin1String(count == 1 ? one : many);
}

} // namespace

Category category(const QString &toolName)
{
    const auto entry = entryFor(toolName);
    return entry ? entry->category : Category::other;
}

QString runningText(const QString &toolName)
{
    const auto entry = entryFor(toolName);
    return entry ? QString::fromLatin1(entry->running) : QStringLiteral("Working...");
}

QString rowVerb(const QString &toolName)
{
    const auto entry = entryFor(toolName);
    return entry ? QString::fromLatin1(entry->verb) : toolName;
}

// Searching files and querying the library leave out the count. A new category needs a case here,
// or its phrase comes out empty.
QString summary(Category category, qsizetype count)
{
    switch (category) {
    case Category::searchDocument: return counted(count, "Searched ", " page", " pages");
    case Category::readDocument: return counted(count, "Read ", " page", " pages");
    case Category::searchFiles: return QStringLiteral("Searched files");
    case Category::readFiles: return counted(count, "Read ", " file", " files");
    case Category::writeFiles: return counted(count, "Wrote ", " file", " files");
    case Category::editFiles: return counted(count, "Edited ", " file", " files");
    case Category::bash: return counted(count, "Ran ", " command", " commands");
    case Category::vesk: return QStringLiteral("Queried library");
    case Category::other: return counted(count, "Used ", " tool", " tools");
    }
    return {};
}

bool isRunning(const QList<ToolUseRecord> &records)
{
    return std::any_of(records.cbegin(), records.cend(), [](const ToolUseRecord &r) { return r.isExecuting(); });
}

bool isAwaitingApproval(const QList<ToolUseRecord> &records)
{
    return std::any_of(records.cbegin(), records.cend(),
                       [](const ToolUseRecord &r) { return r.status == ToolUseStatus::pending; });
}

// Searches from the newest record back, so with several calls executing the latest one names the
// phrase. An executing call goes before one waiting for approval, and an empty list gives
// "Working...".
QString currentRunningText(const QList<ToolUseRecord> &records)
{
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (it->isExecuting())
            return runningText(it->name);
    }
    if (isAwaitingApproval(records))
        return QStringLiteral("Waiting for approval");
    return QStringLiteral("Working...");
}

// Two completed "bash" calls, one completed "read" and one denied call give "Read 1 file, Ran 2
// commands, Denied 1 tool call": the category order decides, not the call order. An empty list, or
// one with only waiting calls, gives an empty string.
QString summaryText(const QList<ToolUseRecord> &records)
{
    // Iterating the map yields the order of the summary, so reordering the enumeration reorders
    // the text. Only categories that occurred have an entry, so no phrase has a count of 0.
    std::map<Category, qsizetype> counts; // ordered by the enumeration
    qsizetype denied = 0;
    // A flag and not a count: several calls cut short still add a single "Stopped".
    bool cutShort = false;
    for (const ToolUseRecord &record : records) {
        // A call the user refused did not run: it is not "Ran 1 command";
        // nor is one that waits, or that a stop cut short.
        if (record.status == ToolUseStatus::denied)
            ++denied;
        else if (record.isCutShort())
            cutShort = true;
        else if (record.status == ToolUseStatus::completed)
            ++counts[category(record.name)];
    }
    QStringList phrases;
    for (const auto &[cat, count] : counts)
        phrases.append(summary(cat, count));
    if (denied > 0)
        phrases.append(counted(denied, "Denied ", " tool call", " tool calls"));
    if (cutShort)
        phrases.append(QStringLiteral("Stopped"));
    return phrases.join(QStringLiteral(", "));
}

// The first input present wins, in the order path, query, command; a call with both a path and a
// query shows only the path.
QString detailText(const ToolUseRecord &record)
{
    const QString verb = rowVerb(record.name);
    if (const auto path = record.input.string(QStringLiteral("path")))
        return verb + QLatin1Char(' ') + shortenedPath(*path);
    auto value = record.input.string(QStringLiteral("query"));
    if (!value)
        value = record.input.string(QStringLiteral("command"));
    if (value) {
        QString shown = *value;
        // Counts whole grapheme clusters, so the cut never splits a composed character. 40 of them
        // stay as they are; 41 become the first 40 and "...".
        if (text::graphemeCount(shown) > 40)
            shown = text::leftGraphemes(shown, 40) + QStringLiteral("...");
        return verb + QStringLiteral(" \"") + shown + QLatin1Char('"');
    }
    return verb;
}

// While the answer is live, the status alone decides. Once it is over, the cut-short test has to
// come first, or a call left executing would get the empty symbol that stands for the spinner.
StatusLook statusLook(const ToolUseRecord &record, bool live)
{
    // A finished answer's call without a result was stopped: no spinner.
    if (!live && record.isCutShort())
        return {namedSymbol(u"stop.fill"), QColor(142, 142, 147), false}; // grey, in light and dark alike
    switch (record.status) {
    case ToolUseStatus::pending: return {namedSymbol(u"clock"), QColor(255, 149, 0), false};
    case ToolUseStatus::executing: return {QString(), QColor(), false};
    case ToolUseStatus::completed:
        // A call that failed is also completed, so the error flag separates the cross from the
        // check mark; both are bold, unlike the other marks.
        if (record.isError)
            return {namedSymbol(u"xmark"), style::systemRed(), true};
        return {namedSymbol(u"checkmark"), style::systemGreen(), true};
    case ToolUseStatus::denied: return {namedSymbol(u"hand.raised.fill"), style::systemRed(), false};
    }
    return {};
}

} // namespace toolgroup

namespace toolconfirmation {

// This table is smaller than the one behind rowVerb(): "read_file", "write_file", "search_files"
// and "vesk" have no title and appear under their raw names.
QString toolLabel(const QString &toolName)
{
    static const std::map<QString, QString> titles{
        {QStringLiteral("read"), QStringLiteral("Read File")},
        {QStringLiteral("write"), QStringLiteral("Write File")},
        {QStringLiteral("edit"), QStringLiteral("Edit File")},
        {QStringLiteral("bash"), QStringLiteral("Run Command")},
        {QStringLiteral("read_document"), QStringLiteral("Read Document")},
        {QStringLiteral("search_document"), QStringLiteral("Search Document")},
    };
    const auto it = titles.find(toolName);
    return it == titles.end() ? toolName : it->second;
}

QString iconName(agent::ToolCategory category)
{
    switch (category) {
    case agent::ToolCategory::readOnly: return namedSymbol(u"eye");
    case agent::ToolCategory::write: return namedSymbol(u"square.and.pencil");
    case agent::ToolCategory::dangerous: return namedSymbol(u"exclamationmark.triangle");
    }
    return {};
}

// Write calls get the same orange as the waiting mark in statusLook(), and dangerous ones the red
// of errors and refusals.
QColor tint(agent::ToolCategory category)
{
    switch (category) {
    case agent::ToolCategory::readOnly: return QColor(0, 122, 255);
    case agent::ToolCategory::write: return QColor(255, 149, 0);
    case agent::ToolCategory::dangerous: return style::systemRed();
    }
    return {};
}

std::optional<DetailLine> detailLine(const ai::ToolInput &input)
{
    // A path decides the line even when the call has other arguments, which then appear neither in
    // the text nor in the tooltip.
    if (const auto path = input.string(QStringLiteral("path")))
        return DetailLine{shortenedPath(*path), *path, false};
    if (const auto command = input.string(QStringLiteral("command"))) {
        // One line: a command's line breaks and tabs would hide what follows.
        QString line;
        line.reserve(command->size());
        // Each character is replaced by exactly one, so the reserved size is enough and "cd a", a
        // line feed and "ls" become "cd a ls". The tooltip keeps the command as it was.
        for (const QChar c : *command)
            line.append(text::isNewlineCharacter(c) || c == QLatin1Char('\t') ? QLatin1Char(' ') : c);
        return DetailLine{line, *command, true};
    }
    // Any other call: what it asks, every argument as "name: value" in name
    // order, on one line; the whole values one per line in the tooltip.
    QStringList parts;
    // Filled in step with the parts, but with the line breaks inside the values kept, for the
    // tooltip.
    QStringList lines;
    for (const auto &[name, value] : input.values) {
        if (name.startsWith(QLatin1Char('_')) || value.isNull())
            continue; // the chat's own bookkeeping, or nothing asked
        QString text = value.scalarString().value_or(QString());
        // Objects and arrays have no scalar form and are written as compact JSON. The inputs name
        // = x and tags = [a, b] give `name: x  tags: ["a","b"]` in the text and two lines in the
        // tooltip.
        if (!value.scalarString() && !value.isNull()) {
            const QJsonValue json = value.toJson();
            text = QString::fromUtf8(json.isObject() ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                                                     : QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
        }
        QString line;
        line.reserve(text.size());
        // The local `text` does not hide the namespace in `text::isNewlineCharacter`, because a
        // name before "::" is looked up only among namespaces and types.
        for (const QChar c : text)
            line.append(text::isNewlineCharacter(c) || c == QLatin1Char('\t') ? QLatin1Char(' ') : c);
        parts.append(name + QStringLiteral(": ") + line);
        lines.append(name + QStringLiteral(": ") + text);
    }
    // Reached with no inputs at all, and also when each one was null or began with an underscore.
    if (parts.isEmpty())
        return std::nullopt;
    return DetailLine{parts.join(QStringLiteral("  ")), lines.join(QLatin1Char('\n')), false};
}

} // namespace toolconfirmation

} // namespace vesk
