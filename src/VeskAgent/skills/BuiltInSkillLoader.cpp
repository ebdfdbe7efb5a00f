#include "VeskAgent/skills/BuiltInSkillLoader.h"

#include "VeskAgent/skills/FrontmatterParser.h"
#include "VeskAgent/skills/SkillFiles.h"
#include "VeskAgent/skills/SkillManifest.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <deque>

namespace vesk::agent {

qint64 BuiltInSkillLoader::orderValue(const QString &text)
{
    qsizetype start = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        start = 1;
    if (start == text.size())
        return DefaultOrder;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return DefaultOrder;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : DefaultOrder;
}

std::vector<Skill> BuiltInSkillLoader::load(const QString &folder)
{
    if (folder.isEmpty())
        return {};

    // The records stay where they are made (a deque never moves them) and
    // only their (order, index) pairs are sorted.
    std::deque<Skill> found;
    std::vector<std::pair<qint64, std::size_t>> orders;

    // Dirs without Hidden; links to folders count as folders. The iterator
    // does not sort.
    QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        // Dot names count as hidden wherever they are (resources too).
        if (!entry.isDir() || entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        const QString skillFolder = entry.filePath();
        const auto bytes = skillfiles::readFileInFolder(skillFolder, QStringLiteral("SKILL.md"));
        if (!bytes)
            continue;
        const auto text = skillfiles::decodeUtf8(*bytes);
        if (!text)
            continue;
        auto parsed = FrontmatterParser::parse(*text);
        if (!parsed || parsed->body.isEmpty())
            continue;
        const QMap<QString, QString> &fields = parsed->frontmatter;

        Skill skill;
        skill.id = fields.contains(QStringLiteral("name")) ? fields.value(QStringLiteral("name")) : entry.fileName();
        skill.name = fields.contains(QStringLiteral("title")) ? fields.value(QStringLiteral("title")) : skill.id;
        skill.description = fields.value(QStringLiteral("description"));
        skill.systemPrompt = std::move(parsed->body);
        skill.contextMode = contextModeFromRawValue(fields.value(QStringLiteral("context-mode")))
                                .value_or(ContextMode::fullDocument);
        const auto manifest = SkillManifest::load(skillFolder);
        skill.icon = manifest && manifest->icon && manifest->icon->kind == SkillIcon::Kind::symbol
                         ? manifest->icon->value
                         : QStringLiteral("sparkles");
        if (manifest) {
            skill.version = manifest->version;
            skill.isEnabled = manifest->enabled.value_or(true);
        }
        const qint64 order =
            fields.contains(QStringLiteral("order")) ? orderValue(fields.value(QStringLiteral("order"))) : DefaultOrder;
        orders.emplace_back(order, found.size());
        found.push_back(std::move(skill));
    }

    std::stable_sort(orders.begin(), orders.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Skill> skills;
    skills.reserve(found.size());
    for (const auto &[order, index] : orders)
        skills.push_back(std::move(found[index]));
    return skills;
}

} // namespace vesk::agent
