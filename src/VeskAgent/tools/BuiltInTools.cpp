#include "VeskAgent/tools/BuiltInTools.h"

#include "VeskAgent/OutputTruncation.h"
#include "VeskAgent/PathSandbox.h"
#include "VeskAgent/PathUtils.h"
#include "platform/core/Text.h"

#include <limits>

namespace vesk::agent {
namespace {

using BuiltInToolLimits::MaxOutputCharacters;

const QString AccessDenied = QStringLiteral("Access denied: path is outside allowed directories");

ToolOutput missing(const QString &name)
{
    return ToolOutput::error(QStringLiteral("Missing required parameter: ") + name);
}

// A NUL would cut the text where it meets the C layer (a path, a command
// line), so that something other than what the model sent would run.
std::optional<ToolOutput> rejectNul(const QString &name, const QString &value)
{
    if (value.contains(QChar(u'\0')))
        return ToolOutput::error(QStringLiteral("Invalid parameter: ") + name + QStringLiteral(" contains a NUL character"));
    return std::nullopt;
}

QString resolvePath(const QString &path, const QString &workingDirectory)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return PathUtils::resolve(path, workingDirectory);
}

// Single-quotes a value for the shell.
QString shellQuote(QString value)
{
    value.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

struct ResolvedPath
{
    QString resolved; // as the model's path resolved against the folder
    QString checked;  // what the sandbox allowed: the path to touch
    // resolved without "." and ".." segments: what a command may be given.
    // The kernel applies ".." after following a link ("link/.." is the
    // link target's parent), the sandbox before, so a command handed the
    // raw text could search somewhere other than what was checked.
    QString standardised;
};

// Resolves the parameter (or the working directory when absent) and checks
// it; an error output when the call must end.
std::variant<ResolvedPath, ToolOutput> resolveAndCheck(const std::optional<QString> &path,
                                                        const ToolExecutionContext &context)
{
    if (path) {
        if (auto error = rejectNul(QStringLiteral("path"), *path))
            return *error;
    }
    const QString resolved = path ? resolvePath(*path, context.workingDirectory) : context.workingDirectory;
    auto checked = PathSandbox::validate(resolved, context.allowedPaths);
    if (!checked)
        return ToolOutput::error(AccessDenied);
    return ResolvedPath{resolved, *checked, PathUtils::normalize(resolved)};
}

ToolOutput noOperations(const QString &prefix)
{
    return ToolOutput::error(prefix + QStringLiteral("this context offers no such operation"));
}

} // namespace

// ---- read -----------------------------------------------------------------

QString ReadTool::description() const
{
    return QStringLiteral(
        "Read the contents of a file at the given path. Optionally specify offset (line number to start from, "
        "1-based) and limit (number of lines to read). Returns the file text with line numbers.");
}

QJsonObject ReadTool::inputSchema() const
{
    return makeObjectSchema({
        {QStringLiteral("path"), QStringLiteral("Absolute or relative path to the file to read."), true},
        {QStringLiteral("offset"), QStringLiteral("Line number to start reading from (1-based). Defaults to 1."), false},
        {QStringLiteral("limit"), QStringLiteral("Maximum number of lines to read. Defaults to all."), false},
    });
}

QCoro::Task<ToolOutput> ReadTool::execute(ai::ToolInput input, ToolExecutionContext context) const
{
    const auto path = input.string(QStringLiteral("path"));
    if (!path)
        co_return missing(QStringLiteral("path"));
    auto checked = resolveAndCheck(path, context);
    if (auto *error = std::get_if<ToolOutput>(&checked))
        co_return *error;
    const ResolvedPath target = std::get<ResolvedPath>(checked);
    if (!context.fileOperations)
        co_return noOperations(QStringLiteral("Failed to read file: "));

    QString text;
    try {
        text = context.fileOperations->readFile(target.checked);
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to read file: ") + error.userMessage());
    }

    const QStringList lines = text.split(QLatin1Char('\n'));
    const qint64 count = lines.size();

    const qint64 offset = ai::parseDecimalInteger(input.string(QStringLiteral("offset")).value_or(QStringLiteral("1")))
                              .value_or(1);
    const qint64 start = offset > 1 ? offset - 1 : 0;
    qint64 end = count;
    if (auto limitText = input.string(QStringLiteral("limit"))) {
        if (auto limit = ai::parseDecimalInteger(*limitText)) {
            // A negative limit reads nothing; a huge one reads to the end.
            if (*limit <= 0)
                end = start;
            else
                end = (*limit >= count - std::min(start, count)) ? count : start + *limit;
        }
    }

    if (start >= count)
        co_return ToolOutput::error(QStringLiteral("Offset ") + QString::number(offset)
                                    + QStringLiteral(" exceeds file length (") + QString::number(count)
                                    + QStringLiteral(" lines)"));

    QStringList numbered;
    numbered.reserve(end - start);
    for (qint64 i = start; i < end; ++i)
        numbered.append(QString::number(i + 1) + QLatin1Char('\t') + lines.at(i));
    co_return ToolOutput::success(OutputTruncation::truncate(numbered.join(QLatin1Char('\n')), MaxOutputCharacters));
}

// ---- write ----------------------------------------------------------------

QString WriteTool::description() const
{
    return QStringLiteral("Write content to a file at the given path. Creates parent directories if needed. "
                          "Overwrites the file if it already exists.");
}

QJsonObject WriteTool::inputSchema() const
{
    return makeObjectSchema({
        {QStringLiteral("path"), QStringLiteral("Absolute or relative path to the file to write."), true},
        {QStringLiteral("content"), QStringLiteral("The text content to write to the file."), true},
    });
}

QCoro::Task<ToolOutput> WriteTool::execute(ai::ToolInput input, ToolExecutionContext context) const
{
    const auto path = input.string(QStringLiteral("path"));
    if (!path)
        co_return missing(QStringLiteral("path"));
    const auto content = input.string(QStringLiteral("content"));
    if (!content)
        co_return missing(QStringLiteral("content"));
    auto checked = resolveAndCheck(path, context);
    if (auto *error = std::get_if<ToolOutput>(&checked))
        co_return *error;
    const ResolvedPath target = std::get<ResolvedPath>(checked);
    if (!context.fileOperations)
        co_return noOperations(QStringLiteral("Failed to write file: "));

    try {
        context.fileOperations->writeFile(*content, target.checked);
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to write file: ") + error.userMessage());
    }
    co_return ToolOutput::success(QStringLiteral("Successfully wrote ") + QString::number(text::graphemeCount(*content))
                                  + QStringLiteral(" characters to ") + target.resolved);
}

// ---- edit -----------------------------------------------------------------

QString EditTool::description() const
{
    return QStringLiteral("Perform an exact string replacement in a file. Provide the old string to find and the new "
                          "string to replace it with. The old_string must match exactly one location in the file.");
}

QJsonObject EditTool::inputSchema() const
{
    return makeObjectSchema({
        {QStringLiteral("path"), QStringLiteral("Absolute or relative path to the file to edit."), true},
        {QStringLiteral("old_string"), QStringLiteral("The exact string to find in the file. Must be unique within the file."), true},
        {QStringLiteral("new_string"), QStringLiteral("The replacement string."), true},
    });
}

QCoro::Task<ToolOutput> EditTool::execute(ai::ToolInput input, ToolExecutionContext context) const
{
    const auto path = input.string(QStringLiteral("path"));
    if (!path)
        co_return missing(QStringLiteral("path"));
    const auto oldString = input.string(QStringLiteral("old_string"));
    if (!oldString)
        co_return missing(QStringLiteral("old_string"));
    const auto newString = input.string(QStringLiteral("new_string"));
    if (!newString)
        co_return missing(QStringLiteral("new_string"));
    auto checked = resolveAndCheck(path, context);
    if (auto *error = std::get_if<ToolOutput>(&checked))
        co_return *error;
    const ResolvedPath target = std::get<ResolvedPath>(checked);
    if (!context.fileOperations)
        co_return noOperations(QStringLiteral("Failed to edit file: "));

    QString text;
    try {
        text = context.fileOperations->readFile(target.checked);
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to edit file: ") + error.userMessage());
    }

    // Non-overlapping occurrences, scanning from the start.
    qsizetype occurrences = 0;
    qsizetype first = -1;
    if (!oldString->isEmpty()) {
        for (qsizetype at = text.indexOf(*oldString); at != -1; at = text.indexOf(*oldString, at + oldString->size())) {
            if (occurrences == 0)
                first = at;
            ++occurrences;
        }
    }
    if (occurrences == 0)
        co_return ToolOutput::error(QStringLiteral(
            "old_string not found in file. Make sure it matches exactly, including whitespace and indentation."));
    if (occurrences > 1)
        co_return ToolOutput::error(QStringLiteral("old_string found ") + QString::number(occurrences)
                                    + QStringLiteral(" times. It must be unique. Add more surrounding context to make it unique."));

    text.replace(first, oldString->size(), *newString);
    try {
        context.fileOperations->writeFile(text, target.checked);
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to edit file: ") + error.userMessage());
    }
    co_return ToolOutput::success(QStringLiteral("Successfully edited ") + target.resolved);
}

// ---- bash -----------------------------------------------------------------

QString BashTool::description() const
{
    return QStringLiteral("Execute a bash command. The command runs in the working directory. Use this for git "
                          "operations, running tests, installing packages, and other terminal tasks.");
}

QJsonObject BashTool::inputSchema() const
{
    return makeObjectSchema({
        {QStringLiteral("command"), QStringLiteral("The bash command to execute."), true},
        {QStringLiteral("timeout"), QStringLiteral("Timeout in seconds (default: 120)."), false},
    });
}

QCoro::Task<ToolOutput> BashTool::execute(ai::ToolInput input, ToolExecutionContext context) const
{
    const auto command = input.string(QStringLiteral("command"));
    if (!command)
        co_return missing(QStringLiteral("command"));
    if (auto error = rejectNul(QStringLiteral("command"), *command))
        co_return *error;

    double timeout = DefaultTimeoutSeconds;
    if (auto text = input.string(QStringLiteral("timeout"))) {
        bool ok = false;
        const double parsed = text->toDouble(&ok);
        // The whole text must be the number (toDouble forgives blanks).
        if (ok && text->trimmed() == *text)
            timeout = parsed;
    }
    if (!context.bashOperations)
        co_return noOperations(QStringLiteral("Failed to execute command: "));

    BashResult result;
    try {
        auto running = context.bashOperations->runCommand(*command, context.workingDirectory, timeout, context.cancellation);
        result = co_await running;
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to execute command: ") + error.userMessage());
    }
    const QString output = OutputTruncation::truncate(result.output(), MaxOutputCharacters);
    if (result.exitCode == 0)
        co_return ToolOutput::success(output);
    co_return ToolOutput::error(QStringLiteral("Exit code: ") + QString::number(result.exitCode) + QLatin1Char('\n') + output);
}

// ---- search_files ---------------------------------------------------------

QString GrepTool::description() const
{
    return QStringLiteral(
        "Search for a pattern in files using grep. Returns matching lines with file paths and line numbers.");
}

QJsonObject GrepTool::inputSchema() const
{
    return makeObjectSchema({
        {QStringLiteral("pattern"), QStringLiteral("The regex pattern to search for."), true},
        {QStringLiteral("path"), QStringLiteral("Directory or file to search in. Defaults to working directory."), false},
        {QStringLiteral("include"), QStringLiteral("File glob pattern to include (e.g. '*.swift')."), false},
    });
}

QCoro::Task<ToolOutput> GrepTool::execute(ai::ToolInput input, ToolExecutionContext context) const
{
    const auto pattern = input.string(QStringLiteral("pattern"));
    if (!pattern)
        co_return missing(QStringLiteral("pattern"));
    if (auto error = rejectNul(QStringLiteral("pattern"), *pattern))
        co_return *error;
    const auto include = input.string(QStringLiteral("include"));
    if (include) {
        if (auto error = rejectNul(QStringLiteral("include"), *include))
            co_return *error;
    }
    auto checked = resolveAndCheck(input.string(QStringLiteral("path")), context);
    if (auto *error = std::get_if<ToolOutput>(&checked))
        co_return *error;
    const ResolvedPath target = std::get<ResolvedPath>(checked);
    if (!context.bashOperations)
        co_return noOperations(QStringLiteral("Failed to execute grep: "));

    QString command = QStringLiteral("grep -rn");
    if (include)
        command += QStringLiteral(" --include=") + shellQuote(*include);
    command += QStringLiteral(" -- ") + shellQuote(*pattern) + QLatin1Char(' ') + shellQuote(target.standardised);

    BashResult result;
    try {
        result = co_await context.bashOperations->runCommand(command, context.workingDirectory,
                                                             BuiltInToolLimits::SearchTimeoutSeconds, context.cancellation);
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to execute grep: ") + error.userMessage());
    }
    if (result.exitCode >= 2 || result.exitCode < 0)
        co_return ToolOutput::error(QStringLiteral("grep failed: ") + result.stderrText);
    if (result.stdoutText.isEmpty())
        co_return ToolOutput::success(QStringLiteral("No matches found."));
    co_return ToolOutput::success(OutputTruncation::truncate(result.stdoutText, MaxOutputCharacters));
}

// ---- find -----------------------------------------------------------------

QString FindTool::description() const
{
    return QStringLiteral("Search for files by name pattern using glob matching. Returns matching file paths.");
}

QJsonObject FindTool::inputSchema() const
{
    return makeObjectSchema({
        {QStringLiteral("pattern"), QStringLiteral("Glob pattern to match file names (e.g. '*.swift', 'Package.swift')."), true},
        {QStringLiteral("path"), QStringLiteral("Directory to search in. Defaults to working directory."), false},
    });
}

QCoro::Task<ToolOutput> FindTool::execute(ai::ToolInput input, ToolExecutionContext context) const
{
    const auto pattern = input.string(QStringLiteral("pattern"));
    if (!pattern)
        co_return missing(QStringLiteral("pattern"));
    if (auto error = rejectNul(QStringLiteral("pattern"), *pattern))
        co_return *error;
    auto checked = resolveAndCheck(input.string(QStringLiteral("path")), context);
    if (auto *error = std::get_if<ToolOutput>(&checked))
        co_return *error;
    const ResolvedPath target = std::get<ResolvedPath>(checked);
    if (!context.bashOperations)
        co_return noOperations(QStringLiteral("Failed to execute find: "));

    const QString command = QStringLiteral("find ") + shellQuote(target.standardised) + QStringLiteral(" -name ")
        + shellQuote(*pattern) + QStringLiteral(" -not -path '*/.*' 2>/dev/null | head -")
        + QString::number(BuiltInToolLimits::MaxFoundPaths);

    BashResult result;
    try {
        result = co_await context.bashOperations->runCommand(command, context.workingDirectory,
                                                             BuiltInToolLimits::SearchTimeoutSeconds, context.cancellation);
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to execute find: ") + error.userMessage());
    }
    const QString found = result.stdoutText.trimmed();
    if (found.isEmpty())
        co_return ToolOutput::success(QStringLiteral("No files found matching pattern: ") + *pattern);
    co_return ToolOutput::success(OutputTruncation::truncate(found, MaxOutputCharacters));
}

// ---- ls -------------------------------------------------------------------

QString LsTool::description() const
{
    return QStringLiteral("List the contents of a directory. Returns file and directory names with sizes.");
}

QJsonObject LsTool::inputSchema() const
{
    return makeObjectSchema({
        {QStringLiteral("path"), QStringLiteral("Absolute or relative path to the directory. Defaults to working directory."), false},
    });
}

QString LsTool::formatSize(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    static const char *const units[] = {"KB", "MB", "GB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return QString::asprintf("%.1f %s", value, units[unit]);
}

QCoro::Task<ToolOutput> LsTool::execute(ai::ToolInput input, ToolExecutionContext context) const
{
    auto checked = resolveAndCheck(input.string(QStringLiteral("path")), context);
    if (auto *error = std::get_if<ToolOutput>(&checked))
        co_return *error;
    const ResolvedPath target = std::get<ResolvedPath>(checked);
    if (!context.lsOperations)
        co_return noOperations(QStringLiteral("Failed to list directory: "));

    std::vector<LsEntry> entries;
    try {
        entries = context.lsOperations->listDirectory(target.checked);
    } catch (const VeskError &error) {
        co_return ToolOutput::error(QStringLiteral("Failed to list directory: ") + error.userMessage());
    }
    if (entries.empty())
        co_return ToolOutput::success(QStringLiteral("(empty directory)"));
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries.size()));
    for (const LsEntry &entry : entries) {
        if (entry.isDirectory)
            lines.append(QStringLiteral("d ") + entry.name);
        else if (entry.size)
            lines.append(QStringLiteral("  ") + entry.name + QStringLiteral(" (") + formatSize(*entry.size) + QLatin1Char(')'));
        else
            lines.append(QStringLiteral("  ") + entry.name);
    }
    co_return ToolOutput::success(lines.join(QLatin1Char('\n')));
}

// ---- lists ----------------------------------------------------------------

AgentToolList ToolKit::all()
{
    return {std::make_shared<ReadTool>(), std::make_shared<WriteTool>(), std::make_shared<EditTool>(),
            std::make_shared<BashTool>(), std::make_shared<GrepTool>(),  std::make_shared<FindTool>(),
            std::make_shared<LsTool>()};
}

AgentToolList ToolKit::readOnly()
{
    return {std::make_shared<ReadTool>(), std::make_shared<GrepTool>(), std::make_shared<FindTool>(),
            std::make_shared<LsTool>()};
}

AgentToolList ToolKit::coding()
{
    return {std::make_shared<ReadTool>(), std::make_shared<WriteTool>(), std::make_shared<EditTool>(),
            std::make_shared<BashTool>()};
}

std::vector<ai::ToolDefinition> ToolKit::definitions(const AgentToolList &tools)
{
    std::vector<ai::ToolDefinition> result;
    result.reserve(tools.size());
    for (const AgentToolPtr &tool : tools)
        result.push_back(tool->toolDefinition());
    return result;
}

} // namespace vesk::agent
