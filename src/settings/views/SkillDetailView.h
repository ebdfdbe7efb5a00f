#pragma once

// One skill's page in place of the catalogue: the back button, the header
// (tile, title, "Added", description, author, and Add or the switch,
// Update and Remove), the setup rows and the skill's folder. Built anew by
// the page for each state; every action goes back through the callbacks.
// Main thread.

#include "VeskAgent/skills/AgentSkill.h"
#include "VeskAgent/skills/ToolResolver.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace vesk {

class BinRow;
class EnvRow;
class SkillIconTile;
class SkillToggleSwitch;

// The back button's look: a translucent rounded fill with a faint outline
// and shadow, pressed slightly smaller.
class LiquidGlassButton final : public QPushButton
{
    Q_OBJECT
public:
    LiquidGlassButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

class SkillDetailView final : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> onBack;
        std::function<void()> onInstall;
        std::function<void()> onUninstall;
        std::function<void()> onUpdate;
        std::function<void()> onToggle;
        std::function<void()> onBinInstalled;
        std::function<void(const QString &folder)> onOpenFolder;
    };

    SkillDetailView(agent::AgentSkill skill, bool isInstalled, bool isDisabled, bool hasUpdate, qint64 refreshToken,
                    ToolResolver::InstallOptions installOptions, Callbacks callbacks, QWidget *parent = nullptr);

    [[nodiscard]] const agent::AgentSkill &skill() const { return m_skill; }
    [[nodiscard]] const std::vector<BinRow *> &binRows() const { return m_binRows; }
    [[nodiscard]] const std::vector<EnvRow *> &envRows() const { return m_envRows; }
    [[nodiscard]] QPushButton *backButton() const { return m_back; }
    [[nodiscard]] QPushButton *addButton() const { return m_add; }
    [[nodiscard]] QPushButton *updateButton() const { return m_update; }
    [[nodiscard]] QPushButton *removeButton() const { return m_remove; }
    [[nodiscard]] QPushButton *openFolderButton() const { return m_openFolder; }
    [[nodiscard]] SkillToggleSwitch *enabledSwitch() const { return m_switch; }
    [[nodiscard]] QLabel *addedLabel() const { return m_added; }
    [[nodiscard]] QLabel *descriptionLabel() const { return m_description; }
    [[nodiscard]] QLabel *authorLabel() const { return m_author; }
    [[nodiscard]] QLabel *noRequirementsLabel() const { return m_none; }
    [[nodiscard]] QLabel *dependenciesHeading() const { return m_dependencies; }
    [[nodiscard]] QLabel *environmentHeading() const { return m_environment; }
    [[nodiscard]] QLabel *folderLabel() const { return m_folder; }

    // Passes a new token to every program row, which checks again.
    void setRefreshToken(qint64 token);

private:
    agent::AgentSkill m_skill;
    Callbacks m_callbacks;
    std::vector<BinRow *> m_binRows;
    std::vector<EnvRow *> m_envRows;
    QPushButton *m_back = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_openFolder = nullptr;
    SkillToggleSwitch *m_switch = nullptr;
    QLabel *m_added = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_author = nullptr;
    QLabel *m_none = nullptr;
    QLabel *m_dependencies = nullptr;
    QLabel *m_environment = nullptr;
    QLabel *m_folder = nullptr;
};

} // namespace vesk
