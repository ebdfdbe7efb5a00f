#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace vesk::agent {

// A skill's "skill.json" manifest: what SKILL.md does not carry (icon,
// author, version, context mode, requirements, the enabled switch). Plain
// values; every field is absent when the file leaves it out.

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

// Ways to install a program. Only brew and url are acted on; npm and pip
// are carried along.
struct InstallMethod
{
    std::optional<QString> brew;
    std::optional<QString> npm;
    std::optional<QString> pip;
    std::optional<QString> url; // the program itself, or a .tar.gz, .tgz or .zip holding it
    // Our own key: the SHA-256 (hex) the download must have. Other readers
    // of the format ignore it.
    std::optional<QString> sha256;
    // Our own key: the processor the download is built for ("x86_64",
    // "aarch64"); other machines refuse it. Absent: read from the address's
    // file name where it says, else any.
    std::optional<QString> arch;

    bool operator==(const InstallMethod &) const = default;
};

// A command-line program a skill needs.
struct BinRequirement
{
    QString name; // the program's file name; looked up and installed under it
    std::optional<QString> description;
    std::optional<std::vector<QString>> searchPaths; // full paths to try in order; "~" is the home folder
    std::optional<InstallMethod> install;
    std::optional<std::vector<QString>> versionArgs; // make the program print its version

    bool operator==(const BinRequirement &) const = default;
};

struct SkillRequirements
{
    std::optional<std::vector<EnvRequirement>> env;
    std::optional<std::vector<BinRequirement>> bins;

    bool operator==(const SkillRequirements &) const = default;
};

struct SkillManifest
{
    static constexpr const char *FileName = "skill.json";

    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<SkillIcon> icon;
    std::optional<SkillAuthor> author;
    std::optional<QString> contextMode; // a ContextMode raw value, unchecked here
    std::optional<bool> disableModelInvocation;
    std::optional<SkillRequirements> requirements; // the "requires" key
    std::optional<QString> version;
    std::optional<bool> enabled; // absent means enabled

    bool operator==(const SkillManifest &) const = default;

    // The strict decoder: the manifest, or a short description of the first
    // fault (not JSON, not an object, a value of the wrong type, a missing
    // required key, an unknown icon type). A JSON null counts as absent
    // wherever a key is optional. Unknown keys are ignored at every level.
    // Pure; never throws.
    [[nodiscard]] static std::variant<SkillManifest, QString> decode(const QByteArray &json);

    // The manifest of a skill folder: its "skill.json" decoded. None when the
    // file is missing, not a regular file, over the size cap of skill files,
    // a link leading out of the folder, or undecodable. Reads the disk;
    // never throws, never logs.
    [[nodiscard]] static std::optional<SkillManifest> load(const QString &skillFolder);

    // The same keys as the file, absent values left out.
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace vesk::agent
