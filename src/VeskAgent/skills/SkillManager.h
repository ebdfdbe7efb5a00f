#pragma once

#include "VeskAgent/skills/Skill.h"

#include <QString>

#include <optional>
#include <vector>

namespace vesk::agent {

// The skills the user has installed, as the chat offers them: every skill
// folder of the user skills folder read by BuiltInSkillLoader, and the
// enabled ones among them. The lists change only on reload(); between
// reloads they do not follow the disk. Not observed by views.
//
// Threading: shared() is created once, safely from any thread. After that
// there is no lock: the chat and the settings page use the manager on the
// main thread, and reload() runs there synchronously (it blocks on the
// disk).
class SkillManager final
{
public:
    // Loads at once (runs reload()).
    SkillManager();

    // The process's one instance, created and loaded on first use.
    [[nodiscard]] static SkillManager &shared();

    // The user skills folder (SkillPaths); never created here. Empty until
    // the application has set it.
    [[nodiscard]] static QString userSkillsDirectory();

    // Rebuilds both lists from the user skills folder. A missing or
    // unreadable folder gives empty lists; nothing is reported.
    void reload();

    // Every loaded skill, in the loader's order.
    [[nodiscard]] const std::vector<Skill> &allInstalledSkills() const { return m_all; }
    // The enabled ones, in the same order.
    [[nodiscard]] const std::vector<Skill> &installedSkills() const { return m_enabled; }

    // The first enabled skill whose id equals id exactly; disabled skills
    // are never returned.
    [[nodiscard]] std::optional<Skill> skill(const QString &id) const;

private:
    std::vector<Skill> m_all;
    std::vector<Skill> m_enabled;
};

} // namespace vesk::agent
