/*
 * Converts permission levels to and from their text; reading back tries each listed case, so a
 * level missing from allCases would never be recognised.
 */
#include "library/support/AgentPermissionLevel.h"

namespace vesk {

QString toRawValue(AgentPermissionLevel level)
{
    switch (level) {
    case AgentPermissionLevel::full: return QStringLiteral("full");
    case AgentPermissionLevel::smart: return QStringLiteral("smart");
    case AgentPermissionLevel::restricted: return QStringLiteral("restricted");
    }
    return {};
}

template <>
QList<AgentPermissionLevel> allCases<AgentPermissionLevel>()
{
    return {AgentPermissionLevel::full, AgentPermissionLevel::smart, AgentPermissionLevel::restricted};
}

template <>
std::optional<AgentPermissionLevel> fromRawValue<AgentPermissionLevel>(const QString &raw)
{
    // The comparison is exact and case-sensitive: "smart" gives a level, "Smart" gives none.
    for (AgentPermissionLevel level : allCases<AgentPermissionLevel>()) {
        if (toRawValue(level) == raw)
            return level;
    }
    return std::nullopt;
}

} // namespace vesk
