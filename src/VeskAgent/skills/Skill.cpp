#include "VeskAgent/skills/Skill.h"

#include <QHashFunctions>

namespace vesk::agent {

QString toRawValue(SkillSource source)
{
    switch (source) {
    case SkillSource::user:
        return QStringLiteral("user");
    case SkillSource::project:
        return QStringLiteral("project");
    case SkillSource::path:
        return QStringLiteral("path");
    }
    return QStringLiteral("user");
}

std::optional<SkillSource> skillSourceFromRawValue(const QString &text)
{
    if (text == QLatin1String("user"))
        return SkillSource::user;
    if (text == QLatin1String("project"))
        return SkillSource::project;
    if (text == QLatin1String("path"))
        return SkillSource::path;
    return std::nullopt;
}

QString toRawValue(ContextMode mode)
{
    switch (mode) {
    case ContextMode::currentPage:
        return QStringLiteral("currentPage");
    case ContextMode::fullDocument:
        return QStringLiteral("fullDocument");
    case ContextMode::selectedText:
        return QStringLiteral("selectedText");
    case ContextMode::none:
        return QStringLiteral("none");
    }
    return QStringLiteral("fullDocument");
}

std::optional<ContextMode> contextModeFromRawValue(const QString &text)
{
    if (text == QLatin1String("currentPage"))
        return ContextMode::currentPage;
    if (text == QLatin1String("fullDocument"))
        return ContextMode::fullDocument;
    if (text == QLatin1String("selectedText"))
        return ContextMode::selectedText;
    if (text == QLatin1String("none"))
        return ContextMode::none;
    return std::nullopt;
}

QJsonObject Skill::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("systemPrompt"), systemPrompt},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("contextMode"), toRawValue(contextMode)},
                       {QStringLiteral("isEnabled"), isEnabled}};
    if (version)
        object.insert(QStringLiteral("version"), *version);
    return object;
}

std::optional<Skill> Skill::fromJson(const QJsonObject &object)
{
    auto text = [&object](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
    Skill skill;
    auto id = text("id");
    auto name = text("name");
    auto description = text("description");
    auto systemPrompt = text("systemPrompt");
    auto icon = text("icon");
    auto mode = text("contextMode");
    const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
    if (!id || !name || !description || !systemPrompt || !icon || !mode || !enabled.isBool())
        return std::nullopt;
    auto contextMode = contextModeFromRawValue(*mode);
    if (!contextMode)
        return std::nullopt;
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isUndefined() && !version.isNull()) {
        if (!version.isString())
            return std::nullopt;
        skill.version = version.toString();
    }
    skill.id = *id;
    skill.name = *name;
    skill.description = *description;
    skill.systemPrompt = *systemPrompt;
    skill.icon = *icon;
    skill.contextMode = *contextMode;
    skill.isEnabled = enabled.toBool();
    return skill;
}

size_t qHash(const Skill &skill, size_t seed)
{
    return qHashMulti(seed, skill.id, skill.name, skill.description, skill.systemPrompt, skill.icon,
                      static_cast<int>(skill.contextMode), skill.version.has_value(),
                      skill.version.value_or(QString()), skill.isEnabled);
}

} // namespace vesk::agent
