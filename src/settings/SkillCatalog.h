#pragma once

// The rules of the skills page that need no page state: display names, the
// sort, versions, the list filter, the folder listing of the user skills
// folder, the needs-setup probe and where the built-in skills are.
// Pure unless a comment says otherwise; any thread.

#include "VeskAgent/skills/AgentSkill.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace vesk::skills_page {

enum class SkillListFilter { all, installed, available, needsSetup };

[[nodiscard]] QString toRawValue(SkillListFilter filter);
// Exact and case-sensitive; anything else gives none.
[[nodiscard]] std::optional<SkillListFilter> skillListFilterFromRawValue(const QString &text);
// "All", "Added", "Available", "Needs Setup"; not translated.
[[nodiscard]] QString title(SkillListFilter filter);
[[nodiscard]] const std::vector<SkillListFilter> &allFilters();

// {"summarize", "web-import", "youtube"}.
[[nodiscard]] const QSet<QString> &recommendedSkillNames();

// "web-import" -> "Web Import", "-a--b-" -> "A B", "" -> "".
[[nodiscard]] QString skillDisplayName(const QString &name);

// Stable, ascending by display name compared by code points of the
// NFC-normalised text.
void sortSkills(std::vector<agent::AgentSkill> &skills);

// Dotted versions: pieces that are not whole numbers in the integer range
// drop out, missing positions count as 0. "1.10" is newer than "1.9".
[[nodiscard]] bool isNewerVersion(const QString &a, const QString &b);

// The names of the visible folders directly inside `folder` (links to
// folders count); empty when it cannot be listed. Reads the disk.
[[nodiscard]] QSet<QString> installedSkillNames(const QString &folder);

// True when a required program is not found (its search paths, then the
// command search) or a required environment value has no keyring item for
// the skill. Blocks on the disk, child processes and the keyring: never on
// the main thread.
[[nodiscard]] bool skillNeedsSetup(const agent::AgentSkill &skill);

// Where the built-in skills are: "share/vesklore/skills" beside the
// installed program, else the source tree's resources/skills (uninstalled
// runs); empty when neither exists. Reads the disk.
[[nodiscard]] QString builtInSkillsDirectory();

// A name that is one plain path component (not empty, ".", ".." and without
// "/" or NUL).
[[nodiscard]] bool isPlainFolderName(const QString &name);

} // namespace vesk::skills_page
