#pragma once

#include "VeskAgent/skills/SkillManifest.h"

#include <QString>

#include <optional>
#include <vector>

namespace vesk::agent {

// Where a loaded skill came from.
enum class SkillSource { user, project, path };

[[nodiscard]] QString toRawValue(SkillSource source);
[[nodiscard]] std::optional<SkillSource> skillSourceFromRawValue(const QString &text);

// What document context goes with a request made under a skill.
enum class ContextMode { currentPage, fullDocument, selectedText, none };

[[nodiscard]] QString toRawValue(ContextMode mode);
// Exact and case-sensitive; anything else gives none.
[[nodiscard]] std::optional<ContextMode> contextModeFromRawValue(const QString &text);

// An installed skill as the agent runtime sees it: it points at its
// SKILL.md rather than holding the body. Identity (in lists and selection)
// is the name; no equality of its own.
struct AgentSkill
{
    QString name;
    QString description;
    QString filePath; // absolute path of SKILL.md (or the file it was read from)
    QString baseDir;  // the folder holding that file
    bool disableModelInvocation = false;
    std::optional<SkillIcon> icon;
    std::optional<SkillAuthor> author;
    std::optional<ContextMode> contextMode;
    std::optional<SkillRequirements> requirements;
    std::optional<QString> version;
    bool isEnabled = true;
    SkillSource source = SkillSource::user;

    [[nodiscard]] const QString &identity() const { return name; }
};

// What the folder loader hands back: the skills in load order, and one
// (path, message) entry per problem met. Both may be non-empty at once.
struct SkillLoadResult
{
    struct Problem
    {
        QString path;
        QString message;
        bool operator==(const Problem &) const = default;
    };
    std::vector<AgentSkill> skills;
    std::vector<Problem> errors;
};

} // namespace vesk::agent
