#pragma once

// The state and the operations of the skills settings page: the catalogue
// of built-in and personal skills, its sections, the filter and search, the
// update and needs-setup tests, and the actions that add, update, remove
// and switch skills in the user skills folder.
//
// Main thread. Everything runs there synchronously except the needs-setup
// probe: probeSetup() runs skillNeedsSetup for the installed catalogue
// skills on a worker in one pass; a newer pass supersedes an older one (its
// result is dropped), and the answer arrives queued as setupChanged(). Until
// the first answer no skill needs setup.
//
// The folder a skill is acted on: a built-in skill's copy is
// "<skills>/<name>" (the name one plain component); a personal skill's is
// its own folder, which must lie below the user skills folder. Updates copy
// into a hidden sibling and then swap, so a failed copy leaves the
// installed copy as it was; removal goes to the trash; the switch rewrites
// skill.json through QSaveFile and leaves a file holding no JSON object
// alone.

#include "VeskAgent/skills/AgentSkill.h"
#include "VeskAgent/skills/ToolResolver.h"
#include "settings/SkillCatalog.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

struct SkillSectionData
{
    QString title;
    std::vector<agent::AgentSkill> skills;
};

class SkillsPageModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kTrashRefusedMessage = "Could not move the skill folder to the trash.";

    // `builtInFolder` holds the built-in skills; empty for none.
    explicit SkillsPageModel(QString builtInFolder = skills_page::builtInSkillsDirectory(),
                             QObject *parent = nullptr);
    ~SkillsPageModel() override;

    // The ten fields.
    [[nodiscard]] const std::vector<agent::AgentSkill> &catalogSkills() const { return m_catalogSkills; }
    [[nodiscard]] const QSet<QString> &bundledNames() const { return m_bundledNames; }
    [[nodiscard]] const QSet<QString> &installedNames() const { return m_installedNames; }
    [[nodiscard]] const QSet<QString> &disabledNames() const { return m_disabledNames; }
    [[nodiscard]] const QHash<QString, QString> &bundledVersions() const { return m_bundledVersions; }
    [[nodiscard]] const QHash<QString, QString> &installedVersions() const { return m_installedVersions; }
    [[nodiscard]] const std::optional<QString> &selectedSkillName() const { return m_selectedSkillName; }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    [[nodiscard]] skills_page::SkillListFilter filter() const { return m_filter; }
    [[nodiscard]] qint64 refreshToken() const { return m_refreshToken; }

    [[nodiscard]] const QString &builtInFolder() const { return m_builtInFolder; }

    // Reloads both sources (blocks on the disk) and starts a setup probe.
    void loadCatalog();
    [[nodiscard]] std::vector<SkillSectionData> catalogSections() const;
    [[nodiscard]] std::vector<agent::AgentSkill> applyFilterAndSearch(std::vector<agent::AgentSkill> skills) const;
    [[nodiscard]] bool matchesSearch(const agent::AgentSkill &skill) const;
    [[nodiscard]] std::optional<agent::AgentSkill> selectedSkill() const;
    [[nodiscard]] bool hasUpdate(const agent::AgentSkill &skill) const;
    [[nodiscard]] bool isInstalled(const QString &name) const { return m_installedNames.contains(name); }
    [[nodiscard]] bool isDisabled(const QString &name) const { return m_disabledNames.contains(name); }

    // The last probe's answer for an installed skill.
    [[nodiscard]] bool needsSetup(const QString &name) const { return m_needsSetup.contains(name); }
    [[nodiscard]] bool isProbingSetup() const { return m_probing; }
    void probeSetup();

    void selectSkill(const agent::AgentSkill &skill);
    // Back to the list; probes again (a value may have been stored).
    void goBack();
    void setSearchText(const QString &text);
    void clearSearch();
    void setFilter(skills_page::SkillListFilter filter);
    // A program was installed: every row checks again; the catalogue is
    // not reloaded.
    void bumpRefreshToken();

    // The folder the actions work on; none for a name that is not one plain
    // component, or a personal skill not inside the user skills folder.
    [[nodiscard]] std::optional<QString> skillFolder(const agent::AgentSkill &skill) const;

    // Each returns whether it got as far as reloading. Block on the disk.
    bool installSkill(const agent::AgentSkill &skill);
    // A refused trash removes nothing and emits alertRequested.
    bool removeSkill(const agent::AgentSkill &skill);
    bool toggleSkillEnabled(const agent::AgentSkill &skill);
    // Creates the user skills folder when nothing is there (a failure is
    // ignored) and returns its path for the file manager.
    QString prepareSkillsFolder();

    // Moves a file or folder to the trash; tests put in a refusing one.
    std::function<bool(const QString &path)> moveToTrash = [](const QString &path) { return QFile::moveToTrash(path); };

    // What program installs from the detail view are given.
    ToolResolver::InstallOptions installOptions;

signals:
    void changed();
    // A setup probe answered.
    void setupChanged();
    void alertRequested(const QString &text);

private:
    void reloadAfterChange();

    QString m_builtInFolder;
    std::vector<agent::AgentSkill> m_catalogSkills;
    QSet<QString> m_bundledNames;
    QSet<QString> m_installedNames;
    QSet<QString> m_disabledNames;
    QHash<QString, QString> m_bundledVersions;
    QHash<QString, QString> m_installedVersions;
    std::optional<QString> m_selectedSkillName;
    QString m_searchText;
    skills_page::SkillListFilter m_filter = skills_page::SkillListFilter::all;
    qint64 m_refreshToken = 0;

    QSet<QString> m_needsSetup;
    quint64 m_probeGeneration = 0;
    bool m_probing = false;
};

} // namespace vesk
