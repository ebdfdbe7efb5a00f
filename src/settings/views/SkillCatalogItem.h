#pragma once

// One skill in a catalogue section: its tile, title and one-line
// description, and the control its state calls for: an add button, the
// update mark, or the setup dot and the on/off switch. A click anywhere
// else, or Return or Space while the item has the focus, opens the skill's
// detail view. The catalogue reuses items across
// rebuilds and scrolling: setState() shows another skill or state. Main
// thread.

#include "VeskAgent/skills/AgentSkill.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace vesk {

class SkillIconTile;
class SkillToggleSwitch;

class SkillCatalogItem final : public QWidget
{
    Q_OBJECT
public:
    struct State
    {
        agent::AgentSkill skill;
        bool isInstalled = false;
        bool isDisabled = false;
        bool hasUpdate = false;
        bool needsSetup = false; // the page's last probe
        qint64 refreshToken = 0;
    };

    explicit SkillCatalogItem(QWidget *parent = nullptr);

    void setState(State state);
    [[nodiscard]] const State &state() const { return m_state; }

    std::function<void()> onSelect;
    std::function<void()> onInstall;
    std::function<void()> onToggle;

    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] SkillIconTile *tile() const { return m_tile; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] QLabel *descriptionLabel() const { return m_description; }
    [[nodiscard]] QToolButton *addButton() const { return m_add; }
    [[nodiscard]] QLabel *updateMark() const { return m_update; }
    [[nodiscard]] QWidget *setupDot() const { return m_dot; }
    [[nodiscard]] SkillToggleSwitch *toggle() const { return m_switch; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();

    State m_state;
    bool m_hasState = false;
    bool m_hovered = false;
    SkillIconTile *m_tile = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QToolButton *m_add = nullptr;
    QLabel *m_update = nullptr;
    QWidget *m_dot = nullptr;
    SkillToggleSwitch *m_switch = nullptr;
};

} // namespace vesk
