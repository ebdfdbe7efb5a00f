#pragma once

#include "VeskAgent/skills/AgentSkill.h"

#include <QString>

#include <optional>
#include <vector>

namespace vesk::agent {

// The model a stand-alone agent run talks to.
struct AgentModelConfig
{
    QString providerId;
    QString model;
    int maxTokens = 4096;
    std::optional<QString> systemPrompt;
};

// Limits and skills of a stand-alone agent.
struct AgentConfiguration
{
    // Most model requests in one run; a run that keeps calling tools ends
    // normally after this many. With 0 a run ends at once without events.
    int maxIterations = 10;
    // Marks an agent whose calls are meant to wait for approval. The loop
    // asks whenever a confirmation handler is given and does not read this.
    bool requireToolConfirmation = false;
    // Offered in the system prompt when the agent has a "read" tool.
    std::vector<AgentSkill> skills;

    // 10 iterations, no confirmation, no skills; one shared value.
    [[nodiscard]] static const AgentConfiguration &defaultConfiguration();
};

} // namespace vesk::agent
