#include "VeskAgent/skills/SkillLoader.h"

#include "VeskAgent/GitignoreMatcher.h"
#include "VeskAgent/skills/FrontmatterParser.h"
#include "VeskAgent/skills/SkillFiles.h"
#include "VeskAgent/skills/SkillManifest.h"
#include "platform/core/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <variant>

namespace vesk::agent {
namespace {

const QString kSkillFileName = QStringLiteral("SKILL.md");
const QString kManifestFileName = QString::fromLatin1(SkillManifest::FileName);

// What one file read gives: a skill, a message, or both (a warning).
struct SkillFileOutcome
{
    std::optional<AgentSkill> skill;
    std::optional<QString> message;
};

// A SKILL.md or a loose .md file. `folder` holds the file; `inFolder`
// requires the file to lie in it (every SKILL.md), otherwise the file is
// one the user placed in a given folder and is read wherever it leads.
SkillFileOutcome parseSkillFile(const QString &folder, const QString &fileName, bool inFolder,
                                const QString &defaultName, SkillSource source)
{
    const QString filePath = folder + QLatin1Char('/') + fileName;
    const auto bytes = inFolder ? skillfiles::readFileInFolder(folder, fileName) : skillfiles::readRegularFile(filePath);
    const auto text = bytes ? skillfiles::decodeUtf8(*bytes) : std::nullopt;
    if (!text)
        return {std::nullopt, QString::fromLatin1(SkillLoader::CannotReadFileMessage)};
    const auto parsed = FrontmatterParser::parse(*text);
    if (!parsed)
        return {std::nullopt, QString::fromLatin1(SkillLoader::MissingFrontmatterMessage)};
    const QMap<QString, QString> &fields = parsed->frontmatter;

    const QString name = fields.contains(QStringLiteral("name")) ? fields.value(QStringLiteral("name")) : defaultName;
    const QString description = fields.value(QStringLiteral("description"));
    if (description.isEmpty())
        return {std::nullopt, QString::fromLatin1(SkillLoader::MissingDescriptionMessage)};

    std::optional<QString> message;
    if (!SkillLoader::isValidSkillName(name))
        message = SkillLoader::invalidNameMessage(name);
    else if (description.size() > SkillLoader::MaxDescriptionLength &&
             text::graphemeCount(description) > SkillLoader::MaxDescriptionLength)
        message = QString::fromLatin1(SkillLoader::LongDescriptionMessage);

    const auto manifest = SkillManifest::load(folder);
    AgentSkill skill;
    skill.name = name;
    skill.description = description;
    skill.filePath = filePath;
    skill.baseDir = folder;
    if (manifest && manifest->disableModelInvocation)
        skill.disableModelInvocation = *manifest->disableModelInvocation;
    else
        skill.disableModelInvocation =
            fields.value(QStringLiteral("disable-model-invocation")).toLower() == QLatin1String("true");
    if (manifest) {
        skill.icon = manifest->icon;
        skill.author = manifest->author;
        if (manifest->contextMode)
            skill.contextMode = contextModeFromRawValue(*manifest->contextMode);
        skill.requirements = manifest->requirements;
        skill.version = manifest->version;
        skill.isEnabled = manifest->enabled.value_or(true);
    }
    skill.source = source;
    return {std::move(skill), std::move(message)};
}

// A folder with skill.json and no SKILL.md.
SkillFileOutcome loadFromManifest(const QString &folder, const QString &defaultName, SkillSource source)
{
    const auto bytes = skillfiles::readFileInFolder(folder, kManifestFileName);
    if (!bytes)
        return {std::nullopt, QString::fromLatin1(SkillLoader::CannotReadManifestMessage)};
    auto decoded = SkillManifest::decode(*bytes);
    if (const QString *fault = std::get_if<QString>(&decoded))
        return {std::nullopt, SkillLoader::invalidManifestMessage(*fault)};
    const SkillManifest &manifest = std::get<SkillManifest>(decoded);

    AgentSkill skill;
    skill.name = manifest.name.value_or(defaultName);
    skill.description = manifest.description.value_or(QString());
    skill.filePath = folder + QLatin1Char('/') + kManifestFileName;
    skill.baseDir = folder;
    skill.disableModelInvocation = manifest.disableModelInvocation.value_or(false);
    skill.icon = manifest.icon;
    skill.author = manifest.author;
    if (manifest.contextMode)
        skill.contextMode = contextModeFromRawValue(*manifest.contextMode);
    skill.requirements = manifest.requirements;
    skill.version = manifest.version;
    skill.isEnabled = manifest.enabled.value_or(true);
    skill.source = source;
    std::optional<QString> message;
    if (!SkillLoader::isValidSkillName(skill.name))
        message = SkillLoader::invalidNameMessage(skill.name);
    return {std::move(skill), std::move(message)};
}

// One walk over one given folder, depth first without recursion (a deep
// tree must not exhaust the stack). The ignore rules in force form a
// stack: a folder's entries see rules[0, ruleCount) of its frame; entering
// a folder appends its own, leaving it drops them again.
class SkillFolderWalk
{
public:
    explicit SkillFolderWalk(SkillSource source) : m_source(source) {}

    void run(const QString &given)
    {
        if (given.isEmpty())
            return;
        const QFileInfo topInfo(given);
        if (!topInfo.isDir())
            return;
        const QString top = QDir::cleanPath(topInfo.absoluteFilePath());
        const QString realTop = QFileInfo(top).canonicalFilePath();
        if (realTop.isEmpty())
            return;
        const QString topName = QFileInfo(top).fileName();

        if (skillfiles::itemExists(top + QLatin1Char('/') + kSkillFileName)) {
            add(top + QLatin1Char('/') + kSkillFileName, parseSkillFile(top, kSkillFileName, true, topName, m_source));
            return;
        }
        if (skillfiles::itemExists(top + QLatin1Char('/') + kManifestFileName)) {
            add(top + QLatin1Char('/') + kManifestFileName, loadFromManifest(top, topName, m_source));
            return;
        }

        m_realTop = realTop;
        m_entered.insert(realTop);
        collectIgnoreRules(top, QString());
        m_frames.push_back(Frame{top, realTop, QString(), QString(), list(top), 0, qsizetype(m_rules.size())});

        while (!m_frames.empty()) {
            Frame &frame = m_frames.back();
            if (frame.next == frame.entries.size()) {
                m_frames.pop_back();
                m_rules.resize(m_frames.empty() ? 0 : size_t(m_frames.back().ruleCount));
                continue;
            }
            const QFileInfo entry = frame.entries.at(frame.next++);
            visit(frame, entry); // may push a frame: `frame` is not used after this
        }
    }

    std::vector<AgentSkill> skills;
    std::vector<SkillLoadResult::Problem> problems;

private:
    struct Frame
    {
        QString path;     // as walked, links not resolved
        QString realPath; // links resolved
        QString relative; // to the top folder; empty for the top folder
        QString root;     // real path of the top-level folder holding this one; empty for the top folder
        QFileInfoList entries;
        qsizetype next = 0;
        qsizetype ruleCount = 0;
    };

    static QFileInfoList list(const QString &folder)
    {
        // No Hidden: dot names are left out. System keeps FIFOs, sockets
        // and dangling links, so a loose .md of that kind is reported.
        return QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    }

    void visit(const Frame &frame, const QFileInfo &entry)
    {
        const QString name = entry.fileName();
        if (name == QLatin1String("node_modules"))
            return;
        const bool isFolder = entry.isDir();
        const QString relative = frame.relative.isEmpty() ? name : frame.relative + QLatin1Char('/') + name;
        if (isIgnored(isFolder ? relative + QLatin1Char('/') : relative, frame.ruleCount))
            return;
        const QString path = frame.path + QLatin1Char('/') + name;

        if (!isFolder) {
            if (frame.relative.isEmpty() && frame.root.isEmpty() && entry.suffix().toLower() == QLatin1String("md"))
                add(path, parseSkillFile(frame.path, name, false, entry.completeBaseName().toLower(), m_source));
            return;
        }

        // A folder's real path: a plain subfolder extends its parent's, a
        // link is resolved.
        const QString realPath =
            entry.isSymLink() ? QFileInfo(path).canonicalFilePath() : frame.realPath + QLatin1Char('/') + name;
        if (realPath.isEmpty())
            return;
        const bool topLevel = frame.root.isEmpty();
        if (!topLevel && !skillfiles::liesInside(realPath, m_realTop) && realPath != frame.root &&
            !skillfiles::liesInside(realPath, frame.root))
            return; // a link out of the skills folder and out of what the user placed there

        if (skillfiles::itemExists(path + QLatin1Char('/') + kSkillFileName)) {
            add(path + QLatin1Char('/') + kSkillFileName, parseSkillFile(path, kSkillFileName, true, name, m_source));
            return;
        }
        if (skillfiles::itemExists(path + QLatin1Char('/') + kManifestFileName)) {
            add(path + QLatin1Char('/') + kManifestFileName, loadFromManifest(path, name, m_source));
            return;
        }
        if (m_entered.contains(realPath))
            return;
        m_entered.insert(realPath);
        collectIgnoreRules(path, relative + QLatin1Char('/'));
        m_frames.push_back(
            Frame{path, realPath, relative, topLevel ? realPath : frame.root, list(path), 0, qsizetype(m_rules.size())});
    }

    // The last matching rule decides, so the search runs from the end.
    bool isIgnored(const QString &candidate, qsizetype ruleCount) const
    {
        for (qsizetype i = ruleCount - 1; i >= 0; --i) {
            if (m_rules[size_t(i)].regex.match(candidate).hasMatch())
                return !m_rules[size_t(i)].negated;
        }
        return false;
    }

    void collectIgnoreRules(const QString &folder, const QString &prefix)
    {
        for (const char *fileName : {".gitignore", ".ignore", ".fdignore"}) {
            const auto bytes = skillfiles::readFileInFolder(folder, QLatin1String(fileName));
            const auto text = bytes ? skillfiles::decodeUtf8(*bytes) : std::nullopt;
            if (!text)
                continue;
            for (const QString &line : text::splitLines(*text)) {
                if (auto rule = GitignoreMatcher::globToRegex(line, prefix))
                    m_rules.push_back(std::move(*rule));
            }
        }
    }

    void add(const QString &path, SkillFileOutcome outcome)
    {
        if (outcome.message)
            problems.push_back({path, std::move(*outcome.message)});
        if (outcome.skill)
            skills.push_back(std::move(*outcome.skill));
    }

    SkillSource m_source;
    std::vector<Frame> m_frames;
    std::vector<GitignoreMatcher::Rule> m_rules;
    QString m_realTop;
    QSet<QString> m_entered;
};

} // namespace

QString SkillLoader::invalidManifestMessage(const QString &fault)
{
    return QStringLiteral("Invalid skill.json: ") + fault;
}

QString SkillLoader::invalidNameMessage(const QString &name)
{
    return QStringLiteral("Skill name '") + name +
           QStringLiteral("' should be lowercase alphanumeric with hyphens (max 64 chars)");
}

QString SkillLoader::collisionMessage(const QString &name)
{
    return QStringLiteral("Skill name '") + name +
           QStringLiteral("' collides with an already-loaded skill; ignoring duplicate");
}

bool SkillLoader::isValidSkillName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // A cluster is at least one UTF-16 unit: short names need no count.
    if (name.size() > MaxNameLength && text::graphemeCount(name) > MaxNameLength)
        return false;
    if (name.startsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('-')) || name.contains(QLatin1String("--")))
        return false;
    for (const char32_t code : name.toUcs4()) {
        if (code == U'-')
            continue;
        const QChar::Category category = QChar::category(code);
        if (category != QChar::Letter_Lowercase && category != QChar::Number_DecimalDigit)
            return false;
    }
    return true;
}

QString SkillLoader::relativePath(const QString &item, const QString &top)
{
    const QStringList itemParts = QDir::cleanPath(item).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList topParts = QDir::cleanPath(top).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (itemParts.size() < topParts.size())
        return {};
    for (qsizetype i = 0; i < topParts.size(); ++i) {
        if (itemParts.at(i) != topParts.at(i))
            return {};
    }
    return itemParts.mid(topParts.size()).join(QLatin1Char('/'));
}

SkillLoadResult SkillLoader::loadSkills(const QStringList &folders, SkillSource source)
{
    SkillLoadResult result;
    QSet<QString> names;
    QSet<QString> realPaths;
    for (const QString &folder : folders) {
        SkillFolderWalk walk(source);
        walk.run(folder);
        for (auto &problem : walk.problems)
            result.errors.push_back(std::move(problem));
        for (AgentSkill &skill : walk.skills) {
            QString realPath = QFileInfo(skill.filePath).canonicalFilePath();
            if (realPath.isEmpty())
                realPath = skill.filePath;
            if (realPaths.contains(realPath))
                continue; // the same file reached twice
            if (names.contains(skill.name)) {
                result.errors.push_back({skill.filePath, collisionMessage(skill.name)});
                continue;
            }
            names.insert(skill.name);
            realPaths.insert(realPath);
            result.skills.push_back(std::move(skill));
        }
    }
    return result;
}

} // namespace vesk::agent
