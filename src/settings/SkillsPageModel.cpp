/*
 * Keeps the state of the skills page: it merges the built-in skills with the user's own, sorts
 * them into filtered sections, and installs, removes and switches skills on disk. A successful
 * change to a skill ends in reloadAfterChange(), which reloads the shared SkillManager and then
 * rebuilds the page's data in loadCatalog(). That emits changed() and starts probeSetup(), which
 * checks the installed skills on a worker and answers later with setupChanged(). Apart from that
 * probe, the disk work here blocks the calling thread.
 */
#include "settings/SkillsPageModel.h"

#include "VeskAgent/skills/SkillLoader.h"
#include "VeskAgent/skills/SkillManager.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/Files.h"
#include "platform/core/WorkerPool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

using agent::AgentSkill;
using skills_page::SkillListFilter;

namespace {

std::vector<AgentSkill> loadFolder(const QString &folder, agent::SkillSource source)
{
    // An empty path stands for a folder that does not exist, so the loader is not asked at all.
    if (folder.isEmpty())
        return {};
    return agent::SkillLoader::loadSkills({folder}, source).skills;
}

// Copies a folder tree. Links to folders are not entered (a link back up
// would never end); links to files are copied as the files they lead to.
bool copyTree(const QString &from, const QString &to)
{
    // The target has to be new, since QFile::copy never overwrites and an existing file would fail
    // the copy. On failure the part already copied stays behind for the caller to remove.
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    // System brings in broken links too. Such a link cannot be copied, so it fails the whole copy
    // instead of leaving a file out unnoticed.
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (entry.isSymLink())
                continue;
            if (!copyTree(entry.filePath(), target))
                return false;
        } else if (!QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link; going through it recursively would delete the
    // contents of the folder it leads to.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo::exists() follows links and is false for a broken one, yet that link still
    // occupies the name.
    return info.exists() || info.isSymLink();
}

// A hidden sibling name inside the user skills folder: the loaders and the
// folder listing skip it, so a half-made copy never shows as a skill.
QString hiddenSibling(const QString &folder, const QString &name, const char *purpose)
{
    // For "youtube" this gives something like ".youtube.incoming-1a2b3c4d". The random tail keeps
    // leftovers of an interrupted run from getting in the way, and staying in the same folder lets
    // a plain rename put the copy in place.
    return folder + QStringLiteral("/.") + name + QLatin1Char('.') + QLatin1String(purpose) + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

} // namespace

SkillsPageModel::SkillsPageModel(QString builtInFolder, QObject *parent)
    : QObject(parent), m_builtInFolder(std::move(builtInFolder))
{
}

SkillsPageModel::~SkillsPageModel() = default;

void SkillsPageModel::loadCatalog()
{
    const QString userFolder = agent::SkillManager::userSkillsDirectory();
    std::vector<AgentSkill> bundled = loadFolder(m_builtInFolder, agent::SkillSource::path);
    std::vector<AgentSkill> user = loadFolder(userFolder, agent::SkillSource::user);

    QSet<QString> bundledNames;
    QHash<QString, QString> bundledVersions;
    for (const AgentSkill &skill : bundled) {
        bundledNames.insert(skill.name);
        if (skill.version)
            bundledVersions.insert(skill.name, *skill.version);
    }
    QHash<QString, QString> installedVersions;
    QSet<QString> disabledNames;
    // Empties `bundled`, so its names and versions have to be collected before this.
    std::vector<AgentSkill> catalog = std::move(bundled);
    // A user skill with a built-in name is taken as the installed copy: it adds its version and
    // its enabled state, while the catalogue keeps the built-in entry. Only other names are added
    // as skills of their own.
    for (AgentSkill &skill : user) {
        if (skill.version)
            installedVersions.insert(skill.name, *skill.version);
        if (!skill.isEnabled)
            disabledNames.insert(skill.name);
        if (!bundledNames.contains(skill.name))
            catalog.push_back(std::move(skill));
    }
    skills_page::sortSkills(catalog);

    // Everything is built in locals and put in place together before changed(), so a slot sees
    // names, versions and skills of the same load. m_needsSetup still holds the previous answer
    // until the probe reports.
    m_catalogSkills = std::move(catalog);
    m_bundledNames = std::move(bundledNames);
    m_bundledVersions = std::move(bundledVersions);
    m_installedVersions = std::move(installedVersions);
    // Installed means that a visible folder of this name exists, even if no skill could be loaded
    // from it. The versions above are keyed by the loaded skill's name instead.
    m_installedNames = skills_page::installedSkillNames(userFolder);
    m_disabledNames = std::move(disabledNames);
    emit changed();
    probeSetup();
}

std::vector<SkillSectionData> SkillsPageModel::catalogSections() const
{
    const QSet<QString> &recommended = skills_page::recommendedSkillNames();
    std::vector<AgentSkill> lists[3];
    for (const AgentSkill &skill : m_catalogSkills) {
        // Being built in is tested first, so a user's own skill called "summarize" is listed under
        // Personal when no built-in one has that name.
        if (!m_bundledNames.contains(skill.name))
            lists[2].push_back(skill);
        else if (recommended.contains(skill.name))
            lists[0].push_back(skill);
        else
            lists[1].push_back(skill);
    }
    static const char *const titles[3] = {"Recommended", "System", "Personal"};
    std::vector<SkillSectionData> sections;
    for (int i = 0; i < 3; ++i) {
        std::vector<AgentSkill> kept = applyFilterAndSearch(std::move(lists[i]));
        // A section the filter or the search has emptied is left out, title included.
        if (!kept.empty())
            sections.push_back({QString::fromLatin1(titles[i]), std::move(kept)});
    }
    return sections;
}

std::vector<AgentSkill> SkillsPageModel::applyFilterAndSearch(std::vector<AgentSkill> skills) const
{
    std::vector<AgentSkill> kept;
    for (AgentSkill &skill : skills) {
        const bool installed = isInstalled(skill.name);
        bool passes = true;
        switch (m_filter) {
        case SkillListFilter::all: break;
        case SkillListFilter::installed: passes = installed; break;
        case SkillListFilter::available: passes = !installed; break;
        // The probe covers installed skills only, so a skill that is not installed never passes
        // this filter.
        case SkillListFilter::needsSetup: passes = installed && needsSetup(skill.name); break;
        }
        if (passes && matchesSearch(skill))
            kept.push_back(std::move(skill));
    }
    skills_page::sortSkills(kept);
    return kept;
}

bool SkillsPageModel::matchesSearch(const AgentSkill &skill) const
{
    const QString query = m_searchText.trimmed();
    if (query.isEmpty())
        return true;
    const auto has = [&query](const QString &text) { return text.contains(query, Qt::CaseInsensitive); };
    // Both forms of the name are searched: "web-import" matches the raw name and "web import" the
    // display name.
    return has(skill.name) || has(skills_page::skillDisplayName(skill.name)) || has(skill.description) ||
           (skill.author && has(skill.author->name));
}

std::optional<AgentSkill> SkillsPageModel::selectedSkill() const
{
    // The selection is kept as a name and looked up anew each time, so it survives a reload and
    // gives none once the skill has left the catalogue.
    if (!m_selectedSkillName)
        return std::nullopt;
    for (const AgentSkill &skill : m_catalogSkills) {
        if (skill.name == *m_selectedSkillName)
            return skill;
    }
    return std::nullopt;
}

bool SkillsPageModel::hasUpdate(const AgentSkill &skill) const
{
    if (!m_installedNames.contains(skill.name) || !m_bundledNames.contains(skill.name))
        return false;
    const auto bundled = m_bundledVersions.constFind(skill.name);
    if (bundled == m_bundledVersions.constEnd())
        return false;
    const auto installed = m_installedVersions.constFind(skill.name);
    // An installed copy without a version counts as older than any versioned built-in one. With
    // both known, 1.2 built in over 1.1 installed is an update, and equal versions are not.
    return installed == m_installedVersions.constEnd() || skills_page::isNewerVersion(*bundled, *installed);
}

void SkillsPageModel::probeSetup()
{
    // The worker gets its own copies, so a reload on the main thread can replace m_catalogSkills
    // while the probe runs.
    std::vector<AgentSkill> installed;
    for (const AgentSkill &skill : m_catalogSkills) {
        if (m_installedNames.contains(skill.name))
            installed.push_back(skill);
    }
    // A new pass does not stop an older one; it only makes the older result stale. m_probing
    // therefore stays true until the newest pass has reported.
    const quint64 generation = ++m_probeGeneration;
    m_probing = true;
    whenFinished(QtConcurrent::run(workerPool(), [skills = std::move(installed)] {
        QSet<QString> names;
        for (const AgentSkill &skill : skills) {
            if (skills_page::skillNeedsSetup(skill))
                names.insert(skill.name);
        }
        return names;
    }), this, [this, generation](const QSet<QString> &names) {
        if (generation != m_probeGeneration)
            return; // a newer pass is on its way
        m_probing = false;
        m_needsSetup = names;
        emit setupChanged();
    });
}

void SkillsPageModel::selectSkill(const AgentSkill &skill)
{
    m_selectedSkillName = skill.name;
    emit changed();
}

void SkillsPageModel::goBack()
{
    m_selectedSkillName.reset();
    emit changed();
    // Probes again so that the list reflects setup done while the skill was open.
    probeSetup();
}

void SkillsPageModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
}

void SkillsPageModel::clearSearch() { setSearchText(QString()); }

void SkillsPageModel::setFilter(SkillListFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit changed();
}

void SkillsPageModel::bumpRefreshToken()
{
    // Announces a change and probes again, but does not read the skill folders; that takes
    // loadCatalog().
    ++m_refreshToken;
    emit changed();
    probeSetup();
}

std::optional<QString> SkillsPageModel::skillFolder(const AgentSkill &skill) const
{
    const QString userFolder = QDir::cleanPath(agent::SkillManager::userSkillsDirectory());
    // With an empty or "." user folder the paths below would be relative to the working directory,
    // so no folder is given.
    if (userFolder.isEmpty() || userFolder == QLatin1String("."))
        return std::nullopt;
    // A built-in skill's baseDir lies in the built-in folder, which must not be trashed or
    // rewritten. The path is therefore made from the name and points to the user's copy, and since
    // the name becomes a path component it is checked first.
    if (m_bundledNames.contains(skill.name) || skill.baseDir.isEmpty()) {
        if (!skills_page::isPlainFolderName(skill.name))
            return std::nullopt;
        return userFolder + QLatin1Char('/') + skill.name;
    }
    // A personal skill is its own folder, strictly below the user folder
    // (a loose file in the user folder itself has that folder as its base).
    const QString relative = agent::SkillLoader::relativePath(skill.baseDir, userFolder);
    if (relative.isEmpty())
        return std::nullopt;
    return userFolder + QLatin1Char('/') + relative;
}

bool SkillsPageModel::installSkill(const AgentSkill &skill)
{
    if (!skills_page::isPlainFolderName(skill.name))
        return false;
    const QString userFolder = QDir::cleanPath(agent::SkillManager::userSkillsDirectory());
    if (agent::SkillManager::userSkillsDirectory().isEmpty() || !QDir().mkpath(userFolder) ||
        !QFileInfo(userFolder).isDir())
        return false;
    const QString destination = userFolder + QLatin1Char('/') + skill.name;
    const QFileInfo source(skill.baseDir);
    if (!source.isDir())
        return false;
    // Canonical paths resolve links, so a destination that is a link to the source also counts as
    // in place and is not replaced by a copy. A missing destination gives an empty path, which
    // never equals that of the existing source.
    if (source.canonicalFilePath() == QFileInfo(destination).canonicalFilePath()) {
        reloadAfterChange();
        return true; // already in place
    }
    // The whole tree is copied under a hidden name first, so a copy that fails halfway leaves the
    // installed skill untouched.
    const QString incoming = hiddenSibling(userFolder, skill.name, "incoming");
    if (!copyTree(source.filePath(), incoming)) {
        removeEntry(incoming);
        return false;
    }
    if (exists(destination)) {
        // A rename does not replace an existing folder, so the old copy is moved aside and kept
        // until the new one has its name.
        const QString replaced = hiddenSibling(userFolder, skill.name, "replaced");
        if (!QFile::rename(destination, replaced)) {
            removeEntry(incoming);
            return false;
        }
        // If the new copy cannot take the name, the old one is renamed back and the hidden copy is
        // dropped.
        if (!QFile::rename(incoming, destination)) {
            (void)QFile::rename(replaced, destination);
            removeEntry(incoming);
            return false;
        }
        removeEntry(replaced);
    } else if (!QFile::rename(incoming, destination)) {
        removeEntry(incoming);
        return false;
    }
    reloadAfterChange();
    return true;
}

bool SkillsPageModel::removeSkill(const AgentSkill &skill)
{
    const std::optional<QString> folder = skillFolder(skill);
    if (!folder)
        return false;
    // A folder that is already gone counts as removed. One that exists has to go through
    // moveToTrash; without that function the removal is refused, and nothing is deleted outright.
    if (exists(*folder) && !(moveToTrash && moveToTrash(*folder))) {
        emit alertRequested(QString::fromLatin1(kTrashRefusedMessage));
        return false;
    }
    // Removing the user's copy of a built-in skill leaves the built-in entry in the catalogue, so
    // it stays selected. A personal skill disappears altogether, so its selection is cleared
    // before the reload emits changed().
    const bool personal = !m_bundledNames.contains(skill.name);
    if (personal)
        m_selectedSkillName.reset();
    reloadAfterChange();
    return true;
}

bool SkillsPageModel::toggleSkillEnabled(const AgentSkill &skill)
{
    const std::optional<QString> folder = skillFolder(skill);
    if (!folder)
        return false;
    const QString path = *folder + QLatin1Char('/') + QLatin1String(agent::SkillManifest::FileName);
    // Stays empty when there is no manifest yet. An existing one is loaded whole, so its other
    // keys are written back along with the switch.
    QJsonObject manifest;
    if (exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // Not an object: the file stays as it is and nothing is switched.
        if (!document.isObject())
            return false;
        manifest = document.object();
    }
    const QJsonValue enabled = manifest.value(QStringLiteral("enabled"));
    // A missing or non-boolean "enabled" counts as true, so the first switch of a skill without a
    // manifest writes false.
    const bool current = enabled.isBool() ? enabled.toBool() : true;
    manifest.insert(QStringLiteral("enabled"), !current);
    // QJsonObject keeps its keys sorted, at every level.
    const QByteArray bytes = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    (void)files::writeFileAtomically(path, bytes);
    reloadAfterChange();
    return true;
}

QString SkillsPageModel::prepareSkillsFolder()
{
    const QString folder = agent::SkillManager::userSkillsDirectory();
    if (!folder.isEmpty() && !exists(folder))
        (void)QDir().mkpath(folder);
    // The path is returned whether or not the folder could be created; it is empty only when no
    // user folder is known.
    return folder;
}

void SkillsPageModel::reloadAfterChange()
{
    // The shared manager goes first, so slots that loadCatalog() reaches through changed() find it
    // already reloaded.
    agent::SkillManager::shared().reload();
    loadCatalog();
}

} // namespace vesk
