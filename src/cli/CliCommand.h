#pragma once

// The `vesk` command line: global flags, the subcommand words and the
// options each subcommand takes, and the exit codes.
//
//   vesk [--json] <command> ...      plain text without --json
//   --help anywhere prints the usage and changes nothing.
//
// Options take a value ("--limit 5" or "--limit=5"); an option the command
// does not take, a missing value, a bad number or a word too many is a
// usage error (exit 2). "--" ends the options: later words are plain words.

#include "platform/core/Error.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::cli {

enum class ExitCode : int {
    done = 0,
    failure = 1,
    usage = 2,
    notFound = 3,
    ambiguous = 4,
    noLibrary = 5,
    busy = 6,
};

// The "code" of a JSON error answer.
[[nodiscard]] QString errorCodeName(ExitCode code);

inline constexpr int kMaxSearchLimit = 20;

// A failure that ends the program with its exit code and message.
class CliFailure final : public VeskError
{
public:
    CliFailure(ExitCode code, QString message) : VeskError(std::move(message)), m_code(code) {}
    [[nodiscard]] ExitCode code() const { return m_code; }

private:
    ExitCode m_code;
};

struct CliCommand
{
    bool json = false;
    bool help = false;
    QString command;     // "search", "items list", "collections add", ...
    QStringList words;   // the plain words after the command
    QMap<QString, QString> options; // "--limit" -> "5"

    [[nodiscard]] std::optional<QString> option(const QString &name) const;
    // The option as a whole number within [min, max]; none when absent.
    // Throws a usage CliFailure for anything else.
    [[nodiscard]] std::optional<int> intOption(const QString &name, int min, int max) const;
};

// Throws CliFailure (usage) for an unknown command or option, a missing
// value or the wrong number of words. With --help nothing else is checked.
[[nodiscard]] CliCommand parseCommandLine(const QStringList &arguments);

[[nodiscard]] QString usageText();

} // namespace vesk::cli
