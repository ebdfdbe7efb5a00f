#pragma once

// The heading of a section of the skills catalogue: its title over a
// divider, and the skills it holds in display order. The catalogue grid
// places the heading and lays the section's items out below it. Main
// thread.

#include "VeskAgent/skills/AgentSkill.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace vesk {

class SkillCatalogSection final : public QWidget
{
    Q_OBJECT
public:
    SkillCatalogSection(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    // The section's skills, one item each, in this order (not sorted here).
    void setSkills(std::vector<agent::AgentSkill> skills) { m_skills = std::move(skills); }
    [[nodiscard]] const std::vector<agent::AgentSkill> &skills() const { return m_skills; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();

    QLabel *m_title = nullptr;
    QWidget *m_divider = nullptr;
    std::vector<agent::AgentSkill> m_skills;
};

} // namespace vesk
