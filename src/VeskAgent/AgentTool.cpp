/*
 * Turns what a concrete tool reports through its virtual getters into the definition sent to the
 * model, and holds stateless helpers for schemas, category text and command output.
 */
#include "VeskAgent/AgentTool.h"

#include <QJsonArray>

namespace vesk::agent {

// Ignores the input, so every call carries the tool's fixed category unless a subclass overrides
// this.
ToolCategory AgentTool::categoryFor(const ai::ToolInput &) const
{
    return category();
}

ai::ToolDefinition AgentTool::toolDefinition() const
{
    ai::ToolDefinition definition;
    definition.name = name();
    definition.description = description();
    definition.inputSchema = inputSchema();
    return definition;
}

QJsonObject makeObjectSchema(const std::vector<ToolParameter> &parameters)
{
    QJsonObject properties;
    QJsonArray required;
    // Names must be distinct: a repeated one replaces the earlier property, while required gains
    // an entry per required parameter.
    for (const ToolParameter &parameter : parameters) {
        properties.insert(parameter.name,
                          QJsonObject{{QStringLiteral("type"), parameter.type},
                                      {QStringLiteral("description"), parameter.description}});
        if (parameter.required)
            required.append(parameter.name);
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), required}};
}

QString toRawValue(ToolCategory category)
{
    switch (category) {
    case ToolCategory::readOnly:
        return QStringLiteral("readOnly");
    case ToolCategory::write:
        return QStringLiteral("write");
    case ToolCategory::dangerous:
        return QStringLiteral("dangerous");
    }
    // Reached only by a value without a case; a new category needs one here and in
    // toolCategoryFromRawValue to survive a round trip.
    return QStringLiteral("readOnly");
}

std::optional<ToolCategory> toolCategoryFromRawValue(const QString &text)
{
    if (text == QLatin1String("readOnly"))
        return ToolCategory::readOnly;
    if (text == QLatin1String("write"))
        return ToolCategory::write;
    if (text == QLatin1String("dangerous"))
        return ToolCategory::dangerous;
    // Matching is exact and case-sensitive: "readonly" gives nullopt.
    return std::nullopt;
}

QString BashResult::output() const
{
    if (stdoutText.isEmpty())
        return stderrText;
    if (stderrText.isEmpty())
        return stdoutText;
    // The separator is added even after a trailing newline: "a\n" and "b" give "a\n\nb".
    return stdoutText + QLatin1Char('\n') + stderrText;
}

} // namespace vesk::agent
