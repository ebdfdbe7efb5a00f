#pragma once

#include "VeskAgent/skills/AgentSkill.h"

#include <QString>

#include <vector>

namespace vesk::agent {

// The available-skills block appended to a system prompt when the read
// tool is offered: the model is told which skills exist and where their
// SKILL.md lies, not their instructions. Pure functions.
namespace SkillPromptFormatter {

// The block, beginning with two line feeds; empty when no skill qualifies
// (skills with disableModelInvocation are left out).
[[nodiscard]] QString formatForPrompt(const std::vector<AgentSkill> &skills);
// Empty at once when readToolAvailable is false.
[[nodiscard]] QString formatForPrompt(const std::vector<AgentSkill> &skills, bool readToolAvailable);
// One skill's five-line entry, no line feed at either end.
[[nodiscard]] QString formatEntry(const AgentSkill &skill);
// XML escaping of &, <, >, " and '.
[[nodiscard]] QString escapeXml(QString text);

} // namespace SkillPromptFormatter
} // namespace vesk::agent
