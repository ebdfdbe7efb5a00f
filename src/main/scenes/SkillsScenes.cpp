// Screenshot scenes of the settings window's skills tab: the catalogue with
// its three sections (two built-in skills added, one personal skill), a
// personal skill's page with a missing program and a stored value, and the
// web-import skill's page with its programs missing. The values live in a
// keyring of the scene's own, in memory.
#include "../ScreenshotScenes.h"

#include "VeskAI/KeychainService.h"
#include "VeskAI/SecretStore.h"
#include "VeskAgent/skills/SkillManager.h"
#include "app/views/AppDelegate.h"
#include "settings/views/SettingsWindow.h"
#include "settings/views/SkillManagementView.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

namespace vesk {
namespace skills_scenes {

class MemoryStore final : public ai::SecretStore
{
public:
    ai::SecretReadResult read(const QString &name) override
    {
        QMutexLocker lock(&m_mutex);
        if (!m_items.contains(name))
            return {};
        return {ai::SecretStatus::Ok, m_items.value(name)};
    }
    ai::SecretStatus write(const QString &name, const QByteArray &data) override
    {
        QMutexLocker lock(&m_mutex);
        m_items.insert(name, data);
        return ai::SecretStatus::Ok;
    }
    ai::SecretStatus remove(const QString &name) override
    {
        QMutexLocker lock(&m_mutex);
        return m_items.remove(name) ? ai::SecretStatus::Ok : ai::SecretStatus::NotFound;
    }

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A personal skill that needs a program nobody has and a stored key.
void preparePersonalSkill()
{
    const QString folder = agent::SkillManager::userSkillsDirectory() + QStringLiteral("/reading-log");
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/SKILL.md"),
              "---\nname: reading-log\ndescription: Keep a dated log of what you read and what you made of it.\n---\n"
              "Append one entry per reading session.\n");
    writeFile(folder + QStringLiteral("/skill.json"),
              R"({"version": "0.3.0", "author": {"name": "Ada Example"},
                  "icon": {"type": "symbol", "value": "book"},
                  "requires": {"bins": [{"name": "zotero-export", "description": "Exports Zotero notes.",
                                          "install": {"url": "https://example.org/zotero-export"}}],
                               "env": [{"name": "ZOTERO_API_KEY", "description": "Your Zotero key."},
                                       {"name": "ZOTERO_GROUP", "required": false}]}})");
    ai::KeychainService::setStore(std::make_shared<MemoryStore>());
    (void)ai::KeychainService::setSkillEnvValue(QStringLiteral("zk-screenshot"), QStringLiteral("reading-log"),
                                                QStringLiteral("ZOTERO_API_KEY"));
}

SkillManagementView *showSkills(AppDelegate &delegate)
{
    preparePersonalSkill();
    delegate.showSettingsWindow();
    SettingsWindow *window = delegate.settingsWindow();
    if (!window)
        return nullptr;
    window->selectTab(QStringLiteral("skills"));
    auto *page = window->findChild<SkillManagementView *>();
    if (!page)
        return nullptr;
    SkillsPageModel &model = page->model();
    // A copy: each install reloads the catalogue.
    const std::vector<agent::AgentSkill> catalogue = model.catalogSkills();
    for (const agent::AgentSkill &skill : catalogue) {
        if (skill.name == QLatin1String("summarize") || skill.name == QLatin1String("web-import"))
            (void)model.installSkill(skill);
    }
    return page;
}

// The catalogue, then one skill's page.
void showSkillPage(AppDelegate &delegate, const QString &name)
{
    SkillManagementView *page = showSkills(delegate);
    if (!page)
        return;
    const std::vector<agent::AgentSkill> catalogue = page->model().catalogSkills();
    for (const agent::AgentSkill &skill : catalogue) {
        if (skill.name == name)
            page->model().selectSkill(skill);
    }
}

QWidget *settingsWindow(AppDelegate &delegate) { return delegate.settingsWindow(); }

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("settings-skills"),
     .withDocuments = false,
     .apply = [](AppDelegate &d) { (void)showSkills(d); },
     .window = settingsWindow},
    {.name = QStringLiteral("settings-skills-detail"),
     .withDocuments = false,
     .apply = [](AppDelegate &d) { showSkillPage(d, QStringLiteral("reading-log")); },
     .window = settingsWindow},
    // A shipped skill whose programs are missing: one offers its pinned
    // download, one has none.
    {.name = QStringLiteral("settings-skills-web-import"),
     .withDocuments = false,
     .apply = [](AppDelegate &d) { showSkillPage(d, QStringLiteral("web-import")); },
     .window = settingsWindow},
}};

} // namespace skills_scenes
} // namespace vesk
