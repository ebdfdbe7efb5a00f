#pragma once

#include "VeskAgent/skills/AgentSkill.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk::agent {

// A skill offered in the chat: it holds the whole instruction body. Equal
// when all eight fields are equal; the hash covers the same fields.
struct Skill
{
    QString id;           // front-matter "name", else the folder name
    QString name;         // display name
    QString description;
    QString systemPrompt; // the SKILL.md body
    QString icon;         // a symbol name; "sparkles" by default
    ContextMode contextMode = ContextMode::fullDocument;
    std::optional<QString> version;
    bool isEnabled = true;

    // JSON object with the eight keys; "version" only when present.
    [[nodiscard]] QJsonObject toJson() const;
    // None when a key other than "version" is missing, a value has the
    // wrong type, or "contextMode" is not one of the four raw values.
    [[nodiscard]] static std::optional<Skill> fromJson(const QJsonObject &object);

    friend bool operator==(const Skill &, const Skill &) = default;
};

[[nodiscard]] size_t qHash(const Skill &skill, size_t seed = 0);

} // namespace vesk::agent
