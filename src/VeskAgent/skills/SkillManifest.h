#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vesk::agent {

// The parts of a skill's "skill.json" manifest that the skill records
// carry. Plain values; the manifest reader fills them.

struct SkillIcon
{
    enum class Kind { symbol, url, file };
    Kind kind = Kind::symbol;
    QString value;

    bool operator==(const SkillIcon &) const = default;
};

struct SkillAuthorLinks
{
    std::optional<QString> x;
    std::optional<QString> github;
    std::optional<QString> linkedin;
    std::optional<QString> reddit;
    std::optional<QString> youtube;

    bool operator==(const SkillAuthorLinks &) const = default;
};

struct SkillAuthor
{
    QString name;
    std::optional<QString> bio;
    std::optional<SkillAuthorLinks> links;

    bool operator==(const SkillAuthor &) const = default;
};

// An environment value a skill needs.
struct EnvRequirement
{
    QString name;
    std::optional<QString> description;
    std::optional<bool> required; // absent counts as required

    [[nodiscard]] bool isRequired() const { return required.value_or(true); }
    bool operator==(const EnvRequirement &) const = default;
};

// A command-line program a skill needs.
struct BinRequirement
{
    QString name;
    std::optional<QString> description;

    bool operator==(const BinRequirement &) const = default;
};

struct SkillRequirements
{
    std::optional<std::vector<EnvRequirement>> env;
    std::optional<std::vector<BinRequirement>> bins;

    bool operator==(const SkillRequirements &) const = default;
};

} // namespace vesk::agent
