/*
 * Builds two lists from one read of the user skills folder, the full one and its enabled subset,
 * and answers lookups by id from the enabled subset.
 */
#include "VeskAgent/skills/SkillManager.h"

#include "VeskAgent/skills/BuiltInSkillLoader.h"
#include "VeskAgent/skills/SkillPaths.h"

namespace vesk::agent {

SkillManager::SkillManager()
{
    reload();
}

SkillManager &SkillManager::shared()
{
    static SkillManager instance;
    return instance;
}

QString SkillManager::userSkillsDirectory()
{
    return SkillPaths::userSkillsDirectory();
}

void SkillManager::reload()
{
    std::vector<Skill> all = BuiltInSkillLoader::load(userSkillsDirectory());
    std::vector<Skill> enabled;
    for (const Skill &skill : all) {
        if (skill.isEnabled)
            enabled.push_back(skill);
    }
    // Both lists are complete before either member changes; references to skills in the earlier
    // lists dangle afterwards.
    m_all = std::move(all);
    m_enabled = std::move(enabled);
}

std::optional<Skill> SkillManager::skill(const QString &id) const
{
    for (const Skill &candidate : m_enabled) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

} // namespace vesk::agent
