/*
 * Edits the assistant's Markdown memory files line by line: a tool's run() checks its parameters,
 * takes the lock of the target file, reads its text or falls back to a starting text, changes it
 * and writes it back. The section edits sit in memoryfiles, whose functions take a whole text and
 * return a new one without touching the disk; appendToSection runs first and enforceSizeCap trims
 * its result. execute() hands copies of the tool's state to runToolOnWorker, which runs the
 * blocking run() on the pool and reports what it throws as AgentFileError. The tools keep nothing
 * between calls: the files are the shared state, and the lock per path orders the calls that write
 * the same one.
 */
#include "chat/tools/MemoryTools.h"

#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"

#include <QCoro/QCoroFuture>

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <variant>

namespace vesk::chat {

namespace memoryfiles {

namespace {

// Strips only spaces and tabs, unlike QString::trimmed(); any other whitespace, such as a carriage
// return, stays and counts in the comparisons below.
QString trimSpacesAndTabs(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(line.at(begin)))
        ++begin;
    while (end > begin && blank(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

bool isSectionLine(const QString &line)
{
    // The space after the hashes keeps deeper headings out: "### Notes" has a third hash there and
    // stays part of the section it stands in.
    return trimSpacesAndTabs(line).startsWith(QStringLiteral("## "));
}

bool isBulletLine(const QString &line)
{
    // Trimming comes first, so an indented "  - x" counts as a bullet, while a lone "- " shrinks
    // to "-" and does not.
    return trimSpacesAndTabs(line).startsWith(QStringLiteral("- "));
}

// Indices of the section's bullet lines, the section starting after
// headerIndex and running to the next section line.
std::vector<qsizetype> bulletsAfter(const QStringList &lines, qsizetype headerIndex)
{
    std::vector<qsizetype> bullets;
    // Indices come out in ascending order, which callers rely on: front() is the topmost and so
    // the oldest bullet, back() the newest. Any insertion or removal in lines makes them stale.
    for (qsizetype i = headerIndex + 1; i < lines.size() && !isSectionLine(lines.at(i)); ++i) {
        if (isBulletLine(lines.at(i)))
            bullets.push_back(i);
    }
    return bullets;
}

} // namespace

// The headings must match memorySections() word for word. appendToSection looks for the exact
// heading and would otherwise add a second, differently spelled section at the end.
QString memoryStartingText()
{
    return QStringLiteral("# Cognitive Map\n\n## Current Mental Models\n\n## Active Edges (learning frontier)\n\n"
                          "## Misconceptions (active)\n\n## Resolved Misconceptions\n\n## Connections Discovered\n\n"
                          "## Cognitive Patterns\n\n## Growth Trajectory");
}

// "Identity" is not in userProfileSections(), so the tool cannot add to it. The two bullets under
// "Preferences" count towards that section's limit of 10 and are its oldest: eight added entries
// fill it, and the ninth pushes out "- Response style: concise".
QString userProfileStartingText()
{
    return QStringLiteral("# User Profile\n\n## Identity\n- Name:\n- Language: English\n\n## Background\n\n"
                          "## Learning Goals\n\n## Cognition Targets\n\n## Domains & Interests\n\n## Known Strengths\n\n"
                          "## Known Weak Points\n\n## Learning Style\n\n## Preferences\n- Response style: concise\n"
                          "- Tone: direct");
}

QString promotedMemoryStartingText()
{
    // Ends in a line break, unlike the other two starting texts, so isUntouchedTemplate trims it
    // before comparing.
    return QStringLiteral("# Cognitive Map\n\n## Growth Trajectory\n");
}

bool isUntouchedTemplate(QStringView text)
{
    // The templates of earlier installs, before they used the tools'
    // sections: such a file is replaced at the first entry.
    static const QString earlierMemory = QStringLiteral(R"(# Memory

Durable notes the assistant keeps across conversations: facts, decisions and
ongoing work worth remembering. One entry per line, newest last. Remove any
entry that is no longer true.

## Ongoing projects

-

## Facts and decisions

-

## Open questions

-)");
    static const QString earlierProfile = QStringLiteral(R"(# User Profile

What the assistant has learned about you. Edit freely; the assistant reads
this file at the start of every conversation and adds to it as it learns.

## About

- Name:
- Field or role:
- Languages:

## Research interests

-

## Reading and study habits

-

## Preferences for answers

- Length and level of detail:
- Citation style:
- Things to avoid:)");
    // Built once, on the first call. No entry may have whitespace at either end, because the text
    // is compared after trimming.
    static const QString untouched[] = {memoryStartingText(), userProfileStartingText(),
                                        promotedMemoryStartingText().trimmed(), earlierMemory, earlierProfile};
    const QStringView trimmed = text.trimmed();
    for (const QString &known : untouched) {
        // The match is exact: one added character makes the file count as written to. An empty
        // file matches no template either.
        if (trimmed.size() == known.size() && trimmed == known)
            return true;
    }
    return false;
}

// Used both for the schema's choices and for the check in run(), so what the model is offered and
// what is accepted stay the same. The order here is the order in the schema.
const QStringList &memorySections()
{
    static const QStringList sections{
        QStringLiteral("Current Mental Models"),   QStringLiteral("Active Edges (learning frontier)"),
        QStringLiteral("Misconceptions (active)"), QStringLiteral("Resolved Misconceptions"),
        QStringLiteral("Connections Discovered"),  QStringLiteral("Cognitive Patterns"),
        QStringLiteral("Growth Trajectory"),
    };
    return sections;
}

const QStringList &userProfileSections()
{
    static const QStringList sections{
        QStringLiteral("Background"),      QStringLiteral("Learning Goals"),    QStringLiteral("Cognition Targets"),
        QStringLiteral("Domains & Interests"), QStringLiteral("Known Strengths"), QStringLiteral("Known Weak Points"),
        QStringLiteral("Learning Style"),  QStringLiteral("Preferences"),
    };
    return sections;
}

QString appendToSection(const QString &text, const QString &section, const QString &entry, int bulletLimit)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString header = QStringLiteral("## ") + section;
    qsizetype headerIndex = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first matching heading wins; a later section of the same name is left alone.
        if (trimSpacesAndTabs(lines.at(i)) == header) {
            headerIndex = i;
            break;
        }
    }
    const QString bullet = QStringLiteral("- ") + entry;
    if (headerIndex < 0) {
        // The empty string becomes a blank line before the new heading: "# T" with section "A" and
        // entry "x" gives "# T", "", "## A", "- x". The bullet limit is not applied on this path,
        // where the section holds just the one bullet.
        lines << QString() << header << bullet;
        return lines.join(QLatin1Char('\n'));
    }
    const std::vector<qsizetype> bullets = bulletsAfter(lines, headerIndex);
    qsizetype insertAt = 0;
    if (!bullets.empty()) {
        // Directly after the last bullet, so blank lines that separate the section from the next
        // one stay below the new entry.
        insertAt = bullets.back() + 1;
    } else {
        insertAt = headerIndex + 1;
        // With no bullets yet, the entry goes below blank lines and lines that open or close an
        // HTML comment, so that it does not split a hint from its heading. For "## A", "", "## B"
        // the index moves from 1 to 2 and the bullet lands just above "## B". The next heading is
        // neither blank nor a comment, so the entry cannot slip into another section.
        while (insertAt < lines.size()) {
            const QString trimmed = trimSpacesAndTabs(lines.at(insertAt));
            if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("<!--")) || trimmed.endsWith(QStringLiteral("-->")))
                ++insertAt;
            else
                break;
        }
    }
    lines.insert(insertAt, bullet);
    for (;;) {
        // Counted afresh each round because a removal shifts the lines below it; headerIndex stays
        // valid since only lines after it go. A file that already held 35 bullets under a limit of
        // 30 has 36 after the insertion and loses its top 6. The test for an empty list ends the
        // loop even for a negative limit.
        const std::vector<qsizetype> now = bulletsAfter(lines, headerIndex);
        if (qsizetype(now.size()) <= bulletLimit || now.empty())
            break;
        lines.removeAt(now.front());
    }
    return lines.join(QLatin1Char('\n'));
}

QString enforceSizeCap(const QString &text, qsizetype budget)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // The budget counts graphemes, line breaks included, so an emoji made of several code units
    // costs one. Each round removes one line or leaves the loop, so it ends.
    while (text::graphemeCount(lines.join(QLatin1Char('\n'))) > budget) {
        qsizetype fullestCount = 0;
        qsizetype fullestFirstBullet = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!isSectionLine(lines.at(i)))
                continue;
            const std::vector<qsizetype> bullets = bulletsAfter(lines, i);
            // Strictly greater, so on a tie the section nearer the top loses its bullet. With
            // counts 3, 5 and 5 the second section gives up its first bullet, and the next round,
            // now 3, 4 and 5, takes one from the third. Bullets above the first section heading
            // are never considered.
            if (qsizetype(bullets.size()) > fullestCount) {
                fullestCount = qsizetype(bullets.size());
                fullestFirstBullet = bullets.front();
            }
        }
        // No section has a bullet left, so the text is returned even if it is still over budget;
        // headings and plain lines are not removed.
        if (fullestFirstBullet < 0)
            break;
        lines.removeAt(fullestFirstBullet);
    }
    return lines.join(QLatin1Char('\n'));
}

// Entries are stored one per line and found again by their line starts. A break inside one would
// leave a tail that no longer belongs to its bullet, or, with "x" followed by "## y", would open a
// new section.
std::optional<QString> singleLineError(const QString &name, const QString &value)
{
    for (const QChar c : value) {
        if (text::isNewlineCharacter(c))
            return QStringLiteral("Error: '") + name + QStringLiteral("' must be a single line.");
    }
    return std::nullopt;
}

} // namespace memoryfiles

QCoro::Task<agent::ToolOutput> runToolOnWorker(std::function<agent::ToolOutput()> body)
{
    using Outcome = std::variant<agent::ToolOutput, QString>;
    // The outcome is either the tool's output or a failure message. Exceptions are caught inside
    // the pool's function because Qt Concurrent carries only QException types across as they are;
    // others would arrive wrapped in QUnhandledException.
    QFuture<Outcome> future = QtConcurrent::run(workerPool(), [body = std::move(body)]() -> Outcome {
        try {
            return body();
        } catch (const VeskError &error) {
            return error.userMessage();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
            return QStringLiteral("unknown failure");
        }
    });
    // Suspends the coroutine without blocking its thread while the body runs.
    Outcome outcome = co_await future;
    if (const QString *failure = std::get_if<QString>(&outcome))
        throw AgentFileError(*failure);
    co_return std::get<agent::ToolOutput>(std::move(outcome));
}

namespace {

const QString kSectionChoiceError =
    QStringLiteral("Error: 'section' must be one of the sections listed in the tool's schema.");

QJsonObject stringProperty(const QString &description, const QStringList &choices = {})
{
    QJsonObject property{{QStringLiteral("type"), QStringLiteral("string")},
                         {QStringLiteral("description"), description}};
    // An empty "enum" would permit no value at all in JSON Schema, so the key is left out when
    // there are no choices.
    if (!choices.isEmpty())
        property.insert(QStringLiteral("enum"), QJsonArray::fromStringList(choices));
    return property;
}

QJsonObject objectSchema(const QJsonObject &properties, const QStringList &required)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

// An empty string counts as not given; one made of spaces does not.
bool isMissing(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

} // namespace

// --- update_memory and update_user_profile

UpdateMemoryFileTool::UpdateMemoryFileTool(Kind kind, AgentFiles files) : m_kind(kind), m_files(std::move(files)) {}

QString UpdateMemoryFileTool::name() const
{
    // The kind alone decides every answer of this class, so the plain base object that execute()
    // builds on the worker behaves like the derived tool.
    return m_kind == Kind::memory ? UpdateMemoryTool::kName : UpdateUserProfileTool::kName;
}

QString UpdateMemoryFileTool::description() const
{
    if (m_kind == Kind::memory)
        return QStringLiteral(
            "Update the user's cognitive map — their evolving mental models, learning frontier, misconceptions, and "
            "growth trajectory. This is NOT a knowledge base. It tracks HOW the user thinks and how their "
            "understanding changes over time. Each entry must be ONE concise line (max 120 chars). Oldest entries are "
            "evicted when limits are reached.");
    return QStringLiteral(
        "Update the user's evolving learning profile. Record background, learning goals, cognition targets, "
        "strengths, and weak points. Auto-update when you discover: what the user does professionally, what they "
        "want to learn, what mental models they're building, or how their abilities are growing. One-line entries "
        "(max 80 chars). Oldest entries evicted when section is full.");
}

QJsonObject UpdateMemoryFileTool::inputSchema() const
{
    const bool memory = m_kind == Kind::memory;
    const QJsonObject properties{
        {QStringLiteral("section"),
         stringProperty(memory ? QStringLiteral("Section to append to.") : QStringLiteral("Section to update."),
                        memory ? memoryfiles::memorySections() : memoryfiles::userProfileSections())},
        {QStringLiteral("entry"),
         stringProperty(memory ? QStringLiteral("One-line observation. Max 120 chars. Format: '[YYYY-MM-DD] fact — "
                                                "source' or just the fact.")
                               : QStringLiteral("One-line fact to add. Max 80 chars."))},
    };
    return objectSchema(properties, {QStringLiteral("section"), QStringLiteral("entry")});
}

agent::ToolOutput UpdateMemoryFileTool::run(const ai::ToolInput &input) const
{
    const bool memory = m_kind == Kind::memory;
    const std::optional<QString> section = input.string(QStringLiteral("section"));
    if (isMissing(section))
        return agent::ToolOutput::success(QStringLiteral("Error: 'section' parameter is required."));
    std::optional<QString> entry = input.string(QStringLiteral("entry"));
    if (isMissing(entry))
        return agent::ToolOutput::success(QStringLiteral("Error: 'entry' parameter is required."));
    const QStringList &sections = memory ? memoryfiles::memorySections() : memoryfiles::userProfileSections();
    // Exact and case-sensitive. Without this check appendToSection would create a new section for
    // any name the model makes up.
    if (!sections.contains(*section))
        return agent::ToolOutput::success(kSectionChoiceError);
    if (const std::optional<QString> error = memoryfiles::singleLineError(QStringLiteral("entry"), *entry))
        return agent::ToolOutput::success(*error);

    const qsizetype entryLimit = memory ? 120 : 80;
    // Overlong entries are shortened, not refused. The three dots count towards the limit: a
    // 130-character memory entry becomes its first 117 characters plus "...", 120 in all; a
    // profile entry keeps 77.
    if (text::graphemeCount(*entry) > entryLimit)
        entry = text::leftGraphemes(*entry, entryLimit - 3) + QStringLiteral("...");
    const int bulletLimit = memory ? 30 : 10;
    const qsizetype budget = memory ? 20000 : 5000;

    const QString path = memory ? m_files.memoryFile() : m_files.userProfile();
    toolfiles::createFolder(m_files.agentFolder());
    // Held until the function returns, so reading, changing and writing are one step for other
    // calls that lock this path. Taking it after the read would let two calls start from the same
    // text and the later write drop the earlier entry.
    const std::lock_guard guard(toolfiles::lockFor(path));
    const QString startingText = memory ? memoryfiles::memoryStartingText() : memoryfiles::userProfileStartingText();
    QString current = toolfiles::readExistingUtf8(path).value_or(startingText);
    // Brings a file still holding an earlier template to the current headings before the entry
    // goes in; a file with any other content is kept as it is.
    if (memoryfiles::isUntouchedTemplate(current))
        current = startingText;
    // The cap comes second because the new entry itself can push the text over the budget.
    const QString updated =
        memoryfiles::enforceSizeCap(memoryfiles::appendToSection(current, *section, *entry, bulletLimit), budget);
    toolfiles::writeAtomically(path, updated);
    // The first number is the size after the edit. A 10-character entry in a fresh memory file
    // adds "- " and a line break to the 206 characters, giving "[219/20000 chars]".
    return agent::ToolOutput::success((memory ? QStringLiteral("Memory updated [") : QStringLiteral("Profile updated ["))
                                      + QString::number(text::graphemeCount(updated)) + QLatin1Char('/')
                                      + QString::number(budget) + QStringLiteral(" chars]: added to \"") + *section
                                      + QStringLiteral("\"."));
}

QCoro::Task<agent::ToolOutput> UpdateMemoryFileTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    // Captures copies and not this, so the worker does not depend on the tool object staying alive
    // while the coroutine is suspended.
    auto task = runToolOnWorker([kind = m_kind, files = m_files, input] {
        return UpdateMemoryFileTool(kind, files).run(input);
    });
    agent::ToolOutput output = co_await task;
    co_return output;
}

// --- promote_memory

PromoteMemoryTool::PromoteMemoryTool(AgentFiles files, ToolClock clock)
    : m_files(std::move(files)), m_clock(clock ? std::move(clock) : systemToolClock())
{
}

QString PromoteMemoryTool::description() const
{
    return QStringLiteral(
        "Summarize and promote patterns from daily logs into monthly/yearly summaries or into MEMORY.md. Use when you "
        "notice recurring patterns across multiple days: repeated confusions become \"Active Weak Points\", repeated "
        "insights become \"Cognition Milestones\", growth patterns become \"Growth Log\" entries. Also use at month "
        "boundaries to write a monthly learning summary.");
}

QJsonObject PromoteMemoryTool::inputSchema() const
{
    const QJsonObject properties{
        {QStringLiteral("target"),
         stringProperty(QStringLiteral("Where to promote to."),
                        {QStringLiteral("monthly"), QStringLiteral("yearly"), QStringLiteral("memory")})},
        {QStringLiteral("summary"),
         stringProperty(QStringLiteral("The compressed summary or pattern to record. For monthly: 2-3 sentence "
                                       "overview. For memory: one-line durable fact."))},
    };
    return objectSchema(properties, {QStringLiteral("target"), QStringLiteral("summary")});
}

QString PromoteMemoryTool::monthlyStartingText(const QDateTime &date)
{
    // Local time decides the month: 23:30 UTC on 31 March is already April two hours east of UTC.
    const QDateTime local = date.toLocalTime();
    // Digits and calendar of the file names; the month's name in the
    // user's language.
    return QStringLiteral("# ") + QLocale::c().toString(local, QStringLiteral("yyyy-MM")) + QStringLiteral(" (")
           + QLocale().monthName(local.date().month(), QLocale::LongFormat) + QStringLiteral(")\n\n");
}

QString PromoteMemoryTool::yearlyStartingText(const QDateTime &date)
{
    return QStringLiteral("# ") + QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy"))
           + QStringLiteral(" — Learning Trajectory\n\n");
}

agent::ToolOutput PromoteMemoryTool::run(const ai::ToolInput &input) const
{
    const std::optional<QString> target = input.string(QStringLiteral("target"));
    if (isMissing(target))
        return agent::ToolOutput::success(QStringLiteral("Error: 'target' parameter is required."));
    const std::optional<QString> summary = input.string(QStringLiteral("summary"));
    if (isMissing(summary))
        return agent::ToolOutput::success(QStringLiteral("Error: 'summary' parameter is required."));
    // Every target stores the summary as one bullet line.
    if (const std::optional<QString> error = memoryfiles::singleLineError(QStringLiteral("summary"), *summary))
        return agent::ToolOutput::success(*error);

    toolfiles::createFolder(m_files.memoryLogDirectory());
    // Read once, so the file's name and its title come from the same moment even when the call
    // runs across midnight at a month's end. The constructor replaces an empty clock with the
    // system one, so there is a clock to call.
    const QDateTime now = m_clock();

    // The summaries have no sections, bullet limit or size cap; bullets simply collect at the end.
    // The closing line break lets the next one start on its own line. The lock is released when
    // the lambda returns.
    const auto appendBullet = [&](const QString &path, const QString &startingText) {
        const std::lock_guard guard(toolfiles::lockFor(path));
        const QString current = toolfiles::readExistingUtf8(path).value_or(startingText);
        toolfiles::writeAtomically(path, current + QStringLiteral("- ") + *summary + QLatin1Char('\n'));
    };

    if (*target == QLatin1String("monthly")) {
        appendBullet(m_files.monthlySummary(now), monthlyStartingText(now));
        return agent::ToolOutput::success(QStringLiteral("Promoted to monthly summary."));
    }
    if (*target == QLatin1String("yearly")) {
        appendBullet(m_files.yearlySummary(now), yearlyStartingText(now));
        return agent::ToolOutput::success(QStringLiteral("Promoted to yearly trajectory."));
    }
    if (*target == QLatin1String("memory")) {
        const QString path = m_files.memoryFile();
        toolfiles::createFolder(m_files.agentFolder());
        // The same lock as update_memory takes for this path, so a promotion and an update cannot
        // overwrite each other's line.
        const std::lock_guard guard(toolfiles::lockFor(path));
        const std::optional<QString> existing = toolfiles::readExistingUtf8(path);
        QString current = existing.value_or(memoryfiles::promotedMemoryStartingText());
        // A missing file starts with the short text that has only "Growth Trajectory"; an existing
        // but untouched one gets the full set of headings.
        if (existing && memoryfiles::isUntouchedTemplate(*existing))
            current = memoryfiles::memoryStartingText();
        // The same limits as update_memory, 30 bullets and 20000 characters, since both write this
        // file. The summary itself is not shortened.
        const QString updated = memoryfiles::enforceSizeCap(
            memoryfiles::appendToSection(current, QStringLiteral("Growth Trajectory"), *summary, 30), 20000);
        toolfiles::writeAtomically(path, updated);
        return agent::ToolOutput::success(QStringLiteral("Promoted to cognitive map (Growth Trajectory)."));
    }
    // Targets are compared case-sensitively, so "Monthly" ends here too.
    return agent::ToolOutput::success(QStringLiteral("Error: target must be 'monthly', 'yearly', or 'memory'."));
}

QCoro::Task<agent::ToolOutput> PromoteMemoryTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    // The clock is copied along with the files, so a clock passed to the constructor also governs
    // the run on the worker.
    auto task = runToolOnWorker([files = m_files, clock = m_clock, input] { return PromoteMemoryTool(files, clock).run(input); });
    agent::ToolOutput output = co_await task;
    co_return output;
}

} // namespace vesk::chat
