#pragma once

#include "VeskAgent/skills/Skill.h"

#include <QString>

#include <vector>

namespace vesk::agent {

// The flat loader behind the chat's skill list: each folder directly inside
// the given folder that holds a SKILL.md with front matter and a body
// becomes a Skill, its manifest folded in. One level deep, no checks, no
// messages: whatever cannot be used is left out. Blocks on the disk; any
// thread; no state between calls.
namespace BuiltInSkillLoader {

// The skills, sorted by their "order" (stable: equal orders keep the
// listing's order). A folder that is missing or cannot be listed gives
// none. Never throws.
[[nodiscard]] std::vector<Skill> load(const QString &folder);

// The sort position a front-matter "order" value gives: a whole decimal
// number (an optional sign, ASCII digits) that fits 64 bits, else 99.
[[nodiscard]] qint64 orderValue(const QString &text);

inline constexpr qint64 DefaultOrder = 99;

} // namespace BuiltInSkillLoader
} // namespace vesk::agent
