#pragma once

// Finds the command-line programs that other parts run as child processes
// ("pdf-oxide", "monolith", "html-to-markdown"): a program's usual places
// first, then the system's command search. No state; every call blocks
// until its child process (if any) has exited; any thread. Nothing is
// logged and nothing throws: every failure is none.
//
// resolve() consults no skills yet: there is no manifest reader, so it asks
// which() directly. The skills subsystem adds the skills' search paths.

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::ToolResolver {

// The path of a program by name, or none.
[[nodiscard]] std::optional<QString> resolve(const QString &name);
// The first of `searchPaths` (a leading "~" is the home folder) that is a
// file the user may execute, else which(name).
[[nodiscard]] std::optional<QString> findBinary(const QString &name, const QStringList &searchPaths = {});
// What "/usr/bin/env which <name>" prints, trimmed; none for a failed start,
// a non-zero exit, output that is not UTF-8 or empty output.
[[nodiscard]] std::optional<QString> which(const QString &name);

} // namespace vesk::ToolResolver
