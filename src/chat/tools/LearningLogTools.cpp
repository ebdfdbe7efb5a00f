/*
 * Keeps a learning log as one compact JSON object per line in daily files, and searches those
 * files again. Logging checks the input, normalises the subject and appends a line under the lock
 * for that path; searching reads the files by descending name, parses each line through
 * LearningLogEntry::fromJson() and stops at the limit. The two sides depend on each other's form:
 * lower-case subjects, fixed-width timestamps, one record per line and the .jsonl ending. Both
 * tools do their file work in run(), which execute() sends to a worker, and both word their own
 * errors as ordinary successful answers.
 */
#include "chat/tools/LearningLogTools.h"

#include "chat/tools/MemoryTools.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace vesk::chat {

// The document key is left out when there is none, instead of being written as null; fromJson()
// would refuse a record holding a null there.
QJsonObject LearningLogEntry::toJson() const
{
    QJsonObject object{{QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("subject"), subject},
                       {QStringLiteral("entry"), entry}};
    if (document)
        object.insert(QStringLiteral("document"), *document);
    return object;
}

// All four texts must be present and be strings, or there is no record. The document may be
// missing, but if its key is there it must hold a string as well. Other keys are ignored.
std::optional<LearningLogEntry> LearningLogEntry::fromJson(const QJsonObject &object)
{
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
    const auto timestamp = text("timestamp");
    const auto type = text("type");
    const auto subject = text("subject");
    const auto entry = text("entry");
    if (!timestamp || !type || !subject || !entry)
        return std::nullopt;
    LearningLogEntry record{*timestamp, *type, *subject, *entry, std::nullopt};
    if (object.contains(QStringLiteral("document"))) {
        const QJsonValue document = object.value(QStringLiteral("document"));
        if (!document.isString())
            return std::nullopt;
        record.document = document.toString();
    }
    return record;
}

// Converts to UTC and pads every field, so 16:05:07 at +02:00 on 9 March 2025 gives
// "2025-03-09T14:05:07Z". The search cuts the hour and minute out by position, so changing this
// layout means changing that cut too.
QString LearningLogEntry::formatTimestamp(const QDateTime &moment)
{
    const QDateTime utc = moment.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

// The one list behind the enum in both tools' schemas, so a type added here is offered for logging
// and for filtering alike.
const QStringList &learningEventTypes()
{
    static const QStringList types{QStringLiteral("confusion"), QStringLiteral("struggle"),
                                   QStringLiteral("insight"),   QStringLiteral("breakthrough"),
                                   QStringLiteral("question"),  QStringLiteral("correction")};
    return types;
}

namespace {

QJsonObject textProperty(const QString &description, bool withTypes = false)
{
    QJsonObject property{{QStringLiteral("type"), QStringLiteral("string")},
                         {QStringLiteral("description"), description}};
    if (withTypes)
        property.insert(QStringLiteral("enum"), QJsonArray::fromStringList(learningEventTypes()));
    return property;
}

// An empty string counts as missing, since a required field with nothing in it would make a
// useless record.
bool isMissingLogParameter(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

} // namespace

// --- log_learning

LogLearningTool::LogLearningTool(AgentFiles files, ToolClock clock)
    : m_files(std::move(files)), m_clock(clock ? std::move(clock) : systemToolClock())
{
}

QString LogLearningTool::description() const
{
    return QStringLiteral(
        "Log a learning event to today's daily log (JSONL). Use during sessions to record: confusion (\"didn't "
        "understand X\"), struggle (\"took 3 attempts to get Y\"), insight (\"realized X connects to Y\"), or "
        "breakthrough (\"finally grasped Z\"). Daily logs are raw material — write naturally, no size pressure. "
        "Always include a subject tag for searchability. These feed into monthly/yearly summaries over time.");
}

QJsonObject LogLearningTool::inputSchema() const
{
    const QJsonObject properties{
        {QStringLiteral("type"), textProperty(QStringLiteral("Type of learning event."), true)},
        {QStringLiteral("subject"),
         textProperty(QStringLiteral("Use the document's collection name or tag from the user's library. Lowercase, "
                                     "hyphenated. If multiple apply, pick the most specific."))},
        {QStringLiteral("entry"),
         textProperty(QStringLiteral("What happened. Be specific — include the concept, document, and context."))},
        {QStringLiteral("document"), textProperty(QStringLiteral("Document name this relates to (optional)."))},
    };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"),
                        QJsonArray{QStringLiteral("type"), QStringLiteral("subject"), QStringLiteral("entry")}}};
}

// Every check comes before the folder is created, so refused input leaves nothing on disk. The
// first parameter that fails decides the answer.
agent::ToolOutput LogLearningTool::run(const ai::ToolInput &input) const
{
    const std::optional<QString> type = input.string(QStringLiteral("type"));
    if (isMissingLogParameter(type))
        return agent::ToolOutput::success(QStringLiteral("Error: 'type' parameter is required."));
    const std::optional<QString> subject = input.string(QStringLiteral("subject"));
    if (isMissingLogParameter(subject))
        return agent::ToolOutput::success(QStringLiteral("Error: 'subject' parameter is required."));
    const std::optional<QString> entry = input.string(QStringLiteral("entry"));
    if (isMissingLogParameter(entry))
        return agent::ToolOutput::success(QStringLiteral("Error: 'entry' parameter is required."));
    const std::optional<QString> document = input.string(QStringLiteral("document"));
    // Type, subject and document are shown inside one line of a search
    // answer; the entry may run over several lines (JSON keeps it whole).
    for (const auto &[key, value] : {std::pair{QStringLiteral("type"), *type},
                                     std::pair{QStringLiteral("subject"), *subject},
                                     std::pair{QStringLiteral("document"), document.value_or(QString())}}) {
        if (const std::optional<QString> error = memoryfiles::singleLineError(key, value))
            return agent::ToolOutput::success(*error);
    }

    toolfiles::createFolder(m_files.memoryLogDirectory());
    const QString path = m_files.dailyLog(m_clock());
    LearningLogEntry record;
    record.timestamp = LearningLogEntry::formatTimestamp(m_clock());
    record.type = *type;
    // Brings the subject to the form the search compares with: "Linear Algebra" is stored as
    // "linear-algebra". Each space becomes its own hyphen, so two spaces give two.
    record.subject = subject->toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    record.entry = *entry;
    record.document = document;

    // Compact output has no line breaks of its own, and JSON escapes those inside the entry, so a
    // record always fills exactly one line. The search depends on this when it splits a file at
    // line feeds.
    QByteArray line = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    if (!toolfiles::decodeUtf8(line))
        return agent::ToolOutput::success(QStringLiteral("Error: failed to encode entry."));
    line.append('\n');
    {
        // The lock belongs to the path, so calls logging to the same daily file append one after
        // another and their lines cannot mix. It is held for the append only.
        const std::lock_guard guard(toolfiles::lockFor(path));
        toolfiles::appendLine(path, line);
    }
    return agent::ToolOutput::success(QStringLiteral("Logged [") + record.type + QStringLiteral("] #") + record.subject
                                      + QStringLiteral(" to daily log."));
}

QCoro::Task<agent::ToolOutput> LogLearningTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    // The worker builds its own tool from copies of the files and the clock, so it does not depend
    // on this object while it runs.
    auto task = runToolOnWorker([files = m_files, clock = m_clock, input] { return LogLearningTool(files, clock).run(input); });
    agent::ToolOutput output = co_await task;
    co_return output;
}

// --- search_learning_log

SearchLearningLogTool::SearchLearningLogTool(AgentFiles files) : m_files(std::move(files)) {}

QString SearchLearningLogTool::description() const
{
    return QStringLiteral("Search past learning logs by subject, type, or keyword. Use to find: all confusion about a "
                          "subject, past insights on a topic, or when the user last studied something. Searches across "
                          "all daily JSONL log files (newest first).");
}

QJsonObject SearchLearningLogTool::inputSchema() const
{
    const QJsonObject properties{
        {QStringLiteral("query"),
         textProperty(QStringLiteral("Keyword to search in entry text (e.g., 'backpropagation', 'supply curve'). "
                                     "Case-insensitive."))},
        {QStringLiteral("subject"),
         textProperty(QStringLiteral("Filter by subject (collection name or tag from user's library). Prefix match "
                                     "supported."))},
        {QStringLiteral("type_filter"), textProperty(QStringLiteral("Filter by entry type."), true)},
        {QStringLiteral("limit"), textProperty(QStringLiteral("Max results to return. Default: 20."))},
    };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray()}};
}

// The filters given must all hold: type matches exactly, subject by its beginning, and query
// anywhere in the entry or the subject. With subject "linear", a record under "linear-algebra"
// passes and one under "nonlinear" does not.
agent::ToolOutput SearchLearningLogTool::run(const ai::ToolInput &input) const
{
    std::optional<QString> query = input.string(QStringLiteral("query"));
    std::optional<QString> subject = input.string(QStringLiteral("subject"));
    const std::optional<QString> typeFilter = input.string(QStringLiteral("type_filter"));
    // Query and subject are lowered once here to meet the lower-case subjects in the log; the type
    // filter is compared as given.
    if (query)
        query = query->toLower();
    if (subject)
        subject = subject->toLower();
    const std::optional<std::int64_t> parsedLimit =
        ai::parseDecimalInteger(input.string(QStringLiteral("limit")).value_or(QStringLiteral("20")));
    // A limit that is missing or does not parse becomes 20.
    const std::int64_t limit = parsedLimit.value_or(20);

    if (!query && !subject && !typeFilter)
        return agent::ToolOutput::success(
            QStringLiteral("Error: provide at least one of 'query', 'subject', or 'type_filter'."));

    const QString folder = m_files.memoryLogDirectory();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        return agent::ToolOutput::success(QStringLiteral("No learning logs found yet."));
    QDir dir(folder);
    if (!folderInfo.isDir() || !dir.isReadable())
        return agent::ToolOutput::success(QStringLiteral("No learning logs found."));
    QStringList names;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The ending checked here is what lets the label below drop a fixed six characters, the
        // length of ".jsonl".
        if (file.suffix() == QLatin1String("jsonl") && file.fileName().endsWith(QLatin1String(".jsonl")))
            names.append(file.fileName());
    }
    // Newest first holds as long as daily file names sort by date. Within one file, records keep
    // the order in which they were appended.
    std::sort(names.begin(), names.end(), std::greater<QString>());

    QStringList results;
    for (const QString &name : std::as_const(names)) {
        const std::optional<QString> content = toolfiles::readUtf8File(dir.filePath(name));
        // A file that cannot be read is passed over, so the others can still answer.
        if (!content)
            continue;
        const QString label = name.chopped(6);
        for (const QString &rawLine : content->split(QLatin1Char('\n'))) {
            const QString line = rawLine.trimmed();
            // The line feed after the last record leaves an empty piece at the end of the split,
            // which is skipped here. Lines that are not valid records are skipped one at a time
            // below, so a damaged one does not hide its neighbours.
            if (line.isEmpty())
                continue;
            const QJsonDocument json = QJsonDocument::fromJson(line.toUtf8());
            if (!json.isObject())
                continue;
            const std::optional<LearningLogEntry> record = LearningLogEntry::fromJson(json.object());
            if (!record)
                continue;
            if (typeFilter && record->type != *typeFilter)
                continue;
            if (subject && !record->subject.startsWith(*subject))
                continue;
            if (query && !record->entry.toLower().contains(*query) && !record->subject.contains(*query))
                continue;
            // Position 11, length 5 is the hour and minute: "2025-03-09T14:05:07Z" gives "14:05",
            // in UTC. The day comes from the file name, not from the timestamp.
            QString result = QLatin1Char('[') + label + QLatin1Char(' ') + record->timestamp.mid(11, 5)
                             + QStringLiteral("] [") + record->type + QStringLiteral("] #") + record->subject
                             + QLatin1Char(' ') + record->entry;
            if (record->document)
                result += QStringLiteral(" — ") + *record->document;
            results.append(result);
            if (results.size() >= limit)
                break;
        }
        // The break above leaves only the loop over lines; this one keeps the remaining files from
        // being opened.
        if (results.size() >= limit)
            break;
    }

    // Names the filters as they were applied, so query and subject appear in lower case. At least
    // one was given, so the brackets are never empty.
    if (results.isEmpty()) {
        QStringList filters;
        if (query)
            filters.append(QStringLiteral("query=\"") + *query + QLatin1Char('"'));
        if (subject)
            filters.append(QStringLiteral("subject=") + *subject);
        if (typeFilter)
            filters.append(QStringLiteral("type=") + *typeFilter);
        return agent::ToolOutput::success(QStringLiteral("No entries found (") + filters.join(QStringLiteral(", "))
                                          + QStringLiteral(")."));
    }
    return agent::ToolOutput::success(QStringLiteral("Found ") + QString::number(results.size())
                                      + QStringLiteral(" entries:\n") + results.join(QLatin1Char('\n')));
}

QCoro::Task<agent::ToolOutput> SearchLearningLogTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    auto task = runToolOnWorker([files = m_files, input] { return SearchLearningLogTool(files).run(input); });
    agent::ToolOutput output = co_await task;
    co_return output;
}

} // namespace vesk::chat
