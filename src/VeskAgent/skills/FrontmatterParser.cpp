#include "VeskAgent/skills/FrontmatterParser.h"

#include "VeskAgent/skills/SkillFiles.h"
#include "platform/core/Text.h"

#include <QStringList>

namespace vesk::agent {

QString FrontmatterParser::unquote(const QString &value)
{
    if (value.size() < 2)
        return value;
    const QChar first = value.front();
    const QChar last = value.back();
    if (first == QLatin1Char('"') && last == QLatin1Char('"')) {
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QLatin1String("\\\""), QLatin1String("\""));
        inner.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        return inner;
    }
    if (first == QLatin1Char('\'') && last == QLatin1Char('\'')) {
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QLatin1String("''"), QLatin1String("'"));
        return inner;
    }
    return value;
}

std::optional<FrontmatterResult> FrontmatterParser::parse(const QString &content)
{
    const QStringList lines = text::splitLines(content);
    if (lines.isEmpty() || skillfiles::trimBlanks(lines.front()) != QLatin1String("---"))
        return std::nullopt;

    qsizetype closing = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (skillfiles::trimBlanks(lines.at(i)) == QLatin1String("---")) {
            closing = i;
            break;
        }
    }
    if (closing < 0)
        return std::nullopt;

    FrontmatterResult result;
    for (qsizetype i = 1; i < closing; ++i) {
        const QString line = skillfiles::trimBlanks(lines.at(i));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = skillfiles::trimBlanks(line.left(colon)).toLower();
        if (key.isEmpty())
            continue;
        result.frontmatter.insert(key, unquote(skillfiles::trimBlanks(line.mid(colon + 1))));
    }
    result.body = lines.mid(closing + 1).join(QLatin1Char('\n')).trimmed();
    return result;
}

} // namespace vesk::agent
