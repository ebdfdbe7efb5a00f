#pragma once

#include "library/support/RawValue.h"

namespace vesk {

// How freely the agent may run tools without asking the user.
enum class AgentPermissionLevel { full, smart, restricted };

[[nodiscard]] QString toRawValue(AgentPermissionLevel level);
template <>
[[nodiscard]] std::optional<AgentPermissionLevel> fromRawValue<AgentPermissionLevel>(const QString &raw);
template <>
[[nodiscard]] QList<AgentPermissionLevel> allCases<AgentPermissionLevel>();

} // namespace vesk
