#pragma once

#include "VeskAgent/skills/AgentSkill.h"

#include <QString>
#include <QStringList>

namespace vesk::agent {

// The validating, recursive loader behind the agent's skill list (the
// skills block of the system prompt), the program resolver and the skills
// page.
//
// Each given folder is walked depth first in listing order. A folder that
// holds SKILL.md is one skill (else one that holds skill.json); nothing
// else inside it is looked at. Other folders are entered, except hidden
// ones, "node_modules" and what the ignore files (.gitignore, .ignore,
// .fdignore) of the walk exclude; their rules pass down to subfolders only.
// Loose .md files count as skills in a given folder itself, not deeper.
//
// Links to folders are followed. Each walk remembers the real paths of the
// folders it has entered and enters none twice, so a link back to an
// ancestor ends instead of repeating the walk. What the user placed
// directly in a given folder may link anywhere; below that, a link is
// followed only when it stays inside the given folder or inside what that
// top-level entry leads to. A skill's SKILL.md, skill.json and ignore files
// must lie in their own folder (see SkillFiles.h for what is readable).
//
// Across all folders the first skill of a name wins; the same file reached
// twice loads once. Problems come back as (path, message) entries with the
// texts below. Blocks on the disk; any thread; no state between calls;
// never throws, never logs.
namespace SkillLoader {

[[nodiscard]] SkillLoadResult loadSkills(const QStringList &folders, SkillSource source);

// 1 to 64 characters (as the user sees them), each a lowercase letter
// (Unicode Ll), a decimal digit (Nd) or "-", with no "-" at either end and
// no "--".
[[nodiscard]] bool isValidSkillName(const QString &name);

// The path of item below top, components joined by "/" (both taken with
// "." and ".." removed, links left as they are); empty when item is top or
// does not lie below it.
[[nodiscard]] QString relativePath(const QString &item, const QString &top);

// The messages of the load.
inline constexpr const char *CannotReadFileMessage = "Cannot read file";
inline constexpr const char *MissingFrontmatterMessage = "Missing or invalid YAML frontmatter";
inline constexpr const char *MissingDescriptionMessage = "Missing required 'description' in frontmatter";
inline constexpr const char *LongDescriptionMessage = "Description exceeds 1024 characters";
inline constexpr const char *CannotReadManifestMessage = "Cannot read skill.json";
[[nodiscard]] QString invalidManifestMessage(const QString &fault);
[[nodiscard]] QString invalidNameMessage(const QString &name);
[[nodiscard]] QString collisionMessage(const QString &name);

inline constexpr qsizetype MaxNameLength = 64;
inline constexpr qsizetype MaxDescriptionLength = 1024;

} // namespace SkillLoader
} // namespace vesk::agent
