#include "VeskAgent/skills/SkillLoader.h"

#include "VeskAgent/GitignoreMatcher.h"
#include "VeskAgent/skills/FrontmatterParser.h"
#include "VeskAgent/skills/SkillFiles.h"
#include "VeskAgent/skills/SkillManifest.h"
#include "platform/core/Text.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <deque>
#include <unordered_map>
#include <variant>

namespace vesk::agent {
namespace {

const QString kSkillLoaderSkillFile = QStringLiteral("SKILL.md");
const QString kSkillLoaderManifestFile = QString::fromLatin1(SkillManifest::FileName);

// What one file read gives: a skill, a message, or both (a warning). With a
// skill, the real path of its file (links resolved).
struct SkillFileOutcome
{
    std::optional<AgentSkill> skill;
    std::optional<QString> message;
    QString realPath;
};

// Where a skill file lies: the folder as walked and its real path.
struct SkillFileFolder
{
    QString path;
    QString realPath;
};

// A SKILL.md or a loose .md file. `folder` holds the file; `inFolder`
// requires the file to lie in it (every SKILL.md), otherwise the file is
// one the user placed in a given folder and is read wherever it leads.
SkillFileOutcome parseSkillFile(const SkillFileFolder &where, const QString &fileName, bool inFolder,
                                const QString &defaultName, SkillSource source)
{
    const QString &folder = where.path;
    const QString filePath = folder + QLatin1Char('/') + fileName;
    QString realPath;
    std::optional<QByteArray> bytes;
    if (inFolder) {
        bytes = skillfiles::readFileInFolder(folder, fileName, &realPath, where.realPath);
    } else {
        bytes = skillfiles::readRegularFile(filePath);
        realPath = QFileInfo(filePath).isSymLink() ? QFileInfo(filePath).canonicalFilePath()
                                                   : where.realPath + QLatin1Char('/') + fileName;
    }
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
    return {std::move(skill), std::move(message), std::move(realPath)};
}

// A folder with skill.json and no SKILL.md.
SkillFileOutcome loadFromManifest(const SkillFileFolder &where, const QString &defaultName, SkillSource source)
{
    const QString &folder = where.path;
    QString realPath;
    const auto bytes = skillfiles::readFileInFolder(folder, kSkillLoaderManifestFile, &realPath, where.realPath);
    if (!bytes)
        return {std::nullopt, QString::fromLatin1(SkillLoader::CannotReadManifestMessage)};
    auto decoded = SkillManifest::decode(*bytes);
    if (const QString *fault = std::get_if<QString>(&decoded))
        return {std::nullopt, SkillLoader::invalidManifestMessage(*fault)};
    const SkillManifest &manifest = std::get<SkillManifest>(decoded);

    AgentSkill skill;
    skill.name = manifest.name.value_or(defaultName);
    skill.description = manifest.description.value_or(QString());
    skill.filePath = folder + QLatin1Char('/') + kSkillLoaderManifestFile;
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
    return {std::move(skill), std::move(message), std::move(realPath)};
}

// One walk over one given folder, depth first without recursion (a deep
// tree must not exhaust the stack). The ignore rules in force form a
// stack: a folder's entries see rules[0, ruleCount) of its frame; entering
// a folder appends its own, leaving it drops them again.
//
// A line of an ignore file in folder F (prefix "F/") makes the expression
// "^F/" + T, where T is the same line's expression for the top folder with
// its lead "(?:^|.*/)" or "^" read at the start of what follows the
// prefix. So the rule matches a candidate exactly when the candidate
// begins with the prefix and the rest matches the line's top-folder rule:
// each distinct line is compiled once per walk, whichever folders hold it.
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

        if (skillfiles::itemExists(top + QLatin1Char('/') + kSkillLoaderSkillFile)) {
            add(top + QLatin1Char('/') + kSkillLoaderSkillFile,
                parseSkillFile({top, realTop}, kSkillLoaderSkillFile, true, topName, m_source));
            return;
        }
        if (skillfiles::itemExists(top + QLatin1Char('/') + kSkillLoaderManifestFile)) {
            add(top + QLatin1Char('/') + kSkillLoaderManifestFile, loadFromManifest({top, realTop}, topName, m_source));
            return;
        }

        m_realTop = realTop;
        m_entered.insert(realTop);
        FolderListing listing = list(top);
        collectIgnoreRules(top, QString(), listing);
        m_frames.push_back(
            Frame{top, realTop, QString(), QString(), std::move(listing.entries), 0, qsizetype(m_rules.size())});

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

    // Each skill with the real path of its file. A deque: records are
    // large, and growing never moves them.
    std::deque<std::pair<AgentSkill, QString>> skills;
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

    static constexpr const char *kIgnoreFileNames[3] = {".gitignore", ".ignore", ".fdignore"};

    struct FolderListing
    {
        QFileInfoList entries;     // without the dot names
        bool ignoreFiles[3] = {}; // which of kIgnoreFileNames are there
    };

    // Unsorted. System keeps FIFOs, sockets and dangling links, so a loose
    // .md of that kind is reported. Hidden only to see which ignore files
    // exist without trying to open each; dot names are then left out.
    static FolderListing list(const QString &folder)
    {
        FolderListing listing;
        QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            entries.next();
            const QString name = entries.fileName();
            if (name.startsWith(QLatin1Char('.'))) {
                for (int i = 0; i < 3; ++i)
                    listing.ignoreFiles[i] = listing.ignoreFiles[i] || name == QLatin1String(kIgnoreFileNames[i]);
                continue;
            }
            listing.entries.append(entries.fileInfo());
        }
        return listing;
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
                add(path, parseSkillFile({frame.path, frame.realPath}, name, false, entry.completeBaseName().toLower(),
                                         m_source));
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

        if (skillfiles::itemExists(path + QLatin1Char('/') + kSkillLoaderSkillFile)) {
            add(path + QLatin1Char('/') + kSkillLoaderSkillFile,
                parseSkillFile({path, realPath}, kSkillLoaderSkillFile, true, name, m_source));
            return;
        }
        if (skillfiles::itemExists(path + QLatin1Char('/') + kSkillLoaderManifestFile)) {
            add(path + QLatin1Char('/') + kSkillLoaderManifestFile, loadFromManifest({path, realPath}, name, m_source));
            return;
        }
        if (m_entered.contains(realPath))
            return;
        m_entered.insert(realPath);
        FolderListing listing = list(path);
        collectIgnoreRules(path, relative + QLatin1Char('/'), listing);
        const QString root = topLevel ? realPath : frame.root;
        m_frames.push_back(
            Frame{path, realPath, relative, root, std::move(listing.entries), 0, qsizetype(m_rules.size())});
    }

    struct PrefixedRule
    {
        QString prefix; // the holding folder's relative path and "/"; empty for the top folder
        const GitignoreMatcher::Rule *rule;
    };

    // The last matching rule decides, so the search runs from the end.
    bool isIgnored(const QString &candidate, qsizetype ruleCount) const
    {
        for (qsizetype i = ruleCount - 1; i >= 0; --i) {
            const PrefixedRule &rule = m_rules[size_t(i)];
            if (!candidate.startsWith(rule.prefix))
                continue;
            if (rule.rule->regex.match(QStringView(candidate).mid(rule.prefix.size())).hasMatch())
                return !rule.rule->negated;
        }
        return false;
    }

    const GitignoreMatcher::Rule *compiled(const QString &line)
    {
        auto found = m_compiled.find(line);
        if (found == m_compiled.end())
            found = m_compiled.emplace(line, GitignoreMatcher::globToRegex(line, QString())).first;
        return found->second ? &*found->second : nullptr;
    }

    void collectIgnoreRules(const QString &folder, const QString &prefix, const FolderListing &listing)
    {
        for (int i = 0; i < 3; ++i) {
            if (!listing.ignoreFiles[i])
                continue;
            const auto bytes = skillfiles::readFileInFolder(folder, QLatin1String(kIgnoreFileNames[i]));
            const auto text = bytes ? skillfiles::decodeUtf8(*bytes) : std::nullopt;
            if (!text)
                continue;
            for (const QString &line : text::splitLines(*text)) {
                if (const GitignoreMatcher::Rule *rule = compiled(line))
                    m_rules.push_back(PrefixedRule{prefix, rule});
            }
        }
    }

    void add(const QString &path, SkillFileOutcome outcome)
    {
        if (outcome.message)
            problems.push_back({path, std::move(*outcome.message)});
        if (outcome.skill)
            skills.emplace_back(std::move(*outcome.skill), std::move(outcome.realPath));
    }

    SkillSource m_source;
    std::vector<Frame> m_frames;
    std::vector<PrefixedRule> m_rules;
    // Node-based: the rules' pointers stay valid as lines are added.
    std::unordered_map<QString, std::optional<GitignoreMatcher::Rule>> m_compiled;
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
        result.skills.reserve(result.skills.size() + walk.skills.size());
        for (auto &[skill, realPath] : walk.skills) {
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
