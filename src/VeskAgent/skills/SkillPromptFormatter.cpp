/*
 * Turns a list of skills into the XML-like text block that tells the model what it may load. Each
 * skill that the model may invoke becomes one escaped entry, and the entries are then wrapped in
 * fixed instructions and the closing tag. No state is kept between calls.
 */
#include "VeskAgent/skills/SkillPromptFormatter.h"

#include <QStringList>

namespace vesk::agent {

QString SkillPromptFormatter::escapeXml(QString text)
{
    // The ampersand goes first: "<" becomes "&lt;", and a later ampersand pass would turn that
    // into "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return text;
}

QString SkillPromptFormatter::formatEntry(const AgentSkill &skill)
{
    return QStringList{
        QStringLiteral("  <skill>"),
        QStringLiteral("    <name>") + escapeXml(skill.name) + QStringLiteral("</name>"),
        QStringLiteral("    <description>") + escapeXml(skill.description) + QStringLiteral("</description>"),
        QStringLiteral("    <location>") + escapeXml(skill.filePath) + QStringLiteral("</location>"),
        QStringLiteral("  </skill>"),
    }
        .join(QLatin1Char('\n'));
}

QString SkillPromptFormatter::formatForPrompt(const std::vector<AgentSkill> &skills)
{
    QStringList lines;
    for (const AgentSkill &skill : skills) {
        if (!skill.disableModelInvocation)
            lines.append(formatEntry(skill));
    }
    // Tested before the heading is added, so a list with only excluded skills gives no heading and
    // no empty element.
    if (lines.isEmpty())
        return {};
    // The two empty strings joined with line feeds give the two leading line feeds that part the
    // block from the text before it.
    lines.prepend(QStringList{
        QString(),
        QString(),
        QStringLiteral("The following skills provide specialized instructions for specific tasks."),
        QStringLiteral("Use the read tool to load a skill's file when the task matches its description."),
        QStringLiteral("When a skill file references a relative path, resolve it against the skill's directory (the "
                       "parent of its SKILL.md) and use that absolute path in tool commands."),
        QString(),
        QStringLiteral("<available_skills>"),
    }
                      .join(QLatin1Char('\n')));
    lines.append(QStringLiteral("</available_skills>"));
    return lines.join(QLatin1Char('\n'));
}

QString SkillPromptFormatter::formatForPrompt(const std::vector<AgentSkill> &skills, bool readToolAvailable)
{
    if (!readToolAvailable)
        return {};
    return formatForPrompt(skills);
}

} // namespace vesk::agent
