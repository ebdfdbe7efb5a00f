/*
 * Runs one vesk command for the model and returns its JSON within a size limit. The command text
 * is first adjusted and split into words without a shell, then classed as reading or writing, and
 * only then quoted again into a line for the shell. categoryFor() and execute() put the text
 * through the same adjustCommand() and splitArguments(), so the class is that of the words that
 * run; a change to one path needs the same change in the other. The answer goes through
 * fitJSONOutput(), with plain truncation as the fallback.
 */
#include "chat/tools/VeskCLITool.h"

#include "VeskAgent/LocalOperations.h"
#include "VeskAgent/OutputTruncation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vesk::chat {

namespace {

// Strips spaces and tabs only, the same two characters splitArguments() separates on.
// QString::trimmed() would also take line feeds, which are part of a word there.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Returns the answer as compact JSON of at most cap units, dropping records from the end of "data"
// if it must. None means it cannot do so: the text is not a JSON object, it is too long and "data"
// is not an array, or it is too long even without records. The caller then truncates the text
// itself.
std::optional<QString> VeskCLITool::fitJSONOutput(const QString &text, qsizetype cap)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject answer = document.object();
    const auto encode = [](const QJsonObject &object) {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    // UTF-16 units are never fewer than characters: what fits here fits the cap.
    QString compact = encode(answer);
    if (compact.size() <= cap)
        return compact;
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (!data.isArray())
        return std::nullopt;
    const QJsonArray records = data.toArray();
    QJsonObject meta = answer.value(QStringLiteral("meta")).toObject();
    // A count the program gave is kept, as it may cover more than the records listed here. Only
    // without one does the number of records before cutting stand in.
    if (!meta.contains(QStringLiteral("count")))
        meta.insert(QStringLiteral("count"), records.size());
    meta.insert(QStringLiteral("truncated"), true);
    // Builds the complete answer for a number of kept records, including "shown", so the size
    // measured is that of the text returned and not an estimate.
    const auto withFirst = [&](qsizetype kept) {
        QJsonObject cut = answer;
        QJsonArray shown;
        for (qsizetype i = 0; i < kept; ++i)
            shown.append(records.at(i));
        QJsonObject cutMeta = meta;
        cutMeta.insert(QStringLiteral("shown"), kept);
        cut.insert(QStringLiteral("data"), shown);
        cut.insert(QStringLiteral("meta"), cutMeta);
        return encode(cut);
    };
    // The most records that fit: the size grows with each record kept.
    qsizetype low = 0;
    qsizetype high = records.size();
    // Establishes what the search below relies on: the answer with low records fits. If even zero
    // records are too many, there is nothing to search for.
    if (withFirst(0).size() > cap)
        return std::nullopt;
    while (low < high) {
        // Rounds up so that every pass makes progress: with low 3 and high 4, rounding down would
        // try 3 forever. For 10 records of which 3 fit, it tries 5 (too long), 2 (fits), 3 (fits)
        // and 4 (too long), and ends at 3.
        const qsizetype middle = (low + high + 1) / 2;
        if (withFirst(middle).size() <= cap)
            low = middle;
        else
            high = middle - 1;
    }
    return withFirst(low);
}

QString VeskCLITool::defaultDescription()
{
    return QStringLiteral(
        "Run a vesk CLI command to interact with the user's library. Available commands: collections list | "
        "collections create <name> | collections add <collection> <item> | items list [--collection <name>] [--tag "
        "<name>] [--search <q>] [--sort title|author|date] | items show <item> | items read <item> [--pages 1-5] | "
        "tags list | tags create <name> | tags add <tag> <item> | search <query> [--limit N] | status <item> "
        "[unread|reading|completed|archived]. Output is always JSON. The response includes a meta.count field with "
        "the total count. For \"search\", use --limit (max 20) to control result size.");
}

// Prefers an executable next to the running application and otherwise falls back to the installed
// path. The application object is checked first because applicationDirPath() needs one.
QString VeskCLITool::defaultProgramPath()
{
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/vesk");
        const QFileInfo info(beside);
        if (info.isFile() && info.isExecutable())
            return beside;
    }
    return kInstalledProgram;
}

VeskCLITool::VeskCLITool() : VeskCLITool(kName, defaultDescription(), Options{}) {}

VeskCLITool::VeskCLITool(QString name, QString description)
    : VeskCLITool(std::move(name), std::move(description), Options{})
{
}

// An empty program path selects the default, looked up once here and not again for each command.
VeskCLITool::VeskCLITool(QString name, QString description, Options options)
    : m_name(std::move(name)), m_description(std::move(description)),
      m_program(options.programPath.isEmpty() ? defaultProgramPath() : std::move(options.programPath)),
      m_readOnlyLibrary(options.readOnlyLibrary)
{
}

QJsonObject VeskCLITool::inputSchema() const
{
    return agent::makeObjectSchema({
        {QStringLiteral("command"),
         QStringLiteral("The vesk subcommand and arguments (e.g. \"collections list\", \"tags list\", \"items list\", "
                        "\"items list --collection Papers\", \"search attention mechanism --limit 10\")."),
         true},
    });
}

// Bounds the size of listings before the command is split. "items list" has a given limit
// replaced: "items list --limit 50" becomes "items list --limit 5". "search" keeps the caller's
// limit and gets 20 only when none is named. Other commands pass unchanged.
QString VeskCLITool::adjustCommand(const QString &command)
{
    QString adjusted = command;
    if (adjusted.startsWith(QLatin1String("items list"))) {
        static const QRegularExpression givenLimit(QStringLiteral("--limit\\s+\\d+"));
        adjusted.remove(givenLimit);
        adjusted = trimBlanks(adjusted) + QStringLiteral(" --limit 5");
    } else if (adjusted.startsWith(QLatin1String("search")) && !adjusted.contains(QLatin1String("--limit"))) {
        adjusted += QStringLiteral(" --limit 20");
    }
    return adjusted;
}

// Splits into words in the manner of a shell, but expands nothing: a dollar sign, a semicolon or a
// star is an ordinary character. Quotes join with what touches them, so a'b c'd is the single word
// "ab cd". None is returned for an open quote or a backslash at the end.
std::optional<QStringList> VeskCLITool::splitArguments(const QString &command)
{
    QStringList arguments;
    QString current;
    // Kept apart from whether current is empty, so that '' yields an empty argument instead of
    // vanishing.
    bool inWord = false;
    enum class Quote { none, single, dbl } quote = Quote::none;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        // Handled before the backslash, because within single quotes a backslash stands for
        // itself. Within double quotes it still takes the next character literally, so \" does not
        // end the quote.
        if (quote == Quote::single) {
            if (c == QLatin1Char('\''))
                quote = Quote::none;
            else
                current.append(c);
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= command.size())
                return std::nullopt;
            current.append(command.at(++i));
            inWord = true;
            continue;
        }
        if (quote == Quote::dbl) {
            if (c == QLatin1Char('"'))
                quote = Quote::none;
            else
                current.append(c);
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord) {
                arguments.append(current);
                current.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\''))
            quote = Quote::single;
        else if (c == QLatin1Char('"'))
            quote = Quote::dbl;
        else
            current.append(c);
    }
    if (quote != Quote::none)
        return std::nullopt;
    if (inWord)
        arguments.append(current);
    return arguments;
}

// Nothing is special to the shell within single quotes except the quote itself. That one is
// written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
QString VeskCLITool::shellQuoted(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Quotes every word, the program's path included, so the shell splits the line back into exactly
// these arguments; a path with spaces stays whole and a ";" reaches vesk as text.
QString VeskCLITool::commandLine(const QString &program, const QStringList &arguments)
{
    QStringList words{shellQuoted(program)};
    for (const QString &argument : arguments)
        words.append(shellQuoted(argument));
    return words.join(QLatin1Char(' '));
}

// Lists the forms known to read and classes everything else as write, the empty command included.
// A new vesk subcommand therefore counts as writing until it is added here.
agent::ToolCategory VeskCLITool::categoryForArguments(const QStringList &arguments)
{
    QStringList words = arguments;
    // The output flag has no bearing on the class and may stand anywhere; left in, it would shift
    // the positions tested below. execute() also adds it before asking.
    words.removeAll(QStringLiteral("--json"));
    const auto readOnly = agent::ToolCategory::readOnly;
    if (words.isEmpty())
        return agent::ToolCategory::write;
    const QString &first = words.at(0);
    const QString second = words.size() > 1 ? words.at(1) : QString();
    if (first == QLatin1String("--help") && words.size() == 1)
        return readOnly;
    if (first == QLatin1String("search"))
        return readOnly;
    if (first == QLatin1String("collections") && second == QLatin1String("list"))
        return readOnly;
    if (first == QLatin1String("tags") && second == QLatin1String("list"))
        return readOnly;
    if (first == QLatin1String("items")
        && (second == QLatin1String("list") || second == QLatin1String("show") || second == QLatin1String("read")))
        return readOnly;
    // The number of words decides: "status lee2020" shows the state, while "status lee2020
    // completed" sets it and falls through to write.
    if (first == QLatin1String("status") && words.size() == 2 && !second.startsWith(QLatin1String("--")))
        return readOnly;
    return agent::ToolCategory::write;
}

agent::ToolCategory VeskCLITool::categoryFor(const ai::ToolInput &input) const
{
    const std::optional<QString> command = input.string(QStringLiteral("command"));
    if (!command || command->isEmpty())
        return agent::ToolCategory::readOnly; // answered at once, nothing runs
    const std::optional<QStringList> arguments = splitArguments(adjustCommand(*command));
    if (!arguments || command->contains(QChar(0)))
        return agent::ToolCategory::readOnly; // refused before anything runs
    return categoryForArguments(*arguments);
}

QCoro::Task<agent::ToolOutput> VeskCLITool::execute(ai::ToolInput input, agent::ToolExecutionContext context) const
{
    const std::optional<QString> command = input.string(QStringLiteral("command"));
    if (!command || command->isEmpty())
        co_return agent::ToolOutput::error(QStringLiteral("Missing required parameter: command"));
    // A NUL would cut the shell's command line short.
    if (command->contains(QChar(0)))
        co_return agent::ToolOutput::error(QStringLiteral("Invalid vesk command: it contains a NUL character."));
    const QString adjusted = adjustCommand(*command);
    std::optional<QStringList> arguments = splitArguments(adjusted);
    if (!arguments)
        co_return agent::ToolOutput::error(
            QStringLiteral("Invalid vesk command: a quotation mark is not closed or a backslash ends it."));
    // Added as a separate word after splitting, so it cannot end up inside a quoted argument.
    if (!adjusted.contains(QLatin1String("--json")))
        arguments->append(QStringLiteral("--json"));
    // Tests the final argument list, the very one commandLine() quotes, and comes before the shell
    // is touched, so a refused command starts no process.
    if (m_readOnlyLibrary && categoryForArguments(*arguments) != agent::ToolCategory::readOnly)
        co_return agent::ToolOutput::error(kReadOnlyRefusal);

    // The context's shell takes precedence; a local one is made only when the context has none.
    std::shared_ptr<const agent::BashOperations> shell = context.bashOperations;
    if (!shell)
        shell = std::make_shared<agent::LocalBashOperations>();
    agent::BashResult result;
    try {
        auto run = shell->runCommand(commandLine(m_program, *arguments), context.workingDirectory, kTimeoutSeconds,
                                     context.cancellation);
        result = co_await run;
    } catch (const VeskError &error) {
        co_return agent::ToolOutput::error(QStringLiteral("Failed to execute vesk command: ") + error.userMessage());
    } catch (const std::exception &error) {
        co_return agent::ToolOutput::error(QStringLiteral("Failed to execute vesk command: ")
                                           + QString::fromUtf8(error.what()));
    }
    // A JSON answer loses whole records, never half of one or its count.
    if (result.exitCode == 0 && result.stderrText.isEmpty()) {
        // Only a clean exit with nothing on stderr takes this way; otherwise the message on stderr
        // would be lost. Output that cannot be fitted as JSON drops through to plain truncation.
        if (const std::optional<QString> fitted = fitJSONOutput(result.stdoutText, kOutputCap))
            co_return agent::ToolOutput::success(*fitted);
    }
    // Truncated before the exit code is looked at, so a failing command's output is held to the
    // same cap.
    const QString output = agent::OutputTruncation::truncate(result.output(), kOutputCap);
    if (result.exitCode != 0)
        co_return agent::ToolOutput::error(QStringLiteral("vesk command failed (exit ") + QString::number(result.exitCode)
                                           + QStringLiteral("):\n") + output);
    // Some text is returned even for a command that printed nothing, so the model can tell success
    // from a missing result.
    if (output.isEmpty())
        co_return agent::ToolOutput::success(QStringLiteral("Command completed successfully."));
    co_return agent::ToolOutput::success(output);
}

} // namespace vesk::chat
