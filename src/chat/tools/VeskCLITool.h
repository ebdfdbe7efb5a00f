#pragma once

// The agent's way into the library through the `vesk` program: the model
// sends one text (a subcommand and its arguments); the tool fixes result
// limits, asks for JSON, splits the text into arguments the way a shell
// splits words (quotes and backslashes only: no variables, substitutions
// or operators), quotes every argument for the shell again and runs
// exactly that one program through the context's shell runner, 30 s at
// most. The answer is the program's output cut at 8000 characters. Every
// failure is an error result; the tool never throws.
//
// Category: the tool as a whole is readOnly, but a call that changes the
// library (collections create|add, tags create|add, status with a value,
// anything unknown) is write per call (categoryFor), so confirmation asks
// before it. A tool made for a subagent that nobody can be asked for
// (readOnlyLibrary) refuses those calls outright.

#include "VeskAgent/AgentTool.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::chat {

class VeskCLITool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("vesk");
    static inline const QString kInstalledProgram = QStringLiteral("/usr/local/bin/vesk");
    static constexpr double kTimeoutSeconds = 30;
    static constexpr qsizetype kOutputCap = 8000;
    static inline const QString kReadOnlyRefusal = QStringLiteral("The research subagent may only read the library.");

    struct Options
    {
        // The program to run; empty: defaultProgramPath().
        QString programPath;
        // Refuse every call that would change the library.
        bool readOnlyLibrary = false;
    };

    [[nodiscard]] static QString defaultDescription();
    // The `vesk` beside the running application when there is one (where
    // the installed link points), else "/usr/local/bin/vesk".
    [[nodiscard]] static QString defaultProgramPath();

    VeskCLITool();
    VeskCLITool(QString name, QString description);
    VeskCLITool(QString name, QString description, Options options);

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] agent::ToolCategory categoryFor(const ai::ToolInput &input) const override;
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    [[nodiscard]] const QString &programPath() const { return m_program; }

    // --- The steps, public for tests.
    // Forces "--limit 5" on "items list", adds "--limit 20" to a "search"
    // without one, and "--json" at the end when the text has none.
    [[nodiscard]] static QString adjustCommand(const QString &command);
    // Shell word splitting: blanks separate, quotes group, a backslash
    // outside single quotes takes the next character literally. None for an
    // unclosed quote or a trailing backslash.
    [[nodiscard]] static std::optional<QStringList> splitArguments(const QString &command);
    // The program and each argument in single quotes, separated by spaces.
    [[nodiscard]] static QString commandLine(const QString &program, const QStringList &arguments);
    [[nodiscard]] static QString shellQuoted(const QString &word);
    // readOnly for the reading subcommands, write for everything else.
    [[nodiscard]] static agent::ToolCategory categoryForArguments(const QStringList &arguments);
    // The program's JSON answer as the model gets it: compact, and within
    // `cap` characters by leaving out whole records at the end of "data"
    // (then "meta" keeps its "count" and says "truncated": true and how
    // many records are "shown"). None when the text is not one JSON object,
    // or no cut of records fits. Pure.
    [[nodiscard]] static std::optional<QString> fitJSONOutput(const QString &text, qsizetype cap);

private:
    QString m_name;
    QString m_description;
    QString m_program;
    bool m_readOnlyLibrary = false;
};

} // namespace vesk::chat
